// The time-shift attendance engine's speed, printed as ratios:
//   a detail run of shift 1 over a year of day files (365 files, 1.2 million Granted events of
//   500 users), each result row taken as the run hands it out, against one plain pass over the same
//   files that reads every line and splits it at "," with the history's own line splitter (target:
//   at most 5 times); the same run over the same events in the SQLite table History, against one
//   plain SELECT of them (target: at most 5 times); the first detail run of the process on its own,
//   against the plain pass before it (target: at most 5 times): the plain pass is the process's
//   first too, so both start as fresh.
// The heap is set as the program sets it at its start (ProcessMemory::KeepFreedMemory).

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "attendance/timeshift_engine.h"
#include "attendance/user_time_shift.h"
#include "config/message_box.h"
#include "config/mod_tsainifile.h"
#include "config/process_memory.h"
#include "config/program_folder.h"
#include "config/setup_config.h"
#include "data/mod_database.h"
#include "data/user_table.h"
#include "engine/event_history.h"
#include "engine/history_reader.h"
#include "history_plain_pass.h"
#include "testing/recorded_boxes.h"
#include "testing/schema_database.h"
#include "timing.h"

namespace {

using bench::Clock;
using bench::Seconds;

constexpr int kDays = 365;
constexpr int kUsers = 500;
constexpr int kEvents = 1200000;
const QDate kFirst(2024, 1, 1);

QByteArray UserID(int u) {
    return QByteArray::number(u).rightJustified(8, '0');
}

// Each day's events: users in turn, at times spread over the day.
std::vector<QByteArray> MakeDays() {
    std::vector<QByteArray> days(kDays);
    uint32_t seed = 2024;
    for (int i = 0; i < kEvents; ++i) {
        seed = seed * 1103515245u + 12345u;
        const int day = i % kDays;
        const int user = 1 + (i / kDays) % kUsers;
        const int second = static_cast<int>((seed >> 8) % 86400);
        char time[9];
        std::snprintf(time, sizeof time, "%02d:%02d:%02d", second / 3600, second / 60 % 60,
                      second % 60);
        QByteArray& out = days[static_cast<size_t>(day)];
        out += "\"ACC,";
        out += kFirst.addDays(day).toString(Qt::ISODate).toLatin1();
        out += ',';
        out += time;
        out += ",Main Door,Granted,";
        out += UserID(user);
        out += ",User,Dev,[Card],Close,F1-0,by Card\"\r\n";
    }
    return days;
}

class Rows : public attendance::AttendanceView {
  public:
    void SetMessage(const QString&) override {}
    void SetProgress(int, int) override {}
    void SetBusy(bool) override {}
    void PumpEvents() override {}
    // Each row taken as it comes, as a list takes it, and checked: the run's own cost, without
    // a copy of every row held by the benchmark, which the program never makes.
    void AddRow(const attendance::AttendanceRow& row) override {
        ++rows;
        for (size_t c = 1; c < row.text.size(); ++c)
            characters +=
                static_cast<size_t>(row.text[c].size()) + static_cast<size_t>(row.colour[c]);
    }
    size_t rows = 0, characters = 0;
};

// Seconds of one detail run over the year; false when it failed or gave the wrong row count.
bool RunSeconds(double& seconds) {
    attendance::TimeShiftReportParams p;
    p.ReportScope = 2;
    p.ReportKind = 1;
    p.ReportTimeShift = 1;
    p.ReportStartDay = kFirst.toString(Qt::ISODate);
    p.ReportEndDay = kFirst.addDays(kDays - 2).toString(Qt::ISODate);
    attendance::TimeShiftEngine engine;
    Rows view;
    const auto start = Clock::now();
    const attendance::RunResult result =
        engine.Running(p, attendance::TimeShiftInputs::FromProgram(), view);
    seconds = Seconds(start);
    if (!result.ok || result.gathered != static_cast<size_t>(kEvents)) {
        std::fprintf(stderr, "run failed: %s, %zu events\n", qPrintable(result.error),
                     result.gathered);
        return false;
    }
    // Every day is covered by one default schedule, and each user ends with a separator.
    return view.rows == static_cast<size_t>(kUsers * kDays) && view.characters > view.rows;
}

double PlainSelectSeconds(size_t& count) {
    const auto start = Clock::now();
    QSqlQuery q(Mod_Database::MainConnection());
    q.setForwardOnly(true);
    count = 0;
    if (!q.exec(QStringLiteral("SELECT EventDate, EventTime, EventPlace, EventUserID, "
                               "EventFunKeyName, EventName FROM History")))
        return 1e9;
    while (q.next()) {
        for (int i = 0; i < 6; ++i) count += static_cast<size_t>(q.value(i).toString().size());
    }
    return Seconds(start);
}

bool FillTable(const std::vector<QByteArray>& days) {
    QSqlDatabase db = Mod_Database::MainConnection();
    if (!db.transaction()) return false;
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO History VALUES (?,?,?,?,?,?,?,?,?,?,?,?)"));
    for (const QByteArray& day : days) {
        for (const QByteArray& line : day.split('\n')) {
            if (line.size() < 3) continue;
            const QList<QByteArray> fields = line.trimmed().mid(1).chopped(1).split(',');
            for (int i = 0; i < 12; ++i) q.bindValue(i, QString::fromLatin1(fields[i]));
            if (!q.exec()) return false;
        }
    }
    return db.commit();
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // The heap as the program sets it at its start.
    ProcessMemory::KeepFreedMemory();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid()) return 1;
    ProgramFolder::Set(folder.path());
    managertest::RecordedBoxes boxes;
    SetMessageBoxes(&boxes);
    QDir(folder.path()).mkpath(QStringLiteral("History"));
    QDir(folder.path()).mkpath(QStringLiteral("SystemSetup"));

    members::UserTable& table = members::Users();
    table.Reserve(kUsers);
    attendance::UserTimeShift().assign(1, QString());
    for (int u = 1; u <= kUsers; ++u) {
        table.UserID[static_cast<size_t>(u)] = QString::fromLatin1(UserID(u));
        table.DisplayName[static_cast<size_t>(u)] = QStringLiteral("User %1").arg(u);
        table.Department[static_cast<size_t>(u)] = QStringLiteral("Dev");
        attendance::UserTimeShift().push_back(QStringLiteral("1"));
    }
    table.UserTableCount = kUsers;
    Mod_TSAIniFile::fnc_DefaultTimeShifts();
    for (int n = 1; n <= 40; ++n)
        Setup().FunctionKeyNames[static_cast<size_t>(n)] =
            QStringLiteral("F%1-%2").arg(1 + (n - 1) / 10).arg((n - 1) % 10);

    const std::vector<QByteArray> days = MakeDays();
    for (int d = 0; d < kDays; ++d) {
        QFile f(engine::DayFilePath(kFirst.addDays(d).toString(Qt::ISODate)));
        if (!f.open(QIODevice::WriteOnly) || f.write(days[static_cast<size_t>(d)]) < 0) return 1;
    }

    // 1. Day files, warm cache: five rounds, each run right after its plain pass. The first is
    // the first report of this process, as an operator's first report after the program starts,
    // and is also shown on its own.
    Setup().DatabaseType = 0;
    bench::Paired files;
    size_t fields = 0;
    double first_run = 0, first_plain = 0;
    for (int round = 0; round < 5; ++round) {
        const double plain = bench::PlainDayFilePass(kFirst, kDays, fields);
        double seconds = 0;
        if (!RunSeconds(seconds)) return 1;
        files.Add(seconds, plain);
        if (round == 0) first_run = seconds, first_plain = plain;
    }
    std::printf(
        "baseline: one plain pass over the same day files, each read whole and every line split "
        "at \",\" with the history's own splitter, taken right before each run\n");
    std::printf(
        "day files: detail run of %d users over %d days (%d events): %.1f ms, "
        "plain pass: %.1f ms (best rounds)\n",
        kUsers, kDays, kEvents, files.BestMeasured() * 1e3, files.BestBaseline() * 1e3);
    std::printf("ratio: %.2f (median of %d rounds, lowest %.2f, highest %.2f; target: at most 5)\n",
                files.Ratio(), files.Rounds(), files.LowestRatio(), files.HighestRatio());
    std::printf(
        "first report of this process: %.1f ms, its plain pass %.1f ms, ratio %.2f (target: at "
        "most 5)\n",
        first_run * 1e3, first_plain * 1e3, first_run / first_plain);

    // 2. The same events in History.
    if (const auto made = managertest::MakeSchemaDatabase(folder.path()); !made) {
        std::fprintf(stderr, "%s\n", made.message());
        return 1;
    }
    if (!Mod_Database::fnc_DBConnect() || !FillTable(days)) return 1;
    Setup().DatabaseType = 1;
    bench::Paired history;
    size_t count = 0;
    for (int round = 0; round < 3; ++round) {
        const double plain = PlainSelectSeconds(count);
        double seconds = 0;
        if (!RunSeconds(seconds)) return 1;
        history.Add(seconds, plain);
    }
    std::printf(
        "baseline: one plain SELECT of the same rows' six columns the run reads, each value "
        "taken as text\n");
    std::printf("History table: detail run: %.1f ms, plain SELECT: %.1f ms (best rounds)\n",
                history.BestMeasured() * 1e3, history.BestBaseline() * 1e3);
    std::printf("ratio: %.2f (median of %d rounds, lowest %.2f, highest %.2f; target: at most 5)\n",
                history.Ratio(), history.Rounds(), history.LowestRatio(), history.HighestRatio());
    Mod_Database::fnc_DBClose();
    return 0;
}
