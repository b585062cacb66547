// The member auto-send against fake controllers on loopback, each pinged through the
// program's own ICMP echo and answered by the system on loopback: 500 flagged members with a
// card and two fingers, each in a door group that chooses 2 of 4 controllers, in one run on an
// SQLite main database. Its time, less its fixed 10 ms pause after each enrolment row (as long
// as the baseline's 500 such pauses took on this machine), is set against the work the run
// must do, in the run's order: fnc_SendEnrollUser sending each user to the same controllers
// from the user table, its state row written and committed by plain sqlite3 on the same
// database file, and the pause, which the baseline's time leaves out. Three rounds, each a
// baseline and then a run in a fresh folder; the median of the rounds' ratios is kept.
// Target: at most 1.5 times, with the program folder where the program keeps it: a temporary
// folder beside this program, on the build's disk. The same with the folder in memory
// (/dev/shm, when the machine has it) is printed too.
#include <QApplication>
#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include "config/message_box.h"
#include "config/program_folder.h"
#include "config/setup_config.h"
#include "data/controller_hold.h"
#include "data/enroll_send.h"
#include "data/mod_database.h"
#include "data/site_tables.h"
#include "data/user_table.h"
#include "engine/event_engine.h"
#include "integration/member_autosend.h"
#include "mainscreen/status_cells.h"
#include "mainscreen/tree_event_view.h"
#include "templates/template_file.h"
#include "testing/fake_controllers.h"
#include "testing/recorded_boxes.h"
#include "testing/schema_database.h"
#include "timing.h"

namespace {

using bench::Clock;
using bench::Seconds;
constexpr int kMembers = 500;
constexpr int kControllers = 4;
constexpr auto kRowPause = std::chrono::milliseconds(10);
constexpr int kRounds = 3;
// Each group takes two of the four controllers.
const char* const kGroups[][2] = {{"G1", "1100"}, {"G2", "0011"}, {"G3", "1010"}, {"G4", "0101"}};

QString Id(int i) {
    return QString("%1").arg(i, 8, 10, QChar('0'));
}

// A card number that card type 0 carries (16 bits), so that every member goes with its card.
int Card(int i) {
    return 10000 + i;
}

// The baseline's time, the run's, and what the run's pauses alone take, in seconds.
struct AutoSendRun {
    double send = 0;
    double run = 0;
    double pauses = 0;
};

// Each member's state row written as the run writes it, one committed statement a member, by
// plain sqlite3 on the program's database file. The rows keep their state, so that the run
// still finds them flagged.
class StateWriter {
  public:
    explicit StateWriter(const QString& databaseFile) {
        ok_ = sqlite3_open_v2(databaseFile.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE,
                              nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db_,
                                 "UPDATE Member SET rsstate = ?, srdate = ?, srtime = ? "
                                 "WHERE UserID = ? AND CardID = ?",
                                 -1, &update_, nullptr) == SQLITE_OK;
    }
    ~StateWriter() {
        sqlite3_finalize(update_);
        sqlite3_close(db_);
    }
    StateWriter(const StateWriter&) = delete;
    StateWriter& operator=(const StateWriter&) = delete;

    // Member i's row; false on any failure.
    bool Write(int i) {
        if (!ok_) return false;
        const QByteArray id = Id(i).toUtf8();
        const QByteArray card = QByteArray::number(Card(i));
        sqlite3_bind_text(update_, 1, "1", -1, SQLITE_STATIC);
        sqlite3_bind_text(update_, 2, "2026-01-01", -1, SQLITE_STATIC);
        sqlite3_bind_text(update_, 3, "12:00:00", -1, SQLITE_STATIC);
        sqlite3_bind_text(update_, 4, id.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(update_, 5, card.constData(), -1, SQLITE_TRANSIENT);
        ok_ = sqlite3_step(update_) == SQLITE_DONE && sqlite3_changes(db_) == 1;
        sqlite3_reset(update_);
        return ok_;
    }

  private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* update_ = nullptr;
    bool ok_ = false;
};

// The members and door groups in a fresh main database, and the template files, under a new
// temporary program folder below `base`; then the baseline and the run. Nothing when a step
// failed.
std::optional<AutoSendRun> RunIn(const QString& base) {
    QTemporaryDir folder(base + "/portora-XXXXXX");
    if (!folder.isValid()) return std::nullopt;
    ProgramFolder::Set(folder.path());
    for (const char* sub : {"FingerTemplete", "FingerTemplete1", "History", "SystemSetup"})
        QDir(folder.path()).mkpath(sub);
    if (!managertest::MakeSchemaDatabase(folder.path()) || !Mod_Database::fnc_DBConnect())
        return std::nullopt;

    std::optional<AutoSendRun> result;
    {
        QSqlQuery q(Mod_Database::MainConnection());
        for (const auto& g : kGroups) {
            q.prepare("INSERT INTO doorgroup (dgcode, dgname, dgdata) VALUES (?, ?, ?)");
            q.addBindValue(g[0]);
            q.addBindValue(g[0]);
            q.addBindValue(g[1]);
            if (!q.exec()) return std::nullopt;
        }
        std::vector<uint8_t> raw(1404);
        for (int i = 1; i <= kMembers; ++i) {
            const QString id = Id(i);
            q.prepare(
                "INSERT INTO Member (UserID, FirstName, CardID, CardType, Department, TelOffice, "
                "License1, dataFlag, dbstate, rsstate, sendyn) VALUES (?, ?, ?, '0', 'Sales', "
                "'0', ?, '0', '0', '1', '')");
            q.addBindValue(id);
            q.addBindValue("Member " + QString::number(i));
            q.addBindValue(QString::number(Card(i)));
            q.addBindValue(kGroups[i % 4][0]);
            if (!q.exec()) return std::nullopt;
            for (size_t b = 0; b < raw.size(); ++b) raw[b] = static_cast<uint8_t>(i + b);
            const auto record =
                TemplateFile::BuildTemplateRecord(std::span<const uint8_t, 1404>(raw.data(), 1404));
            for (auto finger : {TemplateFile::Finger::First, TemplateFile::Finger::Second})
                TemplateFile::WriteTemplateFile(
                    *TemplateFile::TemplateFilePath(folder.path().toStdString(), finger,
                                                    id.toStdString()),
                    record);
        }

        // The same users to the same controllers through the user sender, each member's state
        // row committed and the run's pause slept after it, in the run's order: on a disk, a
        // commit after an idle pause costs more than one straight after another, and the run
        // must pause and commit one member at a time. What the pauses took is measured apart.
        AutoSendRun times;
        {
            StateWriter states(Mod_Database::DatabaseFile(folder.path()));
            const auto start = Clock::now();
            for (int i = 1; i <= kMembers; ++i) {
                for (int k = 1; k <= kControllers; ++k)
                    if (kGroups[i % 4][1][k - 1] == '1' &&
                        !Mod_Database::fnc_SendEnrollUser(k, Id(i)).sent)
                        return std::nullopt;
                if (!states.Write(i)) return std::nullopt;
                // The run sleeps after each row as this does; a busy machine oversleeps.
                const auto pause = Clock::now();
                std::this_thread::sleep_for(kRowPause);
                times.pauses += Seconds(pause);
            }
            times.send = Seconds(start) - times.pauses;
        }

        QTreeWidget access, system;
        access.setColumnCount(10);
        system.setColumnCount(4);
        StatusCells cells;
        EventWidgets widgets{&access, &system, &cells};
        TreeEventView view{widgets};
        EventRecord event;
        EventEngine engine{event, view};
        const auto start = Clock::now();
        Mod_Process::fnc_hospital_01(engine);
        times.run = Seconds(start);
        int done = 0;
        if (q.exec("SELECT count(*) FROM Member WHERE rsstate = '0'") && q.next())
            done = q.value(0).toInt();
        if (done == kMembers)
            result = times;
        else
            std::fprintf(stderr, "only %d of %d members done\n", done, kMembers);
    }
    Mod_Database::fnc_DBClose();
    ProgramFolder::Set({});
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    managertest::RecordedBoxes boxes;
    SetMessageBoxes(&boxes);
    Setup().ISCommTypeTcpIp = 1;
    Setup().EventLevelDisplay[3] = 1;
    Setup().EventLevelSave[3] = 0;

    std::vector<std::unique_ptr<managertest::FakeController>> fakes;
    if (!managertest::StartControllers(kControllers, 90, 0, "Door", fakes)) return 1;

    members::UserTable& u = members::Users();
    u.Reserve(kMembers);
    for (int i = 1; i <= kMembers; ++i) {
        u.UserID[i] = Id(i);
        u.DisplayName[i] = "Member " + QString::number(i);
        u.UserClass[i] = u.UserMode[i] = u.TimeZoneNo1[i] = u.TimeZoneNo2[i] = "0";
        u.CardType[i] = "0";
        u.CardID[i] = QString::number(Card(i));
        u.FacilityCode[i] = "00000";
    }
    u.UserTableCount = kMembers;

    // The folder the program would use first, so that it is not the one timed on warm caches.
    // Each round takes its baseline and the run in a folder of their own, one right after the
    // other: a disk's commits cost more or less from minute to minute.
    const QString diskBase = QCoreApplication::applicationDirPath();
    const bool in_memory = QDir("/dev/shm").exists();
    bench::Paired disk, memory;
    const auto add = [](bench::Paired& to, const AutoSendRun& t) {
        to.Add(t.run - t.pauses, t.send);
    };
    for (int round = 0; round < kRounds; ++round) {
        const std::optional<AutoSendRun> on_disk = RunIn(diskBase);
        if (!on_disk) return 1;
        add(disk, *on_disk);
        if (!in_memory) continue;
        const std::optional<AutoSendRun> on_shm = RunIn(QStringLiteral("/dev/shm"));
        if (!on_shm) return 1;
        add(memory, *on_shm);
    }
    Mod_TQ7000::fnc_DisconnectAll();

    const auto print = [](const bench::Paired& p, const char* target) {
        std::printf(
            "auto-send run of 500 members less its 500 x 10 ms pauses %.1f ms, baseline %.1f ms "
            "(best rounds), ratio %.2f (median of %d rounds, lowest %.2f, highest %.2f%s)\n",
            p.BestMeasured() * 1e3, p.BestBaseline() * 1e3, p.Ratio(), p.Rounds(), p.LowestRatio(),
            p.HighestRatio(), target);
    };
    std::printf("program folder on the build's disk under %s\n", qPrintable(diskBase));
    std::printf(
        "baseline: fnc_SendEnrollUser of the same users to the same controllers (2 of 4 each) "
        "from the user table, each member's state row committed by plain sqlite3 and 10 ms "
        "slept after it, less those pauses, taken right before the run in each round; both "
        "sides ping through the program's own ICMP echo on loopback\n");
    print(disk, "; target <= 1.5");
    if (in_memory) {
        std::printf("program folder in memory (/dev/shm), for comparison\n");
        print(memory, "");
    }
    return 0;
}
