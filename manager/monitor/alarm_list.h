// The rows of the alarm list, newest first, for a list view: a tick box in the first column,
// red until acknowledged, blue after. Rows are kept so that a new alarm on top and the removal
// of the oldest never move the rows in between.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QStringList>
#include <array>
#include <deque>

namespace monitor {

struct AlarmRow {
    std::array<QString, 5> texts;
    bool acknowledged = false;
    bool ticked = false;
};

class AlarmListModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    static constexpr int kMaxRows = 100000;
    static constexpr int kColumns = 5;
    static const QColor kNew;           // red
    static const QColor kAcknowledged;  // blue

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void SetTitles(const QStringList& titles);
    // A full list first loses its two oldest rows.
    void InsertTop(const AlarmRow& row);
    // Every ticked row turns blue and unticked; the number of such rows.
    int AcknowledgeTicked();
    // Removes every ticked row.
    void DeleteTicked();
    void TickAll(bool ticked);
    void Clear();
    const AlarmRow& Row(int row) const { return rows_[static_cast<size_t>(row)]; }

  private:
    std::deque<AlarmRow> rows_;
    QStringList titles_;
};

}  // namespace monitor
