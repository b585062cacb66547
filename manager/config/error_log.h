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

// Appends one six-line block for the error; position names where it was caught
// ("module - procedure_err"). Shows nothing. When the file cannot be written the block goes to
// the standard error stream instead, and the result is false.
bool fnc_ErrorLog(const CaughtError& error, const QString& position,
                  const QDateTime& now = QDateTime::currentDateTime());

}  // namespace mdl_function
