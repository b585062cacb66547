/*
 * Raises the minimum width of a form's panel-framed labels to fit the text and font they have at
 * the call.
 */
#include "monitor/panel_titles.h"

#include <QLabel>
#include <QStyle>
#include <algorithm>

void KeepTitleMargins(QWidget* form) {
    for (QLabel* title : form->findChildren<QLabel*>()) {
        if (title->frameShape() != QFrame::Panel) continue;
        const int room = title->style()->pixelMetric(QStyle::PM_ButtonMargin);
        // A larger minimum already set is kept; a caption changed later needs another call.
        title->setMinimumWidth(
            std::max(title->minimumWidth(), title->fontMetrics().horizontalAdvance(title->text()) +
                                                2 * (title->frameWidth() + room)));
    }
}
