// The frame of the search and report windows.
#include "config/search_window_frame.h"

#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "config/form_widgets.h"
#include "config/list_export.h"
#include "config/mod_generalfun.h"
#include "config/mod_languagetable.h"

// Override cursors form a stack shared by the whole application, so one is taken off only if this
// frame put it there.
SearchWindowFrame::~SearchWindowFrame() {
    if (searching_) QApplication::restoreOverrideCursor();
}

// Call this before AddResultList, LayOutBesideButtons and SetSearching, which use these buttons
// without a null check. Only cmdCancel may stay null.
void SearchWindowFrame::AddButtons(bool with_cancel) {
    cmdSearch = NamedButton(window_, QStringLiteral("cmdSearch"));
    cmdPrint = NamedButton(window_, QStringLiteral("cmdPrint"));
    if (with_cancel) {
        cmdCancel = NamedButton(window_, QStringLiteral("cmdCancel"));
        QObject::connect(cmdCancel, &QPushButton::clicked, window_, &QDialog::reject);
    }
    LabelPercent = NamedLabel(window_, QStringLiteral("LabelPercent"));
    ProgressBar1 = new QProgressBar(window_);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
}

QTreeWidget* SearchWindowFrame::AddResultList(const QString& name, const QString& list_kind) {
    results_ = ResultList(window_, name);
    // With window_ as the context object, the connection ends with the window. The lambda holds
    // its own copies of the list pointer and the kind, not the frame.
    QObject::connect(cmdPrint, &QPushButton::clicked, window_, [list = results_, list_kind] {
        Mod_GeneralFun::fnc_ListViewToCsv(list, list_kind);
    });
    return results_;
}

QListWidget* SearchWindowFrame::AddFramedList(const char* frame_name, const char* list_name,
                                              int stretch, int margin) {
    auto* frame = new QGroupBox(window_);
    frame->setObjectName(QLatin1String(frame_name));
    auto* list = new QListWidget(frame);
    list->setObjectName(QLatin1String(list_name));
    list->setUniformItemSizes(true);
    auto* layout = new QVBoxLayout(frame);
    // Zero is a real margin and is applied; only a negative value leaves the style's own.
    if (margin >= 0) layout->setContentsMargins(margin, margin, margin, margin);
    layout->addWidget(list);
    filters_.emplace_back(frame, stretch);
    return list;
}

// The new list is handed back through the reference, while the tab widget is returned so that the
// caller can set the caption left empty here. The tab widget, not the list, goes into filters_,
// because it is what the layout places.
QTabWidget* SearchWindowFrame::AddTabbedList(QListWidget*& list, const char* tab_name,
                                             const char* list_name, int stretch) {
    auto* tab = new QTabWidget(window_);
    tab->setObjectName(QLatin1String(tab_name));
    list = new QListWidget(tab);
    list->setObjectName(QLatin1String(list_name));
    list->setUniformItemSizes(true);
    tab->addTab(list, QString());
    filters_.emplace_back(tab, stretch);
    return tab;
}

// Runs after the buttons, the filter lists and the result list have been made, since it places
// what exists at that moment; a list added later would stay outside the layout.
void SearchWindowFrame::LayOutBesideButtons(QWidget* lead) {
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdSearch);
    buttons->addWidget(cmdPrint);
    if (cmdCancel) buttons->addWidget(cmdCancel);
    buttons->addStretch();
    auto* top = new QHBoxLayout;
    if (lead) top->addWidget(lead);
    for (const auto& [box, stretch] : filters_) top->addWidget(box, stretch);
    top->addLayout(buttons);
    auto* status = new QHBoxLayout;
    status->addWidget(LabelPercent);
    status->addWidget(ProgressBar1, 1);
    auto* layout = new QVBoxLayout(window_);
    // Stretches 2 and 3 share out the spare height: of 500 spare pixels, about 200 go to the
    // filters and 300 to the results.
    layout->addLayout(top, 2);
    layout->addLayout(status);
    layout->addWidget(results_, 3);
}

void SearchWindowFrame::SetResultColumns(std::span<const ResultColumn> columns, int whole) {
    columns_.assign(columns.begin(), columns.end());
    whole_ = whole;
    // Columns are counted from 1 in SortResults, so there is one flag more than columns and slot 0
    // stays unused. Setting the columns again also clears the click history.
    sort_flags_.assign(columns_.size() + 1, 0);
    QStringList titles;
    for (const ResultColumn& c : columns_)
        titles << Mod_LanguageTable::LanguageTable()[static_cast<size_t>(c.title)];
    results_->setHeaderLabels(titles);
}

void SearchWindowFrame::SizeResultColumns(int width) {
    // Multiplying before dividing keeps the share from becoming 0 in whole numbers: width 790,
    // share 15 and whole 100 give 118. The shares are parts of whole_, which must not be 0.
    for (size_t i = 0; i < columns_.size(); ++i)
        results_->setColumnWidth(static_cast<int>(i), width * columns_[i].share / whole_);
}

void SearchWindowFrame::SizeResultColumnsToList() {
    if (window_->layout()) window_->layout()->activate();  // the list's width is known from here
    // The frame takes its width on both sides: a list 604 wide with a frame of 2 leaves 600 for
    // the columns.
    SizeResultColumns(results_->width() - 2 * results_->frameWidth());
}

void SearchWindowFrame::SortResults(int column) {
    // Before SetResultColumns has run the flags are empty, so every column is turned away here.
    if (column < 1 || column >= static_cast<int>(sort_flags_.size())) return;
    const Qt::SortOrder order =
        Mod_GeneralFun::NextSortOrder(sort_flags_[static_cast<size_t>(column)]);
    results_->sortItems(column - 1, order);
}

void SearchWindowFrame::StepProgress() {
    if (ProgressBar1->value() < ProgressBar1->maximum())
        ProgressBar1->setValue(ProgressBar1->value() + 1);
}

void SearchWindowFrame::AddResultRows(const std::vector<QStringList>& rows) {
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(rows.size()));
    for (const QStringList& row : rows) items << new QTreeWidgetItem(row);
    // One insertion for the whole batch spares the view an update per row. The tree owns the items
    // from here on.
    results_->addTopLevelItems(items);
}

void SearchWindowFrame::SetSearching(bool searching) {
    // The pointer changes only when the state does, so a repeated call with the same value cannot
    // leave a second wait cursor on the stack.
    if (searching && !searching_) QApplication::setOverrideCursor(Qt::WaitCursor);
    if (!searching && searching_) QApplication::restoreOverrideCursor();
    searching_ = searching;
    cmdSearch->setEnabled(!searching);
    cmdPrint->setEnabled(!searching);
}
