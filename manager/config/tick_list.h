// Tick lists: check-box lists whose item 0 is "All", as the search and report windows fill them,
// read them and keep "All" apart from the other items.
#pragma once

#include <QString>
#include <QStringList>
#include <span>
#include <vector>

class QListWidget;
class QListWidgetItem;

namespace TickList {

// Appends an item with a check box.
QListWidgetItem* Add(QListWidget* list, const QString& text, bool ticked);
// Appends the texts 1 to count of a table column (item 0 holds nothing) unticked, but "None",
// each once, in table order.
void AddDistinct(QListWidget* list, std::span<const QString> column, int count);

bool IsTicked(const QListWidget* list, int row);
bool AnyTicked(const QListWidget* list);

// The rule after a click on `clicked`: a click on "All" (ticking or unticking it) unticks every
// other item; a click on another item unticks "All" when any other item is ticked. The list's
// signals stay blocked while the rule runs.
void ApplyAllRule(QListWidget* list, int clicked);

// Rows 1.. that are ticked, and their texts.
std::vector<int> TickedRows(const QListWidget* list);
QStringList TickedTexts(const QListWidget* list);

}  // namespace TickList
