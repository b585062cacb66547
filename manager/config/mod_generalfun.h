// Mod_GeneralFun: small routines the forms of every subsystem share. The waits are in wait.h
// and the list export in list_export.h.
#pragma once

#include <QDateTime>
#include <QString>
#include <array>
#include <cstdint>
#include <span>

#include "config/event_record.h"
#include "config/setup_config.h"

class QTreeWidget;

namespace Mod_GeneralFun {

// Per column number 0 to 100: 1 when the last click on that column number sorted descending.
// Shared by every list that sorts through fnc_ListViewSort.
std::array<int, 101>& ColumnSortState();

// Eight characters of bits, the first worth 128; a missing or non-digit character counts 0.
int16_t fnc_BinStrToInt(const QString& text);

// The order of a column click as every list sorts: descending at the first click (flag 0),
// ascending at the next; the column's flag turns over.
template <typename Flag>
Qt::SortOrder NextSortOrder(Flag& flag) {
    const Qt::SortOrder order = flag == 0 ? Qt::DescendingOrder : Qt::AscendingOrder;
    flag = flag == 0 ? 1 : 0;
    return order;
}

// Column-click sort; section is the clicked header section (0-based), so the column number
// is section + 1. The first click on a column number sorts descending, the next ascending.
void fnc_ListViewSort(QTreeWidget* list, int section);

// Day code 1 holiday, 2 Sunday .. 8 Saturday. holiday_dates: the HolidayDate column of the
// holiday table ("YYYY-MM-DD"); a holiday matches only a date at midnight. A holiday text that
// is not a date matches nothing.
int16_t fnc_DayCode(const QDateTime& date, std::span<const QString> holiday_dates);
// "Hol", "Sun" .. "Sat" for 1 to 8; empty otherwise.
QString fnc_DayName(int16_t code);

// Minutes as H:MM with at least two hour digits; negatives with a leading "-".
QString fnc_MinToHHMM(int16_t minutes);

int32_t fnc_Min(int32_t a, int32_t b);
int32_t fnc_Max(int32_t a, int32_t b);

// Display names; in examination mode always "[Any]" and "Close".
QString fnc_DoorModeName(int16_t mode, const SetupConfig& config = Setup());
QString fnc_DoorStateName(int16_t sensor, const SetupConfig& config = Setup());

// user_ids: the UserID column of the user table (index 1 is element 0). The index 1 to count
// of the first exact match, 0 when none.
int fnc_FindUserIndex(std::span<const QString> user_ids, const QString& user_id);
// One more than the largest user number, without leading zeros; "00000000" when there is no
// user. A UserID that is not a decimal number is passed over.
QString fnc_NextUserID(std::span<const QString> user_ids);

// Sets the twelve texts to "None"; the user and controller indexes stay.
void fnc_ClearEventRecord(EventRecord& record);

}  // namespace Mod_GeneralFun
