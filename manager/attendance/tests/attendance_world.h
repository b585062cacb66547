// The attendance tests' world: a program folder with History/, users with their shifts, the
// default time-shift model, and a view that records what a run shows.
#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <vector>

#include "attendance/timeshift_engine.h"
#include "testing/database_backends.h"
#include "testing/program_folder_test.h"

namespace attendancetest {

struct User {
    QString id, name, dept, shift;
};

struct Event {
    QDate day;
    QString time;  // "HH:NN:SS"
    QString user = QStringLiteral("00000042");
    QString place = QStringLiteral("Main Door");
    QString fun_key = QStringLiteral("F1-0");
    QString name = QStringLiteral("Granted");
};

class RecordingView : public attendance::AttendanceView {
  public:
    void SetMessage(const QString& text) override { messages << text; }
    void SetProgress(int maximum, int value) override {
        progress_max = maximum;
        progress = value;
    }
    void SetBusy(bool on) override { busy_changes << on; }
    void PumpEvents() override { ++pumps; }
    void AddRow(const attendance::AttendanceRow& row) override { rows.push_back(row); }

    // Sub-items 1..16 of each row.
    std::vector<QStringList> Texts() const;

    QStringList messages;
    QList<bool> busy_changes;
    int progress = 0, progress_max = 0, pumps = 0;
    std::vector<attendance::AttendanceRow> rows;
};

class AttendanceWorld : public managertest::ProgramFolderTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The language the program starts in (0 English, 1 Korean): its shipped file in
    // MultiLanguage/, loaded as at start-up, Qt's own texts with it.
    void StartInLanguage(int language) const;
    // Replaces the user table and UserTimeShift.
    static void SetUsers(const std::vector<User>& list);
    // Appends the events to their day files.
    void WriteDayFiles(const std::vector<Event>& events) const;
    // Inserts the events into History on the open main connection.
    static ::testing::AssertionResult InsertRows(const std::vector<Event>& events);
    // The history in a fresh table History of `backend` (read as a table on SQLite too), and
    // no day files. PostgreSQL must be there.
    ::testing::AssertionResult UseHistoryTable(managertest::Backend backend);

    // A run of one user (scope 1, user 1) or one shift (scope 2) over first..last.
    attendance::RunResult Run(int kind, const QDate& first, const QDate& last, int scope = 1,
                              int user_or_shift = 1);

    attendance::TimeShiftEngine engine;
    RecordingView view;
};

// One separator row: sixteen single blanks.
QStringList Separator();

}  // namespace attendancetest
