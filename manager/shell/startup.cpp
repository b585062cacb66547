/*
 * Prepares and inspects the program folder at start-up: it makes the working folders, looks for
 * the database and logo files without regard to letter case, and names the communication type.
 */
#include "shell/startup.h"

#include <QDir>
#include <QFileInfo>

#include "config/program_folder.h"

namespace Startup {

// The length 11 is repeated in the header's declaration, so change both when adding a folder.
const char* const kWorkingFolders[11] = {
    "PhotoLog",       "FingerTemplete", "FingerTemplete1", "History",     "Database", "SystemSetup",
    "ExcelUserSheet", "MultiLanguage",  "UserPictures",    "ExcelOutput", "MapScreen"};

QStringList CreateWorkingFolders(const QString& program_folder) {
    QStringList failed;
    for (const char* name : kWorkingFolders) {
        const QString path = ProgramFolder::Join(program_folder, QLatin1String(name));
        if (QFileInfo(path).isDir()) continue;
        // One failure does not stop the loop. A plain file named "History", for example, fails the
        // isDir() test, makes mkpath() fail and puts that path in the result.
        if (!QDir().mkpath(path)) failed << path;
    }
    return failed;
}

bool DatabaseFilePresent(const QString& program_folder) {
    const QString path =
        ProgramFolder::FindNoCase(ProgramFolder::Join(program_folder, QStringLiteral("Database")),
                                  QStringLiteral("Database.MDB"));
    // A folder with the database's name does not count as present.
    return QFileInfo(path).isFile();
}

QString LogoFile(const QString& program_folder) {
    const QString path = ProgramFolder::FindNoCase(program_folder, QStringLiteral("logo.jpg"));
    return QFileInfo(path).isFile() ? path : QString();
}

QString CommunicationTypeText(int16_t is_comm_type_tcpip) {
    switch (is_comm_type_tcpip) {
        case 0:
            return QStringLiteral("Serial");
        case 1:
            return QStringLiteral("Tcp/Ip");
        default:
            return {};
    }
}

}  // namespace Startup
