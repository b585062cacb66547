// The frame of the windows that read one controller's list (its access log, its users): the
// controllers on the left, ticked one at a time, above the window's own controls; the status
// line, the progress bar and the result list on the right. A window derives from it beside
// QDialog, fills the lists and reads the controller; the frame holds, arranges and shows.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <vector>

class QDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

class ControllerListFrame {
  public:
    // A list column: its caption key and its share of the list's width.
    struct Column {
        const char* key;
        int share;
    };
    // The controller list's columns: number, ID and name.
    static constexpr Column kControllerColumns[] = {{"LVNo", 100}, {"LVID", 150}, {"LVName", 350}};

    QLabel* Label1 = nullptr;
    QTreeWidget* ListController = nullptr;
    QLabel* LabelStatus = nullptr;
    QLabel* LabelUserTotal = nullptr;
    QProgressBar* ProgressBar1 = nullptr;

  protected:
    // The parts are made by the calls below, in the order the window wants them in its focus
    // chain.
    explicit ControllerListFrame(QDialog* window) : window_(window) {}
    ControllerListFrame(const ControllerListFrame&) = delete;
    ControllerListFrame& operator=(const ControllerListFrame&) = delete;

    // "Label1", "ListController" and the result list; a tick on a controller calls ticked.
    QTreeWidget* AddLists(const QString& result_name,
                          const std::function<void(QTreeWidgetItem*)>& ticked);
    // "LabelStatus", "LabelUserTotal" and "ProgressBar1".
    void AddStatus();
    // below: the window's controls under the controller list, top down; total_stretch: the
    // row total's share of the status line beside the status. print saves the result list as
    // a CSV file.
    void LayOut(std::initializer_list<QWidget*> below, int total_stretch, QPushButton* print);

    // Titles and widths: each column its share of whole of the list's inner width. The
    // window's layout must have placed the lists.
    static void SetColumns(QTreeWidget* list, const QStringList& titles,
                           std::span<const Column> columns, int whole);
    // The controller list's titles: number, ID and name.
    void SetControllerColumns(int whole);
    // The result list's; the sort flags start anew.
    void SetResultColumns(const QStringList& titles, std::span<const Column> columns, int whole);
    // A header click on column (1 ..): descending at the column's first click, ascending at the
    // next, by flags of this list's own.
    void SortResults(int column);

    // A controller's row, unticked: its number k (three digits), its ID and its name.
    void AddController(int k, const QString& id, const QString& name);
    // Only the given row stays ticked.
    void TickOnly(const QTreeWidgetItem* chosen);
    // Ticked rows in blue, the others in black; the number of ticked rows.
    int ShowTicks();

  private:
    QDialog* window_;
    QTreeWidget* results_ = nullptr;
    std::vector<int16_t> sort_flags_;
};
