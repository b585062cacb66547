/*
 * Builds the history's lines and rows and writes them to the day file, the granted-access file or
 * the table History. HistoryLine cleans each field and joins them, and AppendLine writes the
 * result through OpenForAppend, which first ends a line that was cut short. The writers do not
 * check the event's date themselves: Storable has to be asked before them.
 */
#include "engine/history_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

#include "config/error_log.h"
#include "config/program_folder.h"
#include "config/regular_file.h"
#include "data/mod_database.h"
#include "engine/history_columns.h"
#include "engine/path_component.h"
#include "engine/record_time.h"

namespace engine {

namespace {

QString HistoryFolder() {
    return ProgramFolder::Join(ProgramFolder::Get(), QStringLiteral("History"));
}

// Whether the file ends inside a line: a power loss or a full disk cut its last write short.
bool EndsInsideALine(const QString& path) {
    // A file that is missing, empty or cannot be read counts as not cut, so no line end is put
    // before its first line.
    QFile file(path);
    if (!OpenRegularFile(file, QIODevice::ReadOnly) || file.size() == 0 ||
        !file.seek(file.size() - 1))
        return false;
    char last = 0;
    return file.getChar(&last) && last != '\n';
}

}  // namespace

bool OpenForAppend(QFile& file, QString* error) {
    constexpr auto mode = QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered;
    const QString path = file.fileName();
    // Looked at before the file is opened for appending, since that handle is write-only and
    // cannot read the last byte.
    const bool cut = EndsInsideALine(path);
    // The folder is made at start-up; one removed since is made again.
    if (!OpenRegularFile(file, mode, error) &&
        !(QDir().mkpath(QFileInfo(path).path()) && OpenRegularFile(file, mode, error)))
        return false;
    // The remnant gets a line end of its own, or the next event would run on from it and both
    // would be lost to a reader.
    if (cut && file.write("\r\n", 2) != 2) {
        file.close();
        return false;
    }
    return true;
}

bool AppendLine(const QString& path, const QByteArray& line) {
    QFile file(path);
    // The file is unbuffered, so a full disk shows here as a short count and gives false.
    return OpenForAppend(file, nullptr) && file.write(line) == line.size();
}

bool HoldsLineAt(const QString& path, int64_t offset, const QByteArray& line) {
    QFile file(path);
    if (!OpenRegularFile(file, QIODevice::ReadOnly) || !file.seek(offset)) return false;
    // A file that ends too early returns fewer bytes, which do not equal the line, so a
    // half-written line counts as not held.
    return file.read(line.size()) == line;
}

QString CleanHistoryField(const QString& field) {
    // Most fields hold none of these: they go out shared, without a copy made to look at them.
    const auto breaksLine = [](QChar c) {
        return c == u'\r' || c == u'\n' || c == QChar(0x2028) || c == QChar(0x2029) ||
               c == QChar(0x85) || c == u',';
    };
    if (std::none_of(field.cbegin(), field.cend(), breaksLine)) return field;
    QString clean = field;
    // The pair goes first, so that one line break becomes one space and not two. Commas separate
    // the fields, so they become semicolons: "A\r\nB,C" ends as "A B;C".
    clean.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (QChar& c : clean) {
        if (c == u'\r' || c == u'\n' || c == QChar(0x2028) || c == QChar(0x2029) ||
            c == QChar(0x85))
            c = u' ';
        else if (c == u',')
            c = u';';
    }
    return clean;
}

QByteArray HistoryLine(const EventRecord& event) {
    // Built in one buffer: a run writes a line per event.
    QString line;
    line.reserve(256);
    line += u'"';
    for (const HistoryColumn& c : kHistoryColumns) {
        // The type is the first column and takes no comma before it: twelve fields, eleven commas.
        // One pair of quotes encloses the whole line, not each field.
        if (c.field != kHistType) line += u',';
        line += CleanHistoryField(event.*c.text);
    }
    line += QStringLiteral("\"\r\n");
    return line.toUtf8();
}

void LogRefusedEvent(const EventRecord& event, const QString& reason) {
    mdl_function::fnc_ErrorLog(
        {0,
         QStringLiteral("not stored in the history, ") + reason + QStringLiteral(": ") +
             QString::fromUtf8(HistoryLine(event)).trimmed(),
         QStringLiteral("Portora_DUZE")},
        QStringLiteral("F_MainScreen - History_Save_err"));
}

bool Storable(const EventRecord& event) {
    // Such a record would be filed under a name that is no date, or under a day it is not of.
    if (IsRecordMoment(event.EventDate, event.EventTime)) return true;
    LogRefusedEvent(event, QStringLiteral("its date or time is no moment"));
    return false;
}

QString DayFilePath(const QString& event_date) {
    // The date becomes part of a file name, so the name is cleaned before it is joined to the
    // folder.
    return ProgramFolder::Join(HistoryFolder(),
                               CleanPathComponent(u'H' + event_date + QStringLiteral(".TXT")));
}

QString GrantedFilePath() {
    return ProgramFolder::Join(HistoryFolder(), QStringLiteral("HGrantedAccess.TXT"));
}

bool AppendDayFile(const EventRecord& event, QString* error) {
    const QString path = DayFilePath(event.EventDate);
    if (AppendLine(path, HistoryLine(event))) return true;
    if (error) *error = QStringLiteral("cannot write ") + path;
    return false;
}

bool InsertHistoryRow(const EventRecord& event, QString* error) {
    if (!Mod_Database::IsOpen()) {
        if (error) *error = Mod_Database::NotOpenDescription();
        return false;
    }
    QSqlQuery query(Mod_Database::MainConnection());
    static const QString insert = HistoryInsert();
    query.prepare(insert);
    // Values are bound by position, so they must come in the column order the statement was built
    // in.
    for (const QString& field : HistoryTexts(event)) query.addBindValue(field);
    if (query.exec()) return true;
    if (error) *error = query.lastError().text();
    return false;
}

}  // namespace engine
