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
    const char* d = line.data();
    const qsizetype size = line.size();
    int n = 0;
    qsizetype start = 0;
    // One plain pass: fields are short, so a call per comma would cost more than the bytes.
    for (qsizetype i = 0; i < size; ++i) {
        if (d[i] != ',') continue;
        if (n < kHistFields)
            out.field[static_cast<size_t>(n)] = QByteArrayView(d + start, i - start);
        ++n;
        start = i + 1;
    }
    if (n < kHistFields)
        out.field[static_cast<size_t>(n)] = QByteArrayView(d + start, size - start);
    ++n;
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
    const QByteArray day_text = iso.toLatin1();
    HistoryFields line;
    line.day = day_text;
    // Read in blocks, a line cut by a block's end carried to the next; what follows the last
    // line end is a line the writer has not finished, left for the next read.
    constexpr qint64 kBlock = 1 << 20;
    QByteArray buffer(kBlock, Qt::Uninitialized);
    qsizetype held = 0;
    for (;;) {
        if (held == buffer.size()) buffer.resize(buffer.size() * 2);  // a line longer than a block
        const qint64 n = file.read(buffer.data() + held, buffer.size() - held);
        if (n <= 0) break;
        held += n;
        const char* data = buffer.constData();
        qsizetype start = 0;
        while (const char* hit = static_cast<const char*>(
                   std::memchr(data + start, '\n', static_cast<size_t>(held - start)))) {
            const qsizetype end = hit - data;
            if (SplitHistoryLine(QByteArrayView(data + start, end - start), line) &&
                (event_name.isEmpty() || line.field[kHistName] == event_name))
                sink(line);
            start = end + 1;
        }
        held -= start;
        std::memmove(buffer.data(), buffer.data() + start, static_cast<size_t>(held));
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
