// fnc_ReadConnIni: the site connection from conn.ini [vm_db], read as the site wrote it.
#include <QCoreApplication>
#include <QFileInfo>

#include "config/message_box.h"
#include "config/program_folder.h"
#include "config/settings_file.h"
#include "config/setup_config.h"
#include "config/setup_keys.h"
#include "integration/mod_process.h"

namespace Mod_Process {

namespace {

// A read's buffer holds 127 characters and its NUL.
constexpr int kValueChars = 127;
// The password when the file names none; sites always set their own.
const QString kPlaceholderPassword = QStringLiteral("pw");

QString Value(SettingsFile::Batch& file, const char* key, const QString& fallback) {
    const QString text = file.Get(QStringLiteral("vm_db"), QLatin1String(key));
    return text.isEmpty() ? fallback : text.left(kValueChars);
}

}  // namespace

void fnc_ReadConnIni() {
    QCoreApplication::processEvents();
    const QString path =
        ProgramFolder::FindNoCase(ProgramFolder::Get(), QStringLiteral("conn.ini"));
    if (!QFileInfo(path).isFile()) {
        ShowMessage(path, QStringLiteral("confirm"), MsgButtons::Ok, MsgIcon::Critical);
        return;
    }
    SettingsFile::Batch file;
    if (!file.Load(path)) return;
    const QString ip = Value(file, "ip", QStringLiteral("127.0.0.1"));
    const QString db = Value(file, "db", QStringLiteral("dbname"));
    const QString id = Value(file, "id", QStringLiteral("id"));
    const QString pw = Value(file, "pw", kPlaceholderPassword);
    const QString port = Value(file, "port", QString());
    Setup().IntegrationConnectionText = IntegrationConnectionText(ip, db, id, pw, port);
}

}  // namespace Mod_Process
