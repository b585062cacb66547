// The fixed list texts of the settings; the settings record stores their indexes.
#pragma once

#include <QString>
#include <QStringList>

namespace vmset {

const QStringList& mode_string();
const QStringList& baudrate_string();
const QStringList& cmostype_string();
const QStringList& language_string();
const QStringList& udisk_string();
const QStringList& touchsensor_string();

// The index of the first entry equal to text without regard to case, or -1.
int IndexOfNoCase(const QStringList& table, const QString& text);

}  // namespace vmset
