// The time-shift attendance engine: each user's granted accesses measured against the work
// schedules of the user's shift, one result row per user, day and applying schedule. It owns
// no window; the attendance window implements AttendanceView and owns the result list.
#pragma once

#include <QDate>
#include <QString>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "attendance/work_schedule.h"
#include "config/mod_tsainifile.h"
#include "data/user_table.h"

namespace attendance {

// What a report covers: the attendance window keeps them, its report dialogs write them.
struct TimeShiftReportParams {
    int16_t ReportScope = 0;  // 0 none, 1 one user, 2 a shift over a range, 3 a shift's month
    int16_t ReportKind = 0;   // 0 none, 1 detail, 2 late arrival, 3 early departure, 4 absence
    QString ReportStartDay = QStringLiteral("-----");
    QString ReportEndDay = QStringLiteral("-----");
    int16_t ReportUser = 0;
    int16_t ReportTimeShift = 0;
    QString ReportPrintTime = QStringLiteral("-----");
    int16_t ReportAccepted = 0;
};

inline constexpr int kResultColumns = 16;

enum class SubItemColour : uint8_t { List, Red, Blue };

struct AttendanceRow {
    std::array<QString, kResultColumns + 1> text;  // sub-items 1..16; the item's own is empty
    std::array<SubItemColour, kResultColumns + 1> colour{};
};

class AttendanceView {
  public:
    virtual ~AttendanceView() = default;
    virtual void SetMessage(const QString& text) = 0;
    // The progress bar's minimum is always 0.
    virtual void SetProgress(int maximum, int value) = 0;
    virtual void SetBusy(bool busy) = 0;
    // Lets pending window events run.
    virtual void PumpEvents() = 0;
    virtual void AddRow(const AttendanceRow& row) = 0;
};

// What a run reads; the spans and tables must outlive the run and the time queries after it.
struct TimeShiftInputs {
    const TimeShiftConfig* config = nullptr;
    const members::UserTable* users = nullptr;
    std::span<const QString> user_shifts;    // indexed like the user table
    std::span<const QString> holiday_dates;  // the holidays' dates, "YYYY-MM-DD"
    std::span<const QString> function_keys;  // index n: the name of function key n
    int database_type = 0;

    // The program-wide model, tables and settings.
    static TimeShiftInputs FromProgram();
};

struct RunResult {
    bool ok = true;
    QString error;        // why the history could not be read
    size_t gathered = 0;  // events kept for the calculation
    size_t skipped = 0;   // history lines or rows passed over as unreadable
    size_t rows = 0;      // result rows, separators included
};

class TimeShiftEngine {
  public:
    RunResult Running(const TimeShiftReportParams& params, const TimeShiftInputs& inputs,
                      AttendanceView& view);

    // Over the events of the last run: the earliest qualifying IN and the latest qualifying
    // OUT minute of the day (1440 and more on the day after), 0 when none qualifies.
    int16_t GetRealINTime(const QDate& day, int16_t shift, int16_t schedule, int16_t user) const;
    int16_t GetRealOUTTime(const QDate& day, int16_t shift, int16_t schedule, int16_t user) const;
    static int16_t DuplicatedTime(int16_t start1, int16_t end1, int16_t start2, int16_t end2);

    size_t GatheredCount() const { return events_.size(); }

    // A side's filter and window over the sources of the gathered events.
    struct SideQuery {
        std::vector<uint8_t> passes;  // by source id: 1 when its key and controller pass
        int start = 0, end = 0;
        bool usable = false;
    };

  private:
    // Four bytes an event: a year of a large site's events is the most a run holds, and each
    // page of it is fresh memory on a report's first run.
    static constexpr uint32_t kSourceLimit = uint32_t{1} << 21;
    struct Event {
        uint32_t source : 21;  // the id of its (function-key name, controller name) pair
        uint32_t minute : 11;  // of its own day, seconds dropped
    };
    struct TransparentHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    using Names = std::unordered_map<std::string, uint32_t, TransparentHash, std::equal_to<>>;

    bool Gather(const TimeShiftReportParams& params, const QDate& first, int days,
                AttendanceView& view, RunResult& result);
    void Calculate(const TimeShiftReportParams& params, const QDate& first, int report_days,
                   AttendanceView& view, RunResult& result);
    SideQuery Query(const ScheduleSide& side) const;
    int16_t Earliest(int user, int day, const SideQuery& q) const;
    int16_t Latest(int user, int day, const SideQuery& q) const;
    bool InScope(const TimeShiftReportParams& params, int user) const;
    int ShiftOf(int user) const;
    // Events of (slot, day) lie from bucket_start_[b] to bucket_start_[b + 1].
    size_t Bucket(int slot, int day) const {
        return static_cast<size_t>(day) * static_cast<size_t>(slot_count_) +
               static_cast<size_t>(slot);
    }

    TimeShiftInputs inputs_;
    QDate first_day_;
    int day_count_ = 0;              // the report days and the one after
    std::vector<int> slot_of_user_;  // user index -> slot of gathered events, -1 none
    int slot_count_ = 0;
    std::vector<uint32_t> bucket_start_;  // Bucket(slot, day) -> first event; one more at the end
    std::vector<Event> events_;           // by day, slot, minute
    Names keys_, places_;
    std::vector<std::pair<uint32_t, uint32_t>> sources_;  // source id -> (key id, place id)
    std::unordered_map<uint64_t, uint32_t> source_of_;
    bool running_ = false;
};

}  // namespace attendance
