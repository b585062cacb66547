// mdl_function: the yearly error log "err_YYYY.txt" in the program folder.
#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>

namespace mdl_function {

// A caught error: its number, description and source (the component that raised it).
struct CaughtError {
    int32_t number = 0;
    QString description;
    QString source;
};

// A log that reaches this size is moved aside to "err_YYYY.old.txt" (replacing an older one)
// before the next block, so the two files together stay near twice this size.
inline constexpr qint64 kErrorLogCap = 10 * 1024 * 1024;
// Texts that came from a peer are cut to this many characters before they are logged.
inline constexpr int kPeerTextMax = 200;

// Appends one six-line block for the error; position names where it was caught
// ("module - procedure_err"). Shows nothing. When the file cannot be written the block goes to
// the standard error stream instead, and the result is false.
bool fnc_ErrorLog(const CaughtError& error, const QString& position,
                  const QDateTime& now = QDateTime::currentDateTime());

// A text a peer sent, fit for one log line: control characters as "\xNN" ("\uNNNN" beyond
// Latin-1), a backslash as "\x5C", cut to `max` characters with "..." after the cut.
QString PeerTextForLog(const QString& text, int max = kPeerTextMax);

}  // namespace mdl_function
