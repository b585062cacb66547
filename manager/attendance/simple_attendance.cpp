/*
 * Works out for each selected user and day the earliest arrival and the latest departure among the
 * granted events, and shows them as table texts. Search first calls Prepare, which lays out one
 * cell per user and day, then reads the history day by day and passes each event to
 * InsertAccessResult, which narrows the cell's two times. Text makes a column's text from the cell
 * only when asked, so the cells hold plain seconds. A negative second means that no event was
 * found.
 */
#include "attendance/simple_attendance.h"

#include <QDateTime>
#include <algorithm>
#include <array>
#include <vector>

#include "attendance/granted_history.h"
#include "config/mod_generalfun.h"
#include "config/setup_config.h"
#include "data/site_tables.h"

namespace attendance {

namespace {

const QString kNone = QStringLiteral("--");

// Hours, minutes and seconds, each of at least two digits, joined by ":".
QString Clock(int seconds) {
    // Expects a value of zero or more, since a negative one would give characters below "0". 3725
    // gives "01:02:05", and 360000 takes the branch for three-digit hours and gives "100:00:00".
    const int h = seconds / 3600, m = seconds % 3600 / 60, s = seconds % 60;
    if (h > 99)
        return QStringLiteral("%1:%2:%3")
            .arg(h)
            .arg(m, 2, 10, QChar(u'0'))
            .arg(s, 2, 10, QChar(u'0'));
    // Exactly eight characters without a terminator, so the length must be passed along. Two hour
    // digits suffice because larger hours have returned above.
    const char16_t text[8] = {char16_t(u'0' + h / 10), char16_t(u'0' + h % 10), u':',
                              char16_t(u'0' + m / 10), char16_t(u'0' + m % 10), u':',
                              char16_t(u'0' + s / 10), char16_t(u'0' + s % 10)};
    return QString(reinterpret_cast<const QChar*>(text), 8);
}

// A negative time carries its sign once, in front: each field of its own would read
// "00:-29:-45".
QString Duration(int seconds) {
    return seconds < 0 ? u'-' + Clock(-seconds) : Clock(seconds);
}

std::string_view View(QByteArrayView b) {
    return {b.data(), static_cast<size_t>(b.size())};
}

// The number of an ID of one to eight digits, as "00000000" pads it.
bool ShortNumber(QByteArrayView id, uint32_t& number) {
    // Eight digits reach at most 99999999, so the sum cannot overflow 32 bits. Leading zeros
    // vanish: "42" and "00000042" both give 42. On false, `number` may hold a partial value and
    // must not be used.
    if (id.isEmpty() || id.size() > 8) return false;
    number = 0;
    for (char c : id) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + static_cast<uint32_t>(c - '0');
    }
    return true;
}

// The values index both kForms and the kept status tables, so the order here and the order of the
// texts must change together.
enum Status { kEarlyGood, kLateBad, kEarlyBad, kLateGood, kStatuses };

QString StatusText(int status, int difference) {
    static const char* const kForms[kStatuses] = {"(-%1): Good", "(+%1): Bad", "(-%1): Bad",
                                                  "(+%1): Good"};
    return QString::fromLatin1(kForms[status]).arg(Clock(difference));
}

// The texts made afresh each time.
struct FreshTexts {
    QString Time(int seconds) { return Clock(seconds); }
    QString Work(int seconds) { return Duration(seconds); }
    QString Status(int status, int difference) { return StatusText(status, difference); }
};

constexpr int kDay = 86400;

// Returns the text kept for a value from 0 to 86399, making it on first use; other values are made
// afresh each time. The whole table is allocated at the first use, so a kind of text that is never
// asked for costs nothing. A null QString marks an entry not yet made, so `make` must not return
// one.
template <class Make>
QString Kept(std::vector<QString>& kept, int value, const Make& make) {
    if (value < 0 || value >= kDay) return make();
    if (kept.empty()) kept.resize(kDay);
    QString& text = kept[static_cast<size_t>(value)];
    if (text.isNull()) text = make();
    return text;
}

// Fields 4 to 8 of a day. 00:00:00 is a time shown but not counted, as no time at all.
template <class Texts>
QString TimeText(int seconds, Texts& texts) {
    return seconds < 0 ? kNone : texts.Time(seconds);
}

template <class Texts>
QString WorkText(int in, int out, Texts& texts) {
    // No event (negative) and midnight (0) both become 0, and either one yields "--". In at 30600
    // and out at 61200 gives 30600, shown as "08:30:00"; an out before the in gives a negative
    // duration.
    const int i = std::max(in, 0), o = std::max(out, 0);
    return i != 0 && o != 0 ? texts.Work(o - i) : kNone;
}

template <class Texts>
QString ArrivalText(int in, int typical_in, Texts& texts) {
    const int i = std::max(in, 0);
    if (i == 0) return kNone;
    // The smaller time is always subtracted from the larger, as Clock needs. With a typical time
    // of 32400, an arrival at 32700 gives "(+00:05:00): Bad", and one exactly at 32400 counts as
    // good.
    return typical_in >= i ? texts.Status(kEarlyGood, typical_in - i)
                           : texts.Status(kLateBad, i - typical_in);
}

template <class Texts>
QString DepartureText(int out, int typical_out, Texts& texts) {
    const int o = std::max(out, 0);
    if (o == 0) return kNone;
    return typical_out >= o ? texts.Status(kEarlyBad, typical_out - o)
                            : texts.Status(kLateGood, o - typical_out);
}

}  // namespace

// Uses the same templates as columns 4 to 8 of Text, so one day worked out alone reads just like a
// table row, without the kept tables being allocated.
SimpleDayTexts SimpleDay(int in, int out, int typical_in, int typical_out) {
    FreshTexts texts;
    return {TimeText(in, texts), TimeText(out, texts), WorkText(in, out, texts),
            ArrivalText(in, typical_in, texts), DepartureText(out, typical_out, texts)};
}

QString SimpleAttendance::KeptTexts::Time(int seconds) {
    return Kept(time_, seconds, [&] { return Clock(seconds); });
}

QString SimpleAttendance::KeptTexts::Work(int seconds) {
    if (seconds < 0) return Duration(seconds);
    return Kept(work_, seconds, [&] { return Duration(seconds); });
}

// Each status has its own table, because the same difference reads differently in each.
QString SimpleAttendance::KeptTexts::Status(int kind, int difference) {
    return Kept(status_[static_cast<size_t>(kind)], difference,
                [&] { return StatusText(kind, difference); });
}

void SimpleAttendance::NumberIndex::Reset(size_t count) {
    // The size is a power of two so that `& mask_` can replace a remainder, and at least twice the
    // count so that free places remain and every probe ends. 100 users get 256 places.
    size_t size = 16;
    while (size < count * 2) size *= 2;
    numbers_.assign(size, kEmpty);
    indexes_.assign(size, 0);
    mask_ = size - 1;
}

void SimpleAttendance::NumberIndex::TryAdd(uint32_t number, int index) {
    // Starts at a place derived from the number and steps on, wrapping at the end, until it meets
    // the number or a free place. Find must use the same start and step. kEmpty must lie outside 0
    // to 99999999, or a real ID would pass for a free place.
    for (size_t at = (number * 2654435761u) & mask_;; at = (at + 1) & mask_) {
        if (numbers_[at] == number) return;  // the first user of an ID keeps it
        if (numbers_[at] == kEmpty) {
            numbers_[at] = number;
            indexes_[at] = index;
            return;
        }
    }
}

int SimpleAttendance::NumberIndex::Find(uint32_t number) const {
    for (size_t at = (number * 2654435761u) & mask_;; at = (at + 1) & mask_) {
        if (numbers_[at] == number) return indexes_[at];
        // Entries are never removed singly, so the first free place proves that the number was not
        // added.
        if (numbers_[at] == kEmpty) return -1;
    }
}

SimpleAttendanceInputs SimpleAttendanceInputs::FromProgram() {
    SimpleAttendanceInputs in;
    in.users = &members::Users();
    const site::HolidayTable& h = site::Holidays();
    // Entry 0 of the table is not a holiday, so the span starts at 1, and the clamp keeps a wrong
    // count from reaching past the table. The span and the `users` pointer refer to existing
    // tables and do not own them.
    in.holiday_dates =
        std::span<const QString>(h.HolidayDate)
            .subspan(1,
                     static_cast<size_t>(std::clamp<int>(h.HolidayCount, 0, site::kMaxHolidays)));
    in.database_type = Setup().DatabaseType;
    return in;
}

void SimpleAttendance::Prepare(const SimpleAttendanceParams& params,
                               const SimpleAttendanceInputs& inputs, std::span<const int> selected,
                               int days) {
    // A choice left empty lets every key or place pass; otherwise its text is first put through
    // HistoryValue, for comparison with the history's fields.
    const auto filter = [](const SimpleChoice& choice) {
        Filter f;
        f.any_key = !choice.fun_key;
        f.any_place = !choice.controller;
        if (choice.fun_key) f.key = engine::HistoryValue(*choice.fun_key);
        if (choice.controller) f.place = engine::HistoryValue(*choice.controller);
        return f;
    };
    in_ = filter(params.in);
    out_ = filter(params.out);
    days_ = days;
    typical_in_ = params.typical_in;
    typical_out_ = params.typical_out;
    const members::UserTable& u = *inputs.users;
    // Users are numbered from 1, so the last usable index is one less than the array's size,
    // whatever the stored count says.
    const int count = std::clamp<int>(u.UserTableCount, 0, static_cast<int>(u.UserID.size()) - 1);
    index_of_.clear();
    number_index_.Reset(static_cast<size_t>(count));
    // The first user of an ID takes its events, as a lookup from the top finds it.
    for (int i = 1; i <= count; ++i) {
        const QString& id = u.UserID[static_cast<size_t>(i)];
        uint32_t number = 0;
        // An ID of exactly eight digits is filed by number, so an event that carries "42" finds
        // the user "00000042". Other IDs are filed by their text.
        if (id.size() == 8 && ShortNumber(id.toLatin1(), number))
            number_index_.TryAdd(number, i);
        else
            index_of_.try_emplace(id.toStdString(), i);
    }
    // Marking the selection first drops duplicates and indexes out of range, and puts the rows in
    // the user table's order rather than the order of selection.
    std::vector<bool> chosen(static_cast<size_t>(count) + 1, false);
    for (int i : selected)
        if (i >= 1 && i <= count) chosen[static_cast<size_t>(i)] = true;
    // -1 marks a user who is known but not selected, whose events are then passed over.
    slot_of_user_.assign(static_cast<size_t>(count) + 1, -1);
    users_.clear();
    for (int i = 1; i <= count; ++i) {
        const auto at = static_cast<size_t>(i);
        if (!chosen[at]) continue;
        slot_of_user_[at] = static_cast<int>(users_.size());
        users_.push_back({u.UserID[at] + QStringLiteral(" (") + u.CompanyID[at] + u')',
                          u.DisplayName[at], u.Department[at]});
    }
    // All days of one user lie side by side, at user * days + day. InsertAccessResult and Text
    // both rely on this layout.
    cells_.assign(users_.size() * static_cast<size_t>(days), Cell{});
    dates_.assign(static_cast<size_t>(days), QString());
    for (int d = 0; d < days; ++d) {
        const QDate day = params.start.addDays(d);
        QString& text = dates_[static_cast<size_t>(d)];
        text = day.toString(Qt::ISODate);
        if (params.week_day)
            text += QStringLiteral(" (") +
                    Mod_GeneralFun::fnc_DayName(Mod_GeneralFun::fnc_DayCode(
                        QDateTime(day, QTime(0, 0)), inputs.holiday_dates)) +
                    u')';
    }
}

// With days_ at 0, Text returns an empty string before it touches the emptied vectors.
void SimpleAttendance::Clear() {
    cells_.clear();
    users_.clear();
    dates_.clear();
    days_ = 0;
}

// Gives the user's place among the selected ones, or -1 both for an unknown ID and for a user who
// was not selected.
int SimpleAttendance::SlotOfUser(QByteArrayView user_id) const {
    int index = -1;
    uint32_t number = 0;
    if (ShortNumber(user_id, number)) {
        index = number_index_.Find(number);
    } else {
        const auto hit = index_of_.find(View(user_id));
        if (hit != index_of_.end()) index = hit->second;
    }
    return index < 0 ? -1 : slot_of_user_[static_cast<size_t>(index)];
}

// Returns false only for a time that cannot be read, which the caller counts as skipped. Events
// outside the period or of users not selected are ignored and still return true.
bool SimpleAttendance::InsertAccessResult(int slot, QByteArrayView time, QByteArrayView place,
                                          QByteArrayView user_id, QByteArrayView fun_key) {
    // Only the first eight characters count, so anything after "hh:mm:ss" is dropped; the minimum
    // is needed because `first` must not exceed the length.
    const int seconds = engine::HistorySecond(time.first(std::min<qsizetype>(time.size(), 8)));
    if (seconds < 0) return false;
    if (slot < 1 || slot > days_) return true;
    const int user = SlotOfUser(user_id);
    if (user < 0) return true;
    Cell& cell = cells_[static_cast<size_t>(user) * static_cast<size_t>(days_) +
                        static_cast<size_t>(slot - 1)];
    // Keeps the earliest time for in and the latest for out, so the order of events does not
    // matter. With filters that let everything pass, 08:02, 12:00 and 17:05 leave 08:02 and 17:05;
    // a single event fills both.
    if (in_.Passes(fun_key, place) && (cell.in < 0 || cell.in > seconds)) cell.in = seconds;
    if (out_.Passes(fun_key, place) && (cell.out < 0 || cell.out < seconds)) cell.out = seconds;
    return true;
}

SimpleAttendanceResult SimpleAttendance::Search(const SimpleAttendanceParams& params,
                                                const SimpleAttendanceInputs& inputs,
                                                std::span<const int> selected,
                                                SimpleAttendanceView& view) {
    SimpleAttendanceResult result;
    // Both end days count, so equal dates make one day. An end before the start or an invalid date
    // gives no days and an empty result; a longer period is cut at kSimpleMaxDays.
    const qint64 span = params.start.daysTo(params.end) + 1;
    const int days = params.start.isValid() && params.end.isValid()
                         ? static_cast<int>(std::clamp<qint64>(span, 0, kSimpleMaxDays))
                         : 0;
    // Must precede the reading, as the events are written straight into the cells laid out here.
    Prepare(params, inputs, selected, days);

    view.SetProgress(days, 0);
    GrantedHistory history(inputs.database_type);
    for (int d = 0; d < days; ++d) {
        const QDate day = params.start.addDays(d);
        const int slot = d + 1;
        const DayRead read = history.Read(day, [&](const engine::HistoryFields& f) {
            if (!InsertAccessResult(slot, f.field[engine::kHistTime], f.field[engine::kHistPlace],
                                    f.field[engine::kHistUserID], f.field[engine::kHistFunKeyName]))
                ++result.skipped;
        });
        // Lines too short to use are added to the events whose time could not be read.
        result.skipped += read.skipped;
        if (!read.ok) {
            // Days that were not read would show as absences: no result at all.
            result.ok = false;
            result.error = QStringLiteral("History of %1 could not be read: %2")
                               .arg(day.toString(Qt::ISODate), read.error);
            // Earlier days have already filled their cells, so these are dropped too.
            Clear();
            return result;
        }
        view.SetProgress(days, slot);
    }
    result.rows = RowCount();
    return result;
}

// The row number alone gives user and day: with 7 days, row 16 is user 2 and day 2, both counted
// from 0. The check of days_ also guards the division. Although const, it fills the kept texts, so
// calls must not overlap between threads.
QString SimpleAttendance::Text(size_t row, int column) const {
    if (days_ <= 0 || row >= RowCount()) return {};
    const auto days = static_cast<size_t>(days_);
    const UserTexts& user = users_[row / days];
    const Cell& cell = cells_[row];
    switch (column) {
        case 1:
            return user.key;
        case 2:
            return user.name;
        case 3:
            return dates_[row % days];
        case 4:
            return TimeText(cell.in, texts_);
        case 5:
            return TimeText(cell.out, texts_);
        case 6:
            return WorkText(cell.in, cell.out, texts_);
        case 7:
            return ArrivalText(cell.in, typical_in_, texts_);
        case 8:
            return DepartureText(cell.out, typical_out_, texts_);
        case 9:
            return user.department;
        default:
            return {};
    }
}

SimpleAttendanceRow SimpleAttendance::Row(size_t row) const {
    SimpleAttendanceRow texts;
    // Columns count from 1, so element 0 stays empty.
    for (int c = 1; c < static_cast<int>(texts.size()); ++c)
        texts[static_cast<size_t>(c)] = Text(row, c);
    return texts;
}

}  // namespace attendance
