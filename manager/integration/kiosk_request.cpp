/*
 * Turns the bytes of a door-open client into a KioskRequest and builds the texts that answer and
 * list it. Decoded text is split into fields by the caller, and ParseRequest cleans each field
 * before it reads numbers from it. The functions keep no state between calls, and a field that
 * cannot be read gives a default value, not an error.
 */
#include "integration/kiosk_request.h"

#include <QRegularExpression>

#include "config/settings_file.h"
#include "platform/codepage.h"

namespace kiosk {

namespace {

// A whole decimal number, blanks around it allowed; nullopt for anything else.
std::optional<int64_t> WholeNumber(const QString& text) {
    // Eighteen digits at most always fit in 64 bits, so toLongLong below cannot overflow.
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]{1,18}$"));
    const QString t = text.trimmed();
    if (!digits.match(t).hasMatch()) return std::nullopt;
    return t.toLongLong();
}

// A field as it may be shown and stored: up to its first line end, without control
// characters, so that a request cannot add lines to the lists or the database.
QString CleanField(const QString& field) {
    QString out;
    out.reserve(field.size());
    for (const QChar c : field) {
        // A line end cuts the field off, while other control characters are only dropped: "ab",
        // tab, "c", line feed, "d" gives "abc".
        if (c == u'\r' || c == u'\n') break;
        if (c.category() == QChar::Other_Control) continue;
        out += c;
    }
    return out;
}

}  // namespace

QString DecodeRequest(const QByteArray& bytes) {
    const auto utf8 = platform::ToUtf8(std::string_view(bytes.constData(), bytes.size()),
                                       SettingsFile::kLegacyCodepage);
    // If the conversion fails, the whole message is read as Latin-1, so there is always text to
    // parse.
    if (utf8) return QString::fromUtf8(utf8->data(), static_cast<qsizetype>(utf8->size()));
    return QString::fromLatin1(bytes);
}

QByteArray EncodeReply(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    const auto legacy = platform::FromUtf8(std::string_view(utf8.constData(), utf8.size()),
                                           SettingsFile::kLegacyCodepage);
    return legacy ? QByteArray(legacy->data(), static_cast<qsizetype>(legacy->size())) : utf8;
}

KioskRequest ParseRequest(const QStringList& fields) {
    KioskRequest r;
    // Field 0 is not read. value() gives an empty text past the end of the list, so a short list
    // does not fail here.
    r.terminal_field = CleanField(fields.value(1));
    r.ip = CleanField(fields.value(2));
    r.card = CleanField(fields.value(3));
    r.flag = CleanField(fields.value(4));
    r.name = CleanField(fields.value(5));
    const auto terminal = WholeNumber(r.terminal_field);
    // "0", "401" and "abc" all leave terminal at 0, which is no valid terminal.
    if (terminal && *terminal >= 1 && *terminal <= kMaxTerminal)
        r.terminal = static_cast<int32_t>(*terminal);
    bool number = false;
    const double flag = r.flag.trimmed().toDouble(&number);
    // The flag is compared as a number, so "1", " 1 " and "1.0" open; "2", an empty flag or a word
    // does not.
    r.open = number && flag == 1.0;
    const auto user = WholeNumber(r.card);
    if (user && *user >= INT32_MIN && *user <= INT32_MAX) r.user = static_cast<int32_t>(*user);
    return r;
}

bool IsDottedIPv4(const QString& text) {
    static const QRegularExpression dotted(
        QStringLiteral("^([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})\\.([0-9]{1,3})$"));
    const QRegularExpressionMatch m = dotted.match(text);
    if (!m.hasMatch()) return false;
    for (int i = 1; i <= 4; ++i)
        if (m.captured(i).toInt() > 255) return false;
    return true;
}

QString HandledReply(bool door_ok, const QString& card) {
    return (door_ok ? QStringLiteral("1|") : QStringLiteral("0|")) + card;
}

QString RefusalReply(const QString& terminal_field, const QString& ip) {
    // Terminal "3" gives "0003" and then "003"; "1234" is cut to "234".
    return (QStringLiteral("000") + terminal_field).right(3) + QStringLiteral(" / ") + ip +
           QStringLiteral(" <- Unregistered terminal number");
}

QString RequestLine(const QString& date, const QString& time, const KioskRequest& r,
                    const QString& result) {
    const QString gap = QStringLiteral("  ");
    return date + u' ' + time + gap + QString::number(r.terminal) + gap + r.ip + gap + kPortColumn +
           gap + r.card + gap + r.flag + gap + r.name + gap + result;
}

}  // namespace kiosk
