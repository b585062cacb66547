// The frame the search and report windows share (the event search, the user report, the access
// and user reports by time shift): tick lists side by side, the Search, Print and (where there
// is one) Cancel buttons, the status line with its progress bar, and the result list whose
// columns take shares of its width. A window derives from it beside QDialog, fills the lists
// and runs its search; the frame holds, arranges and shows.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

class QDialog;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTreeWidget;
class QWidget;

// A result column: its caption key, its share of the list's width and its text number.
struct ResultColumn {
    const char* key;
    int share;
    int title;
};

class SearchWindowFrame {
  public:
    QPushButton* cmdSearch = nullptr;
    QPushButton* cmdPrint = nullptr;
    QPushButton* cmdCancel = nullptr;
    QLabel* LabelPercent = nullptr;
    QProgressBar* ProgressBar1 = nullptr;

  protected:
    // The parts are made by the calls below, in the order the window wants them in its focus
    // chain.
    explicit SearchWindowFrame(QDialog* window) : window_(window) {}
    // A window closed during a search gives the pointer back.
    ~SearchWindowFrame();
    SearchWindowFrame(const SearchWindowFrame&) = delete;
    SearchWindowFrame& operator=(const SearchWindowFrame&) = delete;

    // The buttons (Cancel when with_cancel; it closes the window), the status and its bar.
    void AddButtons(bool with_cancel);
    // The result list; Print saves it as a CSV file (list_kind: what its first column holds).
    QTreeWidget* AddResultList(const QString& name, const QString& list_kind);

    // A tick list in a group box; margin: the box's inner margin, -1 for the style's.
    QListWidget* AddFramedList(const char* frame_name, const char* list_name, int stretch,
                               int margin = 4);
    // A tick list on the one page of a tab widget; the tab's caption names the list.
    QTabWidget* AddTabbedList(QListWidget*& list, const char* tab_name, const char* list_name,
                              int stretch);
    // The boxes of the lists in the order added, with their stretches.
    const std::vector<std::pair<QWidget*, int>>& Filters() const { return filters_; }

    // lead (the period box, or none), the lists and the buttons in a row above the status line
    // and the result list.
    void LayOutBesideButtons(QWidget* lead);

    // The result list's titles from the text table; the widths follow at SizeResultColumns.
    void SetResultColumns(std::span<const ResultColumn> columns, int whole);
    // Each column its share of width, or of the list's inner width once the layout placed it.
    void SizeResultColumns(int width);
    void SizeResultColumnsToList();
    // A header click on column (1 ..): descending at the column's first click, ascending at the
    // next, by flags of this list's own.
    void SortResults(int column);

    // The progress bar one step on, never past its end.
    void StepProgress();
    // The rows added to the result list in one batch.
    void AddResultRows(const std::vector<QStringList>& rows);
    // Searching: the wait pointer, and Search and Print disabled.
    void SetSearching(bool searching);

  private:
    QDialog* window_;
    QTreeWidget* results_ = nullptr;
    std::vector<std::pair<QWidget*, int>> filters_;
    std::vector<ResultColumn> columns_;
    std::vector<int16_t> sort_flags_;
    int whole_ = 100;
    bool searching_ = false;
};
