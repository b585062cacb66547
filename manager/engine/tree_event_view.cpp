/*
 * Fills the widgets held in w_ with event rows, progress, clock and photo, and reads access rows
 * back. A null widget is skipped, so each method checks its pointer before using it. Access rows
 * are numbered from 1 at the top, and 0 stands for no row.
 */
#include "engine/tree_event_view.h"

#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QProgressBar>
#include <QTreeWidget>

#include "mainscreen/status_cells.h"

QTreeWidget* TreeEventView::List(EventList list) const {
    return list == EventList::Access ? w_.access : w_.system;
}

int TreeEventView::RowCount(EventList list) {
    QTreeWidget* tree = List(list);
    return tree ? tree->topLevelItemCount() : 0;
}

void TreeEventView::RemoveBottomRow(EventList list) {
    QTreeWidget* tree = List(list);
    // takeTopLevelItem gives up the tree's ownership of the row, so it has to be deleted here.
    if (tree && tree->topLevelItemCount() > 0)
        delete tree->takeTopLevelItem(tree->topLevelItemCount() - 1);
}

void TreeEventView::InsertTopRow(EventList list, const QStringList& columns, QColor colour,
                                 int icon) {
    QTreeWidget* tree = List(list);
    if (!tree) return;
    // The row has no owner until insertTopLevelItem gives it to the tree, hence the null check
    // above comes first.
    auto* item = new QTreeWidgetItem(columns);
    for (int c = 0; c < columns.size(); ++c) item->setForeground(c, colour);
    item->setData(0, kIconRole, icon);
    tree->insertTopLevelItem(0, item);
}

void TreeEventView::SelectAccessRow(int row) {
    if (!w_.access || row < 1 || row > w_.access->topLevelItemCount()) return;
    w_.access->clearSelection();
    QTreeWidgetItem* item = w_.access->topLevelItem(row - 1);
    item->setSelected(true);
    w_.access->setCurrentItem(item);
}

// The selection is not relied on to come in row order, so the topmost is found by comparing: rows
// 5 and 2 selected give 2.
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
    // With a maximum of 0 the bar would turn into Qt's busy indicator, so 1 stands in. The maximum
    // goes first because QProgressBar ignores a value outside its range.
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
    // A picture that does not load leaves the one shown before.
    if (!picture.isNull()) w_.photo->setPixmap(picture);
}
