#include "engine/event_history.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

#include "config/error_log.h"
#include "config/message_box.h"
#include "config/program_folder.h"
#include "config/regular_file.h"
#include "config/setup_config.h"
#include "data/mod_database.h"
#include "engine/history_columns.h"
#include "engine/path_component.h"

namespace engine {

namespace {

QString HistoryFolder() {
    return ProgramFolder::Join(ProgramFolder::Get(), QStringLiteral("History"));
}

// Whether the file ends inside a line: a power loss or a full disk cut its last write short.
bool EndsInsideALine(const QString& path) {
    QFile file(path);
    if (!OpenRegularFile(file, QIODevice::ReadOnly) || file.size() == 0 ||
        !file.seek(file.size() - 1))
        return false;
    char last = 0;
    return file.getChar(&last) && last != '\n';
}

// Unbuffered: each write goes to the file at once, without a buffer made for it. A cut last
// line is ended first, so that the next line does not run on from it and get lost with it
// (readers skip the cut line on its own).
bool OpenForAppend(QFile& file) {
    constexpr auto mode = QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered;
    const QString path = file.fileName();
    const bool cut = EndsInsideALine(path);
    // The folder is made at start-up; one removed since is made again.
    if (!OpenRegularFile(file, mode) &&
        !(QDir().mkpath(QFileInfo(path).path()) && OpenRegularFile(file, mode)))
        return false;
    if (cut && file.write("\r\n", 2) != 2) {
        file.close();
        return false;
    }
    return true;
}

bool Append(const QString& path, const QByteArray& line) {
    QFile file(path);
    return OpenForAppend(file) && file.write(line) == line.size();
}

}  // namespace

QString CleanHistoryField(const QString& field) {
    // Most fields hold none of these: they go out shared, without a copy made to look at them.
    const auto breaksLine = [](QChar c) {
        return c == u'\r' || c == u'\n' || c == QChar(0x2028) || c == QChar(0x2029) ||
               c == QChar(0x85) || c == u',';
    };
    if (std::none_of(field.cbegin(), field.cend(), breaksLine)) return field;
    QString clean = field;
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
        if (c.field != kHistType) line += u',';
        line += CleanHistoryField(event.*c.text);
    }
    line += QStringLiteral("\"\r\n");
    return line.toUtf8();
}

QString DayFilePath(const QString& event_date) {
    return ProgramFolder::Join(HistoryFolder(),
                               CleanPathComponent(u'H' + event_date + QStringLiteral(".TXT")));
}

QString GrantedFilePath() {
    return ProgramFolder::Join(HistoryFolder(), QStringLiteral("HGrantedAccess.TXT"));
}

bool AppendDayFile(const EventRecord& event, QString* error) {
    const QString path = DayFilePath(event.EventDate);
    if (Append(path, HistoryLine(event))) return true;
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
    for (const QString& field : HistoryTexts(event)) query.addBindValue(field);
    if (query.exec()) return true;
    if (error) *error = query.lastError().text();
    return false;
}

void EventHistory::History_Save(const EventRecord& event) {
    if (Setup().DatabaseType != 0) {
        EventHistory_Save_DB(event);
    } else {
        QString error;
        const bool written = holds_ > 0 ? AppendHeld(event, &error) : AppendDayFile(event, &error);
        if (!written) throw HistoryError(error.toStdString());
    }
    if (InterOn(Setup(), 7) && event.EventType == QLatin1String("ACC"))
        site_.fnc_quenbydoor_event(event);
}

void EventHistory::EventHistory_Save_DB(const EventRecord& event) {
    QString description;
    if (InsertHistoryRow(event, &description)) {
        database_down_ = false;
        return;
    }
    if (!database_down_) {
        database_down_ = true;
        ShowMessage(QStringLiteral("[ERROR] Write History DataBase error message:") + description,
                    QStringLiteral("ERROR"));
    }
    mdl_function::fnc_ErrorLog({0,
                                description + QStringLiteral(" | row not written: ") +
                                    QString::fromUtf8(HistoryLine(event)).trimmed(),
                                QStringLiteral("Portora_DUZE")},
                               QStringLiteral("F_MainScreen - EventHistory_Save_DB_err"));
}

void EventHistory::HistoryGranted_Save(const EventRecord& event) {
    Append(GrantedFilePath(), HistoryLine(event));
}

bool EventHistory::AppendHeld(const EventRecord& event, QString* error) {
    if (!held_ || heldDate_ != event.EventDate) {
        held_ = std::make_unique<QFile>(DayFilePath(event.EventDate));
        heldDate_ = event.EventDate;
    }
    const QByteArray line = HistoryLine(event);
    if ((held_->isOpen() || OpenForAppend(*held_)) && held_->write(line) == line.size())
        return true;
    if (error) *error = QStringLiteral("cannot write ") + DayFilePath(heldDate_);
    // Opened again for the next event, as without a hold.
    held_.reset();
    return false;
}

EventHistory::DayFileHold::~DayFileHold() {
    if (--history_.holds_ == 0) history_.held_.reset();
}

}  // namespace engine
