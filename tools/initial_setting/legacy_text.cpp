#include "legacy_text.h"

#include "platform/codepage.h"

namespace vmset {

QByteArray ToLegacy(const QString& text) {
    const auto bytes = platform::FromUtf8(text.toStdString(), platform::TerminalCodePage());
    // An unknown code page still leaves the ASCII part readable.
    if (!bytes) return text.toLatin1();
    return QByteArray::fromStdString(*bytes);
}

QString FromLegacy(const QByteArray& bytes) {
    const auto utf8 = platform::ToUtf8(bytes.toStdString(), platform::TerminalCodePage());
    if (!utf8) return QString::fromLatin1(bytes);
    return QString::fromStdString(*utf8);
}

}  // namespace vmset
