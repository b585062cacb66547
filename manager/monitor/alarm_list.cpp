/*
 * Feeds a table view from a deque whose front is row 0. Row changes are announced through the
 * begin/end calls or dataChanged, so attached views stay in step with the deque. Ticks set through
 * setData or TickAll are only marks, which AcknowledgeTicked and DeleteTicked later act on; the
 * acknowledged flag alone picks the text colour.
 */
#include "monitor/alarm_list.h"

#include <algorithm>

namespace monitor {

const QColor AlarmListModel::kNew(255, 0, 0);
const QColor AlarmListModel::kAcknowledged(0, 0, 255);

int AlarmListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int AlarmListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant AlarmListModel::data(const QModelIndex& index, int role) const {
    // Row() indexes the deque unchecked, so an index past the current end has to be turned away
    // here.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const AlarmRow& row = Row(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return row.texts[static_cast<size_t>(index.column())];
        case Qt::ForegroundRole:
            return row.acknowledged ? kAcknowledged : kNew;
        case Qt::CheckStateRole:
            // A valid check state in another column would make views draw a box there too.
            if (index.column() == 0) return row.ticked ? Qt::Checked : Qt::Unchecked;
            return {};
        case Qt::TextAlignmentRole:
            return index.column() < 2 ? int(Qt::AlignLeft | Qt::AlignVCenter)
                                      : int(Qt::AlignCenter);
        default:
            return {};
    }
}

bool AlarmListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole) return false;
    rows_[static_cast<size_t>(index.row())].ticked = value.value<Qt::CheckState>() == Qt::Checked;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags AlarmListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == 0) f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant AlarmListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // A section without a title falls to the base class, which numbers from 1: with three titles,
    // section 3 shows 4.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section < titles_.size())
        return titles_[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

void AlarmListModel::SetTitles(const QStringList& titles) {
    titles_ = titles;
    emit headerDataChanged(Qt::Horizontal, 0, kColumns - 1);
}

void AlarmListModel::InsertTop(const AlarmRow& row) {
    // At 100000 rows, rows 99998 and 99999 go, leaving 99999 with the new one. The removal must be
    // ended before the insertion begins, because views follow one announced change at a time.
    if (rowCount() > kMaxRows - 1) {
        const int last = rowCount() - 1;
        beginRemoveRows({}, last - 1, last);
        rows_.pop_back();
        rows_.pop_back();
        endRemoveRows();
    }
    beginInsertRows({}, 0, 0);
    rows_.push_front(row);
    endInsertRows();
}

int AlarmListModel::AcknowledgeTicked() {
    int count = 0;
    for (AlarmRow& row : rows_) {
        if (!row.ticked) continue;
        row.ticked = false;
        row.acknowledged = true;
        ++count;
    }
    // Ticked rows may lie anywhere, so one signal spans the whole table; a count above 0 also
    // proves that both corner indexes exist.
    if (count > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, kColumns - 1));
    return count;
}

void AlarmListModel::DeleteTicked() {
    // A reset costs views their selection and current row, so it is avoided when nothing would go.
    if (std::none_of(rows_.begin(), rows_.end(), [](const AlarmRow& r) { return r.ticked; }))
        return;
    // One pass over the list, however many rows are ticked.
    beginResetModel();
    std::erase_if(rows_, [](const AlarmRow& r) { return r.ticked; });
    endResetModel();
}

void AlarmListModel::TickAll(bool ticked) {
    for (AlarmRow& row : rows_) row.ticked = ticked;
    if (!rows_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, 0));
}

void AlarmListModel::Clear() {
    beginResetModel();
    rows_.clear();
    endResetModel();
}

}  // namespace monitor
