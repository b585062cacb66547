// The simple attendance sheet without widgets: the Granted events of a period folded into each
// selected user's first IN and last OUT of every day, and the day rows with the work time and
// the arrival and departure statuses.
#pragma once

#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/user_table.h"
#include "engine/history_reader.h"

namespace attendance {

// The longest period a search covers, in days.
constexpr int kSimpleMaxDays = 101;

// Which events count as IN (or as OUT): no value is the list's "All".
struct SimpleChoice {
    std::optional<QString> fun_key, controller;
};

struct SimpleAttendanceParams {
    QDate start, end;
    SimpleChoice in, out;
    int typical_in = 9 * 3600, typical_out = 18 * 3600;  // seconds of the day
    bool week_day = false;                               // the day name after the date
};

struct SimpleAttendanceInputs {
    const members::UserTable* users = nullptr;
    std::span<const QString> holiday_dates;  // "YYYY-MM-DD"
    int database_type = 0;

    // The program-wide user and holiday tables and settings.
    static SimpleAttendanceInputs FromProgram();
};

// Sub-items 1 to 9 of a result row; index 0, the key column, stays empty.
using SimpleAttendanceRow = std::array<QString, 10>;

struct SimpleAttendanceResult {
    bool ok = true;
    QString error;       // why the history could not be read; then there are no rows
    size_t skipped = 0;  // lines of too few fields, or times that are not "HH:NN:SS"
    size_t rows = 0;
};

class SimpleAttendanceView {
  public:
    virtual ~SimpleAttendanceView() = default;
    virtual void SetProgress(int maximum, int value) = 0;
};

// Fields 4 to 8 of one day from its first IN and last OUT in seconds (-1: none). 0 seconds
// (an event at 00:00:00) is shown but counts as no time.
struct SimpleDayTexts {
    QString in, out, work, arrival, departure;
};
SimpleDayTexts SimpleDay(int in, int out, int typical_in, int typical_out);

// The sheet keeps each day as two numbers and makes a row's texts when they are asked for: a
// list of 200,000 rows shows a few dozen at a time.
class SimpleAttendance {
  public:
    // selected: the user indexes of the selection, ascending. The period is end - start + 1
    // days, at most kSimpleMaxDays; a failing read ends the search without rows. The rows,
    // user by user and day by day, stay until the next search.
    SimpleAttendanceResult Search(const SimpleAttendanceParams& params,
                                  const SimpleAttendanceInputs& inputs,
                                  std::span<const int> selected, SimpleAttendanceView& view);

    size_t RowCount() const { return users_.size() * static_cast<size_t>(days_); }
    // Sub-item column (1 to 9) of a row of the last search; empty for column 0 or beyond.
    QString Text(size_t row, int column) const;
    SimpleAttendanceRow Row(size_t row) const;

    // Folds one Granted event of day slot 1..days into the first IN and last OUT of its user.
    // False when its time is not "HH:NN:SS" (cut or padded to eight characters).
    bool InsertAccessResult(int slot, QByteArrayView time, QByteArrayView place,
                            QByteArrayView user_id, QByteArrayView fun_key);

  private:
    struct Filter {
        bool any_key = true, any_place = true;
        engine::HistoryValue key, place;
        bool Passes(QByteArrayView event_key, QByteArrayView event_place) const {
            return (any_key || key.Matches(event_key)) && (any_place || place.Matches(event_place));
        }
    };
    struct Hash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    struct Cell {
        int32_t in = -1, out = -1;
    };
    // The texts of a selected user's rows, taken at the search.
    struct UserTexts {
        QString key, name, department;
    };
    // User indexes by the number of an eight-digit UserID, the form nearly every ID has: open
    // addressing over a power-of-two table, no allocation per lookup.
    class NumberIndex {
      public:
        void Reset(size_t count);
        void TryAdd(uint32_t number, int index);
        int Find(uint32_t number) const;

      private:
        static constexpr uint32_t kEmpty = UINT32_MAX;
        std::vector<uint32_t> numbers_;
        std::vector<int> indexes_;
        size_t mask_ = 0;
    };
    // The texts made once for each value: a sheet of 200,000 rows shows few distinct ones.
    class KeptTexts {
      public:
        QString Time(int seconds);
        QString Work(int seconds);
        QString Status(int kind, int difference);

      private:
        std::vector<QString> time_, work_;
        std::array<std::vector<QString>, 4> status_;
    };

    void Prepare(const SimpleAttendanceParams& params, const SimpleAttendanceInputs& inputs,
                 std::span<const int> selected, int days);
    int SlotOfUser(QByteArrayView user_id) const;
    void Clear();

    Filter in_, out_;
    int days_ = 0;
    int typical_in_ = 0, typical_out_ = 0;
    // The first index of each UserID, and the selection's row of an index (-1: not selected):
    // only the selected users' days are kept. IDs of eight digits are found by number.
    NumberIndex number_index_;
    std::unordered_map<std::string, int, Hash, std::equal_to<>> index_of_;
    std::vector<int> slot_of_user_;
    std::vector<Cell> cells_;  // selected user slot * days + day - 1
    std::vector<UserTexts> users_;
    std::vector<QString> dates_;
    mutable KeptTexts texts_;
};

}  // namespace attendance
