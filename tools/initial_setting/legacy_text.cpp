#include "legacy_text.h"

#include <cstdlib>

#include "platform/codepage.h"

namespace vmset {

namespace {

const char* Codepage() {
    const char* cp = std::getenv("QZ_SDK_CODEPAGE");
    return cp && *cp ? cp : "CP1252";
}

}  // namespace

QByteArray ToLegacy(const QString& text) {
    const auto bytes = platform::FromUtf8(text.toStdString(), Codepage());
    // An unknown code page still leaves the ASCII part readable.
    if (!bytes) return text.toLatin1();
    return QByteArray::fromStdString(*bytes);
}

QString FromLegacy(const QByteArray& bytes) {
    const auto utf8 = platform::ToUtf8(bytes.toStdString(), Codepage());
    if (!utf8) return QString::fromLatin1(bytes);
    return QString::fromStdString(*utf8);
}

}  // namespace vmset
