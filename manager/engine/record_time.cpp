#include "engine/record_time.h"

#include <QDate>
#include <QTime>

#include "config/error_log.h"

namespace engine {

namespace {

// The ASCII digits of text from `from`, `count` of them, as a number; -1 when one is no digit.
int Digits(const QString& text, qsizetype from, qsizetype count) {
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}
// At least two digits, a minus sign before them.
QString TwoDigits(int32_t v) {
    const qint64 magnitude = v < 0 ? -static_cast<qint64>(v) : v;
    return (v < 0 ? QStringLiteral("-") : QString()) +
           QStringLiteral("%1").arg(magnitude, 2, 10, QChar(u'0'));
}
}  // namespace

QString RecordDate(int32_t year, int32_t month, int32_t day) {
    return QString::number(year) + u'-' + TwoDigits(month) + u'-' + TwoDigits(day);
}

QString RecordTime(int32_t hour, int32_t minute, int32_t second) {
    return TwoDigits(hour) + u':' + TwoDigits(minute) + u':' + TwoDigits(second);
}

bool IsRecordMoment(const QString& date, const QString& time) {
    // Read by position rather than by a parsed pattern: every event stored is checked.
    if (date.size() != 10 || date[4] != u'-' || date[7] != u'-' || time.size() != 8 ||
        time[2] != u':' || time[5] != u':')
        return false;
    const int year = Digits(date, 0, 4), month = Digits(date, 5, 2), day = Digits(date, 8, 2);
    const int hour = Digits(time, 0, 2), minute = Digits(time, 3, 2), second = Digits(time, 6, 2);
    return year >= 0 && month >= 0 && day >= 0 && hour >= 0 && minute >= 0 && second >= 0 &&
           QDate::isValid(year, month, day) && QTime::isValid(hour, minute, second);
}

bool CheckRecordMoment(const QString& date, const QString& time, const QString& position) {
    const bool valid = IsRecordMoment(date, time);
    if (!valid) {
        mdl_function::fnc_ErrorLog(
            {0, QStringLiteral("record date or time out of range: ") + date + u' ' + time,
             QStringLiteral("Portora_DUZE")},
            position);
    }
    return valid;
}

}  // namespace engine
