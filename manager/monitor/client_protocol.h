// The client monitoring protocol on TCP port 5006: 5-byte file requests, the file replies and
// the pushed event lines.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>

#include "config/event_record.h"

namespace monitor {

inline constexpr uint16_t kClientPort = 5006;
inline constexpr int kClientSlots = 10;
inline constexpr int kRequestSize = 5;
// Gathered bytes that are not yet a request are dropped after this long without a byte.
inline constexpr int kRequestQuietMs = 100;

// After the file and the echoed request.
QByteArray ReplyEndMark();
// The reply to a request for a missing or empty file.
QByteArray NotPresentReply();

enum class ClientFile { None, Database, Setup, InOut, TimeShift, HistoryDay, Language };

struct RequestedFile {
    ClientFile kind = ClientFile::None;
    QString path;  // full path below the program folder
};

// The file a request names; kind None for a code outside 1 to 6. The day file (code 5) and
// the language file (code 6) are looked up without regard to case; a language file name that
// is not a single path component names no file (kind None).
RequestedFile FileOfRequest(QByteArrayView request, const QString& program_folder,
                            const QString& language_file_name);

// The twelve fields joined by "||" in the protocol's order, in the legacy code page with "?"
// for a character it lacks; no line end.
QByteArray EventLine(const EventRecord& event);

// Bytes of one connection on their way to becoming a request: a request the moment exactly
// five have gathered, dropped at once past five, or after the quiet time without a byte.
class RequestGatherer {
  public:
    // The request when these bytes complete one; empty otherwise.
    QByteArray Arrive(QByteArrayView bytes, int64_t now_ms);
    // Drops what has gathered when the quiet time has passed; true when something was dropped.
    bool Expire(int64_t now_ms);
    bool Pending() const { return !gathered_.isEmpty(); }
    int64_t Deadline() const { return deadline_ms_; }

  private:
    QByteArray gathered_;
    int64_t deadline_ms_ = 0;
};

}  // namespace monitor
