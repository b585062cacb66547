/*
 * Fills in the captions of a form from rows that pair a control name with a text expression. For
 * each row the expression is expanded from the text table, the name is split into a widget name
 * and an optional tab number, and the text goes to whichever caption the widget's type has. Rows
 * that find no widget or no caption are collected, and the rest are still applied.
 */
#include "config/caption_table.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <QWidget>

// Copies literal text and replaces each marker: "{3}: {4}" gives text 3, a colon and a space, then
// text 4. A marker with no number or an index outside the table adds nothing, and an opening brace
// that is never closed is copied with all that follows.
QString CaptionText(const char* expression, const Mod_LanguageTable::Table& table) {
    const QString expr = QString::fromUtf8(expression);
    QString out;
    qsizetype i = 0;
    while (i < expr.size()) {
        const qsizetype open = expr.indexOf(u'{', i);
        const qsizetype close = open < 0 ? -1 : expr.indexOf(u'}', open);
        if (open < 0 || close < 0) {
            out += expr.mid(i);
            break;
        }
        out += expr.mid(i, open - i);
        bool ok = false;
        const int n = expr.mid(open + 1, close - open - 1).toInt(&ok);
        if (ok && n >= 0 && n < static_cast<int>(table.size())) out += table[n];
        i = close + 1;
    }
    return out;
}

namespace {

struct ControlName {
    QString object;  // the widget's object name
    int tab = -1;    // a tab of a tab control
};

// "Name(2).Tab(1)" gives object "Name_2" and tab 1. A name that does not fit the pattern is taken
// whole, with no tab.
ControlName Parse(const QString& control) {
    static const QRegularExpression kPattern(
        QStringLiteral(R"(^(\w+)(?:\((\d+)\))?(?:\.Tab\((\d+)\))?$)"));
    const QRegularExpressionMatch m = kPattern.match(control);
    if (!m.hasMatch()) return {control};
    ControlName name{m.captured(1)};
    if (!m.captured(2).isEmpty()) name.object += u'_' + m.captured(2);
    if (!m.captured(3).isEmpty()) name.tab = m.captured(3).toInt();
    return name;
}

bool SetCaption(QWidget* w, int tab, const QString& text) {
    if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
        // Without a tab number the current tab gets the text.
        const int index = tab >= 0 ? tab : tabs->currentIndex();
        if (index < 0 || index >= tabs->count()) return false;
        tabs->setTabText(index, text);
        return true;
    }
    if (tab >= 0) return false;
    if (auto* box = qobject_cast<QGroupBox*>(w)) {
        // A frame's caption is shown as it stands: "Weekday & Time" takes no shortcut.
        box->setTitle(QString(text).replace(u'&', QStringLiteral("&&")));
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(text);
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(text);
    } else {
        // setProperty returns true only for a property the widget's class declares, so a widget
        // without a text property is reported as failed.
        return w->setProperty("text", text);
    }
    return true;
}

}  // namespace

QWidget* CaptionControl(QWidget* form, const QString& control) {
    if (control.isEmpty()) return form;
    return form->findChild<QWidget*>(Parse(control).object);
}

QStringList ApplyCaptions(QWidget* form, std::span<const CaptionRow> rows,
                          const Mod_LanguageTable::Table& table) {
    QStringList failed;
    for (const CaptionRow& row : rows) {
        const QString control = QString::fromUtf8(row.control);
        const QString text = CaptionText(row.text, table);
        if (control.isEmpty()) {
            form->setWindowTitle(text);
            continue;
        }
        QWidget* w = CaptionControl(form, control);
        if (!w || !SetCaption(w, Parse(control).tab, text)) failed << control;
    }
    return failed;
}
