// The frame of the windows that read one controller's list.
#include "config/controller_list_frame.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "config/form_widgets.h"
#include "config/list_export.h"
#include "config/mod_generalfun.h"
#include "config/mod_languagetable.h"

// Must run before LayOut, SetResultColumns and SortResults, which use the widgets made here.
QTreeWidget* ControllerListFrame::AddLists(const QString& result_name,
                                           const std::function<void(QTreeWidgetItem*)>& ticked) {
    Label1 = NamedLabel(window_, QStringLiteral("Label1"));
    ListController = new QTreeWidget(window_);
    ListController->setObjectName(QStringLiteral("ListController"));
    ListController->setRootIsDecorated(false);
    QObject::connect(ListController, &QTreeWidget::itemChanged, window_,
                     [ticked](QTreeWidgetItem* item, int column) {
                         // itemChanged also fires for the other columns and for colour changes,
                         // and only column 0 holds the tick box. Changes made by the code itself
                         // would arrive here too, which is why the methods below block the list's
                         // signals.
                         if (column == 0) ticked(item);
                     });
    results_ = ResultList(window_, result_name);
    return results_;
}

void ControllerListFrame::AddStatus() {
    LabelStatus = NamedLabel(window_, QStringLiteral("LabelStatus"));
    LabelUserTotal = NamedLabel(window_, QStringLiteral("LabelUserTotal"));
    ProgressBar1 = new QProgressBar(window_);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
}

// Needs AddLists and AddStatus first, since it places their widgets and the print handler copies
// the result list's pointer at this moment. The two sides share the width 2 to 5.
void ControllerListFrame::LayOut(std::initializer_list<QWidget*> below, int total_stretch,
                                 QPushButton* print) {
    auto* left = new QVBoxLayout;
    left->addWidget(Label1);
    left->addWidget(ListController, 1);
    for (QWidget* w : below) left->addWidget(w);
    auto* right = new QVBoxLayout;
    auto* status = new QHBoxLayout;
    status->addWidget(LabelStatus, 1);
    status->addWidget(LabelUserTotal, total_stretch);
    right->addLayout(status);
    right->addWidget(ProgressBar1);
    right->addWidget(results_, 1);
    auto* layout = new QHBoxLayout(window_);
    layout->addLayout(left, 2);
    layout->addLayout(right, 5);
    window_->resize(1000, 560);
    QObject::connect(print, &QPushButton::clicked, window_, [list = results_] {
        Mod_GeneralFun::fnc_ListViewToCsv(list, QStringLiteral("1"));
    });
}

void ControllerListFrame::SetColumns(QTreeWidget* list, const QStringList& titles,
                                     std::span<const Column> columns, int whole) {
    list->setColumnCount(static_cast<int>(columns.size()));
    list->setHeaderLabels(titles);
    // The frame takes space on both sides. Integer division rounds down, so shares that add up to
    // whole never exceed the width: 594 pixels with shares 100, 150 and 350 of 600 give 99, 148
    // and 346.
    const int width = list->width() - 2 * list->frameWidth();
    for (size_t i = 0; i < columns.size(); ++i)
        list->setColumnWidth(static_cast<int>(i), width * columns[i].share / whole);
}

void ControllerListFrame::SetControllerColumns(int whole) {
    const auto& text = Mod_LanguageTable::LanguageTable();
    SetColumns(ListController, {text[97], text[98], text[194]}, kControllerColumns, whole);
    // The number column holds a tick box and three digits whatever its share: measured on a
    // row like the ones it will hold.
    const QSignalBlocker blocker(ListController);
    const int share = ListController->columnWidth(0);
    // Setting the probe's tick box would otherwise raise itemChanged and call the window's handler
    // with a row that is about to go. Deleting the item also takes it out of the list.
    auto* probe = new QTreeWidgetItem(ListController, {QStringLiteral("000")});
    probe->setCheckState(0, Qt::Unchecked);
    ListController->resizeColumnToContents(0);
    delete probe;
    // Zero when the share is already wide enough, so the column only grows: a share of 60 against
    // a measured 75 moves 15 pixels over from the name column.
    const int extra = std::max(ListController->columnWidth(0) - share, 0);
    ListController->setColumnWidth(0, share + extra);
    // Taken from the name column, so the list still needs no scrolling sideways.
    ListController->setColumnWidth(2, std::max(ListController->columnWidth(2) - extra, 0));
}

void ControllerListFrame::SetResultColumns(const QStringList& titles,
                                           std::span<const Column> columns, int whole) {
    SetColumns(results_, titles, columns, whole);
    // One flag more than there are columns, because SortResults counts columns from 1; index 0 is
    // not used.
    sort_flags_.assign(columns.size() + 1, 0);
}

void ControllerListFrame::SortResults(int column) {
    // Until SetResultColumns has run there are no flags, so every click is ignored here.
    if (column < 1 || column >= static_cast<int>(sort_flags_.size())) return;
    const Qt::SortOrder order =
        Mod_GeneralFun::NextSortOrder(sort_flags_[static_cast<size_t>(column)]);
    results_->sortItems(column - 1, order);
}

void ControllerListFrame::AddController(int k, const QString& id, const QString& name) {
    // Setting the flags and the tick state of a row already in the list raises itemChanged, which
    // would report a tick nobody made.
    const QSignalBlocker blocker(ListController);
    auto* item =
        new QTreeWidgetItem(ListController, {QString::number(k).rightJustified(3, u'0'), id, name});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, Qt::Unchecked);
}

// A null pointer matches no row and so clears every tick. Signals are blocked because each change
// of state would call the tick handler again from within itself.
void ControllerListFrame::TickOnly(const QTreeWidgetItem* chosen) {
    const QSignalBlocker blocker(ListController);
    for (int i = 0; i < ListController->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = ListController->topLevelItem(i);
        item->setCheckState(0, item == chosen ? Qt::Checked : Qt::Unchecked);
    }
}

int ControllerListFrame::ShowTicks() {
    int ticked = 0;
    // Colouring column 0 raises itemChanged as a tick does, so without the block a handler that
    // calls this would re-enter it. The block covers the list widget's own signals, not its
    // model's, so the rows are still repainted.
    const QSignalBlocker blocker(ListController);
    for (int i = 0; i < ListController->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = ListController->topLevelItem(i);
        const bool on = item->checkState(0) == Qt::Checked;
        ticked += on ? 1 : 0;
        for (int column = 0; column < 3; ++column)
            item->setForeground(column, on ? QColor(0, 0, 255) : QColor(0, 0, 0));
    }
    return ticked;
}
