#include "config/error_log.h"

#include <QFile>
#include <cstdio>

#include "config/program_folder.h"

namespace mdl_function {

bool fnc_ErrorLog(const CaughtError& error, const QString& position, const QDateTime& now) {
    const QString block = QStringLiteral("Err Date = ") +
                          now.toString(QStringLiteral("MM-dd-yyyy HH:mm:ss")) +
                          QStringLiteral("\r\nErr Code : ") + QString::number(error.number) +
                          QStringLiteral("\r\nErr Proj : ") + error.description.trimmed() +
                          QStringLiteral("\r\nErr File : ") + error.source.trimmed() +
                          QStringLiteral("\r\nErr Position : ") + position +
                          QStringLiteral("\r\n") + QString(56, u'=') + QStringLiteral("\r\n");
    const QByteArray bytes = block.toUtf8();
    const QString path = ProgramFolder::Join(
        ProgramFolder::Get(),
        QStringLiteral("err_") + now.toString(QStringLiteral("yyyy")) + QStringLiteral(".txt"));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(bytes) == bytes.size() &&
        file.flush()) {
        return true;
    }
    // The caller is already handling an error; keep the trace rather than lose it.
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    return false;
}

}  // namespace mdl_function
