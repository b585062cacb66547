#include "engine/record_time.h"

#include <QDate>
#include <QTime>

#include "config/error_log.h"

namespace engine {

namespace {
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

bool CheckRecordMoment(const QString& date, const QString& time, const QString& position) {
    const bool valid = QDate::fromString(date, QStringLiteral("yyyy-MM-dd")).isValid() &&
                       QTime::fromString(time, QStringLiteral("HH:mm:ss")).isValid();
    if (!valid) {
        mdl_function::fnc_ErrorLog(
            {0, QStringLiteral("record date or time out of range: ") + date + u' ' + time,
             QStringLiteral("Portora_DUZE")},
            position);
    }
    return valid;
}

}  // namespace engine
