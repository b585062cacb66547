// The user windows against the libraries beneath them; prints times and their ratios.
//  - Excel import of a 32767-row workbook without passwords, from Start to the user table
//    holding the imported users (the two-second finish left out), against the sqlite3 C library
//    inserting the same rows, their texts made before its clock starts, with one prepared statement
//    in one transaction. The import parses on several threads and the baseline runs on one, so
//    the target, at most 4 times, is on processor time (all the process's threads); wall time is
//    printed beside it. "user_lists_bench import" runs this figure alone.
//  - 1000 rows with passwords, hashed on every core, against hashing those passwords alone.
//    Target: at most 1.3 times.
//  - View User List of 30000 users with 32767 users loaded, from View to the last row, against
//    _ReadAllUserID and 30000 _GetAllUserID alone, the controller pinged through the program's
//    own ICMP echo, answered by the system on loopback. Target: at most 5 times.
// The heap is set as the program sets it at its start (ProcessMemory::KeepFreedMemory).
#include <sqlite3.h>
#include <time.h>

#include <QApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "config/message_box.h"
#include "config/process_memory.h"
#include "config/program_folder.h"
#include "config/setup_config.h"
#include "data/mod_database.h"
#include "data/site_link.h"
#include "data/site_tables.h"
#include "data/user_password.h"
#include "data/user_table.h"
#include "testing/fake_controllers.h"
#include "testing/recorded_boxes.h"
#include "testing/schema_database.h"
#include "testing/xlsx_workbook.h"
#include "timing.h"
#include "trv9qpcdll.h"
#include "users/f_setuserexcel.h"
#include "users/f_viewuserlist.h"
#include "users/user_import.h"

namespace {

using bench::Clock;
using bench::Seconds;
constexpr int kWorkbookRows = 32767;
// Other work on the machine moves single rounds by a good part: the median of several.
constexpr int kImportRounds = 7;
constexpr int kPasswordRows = 1000;
constexpr int kListUsers = 30000;

double CpuNow() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Wall-clock and processor seconds (all the process's threads) of one span.
struct Span {
    double wall = 0, cpu = 0;
};

class SpanTimer {
  public:
    Span Stop() const { return {Seconds(wall_), CpuNow() - cpu_}; }

  private:
    Clock::time_point wall_ = Clock::now();
    double cpu_ = CpuNow();
};

QStringList UserCells(int row, bool password) {
    const QString id = QString::number(row);
    return {id,
            QStringLiteral("First%1").arg(row),
            QStringLiteral("M"),
            QStringLiteral("Last"),
            QStringLiteral("1"),  // card type 1 carries cards beyond 16 bits
            QStringLiteral("12"),
            QString::number(1000000 + row),
            QStringLiteral("Company"),
            QStringLiteral("Dept"),
            QStringLiteral("Pos"),
            QStringLiteral("0"),
            id,
            password ? QStringLiteral("pw%1").arg(row) : QString(),
            QStringLiteral("1"),
            QStringLiteral("2")};
}

std::map<int, QStringList> Workbook(int last_row, bool passwords) {
    std::map<int, QStringList> rows{{1, {QStringLiteral("Users")}},
                                    {3, {QStringLiteral("UserID")}}};
    for (int r = users::kFirstUserRow; r <= last_row; ++r) rows[r] = UserCells(r, passwords);
    return rows;
}

// Start to reload through the window; false when the import failed.
bool ImportSpan(const QString& path, Span& span) {
    F_SetUserExcel form;
    form.TimerDelay1000->setInterval(0);
    form.chooseFile = [&](const QString&, const QString&) { return path; };
    form.cmdExcelSelect->click();
    QSignalSpy finished(&form, &F_SetUserExcel::ImportFinished);
    const SpanTimer timer;
    form.cmdStart->click();
    if (finished.isEmpty() && !finished.wait(600000)) return false;
    // The finish ticks the bar twice; measured apart and taken off.
    span = timer.Stop();
    return finished.front().front().toBool();
}

Span FinishSpan() {
    QTimer timer;
    timer.setInterval(0);
    int ticks = 0;
    QEventLoop loop;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++ticks == 2) loop.quit();
    });
    const SpanTimer span;
    timer.start();
    loop.exec();
    return span.Stop();
}

// The rows as Member stores them, made before the clock starts: the baseline is the inserts.
std::vector<std::array<QByteArray, 15>> StoredRows(int last_row) {
    std::vector<std::array<QByteArray, 15>> rows;
    for (int r = users::kFirstUserRow; r <= last_row; ++r) {
        const QStringList c = UserCells(r, false);
        rows.push_back({c[7].toUtf8(), c[1].toUtf8(), c[2].toUtf8(), c[3].toUtf8(), c[8].toUtf8(),
                        QByteArray::number(r).rightJustified(8, '0'),
                        c[6].rightJustified(10, u'0').toUtf8(), c[4].toUtf8(), c[5].toUtf8(),
                        c[9].toUtf8(), c[11].toUtf8(), "None", c[10].toUtf8(), c[13].toUtf8(),
                        c[14].toUtf8()});
    }
    return rows;
}

Span SqliteInsertSpan(const QString& file, const std::vector<std::array<QByteArray, 15>>& rows) {
    sqlite3* db = nullptr;
    sqlite3_open(file.toUtf8().constData(), &db);
    const SpanTimer timer;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "DELETE FROM Member", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO Member (CompanyID, FirstName, MiddleName, LastName, "
                       "Department, UserID, CardID, CardType, FacilityCode, Position, ID, "
                       "Password, UserClass, TimeZoneNo1, TimeZoneNo2) VALUES "
                       "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                       -1, &insert, nullptr);
    for (const auto& v : rows) {
        for (int i = 0; i < 15; ++i)
            sqlite3_bind_text(insert, i + 1, v[i].constData(), static_cast<int>(v[i].size()),
                              SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const Span span = timer.Stop();
    sqlite3_close(db);
    return span;
}

double HashAloneSeconds(int rows) {
    users::ImportedUsers list(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i)
        list[static_cast<size_t>(i)].plainPassword = QStringLiteral("pw%1").arg(i);
    const auto start = Clock::now();
    users::HashPasswords(list);
    return Seconds(start);
}

void LoadUsers(int count) {
    members::UserTable& t = members::Users();
    t.Reserve(count);
    for (int i = 1; i <= count; ++i) {
        t.UserID[i] = QString::number(i * 2).rightJustified(8, u'0');
        t.DisplayName[i] = QStringLiteral("User %1").arg(i);
        t.Department[i] = QStringLiteral("Dept");
        t.CardID[i] = QString::number(i).rightJustified(10, u'0');
        t.UserClass[i] = QStringLiteral("0");
    }
    t.UserTableCount = static_cast<int16_t>(count);
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each result as soon as it is known
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ProcessMemory::KeepFreedMemory();
    QApplication app(argc, argv);
    QTemporaryDir folder;
    if (!folder.isValid()) return 1;
    ProgramFolder::Set(folder.path());
    managertest::RecordedBoxes boxes;
    boxes.answer = MsgAnswer::Yes;
    SetMessageBoxes(&boxes);
    if (const auto made = managertest::MakeSchemaDatabase(folder.path()); !made) {
        std::fprintf(stderr, "%s\n", made.message());
        return 1;
    }
    Setup().DatabaseType = 0;
    if (!Mod_Database::fnc_DBConnect()) return 1;
    const QString database = folder.filePath(QStringLiteral("Database/Database.MDB"));

    // 1. The import without passwords.
    const QString big = folder.filePath(QStringLiteral("big.xlsx"));
    if (!managertest::WriteXlsx(big, Workbook(kWorkbookRows, false))) return 1;
    const auto stored = StoredRows(kWorkbookRows);
    bench::Paired importCpu, importWall;
    for (int round = 0; round < kImportRounds; ++round) {
        Span span;
        if (!ImportSpan(big, span) ||
            members::Users().UserTableCount != kWorkbookRows - users::kFirstUserRow + 1) {
            std::fprintf(stderr, "import failed\n");
            return 1;
        }
        const Span finish = FinishSpan();
        const Span plain = SqliteInsertSpan(database, stored);
        importCpu.Add(span.cpu - finish.cpu, plain.cpu);
        importWall.Add(span.wall - finish.wall, plain.wall);
    }
    std::printf(
        "baseline: the sqlite3 C library deletes Member and inserts the same %d rows, their "
        "texts made beforehand, with one prepared statement in one transaction, on one thread; "
        "the import parses on several, so the target is on processor time (all threads)\n",
        kWorkbookRows - users::kFirstUserRow + 1);
    std::printf(
        "import of %d rows, processor time: %.1f ms, sqlite3 inserts alone: %.1f ms (best "
        "rounds)\n",
        kWorkbookRows, importCpu.BestMeasured() * 1e3, importCpu.BestBaseline() * 1e3);
    std::printf(
        "import of %d rows, wall time: %.1f ms, sqlite3 inserts alone: %.1f ms (best rounds), "
        "ratio %.2f\n",
        kWorkbookRows, importWall.BestMeasured() * 1e3, importWall.BestBaseline() * 1e3,
        importWall.Ratio());
    std::printf("on processor time: ");
    bench::PrintRatio(importCpu);
    std::printf("; target: at most 4)\n");
    if (argc > 1 && std::strcmp(argv[1], "import") == 0) return 0;

    // 2. Passwords hashed on every core.
    const int last = kPasswordRows + users::kFirstUserRow - 1;
    const QString hashed = folder.filePath(QStringLiteral("passwords.xlsx"));
    if (!managertest::WriteXlsx(hashed, Workbook(last, true))) return 1;
    Span span;
    if (!ImportSpan(hashed, span)) return 1;
    const double with = span.wall - FinishSpan().wall;
    const double alone = HashAloneSeconds(kPasswordRows);
    std::printf(
        "baseline: users::HashPasswords of the same %d passwords alone, on every core as the "
        "import hashes them\n",
        kPasswordRows);
    std::printf("import of %d rows with passwords: %.1f ms, hashing alone: %.1f ms\n",
                kPasswordRows, with * 1e3, alone * 1e3);
    std::printf("ratio: %.2f (target: at most 1.3)\n", with / alone);
    Mod_Database::fnc_DBClose();

    // 3. A controller's 30000 users, with 32767 users loaded.
    Setup().ISCommTypeTcpIp = 1;
    std::vector<std::unique_ptr<managertest::FakeController>> fakes;
    if (!managertest::StartControllers(1, 90, 0, QStringLiteral("Door"), fakes)) return 1;
    std::vector<fake::Bytes> entries;
    for (uint32_t id = 1; id <= kListUsers; ++id)
        entries.push_back({static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8),
                           static_cast<uint8_t>(id >> 16), 0, 1, 0x0B, 0, 0});
    fakes[0]->device.SetRawUserList(entries);
    LoadUsers(members::kMaxUsers);
    const uint32_t machine = 91;
    double view = 1e9, sdk = 1e9;
    for (int round = 0; round < 3; ++round) {
        F_ViewUserList form(NoSiteLink());
        form.ListController->topLevelItem(0)->setCheckState(0, Qt::Checked);
        auto start = Clock::now();
        form.cmdViewUserListTQ7000->click();
        view = std::min(view, Seconds(start));
        if (form.ListUser->topLevelItemCount() != kListUsers) {
            std::fprintf(stderr, "view listed %d users\n", form.ListUser->topLevelItemCount());
            return 1;
        }
        std::vector<uint8_t> record(2864);
        start = Clock::now();
        int n = 0;
        if (_ReadAllUserID(machine)) {
            uint32_t id = 0;
            while (_GetAllUserID(machine, &id, record.data())) ++n;
        }
        sdk = std::min(sdk, Seconds(start));
        if (n != kListUsers) {
            std::fprintf(stderr, "the SDK listed %d users\n", n);
            return 1;
        }
    }
    std::printf(
        "baseline: _ReadAllUserID and %d _GetAllUserID through the device SDK on the same fake, "
        "no window, no ping; the window acquires the controller, pinging it through the "
        "program's own ICMP echo on loopback (best of 3 rounds each)\n",
        kListUsers);
    std::printf("view of %d users (%d loaded): %.1f ms, SDK alone: %.1f ms\n", kListUsers,
                members::kMaxUsers, view * 1e3, sdk * 1e3);
    std::printf("ratio: %.2f (target: at most 5)\n", view / sdk);
    SetMessageBoxes(nullptr);
    return 0;
}
