/*
 * Formats a caught error as one block of text and appends it to the log of the year that `now`
 * falls in, moving a full log aside first. fnc_ErrorLog escapes nothing in the description, source
 * or position, so a caller passes peer text through PeerTextForLog before putting it there.
 */
#include "config/error_log.h"

#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <mutex>

#include "config/program_folder.h"
#include "config/regular_file.h"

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
    // Threads that log at once must not both move the full file aside.
    static std::mutex rotation;
    // Held until the function returns, so the size check, the move and the append of one block are
    // a single step among the program's threads.
    const std::lock_guard lock(rotation);
    // The new block counts towards the cap: 10485700 bytes plus a block of 200 exceeds 10485760,
    // so the file moves first.
    if (QFile::exists(path) && QFileInfo(path).size() + bytes.size() > kErrorLogCap) {
        const QString old = path.chopped(4) + QStringLiteral(".old.txt");
        // QFile::rename does not overwrite, so an older file of that name has to go first.
        QFile::remove(old);
        QFile::rename(path, old);
    }
    QFile file(path);
    // write() may only fill QFile's buffer; flush() brings a failure out here, while the block can
    // still go to stderr.
    if (OpenRegularFile(file, QIODevice::WriteOnly | QIODevice::Append) &&
        file.write(bytes) == bytes.size() && file.flush()) {
        return true;
    }
    // The caller is already handling an error; keep the trace rather than lose it.
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    return false;
}

QString PeerTextForLog(const QString& text, int max) {
    QString out;
    // The 8 spare characters cover the longest overrun: with max 200, a length of 199 plus a
    // six-character escape is 205, and "..." makes 208.
    out.reserve(std::min<qsizetype>(text.size(), max) + 8);
    qsizetype i = 0;
    for (; i < text.size() && out.size() < max; ++i) {
        const QChar c = text[i];
        // Escaped too, so that a backslash the peer sent cannot pass for the start of an escape
        // made here.
        if (c == u'\\')
            out += QStringLiteral("\\x5C");
        else if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
                 c == QChar::ParagraphSeparator)
            out += (c.unicode() <= 0xFF ? QStringLiteral("\\x") : QStringLiteral("\\u")) +
                   QString::number(c.unicode(), 16)
                       .toUpper()
                       .rightJustified(c.unicode() <= 0xFF ? 2 : 4, u'0');
        else
            out += c;
    }
    if (i < text.size()) out += QStringLiteral("...");
    return out;
}

}  // namespace mdl_function
