#include "mainscreen/tree_event_view.h"

#include <QBrush>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QProgressBar>
#include <QScrollBar>
#include <QTreeWidget>

#include "mainscreen/status_cells.h"

namespace {

void Fill(QTreeWidgetItem* item, const QStringList& columns, const QBrush& brush, int icon) {
    // From the last column to the first: the item's lists grow once to the row's width, not
    // once for every column.
    for (int c = static_cast<int>(columns.size()) - 1; c >= 0; --c) {
        item->setText(c, columns[c]);
        item->setForeground(c, brush);
    }
    item->setData(0, TreeEventView::kIconRole, icon);
}

// True when item is the current item and the only one selected.
bool HoldsSelection(QTreeWidget* tree, QTreeWidgetItem* item) {
    if (tree->currentItem() != item) return false;
    const QList<QTreeWidgetItem*> selected = tree->selectedItems();
    return selected.size() == 1 && selected.front() == item;
}

// The scrolling that making the top row current does, asked of the list only when it would
// move: the list lays out every row before it scrolls.
void ScrollToTopRow(QTreeWidget* tree) {
    if (!tree->hasAutoScroll()) return;
    const QHeaderView* header = tree->header();
    const int left = header->sectionViewportPosition(0);
    const bool columnShown =
        left == 0 || (left > 0 && left + header->sectionSize(0) <= tree->viewport()->width());
    if (tree->verticalScrollBar()->value() == 0 && columnShown) return;
    tree->scrollToItem(tree->topLevelItem(0));
}

}  // namespace

const QBrush& TreeEventView::RowBrush(QColor colour) {
    if (brush_.color() != colour || brush_.style() != Qt::SolidPattern) brush_ = QBrush(colour);
    return brush_;
}

QTreeWidget* TreeEventView::List(EventList list) const {
    return list == EventList::Access ? w_.access : w_.system;
}

int TreeEventView::RowCount(EventList list) {
    QTreeWidget* tree = List(list);
    return tree ? tree->topLevelItemCount() : 0;
}

void TreeEventView::RemoveBottomRow(EventList list) {
    QTreeWidget* tree = List(list);
    if (tree && tree->topLevelItemCount() > 0)
        delete tree->takeTopLevelItem(tree->topLevelItemCount() - 1);
}

void TreeEventView::InsertTopRow(EventList list, const QStringList& columns, QColor colour,
                                 int icon) {
    QTreeWidget* tree = List(list);
    if (!tree) return;
    QTreeWidgetItem* top = tree->topLevelItem(0);
    if (list == EventList::Access && top && top->columnCount() == columns.size() &&
        HoldsSelection(tree, top)) {
        // Moving the selection to a new item makes a shown list lay out all its rows at once,
        // for every row; instead the selected item takes the new row and a copy of its old row
        // goes under it, so the list is laid out once before it is painted.
        tree->insertTopLevelItem(1, new QTreeWidgetItem(*top));
        Fill(top, columns, RowBrush(colour), icon);
        ScrollToTopRow(tree);
        return;
    }
    auto* item = new QTreeWidgetItem;
    Fill(item, columns, RowBrush(colour), icon);
    tree->insertTopLevelItem(0, item);
}

void TreeEventView::SelectAccessRow(int row) {
    if (!w_.access || row < 1 || row > w_.access->topLevelItemCount()) return;
    QTreeWidgetItem* item = w_.access->topLevelItem(row - 1);
    if (HoldsSelection(w_.access, item)) return;
    w_.access->clearSelection();
    item->setSelected(true);
    w_.access->setCurrentItem(item);
}

int TreeEventView::SelectedAccessRow() {
    if (!w_.access) return 0;
    int first = 0;
    for (QTreeWidgetItem* item : w_.access->selectedItems()) {
        const int row = w_.access->indexOfTopLevelItem(item) + 1;
        if (row > 0 && (first == 0 || row < first)) first = row;
    }
    return first;
}

QStringList TreeEventView::AccessRow(int row) {
    QStringList texts;
    if (!w_.access || row < 1 || row > w_.access->topLevelItemCount()) return texts;
    QTreeWidgetItem* item = w_.access->topLevelItem(row - 1);
    for (int c = 0; c < item->columnCount(); ++c) texts << item->text(c);
    return texts;
}

void TreeEventView::SetStatusColour(int k, QColor colour) {
    if (w_.cells) w_.cells->setColour(k, colour);
}

void TreeEventView::ShowController(int k) {
    if (w_.controller) w_.controller->setText(QString::number(k));
}

void TreeEventView::SetProgress(int value, int maximum) {
    if (!w_.progress) return;
    w_.progress->setMaximum(maximum > 0 ? maximum : 1);
    w_.progress->setValue(value);
}

void TreeEventView::ShowClock(const QDateTime& now) {
    if (w_.time) w_.time->setText(now.toString(QStringLiteral("HH:mm:ss")));
    if (w_.date) w_.date->setText(now.toString(QStringLiteral("yyyy-MM-dd")));
    if (w_.day) w_.day->setText(u'(' + QLocale::system().dayName(now.date().dayOfWeek()) + u')');
}

void TreeEventView::ShowPhoto(const QString& path) {
    if (!w_.photo) return;
    QPixmap picture(path);
    if (!picture.isNull()) w_.photo->setPixmap(picture);
}
