/*
 * Turns a cell's number into text, either as a plain number or as a date and time. SerialText
 * splits a serial into whole days and seconds, and hands values outside its range to
 * NumberCellText.
 */
#include "users/cell_text.h"

#include <QDate>
#include <QTime>
#include <algorithm>
#include <cmath>

namespace users {

namespace {

QString TimeText(qint64 seconds) {
    return QTime(0, 0).addSecs(static_cast<int>(seconds)).toString(QStringLiteral("HH:mm:ss"));
}

}  // namespace

QString NumberCellText(double value) {
    if (!std::isfinite(value)) return QString::number(value);
    if (value == 0) return QStringLiteral("0");
    if (value == std::floor(value)) return QString::number(value, 'f', 0);
    QString text = QString::number(value, 'g', 15);
    if (text.contains(u'e')) {
        // Small fractions: fixed notation with 15 significant digits, trailing zeros cut.
        const int magnitude = static_cast<int>(std::floor(std::log10(std::fabs(value))));
        // For 0.00001234 the magnitude is -5, which gives 19 decimals, and cutting the zeros
        // leaves 0.00001234.
        text = QString::number(value, 'f', std::min(15 - magnitude - 1, 320));
        while (text.endsWith(u'0')) text.chop(1);
        if (text.endsWith(u'.')) text.chop(1);
    }
    return text;
}

QString SerialText(double serial, bool date1904) {
    if (!std::isfinite(serial) || serial < 0 || serial >= 2958466) return NumberCellText(serial);
    double days = std::floor(serial);
    qint64 seconds = std::llround((serial - days) * 86400.0);
    // Rounding can reach a full day: 45000.999999 gives 86400 seconds, which becomes midnight of
    // day 45001.
    if (seconds >= 86400) {
        days += 1;
        seconds = 0;
    }
    if (days == 0 && !date1904) return TimeText(seconds);
    // Two bases step over serial 60: 59 gives 1900-02-28 and 61 gives 1900-03-01.
    const QDate base = date1904    ? QDate(1904, 1, 1)
                       : days < 60 ? QDate(1899, 12, 31)
                                   : QDate(1899, 12, 30);
    const QString date =
        base.addDays(static_cast<qint64>(days)).toString(QStringLiteral("yyyy-MM-dd"));
    return seconds ? date + u' ' + TimeText(seconds) : date;
}

}  // namespace users
