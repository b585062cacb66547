// The photo log: "PhotoLog/<controller name>/<YYYY-MM-DD>/<HH>H<MM>M<SS>S_<user>.jpg" below the
// program folder, one JPEG file per photographed access event.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace engine {

// The largest photo taken from a terminal; a larger one is refused, not cut.
constexpr int32_t kPhotoBufferBytes = 8196;

// The user part of a file name: eight digits when the number is above 0, else "00000000".
QString PhotoUserText(int32_t user);
// The file of a record's photo; the controller name is cleaned into one path component.
QString PhotoPath(const QString& controller_name, int32_t year, int32_t month, int32_t day,
                  int32_t hour, int32_t minute, int32_t second, const QString& user_text);
// Creates the folders and writes exactly these bytes, replacing an earlier file.
bool SavePhoto(const QString& path, const QByteArray& jpeg);
// The photo of an access-list row: column 1 "date time", 2 the controller name, 4 the user
// ID. Empty when the row does not name a date and time.
QString RowPhotoPath(const QStringList& row);

}  // namespace engine
