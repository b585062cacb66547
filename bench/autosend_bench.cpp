// The member auto-send against fake controllers on loopback, pings answered: 500 flagged
// members with a card and two fingers, each in a door group that chooses 2 of 4 controllers,
// in one run on an SQLite main database. Its time, less the run's fixed 10 ms pause after each
// enrolment row, is set against fnc_SendEnrollUser sending the same users to the same
// controllers from the user table. Target: at most 1.5 times. The program folder is put in
// memory when the machine offers it (/dev/shm), so neither side is timed on the disk.
#include <QApplication>
#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstdio>
#include <memory>
#include <vector>

#include "config/message_box.h"
#include "config/mod_pingtest.h"
#include "config/program_folder.h"
#include "config/setup_config.h"
#include "data/controller_hold.h"
#include "data/mod_database.h"
#include "data/site_tables.h"
#include "data/template_file.h"
#include "data/user_table.h"
#include "engine/event_engine.h"
#include "engine/tree_event_view.h"
#include "integration/member_autosend.h"
#include "mainscreen/status_cells.h"
#include "testing/fake_controllers.h"
#include "testing/recorded_boxes.h"
#include "testing/schema_database.h"
#include "timing.h"
#include "transfer/enrolled_users.h"

namespace {

using bench::Clock;
using bench::Seconds;
constexpr int kMembers = 500;
constexpr int kControllers = 4;
constexpr double kRowPause = 0.010;
// Each group takes two of the four controllers.
const char* const kGroups[][2] = {{"G1", "1100"}, {"G2", "0011"}, {"G3", "1010"}, {"G4", "0101"}};

QString Id(int i) {
    return QString("%1").arg(i, 8, 10, QChar('0'));
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder(QDir("/dev/shm").exists() ? QStringLiteral("/dev/shm/portora-XXXXXX")
                                                   : QDir::tempPath() + "/portora-XXXXXX");
    ProgramFolder::Set(folder.path());
    for (const char* sub : {"FingerTemplete", "FingerTemplete1", "History", "SystemSetup"})
        QDir(folder.path()).mkpath(sub);
    managertest::RecordedBoxes boxes;
    SetMessageBoxes(&boxes);
    managertest::AnsweringEcho echo;
    Mod_PingTest::SetIcmpEchoer(&echo);
    Setup().ISCommTypeTcpIp = 1;
    Setup().EventLevelDisplay[3] = 1;
    Setup().EventLevelSave[3] = 0;
    if (!managertest::MakeSchemaDatabase(folder.path()) || !Mod_Database::fnc_DBConnect()) return 1;

    std::vector<std::unique_ptr<managertest::FakeController>> fakes;
    if (!managertest::StartControllers(kControllers, 90, 0, "Door", fakes)) return 1;

    QSqlQuery q(Mod_Database::MainConnection());
    for (const auto& g : kGroups) {
        q.prepare("INSERT INTO doorgroup (dgcode, dgname, dgdata) VALUES (?, ?, ?)");
        q.addBindValue(g[0]);
        q.addBindValue(g[0]);
        q.addBindValue(g[1]);
        if (!q.exec()) return 1;
    }
    users::UserTable& u = users::Users();
    u.Reserve(kMembers);
    std::vector<uint8_t> raw(1404);
    for (int i = 1; i <= kMembers; ++i) {
        const QString id = Id(i);
        const QString card = QString::number(100000 + i);
        q.prepare(
            "INSERT INTO Member (UserID, FirstName, CardID, CardType, Department, TelOffice, "
            "License1, dataFlag, dbstate, rsstate, sendyn) VALUES (?, ?, ?, '0', 'Sales', '0', ?, "
            "'0', '0', '1', '')");
        q.addBindValue(id);
        q.addBindValue("Member " + QString::number(i));
        q.addBindValue(card);
        q.addBindValue(kGroups[i % 4][0]);
        if (!q.exec()) return 1;
        u.UserID[i] = id;
        u.DisplayName[i] = "Member " + QString::number(i);
        u.UserClass[i] = u.UserMode[i] = u.TimeZoneNo1[i] = u.TimeZoneNo2[i] = "0";
        u.CardType[i] = "0";
        u.CardID[i] = card;
        u.FacilityCode[i] = "00000";
        for (size_t b = 0; b < raw.size(); ++b) raw[b] = static_cast<uint8_t>(i + b);
        const auto record =
            TemplateFile::BuildTemplateRecord(std::span<const uint8_t, 1404>(raw.data(), 1404));
        for (auto finger : {TemplateFile::Finger::First, TemplateFile::Finger::Second})
            TemplateFile::WriteTemplateFile(
                *TemplateFile::TemplateFilePath(folder.path().toStdString(), finger,
                                                id.toStdString()),
                record);
    }
    u.UserTableCount = kMembers;

    // The same users to the same controllers through the user sender.
    auto start = Clock::now();
    for (int i = 1; i <= kMembers; ++i)
        for (int k = 1; k <= kControllers; ++k)
            if (kGroups[i % 4][1][k - 1] == '1' && !Mod_Database::fnc_SendEnrollUser(k, Id(i)).sent)
                return 1;
    const double send = Seconds(start);

    QTreeWidget access, system;
    access.setColumnCount(10);
    system.setColumnCount(4);
    StatusCells cells;
    EventWidgets widgets{&access, &system, &cells};
    TreeEventView view{widgets};
    EventRecord event;
    EventEngine engine{event, view};
    start = Clock::now();
    Mod_Process::fnc_hospital_01(engine);
    const double run = Seconds(start);
    const double work = run - kMembers * kRowPause;
    int done = 0;
    if (q.exec("SELECT count(*) FROM Member WHERE rsstate = '0'") && q.next())
        done = q.value(0).toInt();
    Mod_TQ7000::fnc_DisconnectAll();
    if (done != kMembers) {
        std::fprintf(stderr, "only %d of %d members done\n", done, kMembers);
        return 1;
    }

    std::printf("program folder %s\n", qPrintable(folder.path()));
    std::printf("fnc_SendEnrollUser, 500 users x 2 of 4 controllers  %.1f ms\n", send * 1e3);
    std::printf(
        "auto-send run of 500 members %.1f ms, less 500 x 10 ms pauses %.1f ms, ratio %.2f "
        "(target <= 1.5)\n",
        run * 1e3, work * 1e3, work / send);
    return 0;
}
