/*
 * Turns stored access events into attendance rows for one user or one time shift. A run first
 * gathers the period's events into one flat array, bucketed by user and day and sorted by minute,
 * then walks users, days and work schedules, looking up the earliest IN and latest OUT in each
 * schedule's windows. Names of function keys and controllers become small ids, so a lookup
 * compares numbers instead of text. The gathered events and inputs stay in the engine after a run,
 * and the two GetReal lookups answer from them, so they need a successful run first.
 */
#include "attendance/timeshift_engine.h"

#include <QDateTime>
#include <QSet>
#include <algorithm>

#include "attendance/granted_history.h"
#include "attendance/user_time_shift.h"
#include "config/error_log.h"
#include "config/mod_generalfun.h"
#include "config/number_text.h"
#include "config/setup_config.h"
#include "data/site_tables.h"
#include "engine/history_reader.h"

namespace attendance {

namespace {

// Ids count up from 0, so these two top values can't meet a real one. kNoMatch also marks an empty
// cache entry and a source table that is full.
constexpr uint32_t kAny = UINT32_MAX;
constexpr uint32_t kNoMatch = UINT32_MAX - 1;
constexpr int kDayMinutes = 1440;
const QString kPosition = QStringLiteral("F_TSAAttendance - Running_err");
const QString kNotFilled = QStringLiteral("-----");

// "HH:NN:SS" as the writer stores it; -1 for anything else.
int MinuteOf(QByteArrayView t) {
    // Seconds are dropped by the division: 08:30:59 gives 30659 seconds and so minute 510.
    const int second = engine::HistorySecond(t);
    return second < 0 ? -1 : second / 60;
}

// Borrows the bytes without copying, so the result must not outlive the buffer behind it.
std::string_view View(QByteArrayView b) {
    return {b.data(), static_cast<size_t>(b.size())};
}

void Log(const QString& text) {
    mdl_function::fnc_ErrorLog({0, text, QStringLiteral("F_TSAAttendance")}, kPosition);
}

QString At(const members::UserTable::Column& column, int i) {
    // An index outside the column yields a null string, so columns shorter than the user count are
    // harmless here.
    return i >= 0 && static_cast<size_t>(i) < column.size() ? column[static_cast<size_t>(i)]
                                                            : QString();
}

// The texts of the minute counts a run shows, made once: a year's report shows millions.
class MinuteTexts {
  public:
    // The reference to a cached text lasts as long as this object, but one for a minute count
    // outside the table is overwritten by the next such call. Copy it before calling again.
    const QString& operator()(int minutes) {
        // Shifts the range -8640 to 8639 onto indexes 0 to 17279, as late and early differences
        // can be negative. For example, -15 lands on 8625.
        const int i = minutes + kLowest;
        if (i < 0 || i >= static_cast<int>(texts_.size())) {
            other_ = Mod_GeneralFun::fnc_MinToHHMM(static_cast<int16_t>(minutes));
            return other_;
        }
        QString& text = texts_[static_cast<size_t>(i)];
        // A null string marks an entry not made yet.
        if (text.isNull()) text = Mod_GeneralFun::fnc_MinToHHMM(static_cast<int16_t>(minutes));
        return text;
    }

  private:
    static constexpr int kLowest = 3 * 2880;
    std::vector<QString> texts_ = std::vector<QString>(6 * 2880);
    QString other_;
};

}  // namespace

// The config and user table are taken by address and the holiday dates as a span, so the program's
// tables must outlive every use of the result.
TimeShiftInputs TimeShiftInputs::FromProgram() {
    TimeShiftInputs in;
    in.config = &Mod_TSAIniFile::TimeShift();
    in.users = &members::Users();
    in.user_shifts = UserTimeShift();
    const site::HolidayTable& h = site::Holidays();
    // Dates start at entry 1. The clamp keeps a negative or oversized count from stretching the
    // span beyond kMaxHolidays entries.
    in.holiday_dates =
        std::span<const QString>(h.HolidayDate)
            .subspan(1,
                     static_cast<size_t>(std::clamp<int>(h.HolidayCount, 0, site::kMaxHolidays)));
    in.function_keys = Setup().FunctionKeyNames;
    in.database_type = Setup().DatabaseType;
    return in;
}

// Minutes shared by two ranges, from the later start to the earlier end. 480-1020 and 1000-1100
// share 1020 - 1000 = 20; ranges that only touch or lie apart give 0.
int16_t TimeShiftEngine::DuplicatedTime(int16_t start1, int16_t end1, int16_t start2,
                                        int16_t end2) {
    const int32_t a = Mod_GeneralFun::fnc_Max(start1, start2);
    const int32_t b = Mod_GeneralFun::fnc_Min(end1, end2);
    return static_cast<int16_t>(a < b ? b - a : 0);
}

// Gives 0 for a user outside the list or a shift text that isn't a whole number in range.
// Calculate finds no schedules for shift 0.
int TimeShiftEngine::ShiftOf(int user) const {
    if (user < 0 || static_cast<size_t>(user) >= inputs_.user_shifts.size()) return 0;
    return NumberText::StrictInt(inputs_.user_shifts[static_cast<size_t>(user)].toStdString(),
                                 INT16_MIN, INT16_MAX)
        .value_or(0);
}

// Scope 1 picks a single user by table index; any other value picks everybody assigned to the
// requested time shift.
bool TimeShiftEngine::InScope(const TimeShiftReportParams& params, int user) const {
    if (params.ReportScope == 1) return user == params.ReportUser;
    return ShiftOf(user) == params.ReportTimeShift;
}

RunResult TimeShiftEngine::Running(const TimeShiftReportParams& params,
                                   const TimeShiftInputs& inputs, AttendanceView& view) {
    RunResult result;
    // Events pumped during a run can press a report button again.
    if (running_) {
        result.ok = false;
        result.error = QStringLiteral("A report is running");
        return result;
    }
    // Set before the first call into the view, since that is where events may be pumped. Every
    // path below runs on to the reset at the end, so don't add an early return in between.
    running_ = true;
    // Kept as a member because the GetReal lookups read the config and function keys after the
    // run. The pointers inside must therefore stay valid beyond this call.
    inputs_ = inputs;
    view.SetBusy(true);
    const QDate first = QDate::fromString(params.ReportStartDay, Qt::ISODate);
    const QDate last = QDate::fromString(params.ReportEndDay, Qt::ISODate);
    if (!first.isValid() || !last.isValid() || !inputs.config || !inputs.users) {
        result.ok = false;
        result.error = QStringLiteral("No report period");
        view.SetMessage(result.error);
    } else {
        // Both end days count: the same start and end day gives 1. An end before the start is held
        // at 0 and yields no day rows.
        const int report_days = static_cast<int>(std::max<qint64>(0, first.daysTo(last) + 1));
        // One day more than the report is gathered, because a shift's window may run past midnight
        // and the last report day then needs the next day's events.
        if (Gather(params, first, report_days + 1, view, result))
            Calculate(params, first, report_days, view, result);
    }
    view.SetBusy(false);
    running_ = false;
    return result;
}

// Rebuilds the event store from nothing. On failure it returns false with every user unmapped, so
// later lookups answer 0 instead of reading half-filled buckets.
bool TimeShiftEngine::Gather(const TimeShiftReportParams& params, const QDate& first, int days,
                             AttendanceView& view, RunResult& result) {
    events_.clear();
    bucket_start_.clear();
    keys_.clear();
    places_.clear();
    sources_.clear();
    source_of_.clear();
    first_day_ = first;
    day_count_ = days;
    view.SetMessage(QStringLiteral("Gathering Event"));
    view.SetProgress(days + 1, 0);
    view.PumpEvents();

    const members::UserTable& u = *inputs_.users;
    const int count = std::max<int>(0, u.UserTableCount);
    std::unordered_map<std::string, int, TransparentHash, std::equal_to<>> index_of;
    // Indexed by the user's 1-based table position; -1 means out of scope. Users in scope get
    // dense slots from 0, so buckets are spent only on them.
    slot_of_user_.assign(static_cast<size_t>(count) + 1, -1);
    slot_count_ = 0;
    for (int i = count; i >= 1; --i) index_of[At(u.UserID, i).toStdString()] = i;  // first wins
    for (int i = 1; i <= count; ++i)
        if (InScope(params, i)) slot_of_user_[static_cast<size_t>(i)] = slot_count_++;

    // One day's events, then sorted into place: by user, and each user's by minute, so that a
    // scan stops at its window's end.
    struct Taken {
        int slot;
        Event event;
    };
    std::vector<Taken> day_events;
    std::vector<uint32_t> fill(static_cast<size_t>(slot_count_) + 1);
    // One start per slot and day, plus a closing entry. Bucket b ends where b + 1 starts, so
    // Bucket() must number all slots of a day in a row and then go on to the next day, the order
    // in which events are appended.
    bucket_start_.assign(static_cast<size_t>(slot_count_) * static_cast<size_t>(days) + 1, 0);
    // A day file holds few places and keys, mostly the same as on the line before.
    struct Last {
        std::string text;
        uint32_t id = kNoMatch;
    };
    Last last_key, last_place;
    uint64_t last_pair = UINT64_MAX;
    uint32_t last_source = 0;
    // Maps a key and place pair to one source number, so an event carries a single small id. The
    // key fills the upper 32 bits and the place the lower: key 2 with place 5 becomes
    // 0x0000000200000005.
    const auto source = [&](uint32_t key, uint32_t place) {
        const uint64_t pair = (uint64_t{key} << 32) | place;
        if (pair == last_pair) return last_source;
        auto it = source_of_.find(pair);
        if (it == source_of_.end()) {
            // Once the table is full, known pairs still resolve, but a new one returns kNoMatch
            // and makes the whole run fail.
            if (sources_.size() >= kSourceLimit) return kNoMatch;
            it = source_of_.emplace(pair, static_cast<uint32_t>(sources_.size())).first;
            sources_.emplace_back(key, place);
        }
        last_pair = pair;
        last_source = it->second;
        return last_source;
    };
    const auto id = [](Names& names, Last& last, QByteArrayView text) {
        // The id is tested first because a fresh cache holds an empty text, which would otherwise
        // match an empty field.
        if (last.id != kNoMatch && View(text) == last.text) return last.id;
        auto it = names.find(View(text));
        if (it == names.end())
            it = names.emplace(std::string(View(text)), static_cast<uint32_t>(names.size())).first;
        // Keeps its own copy of the text for comparison with the next line's field.
        last = {it->first, it->second};
        return it->second;
    };
    bool too_many = false;
    GrantedHistory history(inputs_.database_type);
    for (int d = 0; d < days; ++d) {
        view.SetProgress(days + 1, d + 1);
        day_events.clear();
        const DayRead read = history.Read(first.addDays(d), [&](const engine::HistoryFields& f) {
            const int minute = MinuteOf(f.field[engine::kHistTime]);
            // Tested before the user, so a bad time is counted as skipped even when the line
            // belongs to somebody outside the report.
            if (minute < 0) {
                ++result.skipped;
                return;
            }
            const auto hit = index_of.find(View(f.field[engine::kHistUserID]));
            // Unknown and out-of-scope users are passed over without being counted as skipped.
            if (hit == index_of.end()) return;
            const int slot = slot_of_user_[static_cast<size_t>(hit->second)];
            if (slot < 0) return;
            const uint32_t from = source(id(keys_, last_key, f.field[engine::kHistFunKeyName]),
                                         id(places_, last_place, f.field[engine::kHistPlace]));
            if (from == kNoMatch) {
                // Only noted here; the run is stopped once the day's read has returned.
                too_many = true;
                return;
            }
            day_events.push_back({slot, {from, static_cast<uint32_t>(minute)}});
        });
        result.skipped += read.skipped;
        if (!read.ok || too_many) {
            result.ok = false;
            result.error =
                read.ok ? QStringLiteral("too many function key and controller names") : read.error;
            const QString text = QStringLiteral("History of %1 could not be read: %2")
                                     .arg(first.addDays(d).toString(Qt::ISODate), read.error);
            view.SetMessage(text);
            Log(text);
            events_.clear();
            slot_of_user_.assign(slot_of_user_.size(), -1);
            return false;
        }
        // Counting sort by user into the day's block, then each user's few events by minute.
        std::fill(fill.begin(), fill.end(), 0);
        // Counts go one place to the right so that the running sum below leaves each slot's start
        // in fill. Counts of 2, 0 and 3 become starts 0, 2 and 2, with 5 as the total.
        for (const Taken& t : day_events) ++fill[static_cast<size_t>(t.slot) + 1];
        for (int s = 0; s < slot_count_; ++s) fill[s + 1] += fill[s];
        const auto base = static_cast<uint32_t>(events_.size());
        // Must come before the events are placed, because placing them advances fill.
        for (int s = 0; s < slot_count_; ++s) bucket_start_[Bucket(s, d)] = base + fill[s];
        const size_t held = events_.size() + day_events.size();
        // The estimate adds a quarter to the average so far. With 1000 events on the first of 31
        // days it reserves 1000 + 1000 * 31 * 5 / 4 = 39750, which spares repeated moves of a
        // large array.
        if (held > events_.capacity())  // room for the days to come at this day's rate
            events_.reserve(held + held / static_cast<size_t>(d + 1) *
                                       static_cast<size_t>(days - d) * 5 / 4);
        events_.resize(held);
        for (const Taken& t : day_events)
            events_[base + fill[static_cast<size_t>(t.slot)]++] = t.event;
        // The sort isn't stable, but events of the same minute are interchangeable: lookups hand
        // back only the minute.
        for (int s = 0; s < slot_count_; ++s)  // fill[s] is now the end of user s's events
            std::sort(events_.begin() + bucket_start_[Bucket(s, d)],
                      events_.begin() + base + fill[s],
                      [](const Event& x, const Event& y) { return x.minute < y.minute; });
    }
    // Closes the last bucket, which has no following day to mark its end.
    bucket_start_.back() = static_cast<uint32_t>(events_.size());
    result.gathered = events_.size();
    if (result.skipped > 0)
        Log(QStringLiteral("%1 history lines passed over: fewer than 11 fields, or a time that is "
                           "not HH:NN:SS")
                .arg(result.skipped));
    return true;
}

// Prepares one side of a schedule for lookups by working out once which sources pass its filters.
// It depends on the names and sources of the current gathering, so a query must not be kept across
// runs.
TimeShiftEngine::SideQuery TimeShiftEngine::Query(const ScheduleSide& side) const {
    SideQuery q;
    q.start = side.window_start;
    q.end = side.window_end;
    q.usable = side.fun_key_usable && side.window_usable;
    const auto resolve = [](const Names& names, const QString& filter) {
        if (filter == QLatin1String("All")) return kAny;
        // The temporary UTF-8 text lives until the end of this statement, long enough for the
        // search.
        const auto it = names.find(View(filter.toUtf8()));
        return it == names.end() ? kNoMatch : it->second;
    };
    const uint32_t key = resolve(keys_, side.fun_key);
    const uint32_t place = resolve(places_, side.controller);
    // A name that never occurred among the gathered events can't match any of them, so the lookup
    // is skipped and answers 0.
    if (key == kNoMatch || place == kNoMatch) q.usable = false;
    if (!q.usable) return q;
    q.passes.resize(sources_.size());
    for (size_t i = 0; i < sources_.size(); ++i)
        q.passes[i] = (key == kAny || sources_[i].first == key) &&
                      (place == kAny || sources_[i].second == place);
    return q;
}

// First passing minute within the window, or 0 for none. Minutes count from midnight of the given
// day, with the following day's events 1440 higher: for a window of 1320 to 1800, an event at
// 05:50 the next morning reads 350 + 1440 = 1790 and qualifies.
int16_t TimeShiftEngine::Earliest(int user, int day, const SideQuery& q) const {
    if (!q.usable) return 0;
    if (user < 0 || static_cast<size_t>(user) >= slot_of_user_.size()) return 0;
    const int slot = slot_of_user_[static_cast<size_t>(user)];
    if (slot < 0 || day < 0) return 0;
    for (int next = 0; next < 2 && day + next < day_count_; ++next) {
        const size_t b = Bucket(slot, day + next);
        for (uint32_t i = bucket_start_[b]; i < bucket_start_[b + 1]; ++i) {
            const Event& e = events_[i];
            const int m = e.minute + next * kDayMinutes;
            // Minutes ascend within a bucket, so nothing later in it can fit.
            if (m > q.end) break;
            if (m < q.start || !q.passes[e.source]) continue;
            // Minute 0 reads as "none": the next qualifying minute takes its place.
            if (m != 0) return static_cast<int16_t>(m);
        }
    }
    return 0;
}

// Mirror of Earliest: starts with the following day and walks each bucket backwards, so the first
// passing event is the latest. Here too 0 stands for none.
int16_t TimeShiftEngine::Latest(int user, int day, const SideQuery& q) const {
    if (!q.usable) return 0;
    if (user < 0 || static_cast<size_t>(user) >= slot_of_user_.size()) return 0;
    const int slot = slot_of_user_[static_cast<size_t>(user)];
    if (slot < 0 || day < 0) return 0;
    for (int next = 1; next >= 0; --next) {
        // Goes on to the given day itself when the following one was not gathered.
        if (day + next >= day_count_) continue;
        const size_t b = Bucket(slot, day + next);
        for (uint32_t i = bucket_start_[b + 1]; i > bucket_start_[b]; --i) {
            const Event& e = events_[i - 1];
            const int m = e.minute + next * kDayMinutes;
            if (m < q.start) break;
            if (m > q.end || !q.passes[e.source]) continue;
            return static_cast<int16_t>(m);
        }
    }
    return 0;
}

// Looks up a single IN time in the events of the last run. Days outside the gathered period and
// users outside its scope give 0. The schedule and its query are rebuilt on each call, whereas
// Calculate keeps them for the whole report.
int16_t TimeShiftEngine::GetRealINTime(const QDate& day, int16_t shift, int16_t schedule,
                                       int16_t user) const {
    if (!inputs_.config || !first_day_.isValid()) return 0;
    const WorkScheduleItems s =
        ReadWorkSchedule(*inputs_.config, shift, schedule, inputs_.function_keys);
    return Earliest(user, static_cast<int>(first_day_.daysTo(day)), Query(s.in));
}

// Counterpart of GetRealINTime, using the schedule's OUT side and the latest event.
int16_t TimeShiftEngine::GetRealOUTTime(const QDate& day, int16_t shift, int16_t schedule,
                                        int16_t user) const {
    if (!inputs_.config || !first_day_.isValid()) return 0;
    const WorkScheduleItems s =
        ReadWorkSchedule(*inputs_.config, shift, schedule, inputs_.function_keys);
    return Latest(user, static_cast<int>(first_day_.daysTo(day)), Query(s.out));
}

void TimeShiftEngine::Calculate(const TimeShiftReportParams& params, const QDate& first,
                                int report_days, AttendanceView& view, RunResult& result) {
    const members::UserTable& u = *inputs_.users;
    const TimeShiftConfig& config = *inputs_.config;
    const int count = std::max<int>(0, u.UserTableCount);
    view.SetMessage(QStringLiteral("Calculation"));
    view.SetProgress(count + 1, 0);
    view.PumpEvents();

    struct Day {
        int code;
        QString text;
    };
    // Day codes and labels are the same for each user, so they are made once up front.
    std::vector<Day> days;
    for (int d = 0; d < report_days; ++d) {
        const QDate date = first.addDays(d);
        const int code =
            Mod_GeneralFun::fnc_DayCode(QDateTime(date, QTime(0, 0)), inputs_.holiday_dates);
        days.push_back({code, date.toString(QStringLiteral("dd-MM")) + QStringLiteral(" (") +
                                  Mod_GeneralFun::fnc_DayName(static_cast<int16_t>(code)) + u')'});
    }

    struct Schedule {
        bool read = false;
        WorkScheduleItems items;
        SideQuery in, out;
    };
    // Shifts and schedules are numbered from 1, hence the extra entry in both dimensions. Entries
    // are filled on first use, so only schedules the report needs are read.
    std::array<std::array<Schedule, kWorkSchedules + 1>, kTimeShifts + 1> schedules;
    QStringList faults;
    const auto schedule = [&](int ts, int ws) -> const Schedule& {
        Schedule& s = schedules[static_cast<size_t>(ts)][static_cast<size_t>(ws)];
        if (!s.read) {
            // Besides saving work, this flag keeps a schedule's faults from being listed again for
            // every user and day.
            s.read = true;
            s.items = ReadWorkSchedule(config, ts, ws, inputs_.function_keys);
            s.in = Query(s.items.in);
            s.out = Query(s.items.out);
            for (const QString& f : s.items.faults)
                faults << QStringLiteral("%1-%2 %3").arg(ts).arg(ws).arg(f);
        }
        return s;
    };

    AttendanceRow row;
    MinuteTexts Hhmm;
    // A row's schedule number, made once rather than for each of a year's rows.
    std::array<QString, kWorkSchedules + 1> schedule_numbers;
    for (int ws = 0; ws <= kWorkSchedules; ++ws)
        schedule_numbers[static_cast<size_t>(ws)] = QString::number(ws);
    for (int user = 1; user <= count; ++user) {
        view.SetProgress(count + 1, user);
        if (!InScope(params, user)) continue;
        // A shift outside 1 to kTimeShifts leaves the user without schedules, so only the blank
        // closing row appears. The clamp also keeps the schedule number within the arrays above.
        const int ts = ShiftOf(user);
        const int schedule_count =
            ts >= 1 && ts <= kTimeShifts
                ? std::clamp<int>(config.TotalWS[static_cast<size_t>(ts)], 0, kWorkSchedules)
                : 0;
        const QString shift_number = QString::number(ts);
        const QString who = At(u.UserID, user) + QStringLiteral(" (") + At(u.DisplayName, user) +
                            u',' + At(u.Department, user) + u')';
        for (int d = 0; d < report_days; ++d) {
            const Day& day = days[static_cast<size_t>(d)];
            for (int ws = 1; ws <= schedule_count; ++ws) {
                const Schedule& s = schedule(ts, ws);
                // The code is range-checked before it serves as an index into applies.
                if (day.code < 1 || day.code > 8 || !s.items.applies[static_cast<size_t>(day.code)])
                    continue;
                const int lunch_start = s.items.lunch_start, lunch_end = s.items.lunch_end;
                const int t_in = s.items.in.typical, t_out = s.items.out.typical;
                const int r_in = Earliest(user, d, s.in), r_out = Latest(user, d, s.out);
                // Negative means a shortfall on both sides. IN due at 480 but taken at 495 gives
                // -15, late; OUT due at 1020 but taken at 1000 gives -20, early.
                int l_in = t_in - r_in, e_out = r_out - t_out;
                const int t_wrk = (t_out - t_in) - (lunch_end - lunch_start);
                int r_wrk = r_out - r_in;
                // Lunch is deducted only when the stay covers it entirely. From 495 to 1000 with
                // lunch 720-780 the result is 505 - 60 = 445; leaving at 750 would deduct nothing.
                if (r_in <= lunch_start && lunch_end <= r_out) r_wrk -= lunch_end - lunch_start;
                // Indexed by band type, so types must stay within 0 to 3. Bands of the same type
                // add up, and types 1 to 3 have a column each.
                std::array<int, 4> ovt{};
                for (const OvertimeBand& band : s.items.bands)
                    if (band.usable)
                        ovt[static_cast<size_t>(band.type)] += DuplicatedTime(
                            static_cast<int16_t>(r_in), static_cast<int16_t>(r_out),
                            static_cast<int16_t>(band.start), static_cast<int16_t>(band.end));
                // A missing time is stored as 0, which the subtractions above took for midnight.
                // Without this reset, a missing IN due at 480 would show as 480 minutes early.
                if (r_in == 0) l_in = 0;
                if (r_out == 0) e_out = 0;
                if (r_in == 0 || r_out == 0) {
                    r_wrk = 0;
                    ovt = {};
                }

                const int kind = params.ReportKind;
                // Kind 2 drops rows whose IN was ahead of time and kind 3 those whose OUT was
                // after it; exact, short and missing times stay. Kind 4 keeps only rows lacking at
                // least one of the two.
                if ((kind == 2 && r_in != 0 && l_in > 0) ||
                    (kind == 3 && r_out != 0 && e_out > 0) ||
                    (kind == 4 && r_in != 0 && r_out != 0))
                    continue;

                // The row object is reused, so each cell is reset first. Columns that the report
                // kind doesn't fill keep the dashes.
                row.text.fill(kNotFilled);
                row.text[0].clear();
                row.colour.fill(SubItemColour::List);
                row.text[1] = who;
                row.text[2] = day.text;
                row.text[3] = shift_number;
                row.text[4] = schedule_numbers[static_cast<size_t>(ws)];
                if (kind == 1 || kind == 2 || kind == 4) {
                    row.text[5] = Hhmm(t_in);
                    row.text[6] = Hhmm(r_in);
                    row.text[7] = Hhmm(l_in);
                }
                if (kind == 1 || kind == 3 || kind == 4) {
                    row.text[8] = Hhmm(t_out);
                    row.text[9] = Hhmm(r_out);
                    row.text[10] = Hhmm(e_out);
                }
                if (kind == 1) {
                    row.text[11] = Hhmm(t_wrk);
                    row.text[12] = Hhmm(r_wrk);
                    for (size_t k = 1; k <= 3; ++k) row.text[12 + k] = Hhmm(ovt[k]);
                }
                // Missing times are tested first, because their differences were set to 0 and
                // would otherwise pass as punctual.
                row.text[16] = r_in == 0 && r_out == 0 ? QStringLiteral("Absence")
                               : r_in == 0             ? QStringLiteral("No IN")
                               : r_out == 0            ? QStringLiteral("No OUT")
                               : l_in < 0 && e_out < 0 ? QStringLiteral("Late/Early")
                               : l_in < 0              ? QStringLiteral("Late")
                               : e_out < 0             ? QStringLiteral("Early")
                                                       : QStringLiteral("Presence");
                row.colour[6] = r_in == 0 ? SubItemColour::Red : SubItemColour::Blue;
                row.colour[9] = r_out == 0 ? SubItemColour::Red : SubItemColour::Blue;
                if (r_wrk != 0) row.colour[12] = SubItemColour::Blue;
                for (size_t k = 1; k <= 3; ++k)
                    if (ovt[k] != 0) row.colour[12 + k] = SubItemColour::Blue;
                view.AddRow(row);
                ++result.rows;
            }
        }
        // A blank row closes each user in scope, even one without any schedule rows, and it counts
        // in result.rows as well.
        row.text.fill(QStringLiteral(" "));
        row.text[0].clear();
        row.colour.fill(SubItemColour::List);
        view.AddRow(row);
        ++result.rows;
    }

    // Covers only the schedules this report actually used.
    if (!faults.isEmpty())
        Log(QStringLiteral("Work schedule items no editor stores, left out of the calculation: ") +
            faults.join(QStringLiteral("; ")));
    view.SetMessage(QStringLiteral("Finished"));
    view.SetProgress(count + 1, count + 1);
}

}  // namespace attendance
