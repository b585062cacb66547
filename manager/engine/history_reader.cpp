#include "engine/history_reader.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <cstring>

#include "config/program_folder.h"
#include "data/mod_database.h"
#include "engine/event_history.h"

namespace engine {

namespace {

QByteArrayView Trimmed(QByteArrayView line) {
    while (!line.isEmpty() && (line.back() == '\n' || line.back() == '\r')) line.chop(1);
    // The writer quotes the whole line, not each field.
    if (line.startsWith('"')) line = line.sliced(1);
    if (line.endsWith('"')) line.chop(1);
    return line;
}

}  // namespace

bool SplitHistoryLine(QByteArrayView line, HistoryFields& out) {
    line = Trimmed(line);
    int n = 0;
    qsizetype start = 0;
    for (;;) {
        const char* hit = static_cast<const char*>(
            std::memchr(line.data() + start, ',', static_cast<size_t>(line.size() - start)));
        const qsizetype end = hit ? hit - line.data() : line.size();
        if (n < kHistFields) out.field[static_cast<size_t>(n)] = line.sliced(start, end - start);
        ++n;
        if (!hit) break;
        start = end + 1;
    }
    for (int i = n; i < kHistFields; ++i) out.field[static_cast<size_t>(i)] = {};
    return n >= 11;
}

bool ReadHistoryDay(const QDate& day, QByteArrayView event_name, const HistorySink& sink) {
    const QString iso = day.toString(QStringLiteral("yyyy-MM-dd"));
    const QString path = ProgramFolder::FindNoCase(
        ProgramFolder::Join(ProgramFolder::Get(), QStringLiteral("History")),
        QFileInfo(DayFilePath(iso)).fileName());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const qint64 size = file.size();
    if (size == 0) return true;
    // A snapshot of the size now: the writer only appends, and a line it has half written is
    // left for the next read.
    QByteArray copy;
    QByteArrayView all;
    if (const uchar* mapped = file.map(0, size)) {
        all = QByteArrayView(reinterpret_cast<const char*>(mapped), size);
    } else {
        copy = file.read(size);
        all = copy;
    }
    const QByteArray day_text = iso.toLatin1();
    HistoryFields line;
    line.day = day_text;
    qsizetype start = 0;
    while (start < all.size()) {
        const char* hit = static_cast<const char*>(
            std::memchr(all.data() + start, '\n', static_cast<size_t>(all.size() - start)));
        if (!hit) break;
        const qsizetype end = hit - all.data();
        if (SplitHistoryLine(all.sliced(start, end - start), line) &&
            (event_name.isEmpty() || line.field[kHistName] == event_name))
            sink(line);
        start = end + 1;
    }
    return true;
}

bool QueryHistory(const QDate& first, const QDate& last, const QString& event_name,
                  const HistorySink& sink, QString* error) {
    if (!Mod_Database::IsOpen()) {
        if (error) *error = Mod_Database::NotOpenDescription();
        return false;
    }
    QSqlQuery query(Mod_Database::MainConnection());
    query.setForwardOnly(true);
    query.prepare(QStringLiteral(
        "SELECT EventType, EventDate, EventTime, EventPlace, EventName, EventUserID, "
        "EventUserName, EventUserDept, EventDoorMode, EventDoorState, EventFunKeyName, "
        "EventDesc FROM History WHERE EventDate >= ? AND EventDate <= ? AND EventName = ? "
        "ORDER BY EventDate, EventTime"));
    query.addBindValue(first.toString(QStringLiteral("yyyy-MM-dd")));
    query.addBindValue(last.toString(QStringLiteral("yyyy-MM-dd")));
    query.addBindValue(event_name);
    if (!query.exec()) {
        if (error) *error = query.lastError().text();
        return false;
    }
    std::array<QByteArray, kHistFields> texts;
    HistoryFields line;
    while (query.next()) {
        for (int i = 0; i < kHistFields; ++i) {
            texts[static_cast<size_t>(i)] = query.value(i).toString().toUtf8();
            line.field[static_cast<size_t>(i)] = texts[static_cast<size_t>(i)];
        }
        line.day = line.field[kHistDate];
        sink(line);
    }
    return true;
}

}  // namespace engine
