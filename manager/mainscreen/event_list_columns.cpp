/*
 * Holds two fixed column tables, one for access events and one for system events, and builds a
 * tree list's header from whichever one the caller passes. Captions are read from the text table
 * while the header is made, so a changed text shows only after another call.
 */
#include "mainscreen/event_list_columns.h"

#include <QHeaderView>
#include <QTreeWidget>

#include "config/mod_languagetable.h"

namespace {

constexpr EventListColumn kAccess[] = {
    {"LVTime", 168, 14, false}, {"LVPlace", 193, 9, true},  {"LVEvent", 155, 10, true},
    {"LVID", 105, 9, true},     {"LVName", 102, 11, true},  {"LVDepartment", 125, 9, true},
    {"LVCMode", 94, 10, true},  {"LVDState", 217, 6, true}, {"LVFuncCode", 159, 9, true},
    {"LVDesc", 215, 11, true},
};

constexpr EventListColumn kSystem[] = {
    {"LVTime", 168, 14, false},
    {"LVPlace", 193, 9, true},
    {"LVEvent", 155, 10, true},
    {"LVDesc", 215, 20, true},
};

}  // namespace

std::span<const EventListColumn> AccessEventColumns() {
    return kAccess;
}
std::span<const EventListColumn> SystemEventColumns() {
    return kSystem;
}

void MakeEventListColumns(QTreeWidget* list, std::span<const EventListColumn> columns) {
    list->clear();
    list->setColumnCount(static_cast<int>(columns.size()));
    list->setRootIsDecorated(false);
    const int width = list->width();
    auto* header = new QTreeWidgetItem;
    const auto& texts = Mod_LanguageTable::LanguageTable();
    for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
        header->setText(c, texts[columns[c].text]);
        header->setData(c, Qt::UserRole, QString(columns[c].key));
        header->setTextAlignment(c, columns[c].centred ? Qt::AlignCenter : Qt::AlignLeft);
    }
    list->setHeaderItem(header);
    // Otherwise Qt would stretch the last column over the rest of the list and override its share;
    // the system list's shares add up to only 53 percent.
    list->header()->setStretchLastSection(false);
    // Shares round down to whole pixels: 14 percent of 505 pixels is 7070 / 100, so 70.
    for (int c = 0; c < static_cast<int>(columns.size()); ++c)
        list->setColumnWidth(c, width * columns[c].percent / 100);
}
