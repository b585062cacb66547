/*
 * Turns the bytes of a connection into requests, maps a request to a file and formats event lines.
 * RequestGatherer joins arriving pieces into a five-byte request, which FileOfRequest reads by its
 * first byte. The gatherer has no clock of its own: the caller passes the time and must call
 * Expire for stale bytes to go.
 */
#include "monitor/client_protocol.h"

#include <QStringList>

#include "config/program_folder.h"
#include "config/settings_file.h"
#include "platform/codepage.h"

namespace monitor {

namespace {

QString TwoDigits(uint8_t n) {
    // Two is the least width, not a limit: 7 gives "07", but 200 gives "200".
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// The name is joined to a folder, so a separator or ".." could lead out of it.
bool OnePathComponent(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QChar(0));
}

}  // namespace

QByteArray ReplyEndMark() {
    return QByteArray("\x09\x07\x05\x03", 4);
}

QByteArray NotPresentReply() {
    return QByteArray(1, '\0');
}

RequestedFile FileOfRequest(QByteArrayView request, const QString& folder,
                            const QString& language_file_name) {
    // The exact size makes byte(0) to byte(4) valid below.
    if (request.size() != kRequestSize) return {};
    // char may be signed; without the cast a byte of 200 could read as -56.
    auto byte = [&request](int i) { return static_cast<uint8_t>(request[i]); };
    auto in = [&folder](const char* sub, const QString& name) {
        return ProgramFolder::FindNoCase(ProgramFolder::Join(folder, QLatin1String(sub)), name);
    };
    switch (byte(0)) {
        case 1:
            return {ClientFile::Database, in("Database", QStringLiteral("Database.MDB"))};
        case 2:
            return {ClientFile::Setup, in("SystemSetup", QStringLiteral("Setup.INI"))};
        case 3:
            return {ClientFile::InOut, in("SystemSetup", QStringLiteral("QDXUSetup.INI"))};
        case 4:
            return {ClientFile::TimeShift, in("SystemSetup", QStringLiteral("ATTSetup.INI"))};
        case 5:
            // Bytes 5, 20, 24, 3, 7 ask for H2024-03-07.TXT.
            return {ClientFile::HistoryDay,
                    in("History", u'H' + TwoDigits(byte(1)) + TwoDigits(byte(2)) + u'-' +
                                      TwoDigits(byte(3)) + u'-' + TwoDigits(byte(4)) +
                                      QStringLiteral(".TXT"))};
        case 6:
            if (!OnePathComponent(language_file_name)) return {};
            return {ClientFile::Language, in("MultiLanguage", language_file_name)};
        default:
            return {};
    }
}

QByteArray EventLine(const EventRecord& e) {
    const QStringList fields{e.EventType,       e.EventName,     e.EventDate,      e.EventTime,
                             e.EventPlace,      e.EventUserID,   e.EventUserName,  e.EventUserDept,
                             e.EventFunKeyName, e.EventDoorMode, e.EventDoorState, e.EventDesc};
    const QByteArray utf8 = fields.join(QStringLiteral("||")).toUtf8();
    const auto legacy = platform::FromUtf8(std::string_view(utf8.constData(), utf8.size()),
                                           SettingsFile::kLegacyCodepage);
    // If the conversion yields nothing, the line goes out as UTF-8 rather than being lost.
    return legacy ? QByteArray(legacy->data(), static_cast<qsizetype>(legacy->size())) : utf8;
}

QByteArray RequestGatherer::Arrive(QByteArrayView bytes, int64_t now_ms) {
    gathered_ += bytes;
    // Each arrival moves the deadline: bytes at 1000 ms can expire from 1100 ms on.
    deadline_ms_ = now_ms + kRequestQuietMs;
    if (gathered_.size() == kRequestSize) {
        QByteArray request;
        // The swap leaves the gatherer empty for the next request. Pieces of 3 and 2 bytes
        // complete one; 3 and 4 make 7 and are dropped.
        request.swap(gathered_);
        return request;
    }
    // Past five bytes nothing of it is a request, whatever follows.
    if (gathered_.size() > kRequestSize) gathered_.clear();
    return {};
}

bool RequestGatherer::Expire(int64_t now_ms) {
    if (gathered_.isEmpty() || now_ms < deadline_ms_) return false;
    gathered_.clear();
    return true;
}

}  // namespace monitor
