/*
 * Builds the state the attendance tests run on and feeds the same events to the engine as day
 * files or as rows of a History table. SetUp fills the program-wide settings, shifts and users,
 * and TearDown empties or resets the tables and shifts, since they outlive a test. Both ways of
 * storing events go through Record, so a report can be compared between them. For the table,
 * UseHistoryTable has to come before InsertRows, which needs the open connection. Run then turns a
 * few numbers into report parameters and records in view what the engine shows.
 */
#include "attendance_world.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include "attendance/user_time_shift.h"
#include "config/mod_languagetable.h"
#include "config/mod_tsainifile.h"
#include "config/setup_config.h"
#include "data/mod_database.h"
#include "data/user_table.h"
#include "engine/event_history.h"
#include "testing/schema_database.h"

namespace attendancetest {

// Starts at 1 because index 0 of a row's texts is the key column; the lists can then be compared
// with Separator() directly.
std::vector<QStringList> RecordingView::Texts() const {
    std::vector<QStringList> out;
    for (const auto& row : rows) {
        QStringList texts;
        for (int i = 1; i <= attendance::kResultColumns; ++i)
            texts << row.text[static_cast<size_t>(i)];
        out.push_back(texts);
    }
    return out;
}

QStringList Separator() {
    QStringList s;
    for (int i = 0; i < attendance::kResultColumns; ++i) s << QStringLiteral(" ");
    return s;
}

void AttendanceWorld::SetUp() {
    ProgramFolderTest::SetUp();
    MakeFolder(QStringLiteral("History"));
    MakeFolder(QStringLiteral("SystemSetup"));
    Mod_TSAIniFile::fnc_DefaultTimeShifts();
    // Ten names to a group, from index 1: n = 1 gives "F1-0", n = 10 "F1-9", n = 11 "F2-0" and n =
    // 40 "F4-9".
    for (int n = 1; n <= 40; ++n)
        ::Setup().FunctionKeyNames[static_cast<size_t>(n)] =
            QStringLiteral("F%1-%2").arg(1 + (n - 1) / 10).arg((n - 1) % 10);
    SetUsers({{"00000042", "Kim", "Dev", "1"}});
}

void AttendanceWorld::TearDown() {
    // Closed before the base removes the program folder, where a test database may lie.
    Mod_Database::fnc_DBClose();
    members::Users() = {};
    attendance::UserTimeShift().clear();
    Mod_TSAIniFile::fnc_DefaultTimeShifts();
    ProgramFolderTest::TearDown();
}

void AttendanceWorld::StartInLanguage(int language) const {
    MakeFolder(QStringLiteral("MultiLanguage"));
    const QString name = Mod_LanguageTable::LanguageFileFor(language);
    // QFile::copy does not overwrite: a second call for the same language loads the file already
    // there.
    QFile::copy(QStringLiteral(LANGUAGE_DIR "/") + name,
                Path(QStringLiteral("MultiLanguage/") + name));
    Mod_LanguageTable::LoadStartupLanguage(language);
}

void AttendanceWorld::SetUsers(const std::vector<User>& list) {
    members::UserTable& t = members::Users();
    t = {};
    t.Reserve(static_cast<int>(list.size()));
    std::vector<QString>& shifts = attendance::UserTimeShift();
    // Both tables count users from 1, so index 0 gets an empty filler and shifts[i] belongs to
    // UserID[i].
    shifts.assign(1, QString());
    int i = 0;
    for (const User& u : list) {
        ++i;
        t.UserID[static_cast<size_t>(i)] = u.id;
        t.FirstName[static_cast<size_t>(i)] = u.name;
        t.DisplayName[static_cast<size_t>(i)] = u.name;
        t.Department[static_cast<size_t>(i)] = u.dept;
        t.Position[static_cast<size_t>(i)] = QStringLiteral("None");
        shifts.push_back(u.shift);
    }
    t.UserTableCount = static_cast<int16_t>(i);
}

namespace {

// The values are matched to EventRecord by position, so their order must follow its fields. User
// name and department are Kim and Dev whatever e.user is.
EventRecord Record(const Event& e) {
    return {QStringLiteral("ACC"),
            e.day.toString(Qt::ISODate),
            e.time,
            e.place,
            e.name,
            e.user,
            QStringLiteral("Kim"),
            QStringLiteral("Dev"),
            QStringLiteral("[Card]"),
            QStringLiteral("Close"),
            e.fun_key,
            QStringLiteral("by Card")};
}

}  // namespace

void AttendanceWorld::WriteDayFiles(const std::vector<Event>& events) const {
    for (const Event& e : events) {
        // Opened for appending once per event, so events of one day gather in one file in the
        // order given. A failing ASSERT leaves this function but not the test that called it.
        QFile f(engine::DayFilePath(e.day.toString(Qt::ISODate)));
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write(engine::HistoryLine(Record(e)));
    }
}

::testing::AssertionResult AttendanceWorld::UseHistoryTable(managertest::Backend backend) {
    if (auto made = managertest::ConnectWithFreshTables(backend, dir.path(), {"History"}); !made)
        return made;
    // Makes the program read SQLite as a table too, instead of the day files.
    if (backend == managertest::Backend::Sqlite) ::Setup().DatabaseType = 1;
    // Without day files, whatever a run finds must have come from the table.
    QDir(Path("History")).removeRecursively();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult AttendanceWorld::InsertRows(const std::vector<Event>& events) {
    QSqlQuery q(Mod_Database::MainConnection());
    if (!q.prepare(QStringLiteral(
            "INSERT INTO History (EventType, EventDate, EventTime, EventPlace, EventName, "
            "EventUserID, EventUserName, EventUserDept, EventDoorMode, EventDoorState, "
            "EventFunKeyName, EventDesc) VALUES (?,?,?,?,?,?,?,?,?,?,?,?)")))
        return ::testing::AssertionFailure() << q.lastError().text().toStdString();
    // The statement is prepared once and run for each event, with values bound in the order of the
    // columns named above. The first failing row ends the loop, and the rows before it stay.
    for (const Event& e : events) {
        const EventRecord r = Record(e);
        for (const QString& v : {r.EventType, r.EventDate, r.EventTime, r.EventPlace, r.EventName,
                                 r.EventUserID, r.EventUserName, r.EventUserDept, r.EventDoorMode,
                                 r.EventDoorState, r.EventFunKeyName, r.EventDesc})
            q.addBindValue(v);
        if (!q.exec()) return ::testing::AssertionFailure() << q.lastError().text().toStdString();
    }
    return ::testing::AssertionSuccess();
}

attendance::RunResult AttendanceWorld::Run(int kind, const QDate& first, const QDate& last,
                                           int scope, int user_or_shift) {
    attendance::TimeShiftReportParams p;
    p.ReportScope = static_cast<int16_t>(scope);
    p.ReportKind = static_cast<int16_t>(kind);
    p.ReportStartDay = first.toString(Qt::ISODate);
    p.ReportEndDay = last.toString(Qt::ISODate);
    // user_or_shift is a user index in scope 1 and a shift number otherwise; the other field keeps
    // its default.
    if (scope == 1)
        p.ReportUser = static_cast<int16_t>(user_or_shift);
    else
        p.ReportTimeShift = static_cast<int16_t>(user_or_shift);
    // A fresh recorder, so messages and rows belong to this run alone, while the engine is kept
    // from run to run.
    view = RecordingView{};
    return engine.Running(p, attendance::TimeShiftInputs::FromProgram(), view);
}

}  // namespace attendancetest
