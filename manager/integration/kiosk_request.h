// The door-open request protocol: a request "x|terminal|ip|card|flag|name" in the legacy code
// page, its replies, and the line a handled request leaves in the window and the database.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace kiosk {

inline constexpr uint16_t kDefaultPort = 5555;
// Shorter requests are ignored without a trace.
inline constexpr int kMinRequestLength = 20;
inline constexpr int kRequestFields = 6;
// The access-event decoder's controller range: a terminal outside it is never acted on.
inline constexpr int kMaxTerminal = 400;
// Stands in the port column of every line and row.
inline const QString kPortColumn = QStringLiteral("5005");
// A request is what arrived before this much quiet; more than kMaxRequestBytes is no request.
inline constexpr int kRequestQuietMs = 100;
inline constexpr int kMaxRequestBytes = 1024;
// A client that has not completed a request this long after it came (or after its last one) is
// closed, so that a silent client cannot hold the one-client server.
inline constexpr int kIdleMs = 30000;
// The door command through the device control.
inline constexpr int32_t kOpenCommand = 2;
inline constexpr int32_t kCloseCommand = 1;
inline constexpr int32_t kDoorOpenScore = 9999;

inline const QString kOpenedText = QStringLiteral("문열기 ");
inline const QString kClosedText = QStringLiteral("문닫기 ");
inline const QString kPingErrorText = QStringLiteral("Ping 에러");

struct KioskRequest {
    QString terminal_field, ip, card, flag, name;
    // 1 to kMaxTerminal; 0 when the terminal field is not such a whole number.
    int32_t terminal = 0;
    bool open = false;  // the flag is the number 1
    // The card as the access event's user number; 0 when it is not a whole number.
    int32_t user = 0;
};

// The client's bytes as text: the legacy code page, each byte that is not valid in it as Latin-1.
QString DecodeRequest(const QByteArray& bytes);
// The reply's bytes in the legacy code page.
QByteArray EncodeReply(const QString& text);

// The fields of a trimmed request of at least six fields; fields after the sixth are ignored.
// Each field ends at its first line end, and control characters are dropped.
KioskRequest ParseRequest(const QStringList& fields);

// Four dotted decimal numbers 0 to 255: the only addresses pinged (no name is looked up).
bool IsDottedIPv4(const QString& text);

// "1|card" or "0|card".
QString HandledReply(bool door_ok, const QString& card);
// "003 / 10.0.0.3 <- Unregistered terminal number": "000" + the terminal field, its last three
// characters.
QString RefusalReply(const QString& terminal_field, const QString& ip);

// The line of List1: date, time, then each value after two blanks.
QString RequestLine(const QString& date, const QString& time, const KioskRequest& request,
                    const QString& result);

}  // namespace kiosk
