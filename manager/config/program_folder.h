// The program folder (holding SystemSetup/, Database/, MultiLanguage/ and the rest): a
// command-line option of the program, the executable's own folder by default, and a temporary
// folder in tests.
#pragma once

#include <QString>

namespace ProgramFolder {

QString Get();
void Set(const QString& folder);

// folder + "/" + name.
QString Join(const QString& folder, const QString& name);

// The path of the file in `folder` whose name equals `name` without regard to case (settings,
// data and language files are named in any case); folder + "/" + name when there is none.
QString FindNoCase(const QString& folder, const QString& name);

// A settings file in "SystemSetup" below the program folder.
QString SystemSetupFile(const QString& name);

// Makes every file and folder the process creates from now on its owner's only (umask 077).
void ProtectNewFiles();

// Turns core dumps of this process off (no core file, not dumpable): a dump would carry the
// operator password hashes and the opened secrets into a file in the program folder. False when
// the system refused either step.
bool NoCoreDumps();

}  // namespace ProgramFolder
