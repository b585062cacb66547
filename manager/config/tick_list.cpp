/*
 * Fills check-box lists and reads back which rows are ticked. The widget's check states are the
 * only record, so there is no copy to keep in step. Row 0 is left out by TickedRows and
 * TickedTexts, but IsTicked and AnyTicked do count it.
 */
#include "config/tick_list.h"

#include <QListWidget>
#include <QSet>
#include <QSignalBlocker>

namespace TickList {

QListWidgetItem* Add(QListWidget* list, const QString& text, bool ticked) {
    auto* item = new QListWidgetItem(text, list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    return item;
}

// `count` is the last index read, so the column needs count + 1 items. Only texts added in this
// call are compared; a second call can repeat them.
void AddDistinct(QListWidget* list, std::span<const QString> column, int count) {
    QSet<QString> seen;
    for (int i = 1; i <= count; ++i) {
        const QString& text = column[static_cast<size_t>(i)];
        if (text == QLatin1String("None") || seen.contains(text)) continue;
        seen.insert(text);
        Add(list, text, false);
    }
}

bool IsTicked(const QListWidget* list, int row) {
    return row >= 0 && row < list->count() && list->item(row)->checkState() == Qt::Checked;
}

bool AnyTicked(const QListWidget* list) {
    for (int i = 0; i < list->count(); ++i)
        if (IsTicked(list, i)) return true;
    return false;
}

void ApplyAllRule(QListWidget* list, int clicked) {
    // setCheckState emits itemChanged, which could otherwise call a connected handler again from
    // inside the rule.
    const QSignalBlocker blocker(list);
    if (clicked == 0) {
        for (int i = 1; i < list->count(); ++i) list->item(i)->setCheckState(Qt::Unchecked);
        return;
    }
    // When the click unticked the last of these rows, row 0 keeps its state.
    for (int i = 1; i < list->count(); ++i) {
        if (IsTicked(list, i)) {
            list->item(0)->setCheckState(Qt::Unchecked);
            return;
        }
    }
}

std::vector<int> TickedRows(const QListWidget* list) {
    std::vector<int> rows;
    for (int i = 1; i < list->count(); ++i)
        if (IsTicked(list, i)) rows.push_back(i);
    return rows;
}

QStringList TickedTexts(const QListWidget* list) {
    QStringList texts;
    for (int i : TickedRows(list)) texts << list->item(i)->text();
    return texts;
}

}  // namespace TickList
