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
    const int h = seconds / 3600, m = seconds % 3600 / 60, s = seconds % 60;
    if (h > 99)
        return QStringLiteral("%1:%2:%3")
            .arg(h)
            .arg(m, 2, 10, QChar(u'0'))
            .arg(s, 2, 10, QChar(u'0'));
    const char16_t text[8] = {char16_t(u'0' + h / 10), char16_t(u'0' + h % 10), u':',
                              char16_t(u'0' + m / 10), char16_t(u'0' + m % 10), u':',
                              char16_t(u'0' + s / 10), char16_t(u'0' + s % 10)};
    return QString(reinterpret_cast<const QChar*>(text), 8);
}

QString Duration(int seconds) {
    return seconds < 0 ? u'-' + Clock(-seconds) : Clock(seconds);
}

std::string_view View(QByteArrayView b) {
    return {b.data(), static_cast<size_t>(b.size())};
}

bool AllDigits(QByteArrayView b) {
    return std::all_of(b.begin(), b.end(), [](char c) { return c >= '0' && c <= '9'; });
}

enum Status { kEarlyGood, kLateBad, kEarlyBad, kLateGood, kStatuses };

QString StatusText(Status status, int difference) {
    static const char* const kForms[kStatuses] = {"(-%1): Good", "(+%1): Bad", "(-%1): Bad",
                                                  "(+%1): Good"};
    return QString::fromLatin1(kForms[status]).arg(Clock(difference));
}

// The texts made afresh each time.
struct FreshTexts {
    QString Time(int seconds) { return Clock(seconds); }
    QString Work(int seconds) { return Duration(seconds); }
    QString Of(Status status, int difference) { return StatusText(status, difference); }
};

// The texts made once for each value: a sheet of 200,000 rows shows few distinct ones, and a
// shared text costs the list nothing to hold.
class KeptTexts {
  public:
    QString Time(int seconds) {
        return Kept(time_, seconds, [&] { return Clock(seconds); });
    }
    QString Work(int seconds) {
        if (seconds < 0) return Duration(seconds);
        return Kept(work_, seconds, [&] { return Duration(seconds); });
    }
    QString Of(Status status, int difference) {
        return Kept(status_[status], difference, [&] { return StatusText(status, difference); });
    }

  private:
    static constexpr int kDay = 86400;
    template <class Make>
    static QString Kept(std::vector<QString>& kept, int value, const Make& make) {
        if (value < 0 || value >= kDay) return make();
        if (kept.empty()) kept.resize(kDay);
        QString& text = kept[static_cast<size_t>(value)];
        if (text.isNull()) text = make();
        return text;
    }
    std::vector<QString> time_, work_;
    std::array<std::vector<QString>, kStatuses> status_;
};

template <class Texts>
SimpleDayTexts DayTexts(int in, int out, int typical_in, int typical_out, Texts& texts) {
    SimpleDayTexts t;
    t.in = in < 0 ? kNone : texts.Time(in);
    t.out = out < 0 ? kNone : texts.Time(out);
    // 00:00:00 is a time shown but not counted, as no time at all.
    const int i = std::max(in, 0), o = std::max(out, 0);
    t.work = i != 0 && o != 0 ? texts.Work(o - i) : kNone;
    if (i == 0)
        t.arrival = kNone;
    else if (typical_in >= i)
        t.arrival = texts.Of(kEarlyGood, typical_in - i);
    else
        t.arrival = texts.Of(kLateBad, i - typical_in);
    if (o == 0)
        t.departure = kNone;
    else if (typical_out >= o)
        t.departure = texts.Of(kEarlyBad, typical_out - o);
    else
        t.departure = texts.Of(kLateGood, o - typical_out);
    return t;
}

}  // namespace

QString SimpleDuration(int seconds) {
    return Duration(seconds);
}

SimpleDayTexts SimpleDay(int in, int out, int typical_in, int typical_out) {
    FreshTexts texts;
    return DayTexts(in, out, typical_in, typical_out, texts);
}

SimpleAttendanceInputs SimpleAttendanceInputs::FromProgram() {
    SimpleAttendanceInputs in;
    in.users = &users::Users();
    const site::HolidayTable& h = site::Holidays();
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
    const users::UserTable& u = *inputs.users;
    const int count = std::clamp<int>(u.UserTableCount, 0, static_cast<int>(u.UserID.size()) - 1);
    index_of_.clear();
    index_of_.reserve(static_cast<size_t>(count));
    // The first user of an ID takes its events, as a lookup from the top finds it.
    for (int i = 1; i <= count; ++i)
        index_of_.try_emplace(u.UserID[static_cast<size_t>(i)].toStdString(), i);
    slot_of_user_.assign(static_cast<size_t>(count) + 1, -1);
    int used = 0;
    for (int i : selected)
        if (i >= 1 && i <= count) slot_of_user_[static_cast<size_t>(i)] = used++;
    cells_.assign(static_cast<size_t>(used) * static_cast<size_t>(days), Cell{});
}

int SimpleAttendance::SlotOfUser(QByteArrayView user_id) const {
    auto hit = index_of_.end();
    // The ID as "00000000" formats it: a shorter number gets its leading zeros.
    if (user_id.size() < 8 && !user_id.isEmpty() && AllDigits(user_id)) {
        std::string padded(8 - static_cast<size_t>(user_id.size()), '0');
        padded += View(user_id);
        hit = index_of_.find(std::string_view(padded));
    } else {
        hit = index_of_.find(View(user_id));
    }
    return hit == index_of_.end() ? -1 : slot_of_user_[static_cast<size_t>(hit->second)];
}

bool SimpleAttendance::InsertAccessResult(int slot, QByteArrayView time, QByteArrayView place,
                                          QByteArrayView user_id, QByteArrayView fun_key) {
    const int seconds = engine::HistorySecond(time.first(std::min<qsizetype>(time.size(), 8)));
    if (seconds < 0) return false;
    if (slot < 1 || slot > days_) return true;
    const int user = SlotOfUser(user_id);
    if (user < 0) return true;
    Cell& cell = cells_[static_cast<size_t>(user) * static_cast<size_t>(days_) +
                        static_cast<size_t>(slot - 1)];
    if (in_.Passes(fun_key, place) && (cell.in < 0 || cell.in > seconds)) cell.in = seconds;
    if (out_.Passes(fun_key, place) && (cell.out < 0 || cell.out < seconds)) cell.out = seconds;
    return true;
}

SimpleAttendanceResult SimpleAttendance::Search(const SimpleAttendanceParams& params,
                                                const SimpleAttendanceInputs& inputs,
                                                std::span<const int> selected,
                                                SimpleAttendanceView& view) {
    SimpleAttendanceResult result;
    const qint64 span = params.start.daysTo(params.end) + 1;
    const int days = params.start.isValid() && params.end.isValid()
                         ? static_cast<int>(std::clamp<qint64>(span, 0, kSimpleMaxDays))
                         : 0;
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
        result.skipped += read.skipped;
        if (!read.ok) {
            // Days that were not read would show as absences: no result at all.
            result.ok = false;
            result.error = QStringLiteral("History of %1 could not be read: %2")
                               .arg(day.toString(Qt::ISODate), read.error);
            cells_.clear();
            days_ = 0;
            return result;
        }
        view.SetProgress(days, slot);
    }

    const users::UserTable& u = *inputs.users;
    const int count = static_cast<int>(slot_of_user_.size()) - 1;
    std::vector<QString> dates(static_cast<size_t>(days));
    for (int d = 0; d < days; ++d) {
        const QDate day = params.start.addDays(d);
        QString& text = dates[static_cast<size_t>(d)];
        text = day.toString(Qt::ISODate);
        if (params.week_day)
            text += QStringLiteral(" (") +
                    Mod_GeneralFun::fnc_DayName(Mod_GeneralFun::fnc_DayCode(
                        QDateTime(day, QTime(0, 0)), inputs.holiday_dates)) +
                    u')';
    }
    view.SetProgress(count, 0);
    KeptTexts texts;
    SimpleAttendanceRow row;
    for (int i = 1; i <= count; ++i) {
        const int user = slot_of_user_[static_cast<size_t>(i)];
        if (user < 0) continue;
        const auto at = static_cast<size_t>(i);
        row[1] = u.UserID[at] + QStringLiteral(" (") + u.CompanyID[at] + u')';
        row[2] = u.DisplayName[at];
        row[9] = u.Department[at];
        for (int d = 0; d < days; ++d) {
            const Cell& cell = cells_[static_cast<size_t>(user) * static_cast<size_t>(days) +
                                      static_cast<size_t>(d)];
            SimpleDayTexts t =
                DayTexts(cell.in, cell.out, params.typical_in, params.typical_out, texts);
            row[3] = dates[static_cast<size_t>(d)];
            row[4] = std::move(t.in);
            row[5] = std::move(t.out);
            row[6] = std::move(t.work);
            row[7] = std::move(t.arrival);
            row[8] = std::move(t.departure);
            view.AddRow(row);
            ++result.rows;
        }
        view.SetProgress(count, i);
    }
    view.SetProgress(count, count);
    return result;
}

}  // namespace attendance
