// The columns of the main window's two event lists: key, caption text number, share of the
// list's width, alignment.
#pragma once

#include <QString>
#include <span>

class QTreeWidget;

struct EventListColumn {
    const char* key;
    int text;     // entry of the text table
    int percent;  // of the list's width when the columns are made
    bool centred;
};

std::span<const EventListColumn> AccessEventColumns();
std::span<const EventListColumn> SystemEventColumns();

// Removes every row and column, then adds the columns with widths from the list's width now.
// The key of each column is kept as its header's data (Qt::UserRole).
void MakeEventListColumns(QTreeWidget* list, std::span<const EventListColumn> columns);
