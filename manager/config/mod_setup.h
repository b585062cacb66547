// Setup.INI: the readers and writers of SetupConfig.
#pragma once

#include <QString>

#include "config/setup_config.h"

namespace Mod_Setup {

// "SystemSetup/Setup.INI" below the program folder (any letter case on disk).
QString SetupFilePath();

// One value through a 255-character buffer; empty when absent. No default applied.
QString ReadIniSetup(const QString& section, const QString& key);
// One value; false when the write failed.
bool WriteIniSetup(const QString& section, const QString& key, const QString& value);

// Fills the whole record from the file, each absent, empty or unusable value taking its
// default, and writes a full file when there is none. False when an existing file could not be
// read or a missing one could not be created; the record then holds what could be read and
// the defaults.
bool LoadSetup(SetupConfig& config = Setup());
// Why an existing Setup.INI cannot be the site's settings: not a file, unreadable, empty, cut
// short inside its last line, or holding no known key. Empty when it is missing (a first start
// writes it) or looks whole.
QString SetupFileProblem();
// The error-log and message-box text for that problem: what could not be read and what the
// program assumed instead.
QString SetupFileProblemText(const QString& problem);
// Writes every key that SaveSetup owns, in its order, the database password protected.
// False (and the file unchanged) when the file could not be written.
bool SaveSetup(const SetupConfig& config = Setup());
// Writes every map and door key. False (and the file unchanged) on failure.
bool SaveMapSetup(const SetupConfig& config = Setup());

}  // namespace Mod_Setup
