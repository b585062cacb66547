/*
 * Holds the program folder, builds paths below it and restricts what the process leaves on disk.
 * The default folder is worked out at each Get and not stored, so a later Set still takes effect;
 * before the application object exists, Get returns an empty text.
 */
#include "config/program_folder.h"

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDir>

#include "config/program_values.h"

namespace ProgramFolder {

namespace {
QString& Stored() {
    static QString folder;
    return folder;
}
const program_values::OnReset kFolderReset([] { Stored().clear(); });
}  // namespace

QString Get() {
    if (Stored().isEmpty() && QCoreApplication::instance()) {
        return QCoreApplication::applicationDirPath();
    }
    return Stored();
}

void Set(const QString& folder) {
    Stored() = folder;
}

QString Join(const QString& folder, const QString& name) {
    return folder + QDir::separator() + name;
}

QString FindNoCase(const QString& folder, const QString& name) {
    const QDir dir(folder);
    const QString upper = name.toUpper();
    // Without the Hidden flag, names that start with a dot would be missed. When several names
    // differ only in case, the first one listed wins.
    for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (entry.toUpper() == upper) return Join(folder, entry);
    }
    return Join(folder, name);
}

QString SystemSetupFile(const QString& name) {
    return FindNoCase(Join(Get(), QStringLiteral("SystemSetup")), name);
}

void ProtectNewFiles() {
    // Every file the program creates holds operator password hashes or personal data (users,
    // history, photos, fingerprint templates); no other account may read them.
    ::umask(077);
}

bool NoCoreDumps() {
    const rlimit none{0, 0};
    const bool limited = ::setrlimit(RLIMIT_CORE, &none) == 0;
    // prctl comes first in the condition so that it runs even when the limit was refused.
    return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0 && limited;
}

}  // namespace ProgramFolder
