/*
 * Turns database values into the text the in-memory tables hold, brings year-first dates to one
 * form and builds the text of database error boxes. The functions share no state, so they can be
 * called in any order.
 */
#include "data/db_text.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>

#include "config/message_box.h"

namespace DbText {

QString FromValue(const QVariant& value) {
    switch (value.metaType().id()) {
        case QMetaType::QDate:
            return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
        case QMetaType::QDateTime: {
            const QDateTime dt = value.toDateTime();
            // Midnight counts as no time of day: 2024-03-01 00:00:00 gives "2024-03-01".
            if (dt.time() == QTime(0, 0)) return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
            return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        }
        case QMetaType::QTime:
            return value.toTime().toString(QStringLiteral("HH:mm:ss"));
        case QMetaType::Double:
            // 15 significant digits drop the binary rounding: 0.1 + 0.2 gives "0.3".
            return QString::number(value.toDouble(), 'g', 15);
        default:
            return value.toString();
    }
}

QString NormalizeDate(const QString& text) {
    // The \2 asks for the same separator twice, so "2024-3/1" does not match.
    static const QRegularExpression kYearFirst(
        QStringLiteral(R"(^\s*(\d{4})([-/.])(\d{1,2})\2(\d{1,2})\s*$)"));
    const QRegularExpressionMatch m = kYearFirst.match(text);
    if (!m.hasMatch()) return text;
    const QDate date(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
    // "2024-2-30" fits the pattern but is no date, so it comes back unchanged.
    return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : text;
}

QString Bindable(const QString& text) {
    return text.isNull() ? QStringLiteral("") : text;
}

QString ErrorMessage(const QString& fixed, const QString& description) {
    return fixed + QStringLiteral(" message:") + description;
}

void ShowError(const QString& fixed, const QString& description) {
    ShowMessage(ErrorMessage(fixed, description), QStringLiteral("ERROR"));
}

}  // namespace DbText
