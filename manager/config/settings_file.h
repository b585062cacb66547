// The settings files of the program (Setup.INI, ATTSetup.INI, QDXUSetup.INI) over the INI
// layer, in Qt text. Files are written in UTF-8; values that are not UTF-8 are read in the
// configured legacy code page.
#pragma once

#include <QString>

#include "platform/ini_file.h"

namespace SettingsFile {

inline constexpr const char* kLegacyCodepage = "CP949";

QString Decode(const std::string& bytes);

// One value, empty when the file, the section or the key is missing.
QString Read(const QString& path, const QString& section, const QString& key);
// One value; false when the write failed.
bool Write(const QString& path, const QString& section, const QString& key, const QString& value,
           const platform::IniFileOptions& options = {});

// Many writes in one load and one save, each with the rules of Write.
class Batch {
  public:
    // False when the file exists but cannot be read.
    bool Load(const QString& path);
    QString Get(const QString& section, const QString& key) const;
    bool Set(const QString& section, const QString& key, const QString& value);
    bool Save(const QString& path, const platform::IniFileOptions& options = {}) const;

  private:
    platform::IniDocument doc_;
};

}  // namespace SettingsFile
