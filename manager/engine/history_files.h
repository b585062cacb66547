// The history's files and rows as written: a day file's line and the paths below the program
// folder, an append that keeps a cut last line apart, and a row of the table History.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>

#include "config/event_record.h"

namespace engine {

// A field as written into a line: readers split at "," and read line by line, so line breaks
// become a blank and "," becomes ";".
QString CleanHistoryField(const QString& field);
// The twelve fields joined with ",", the whole in double quotes, CR LF at the end; UTF-8.
QByteArray HistoryLine(const EventRecord& event);
// The event is not stored: its line goes to the error log after the reason, once.
void LogRefusedEvent(const EventRecord& event, const QString& reason);
// Whether the event can be stored: its date and time name a moment (a date that is no file name
// names no day file); otherwise its refusal is logged.
bool Storable(const EventRecord& event);
// The day file of an event date, and the granted-history file, below the program folder.
QString DayFilePath(const QString& event_date);
QString GrantedFilePath();

// One line appended to the day file of the event's date; false with the reason when not.
bool AppendDayFile(const EventRecord& event, QString* error = nullptr);
// One row inserted into History; false with the database's description when not.
bool InsertHistoryRow(const EventRecord& event, QString* error = nullptr);

// Opens the file to append unbuffered, each write going to it at once. A cut last line is ended
// first, so that the next line does not run on from it and get lost with it (readers skip the
// cut line on its own).
bool OpenForAppend(QFile& file, QString* error = nullptr);
// One line appended; false when not.
bool AppendLine(const QString& path, const QByteArray& line);
// Whether the whole line stands at offset: the write an end of the program interrupted before
// its record was marked stored got there. A cut line is written again.
bool HoldsLineAt(const QString& path, int64_t offset, const QByteArray& line);

}  // namespace engine
