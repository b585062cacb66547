// The terminals' 8-bit texts: the legacy code page named by QZ_SDK_CODEPAGE (CP1252 when unset).
#pragma once

#include <QByteArray>
#include <QString>

namespace vmset {

QByteArray ToLegacy(const QString& text);
QString FromLegacy(const QByteArray& bytes);

}  // namespace vmset
