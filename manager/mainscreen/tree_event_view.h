// EventView over plain widgets: two QTreeWidgets for the lists, StatusCells, a label for the
// controller number, a progress bar, three clock labels and a label holding the photo. Any
// widget may be null; what it would show is then dropped. A new access row over a row 1 that is
// the current and only selected row takes that row's item, its old row moving under it, so the
// selection stays on row 1.
#pragma once

#include <QBrush>

#include "engine/event_view.h"

class QLabel;
class QProgressBar;
class QTreeWidget;
class StatusCells;

struct EventWidgets {
    QTreeWidget* access = nullptr;
    QTreeWidget* system = nullptr;
    StatusCells* cells = nullptr;
    QLabel* controller = nullptr;
    QProgressBar* progress = nullptr;
    QLabel* time = nullptr;
    QLabel* date = nullptr;
    QLabel* day = nullptr;
    QLabel* photo = nullptr;
};

class TreeEventView : public EventView {
  public:
    // The data role of column 0 holding a row's icon number.
    static constexpr int kIconRole = 0x0101;

    explicit TreeEventView(const EventWidgets& widgets) : w_(widgets) {}

    int RowCount(EventList list) override;
    void RemoveBottomRow(EventList list) override;
    void InsertTopRow(EventList list, const QStringList& columns, QColor colour, int icon) override;
    void SelectAccessRow(int row) override;
    int SelectedAccessRow() override;
    QStringList AccessRow(int row) override;
    void SetStatusColour(int k, QColor colour) override;
    void ShowController(int k) override;
    void SetProgress(int value, int maximum) override;
    void ShowClock(const QDateTime& now) override;
    void ShowPhoto(const QString& path) override;

  private:
    QTreeWidget* List(EventList list) const;
    // The brush of a row's texts. Rows come in runs of one level's colour: the brush made for
    // the last colour is shared by every cell of the run instead of made again for each.
    const QBrush& RowBrush(QColor colour);

    EventWidgets w_;
    QBrush brush_;
};
