// Values placed in ODBC connection texts.
#pragma once

#include <QString>

namespace OdbcText {

// The value as an attribute value: as it is when plain, else braced with "}" doubled, so that
// a ";" or "}" in a setting cannot end the value and add attributes of its own.
QString Value(const QString& value);

}  // namespace OdbcText
