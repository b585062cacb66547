// Builders of the named widgets that the search and report windows share.
#include "config/form_widgets.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>

QLabel* NamedLabel(QWidget* parent, const QString& name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    return label;
}

QPushButton* NamedButton(QWidget* parent, const QString& name) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    // Qt makes push buttons in a QDialog auto-default unless told otherwise, and Enter could then
    // press this one.
    button->setAutoDefault(false);
    return button;
}

// Widths are measured from the caption and font of the moment, so call this after both are set,
// and again if either changes. Buttons nested in group boxes or other containers are reached as
// well.
void FitButtonsToCaptions(QWidget* window) {
    for (QPushButton* b : window->findChildren<QPushButton*>()) {
        // A button without a caption keeps the minimum width it had.
        if (b->text().isEmpty()) continue;
        const QStyle* style = b->style();
        // With a margin of 6 and a frame of 2, the sides add 2 * (6 + 2) = 16, so a caption 50
        // pixels wide gives a minimum of 66.
        const int sides = 2 * (style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b) +
                               style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b));
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + sides);
    }
}

QTreeWidget* ResultList(QWidget* parent, const QString& name) {
    auto* list = new QTreeWidget(parent);
    list->setObjectName(name);
    list->setRootIsDecorated(false);
    // Lets the view measure one row instead of each; it holds only while no row needs a different
    // height.
    list->setUniformRowHeights(true);
    list->setAlternatingRowColors(true);
    // The header only reports clicks and shows the arrow. The widget's own sorting stays off, so a
    // click reorders nothing until the window using the list handles it.
    list->header()->setSectionsClickable(true);
    list->header()->setSortIndicatorShown(true);
    return list;
}

// The controls are children of the frame and the frame is a child of `parent`, so the returned
// pointers own nothing and are valid only as long as those widgets live. Captions and dates are
// left for the caller to set.
SearchPeriodControls MakeSearchPeriod(QWidget* parent, const QString& frame_name) {
    SearchPeriodControls c;
    c.frame = new QGroupBox(parent);
    c.frame->setObjectName(frame_name);
    const auto date = [&](const char* name) {
        auto* d = new QDateEdit(c.frame);
        d->setObjectName(QLatin1String(name));
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        return d;
    };
    const auto numbers = [&](const char* name, int count) {
        auto* box = new QComboBox(c.frame);
        box->setObjectName(QLatin1String(name));
        // Items are added from 0 up, so an item's index is its value: index 7 shows "07".
        for (int i = 0; i < count; ++i) box->addItem(QString::number(i).rightJustified(2, u'0'));
        return box;
    };
    c.start = date("DTPickerStart");
    c.end = date("DTPickerEnd");
    c.start_hour = numbers("CboStimeH", 24);
    c.start_minute = numbers("CboStimeM", 60);
    c.end_hour = numbers("CboEtimeH", 24);
    c.end_minute = numbers("CboEtimeM", 60);
    auto* grid = new QGridLayout(c.frame);
    grid->addWidget(NamedLabel(c.frame, QStringLiteral("Label1_4")), 0, 0);
    // Each date spans columns 1 and 2, the width that the hour and minute lists share in the rows
    // below.
    grid->addWidget(c.start, 0, 1, 1, 2);
    grid->addWidget(NamedLabel(c.frame, QStringLiteral("Label1_0")), 1, 0);
    grid->addWidget(c.end, 1, 1, 1, 2);
    grid->addWidget(NamedLabel(c.frame, QStringLiteral("Label1_1")), 2, 0);
    grid->addWidget(c.start_hour, 2, 1);
    grid->addWidget(c.start_minute, 2, 2);
    grid->addWidget(NamedLabel(c.frame, QStringLiteral("Label1_2")), 3, 0);
    grid->addWidget(c.end_hour, 3, 1);
    grid->addWidget(c.end_minute, 3, 2);
    return c;
}
