#include "config/form_font.h"

#include <QFont>
#include <QWidget>

namespace {
void SetFamily(QWidget* w, const QString& family) {
    QFont font = w->font();
    font.setFamily(family);
    w->setFont(font);
}
}  // namespace

void ApplyFormFont(QWidget* form, const SetupConfig& config) {
    const QString family =
        config.FONTNAME.trimmed().isEmpty() ? QStringLiteral("Arial") : config.FONTNAME;
    SetFamily(form, family);
    // Every widget below the form, grid header sections included; objects that are not
    // widgets (timers and the like) have no font and are not visited.
    for (QWidget* child : form->findChildren<QWidget*>()) SetFamily(child, family);
}
