#include "attendance/granted_history.h"

#include <QFile>
#include <QFileInfo>
#include <QStringLiteral>
#include <cstring>

#include "config/program_folder.h"
#include "engine/event_history.h"

namespace attendance {

namespace {

constexpr QByteArrayView kGranted = "Granted";

}  // namespace

DayRead GrantedHistory::ReadDayFile(const QDate& day, const engine::HistorySink& sink) {
    DayRead result;
    const QString iso = day.toString(QStringLiteral("yyyy-MM-dd"));
    QString path = engine::DayFilePath(iso);
    // The name as the writer makes it first: listing the folder for every day of a long
    // report costs more than the reading.
    if (!QFileInfo::exists(path))
        path = ProgramFolder::FindNoCase(QFileInfo(path).path(), QFileInfo(path).fileName());
    if (!QFileInfo::exists(path)) {
        result.found = false;
        return result;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.ok = false;
        result.error = path + QStringLiteral(": ") + file.errorString();
        return result;
    }
    const QByteArray day_text = iso.toLatin1();
    engine::HistoryFields line;
    line.day = day_text;
    // Blocks, a line cut by a block's end carried to the next; what follows the last line end
    // is a line the writer has not finished yet.
    constexpr qsizetype kBlock = 1 << 20;
    QByteArray& buffer = buffer_;
    if (buffer.size() < kBlock) buffer.resize(kBlock);
    qsizetype held = 0;
    for (;;) {
        if (held == buffer.size()) buffer.resize(buffer.size() * 2);
        const qint64 n = file.read(buffer.data() + held, buffer.size() - held);
        if (n < 0) {
            result.ok = false;
            result.error = path + QStringLiteral(": ") + file.errorString();
            return result;
        }
        if (n == 0) break;
        held += n;
        const char* data = buffer.constData();
        qsizetype start = 0;
        while (const char* hit = static_cast<const char*>(
                   std::memchr(data + start, '\n', static_cast<size_t>(held - start)))) {
            const qsizetype end = hit - data;
            const QByteArrayView text(data + start, end - start);
            if (text.isEmpty() || text == "\r")
                ;  // a blank line holds no event to lose
            else if (!engine::SplitHistoryLine(text, line))
                ++result.skipped;
            else if (line.field[engine::kHistName] == kGranted)
                sink(line);
            start = end + 1;
        }
        held -= start;
        std::memmove(buffer.data(), buffer.data() + start, static_cast<size_t>(held));
    }
    return result;
}

DayRead GrantedHistory::Read(const QDate& day, const engine::HistorySink& sink) {
    if (database_type_ == 0) return ReadDayFile(day, sink);
    DayRead result;
    result.ok = engine::QueryHistory(day, day, QStringLiteral("Granted"), sink, &result.error);
    return result;
}

}  // namespace attendance
