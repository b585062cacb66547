// Values between the main database and the in-memory tables: every value is held as text, and
// dates are "YYYY-MM-DD" whatever the process locale.
#pragma once

#include <QString>
#include <QVariant>

namespace DbText {

// A non-null column value as text: dates as "YYYY-MM-DD" (with " HH:NN:SS" when the value
// has a time of day), times as "HH:NN:SS", everything else as its plain text.
QString FromValue(const QVariant& value);

// A date written year first with "-", "/" or "." ("2024-3-1", "2024/03/01") becomes
// "YYYY-MM-DD"; any other text comes back unchanged.
QString NormalizeDate(const QString& text);

// The value to bind for a text: never the null string, which the drivers store as Null.
QString Bindable(const QString& text);

// The message of a failed database routine: the fixed text, " message:", the description.
QString ErrorMessage(const QString& fixed, const QString& description);
// Shows it in a box titled "ERROR" with an OK button.
void ShowError(const QString& fixed, const QString& description);

}  // namespace DbText
