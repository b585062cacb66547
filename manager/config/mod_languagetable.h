// LanguageTable: the numbered texts every form shows, built-in English overlaid by the
// language file that the settings choose.
#pragma once

#include <QString>
#include <array>

#include "config/language_texts.h"

namespace Mod_LanguageTable {

using Table = std::array<QString, LanguageTexts::kTableSize>;

// The program-wide table; entry 0 is never written.
Table& LanguageTable();
// Entry n of the program-wide table, as a form shows it.
QString Text(int n);
// Bare name of the language file chosen at start-up.
QString& LanguageFileName();

// Writes the built-in texts into entries 1 to 305.
void SetDefaultLanguage(Table& table = LanguageTable());

// Overlays the table with the file's entries. A malformed line is skipped and the entry keeps
// its text; the skipped lines are reported in one warning box. A file that cannot be read
// leaves the table as it was, with a warning. Never ends the program; false when the file
// could not be read.
bool LoadLanguageFile(const QString& path, Table& table = LanguageTable());

// The text shown for an internal event name; other names come back unchanged.
QString fnc_TranslateEventName(const QString& name, const Table& table = LanguageTable());

// The file name the LANGUAGE setting chooses, and the language's name on the start-up screen.
QString LanguageFileFor(int language);
QString LanguageDisplayName(int language);
// The chosen file in "MultiLanguage" below the program folder, whatever its letter case on
// disk; empty when there is none.
QString FindLanguageFile(const QString& name);

// Qt's own texts (the message boxes' buttons) in the language: Korean (1) where Qt's Korean
// translation is installed, English otherwise. False when language 1 found no translation.
bool LoadQtTranslation(int language);

// The start-up language step: stores the chosen name in LanguageFileName and loads the file,
// or shows that there is none and keeps the built-in texts; Qt's own texts follow the language.
void LoadStartupLanguage(int language, Table& table = LanguageTable());

}  // namespace Mod_LanguageTable
