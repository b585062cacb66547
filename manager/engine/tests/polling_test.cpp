// The polling pass end to end: the real device control and SDK against fake terminals on
// loopback addresses, a fake ping layer and a clock the test sets.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "config/mod_pingtest.h"
#include "data/controller_hold.h"
#include "data/device_controls.h"
#include "data/polling.h"
#include "engine/polling_loop.h"
#include "testing/engine_world.h"
#include "testing/fake_controllers.h"
#include "testing/fake_device.h"
#include "testing/fake_terminal.h"

namespace {

using managertest::EngineWorld;

// Terminal time: seconds since 2000-01-01, every fourth year a leap year.
uint32_t Seconds2000(int year, int month, int day, int hour, int minute, int second) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int y = year - 2000;
    // Counts the leap days of the years before this one, with 2000 itself as the added 1: for
    // 2019, y is 19, so 365 * 19 + 18 / 4 + 1 = 6940 days. The year 2000 has no year before it and
    // starts from 0.
    int64_t n = y <= 0 ? 0 : 365LL * y + (y - 1) / 4 + 1;
    for (int m = 1; m < month; ++m) n += days[m - 1];
    // This year's own leap day counts only once February is over. With the months and the day
    // added, 2019-09-27 comes to 6940 + 243 + 26 = 7209 whole days.
    if (y % 4 == 0 && month > 2) n += 1;
    return static_cast<uint32_t>((n + day - 1) * 86400 + hour * 3600 + minute * 60 + second);
}

// Appends the lowest byte first, whatever the byte order of the machine running the test:
// 0x01020304 becomes 04 03 02 01.
void Put32(fake::Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// One access event in readable form. Tests fill it by position, so the order of the fields
// matters; photo may be left out and is then false.
struct Access {
    uint32_t user;
    int granted, method, doorMode, funKey, sensor;
    int year, month, day, hour, minute, second;
    bool photo = false;
};

// Builds the 12 bytes of an access record: time, user, then a word of packed fields. Granted takes
// bit 0, method starts at bit 1, door mode at 9, function key at 13, sensor at 21 and photo at 25.
// Nothing is masked, so a value too wide for its place would spill into the next field. Granted 1,
// method 2, door mode 8, key 40 and sensor 0 give 1 + 4 + 4096 + 327680 = 331781.
fake::Bytes Record(const Access& a) {
    fake::Bytes b;
    Put32(b, Seconds2000(a.year, a.month, a.day, a.hour, a.minute, a.second));
    Put32(b, a.user);
    Put32(b, uint32_t(a.granted) | uint32_t(a.method) << 1 | uint32_t(a.doorMode) << 9 |
                 uint32_t(a.funKey) << 13 | uint32_t(a.sensor) << 21 | uint32_t(a.photo) << 25);
    return b;
}

// A system record has the same three-word layout, but its second word is a value whose sense
// depends on the code: 123 is a user for code 1, while 5 is a number of seconds for code 11. The
// day is fixed at 2019-09-27, which is why those records land in the file DayFile reads. The code
// sits above bit 0, so 45 is stored as 90.
fake::Bytes SuperRecord(uint32_t value, int code, int hour, int minute, int second) {
    fake::Bytes b;
    Put32(b, Seconds2000(2019, 9, 27, hour, minute, second));
    Put32(b, value);
    Put32(b, uint32_t(code) << 1);
    return b;
}

using FakeEcho = managertest::AnsweringEcho;
using managertest::FakeController;

// Three fake terminals, connected before each test, and a loop without a timer: a test runs passes
// by calling RunPass itself and then looks at the window lists, the trace, the files and the
// terminals' own unread counts.
class Polling : public ::testing::Test {
  protected:
    void SetUp() override {
        // The echoer is shared by the whole process, so the one in place before is kept for
        // TearDown to put back.
        previous_echo = Mod_PingTest::SetIcmpEchoer(&echo);
        ::Setup().ISCommTypeTcpIp = 1;
        ::Setup().TimeSetOff = 1;  // clock setting is its own case
        ::Setup().EventGrantedHistorySave = 1;
        ::Setup().GrantedPopup = 0;
        for (int k = 1; k <= 3; ++k) {
            const std::string address = "127.0.0." + std::to_string(40 + k);
            controllers.push_back(std::make_unique<FakeController>(40 + k, address, 7));
            world.AddController(k, QString("Gate %1").arg(k));
            site::ControllerTable& t = site::Controllers();
            t.ID[k] = QString::number(40 + k);
            t.Address[k] = QString::fromStdString(address);
            t.Port[k] = QString::number(controllers.back()->port);
            t.Password[k] = "7";
        }
        // User 123 is the one known here; a record of another user, such as 77, shows "None" for
        // name and department.
        world.AddUser("00000123", "Ann Lee", "Sales");
        // Every controller connected, as the state panel does at start-up.
        for (int k = 1; k <= 3; ++k) {
            // The control for k has to exist before Element(k) can be asked to connect it.
            device::TRV9QPC1().Create(k);
            QString address = site::Controllers().Address[k];
            ASSERT_TRUE(device::TRV9QPC1().Element(k)->ConnectTcpip(40 + k, address,
                                                                    controllers[k - 1]->port, 7));
            site::Status()[k].ConnectionState = 0;
        }
        switches::PollingEnabled() = 1;
        // Takes away the wait before each visit's ping, which would otherwise slow every test;
        // EachVisitWaitsBeforeItsPing puts the loop's own wait back.
        loop.Wait = [](int) {};
        // Each pass visits every controller once, on its worker, and returns with every visit
        // ended and what it read applied: a test counts visits in passes.
        loop.PassWaitMs = -1;
    }
    void TearDown() override {
        Mod_TQ7000::fnc_DisconnectAll();
        Mod_PingTest::SetIcmpEchoer(previous_echo);
    }
    fake::FakeDevice& Device(int k) { return controllers[k - 1]->device; }
    // The last connection text the pass wrote into the state panel for controller k.
    QString PanelText(int k) {
        // The trailing space ends the number, so a search for controller 1 cannot match a line of
        // controller 10. The trace is searched from its end because each pass adds lines.
        const QString prefix = QStringLiteral("WriteConnection %1 ").arg(k);
        for (auto it = world.trace.crbegin(); it != world.trace.crend(); ++it)
            if (it->startsWith(prefix)) return it->mid(prefix.size());
        // An empty text means that no connection text was traced for this controller, which
        // differs from both "OK" and a disconnection.
        return {};
    }
    // Named after the day of the records, not the day of the test's clock, which stands at
    // 2019-09-28.
    QByteArray DayFile() { return world.File("History/H2019-09-27.TXT"); }

    FakeEcho echo;
    platform::IcmpEchoer* previous_echo = nullptr;
    std::vector<std::unique_ptr<FakeController>> controllers;
    EngineWorld world;
    // Declared last and so destroyed first, before the world whose engine, state panel and jobs it
    // was given.
    PollingLoop loop{world.engine, nullptr, world.state, world.jobs};
};

TEST_F(Polling, QueuedRecordsAppearOnceEach) {
    Device(1).AddAccessRecord(Record({123, 1, 2, 8, 40, 0, 2019, 9, 27, 8, 5, 9}));
    Device(1).AddAccessRecord(Record({77, 0, 4 + 16, 1, 3, 1, 2019, 9, 27, 8, 5, 10}));
    Device(1).AddSuperRecord(SuperRecord(123, 1, 8, 6, 0));
    Device(1).AddSuperRecord(SuperRecord(5, 11, 8, 6, 1));
    Device(1).AddSuperRecord(SuperRecord(1, 45, 8, 6, 2));
    loop.RunPass();
    loop.RunPass();  // nothing new the second time

    // Still two rows after two passes: a record read once is not delivered again. Row 1 is the
    // newest, so the lists run opposite to the order in which the records were queued, while the
    // day file below keeps that order.
    ASSERT_EQ(world.access.topLevelItemCount(), 2);
    EXPECT_EQ(world.Row(world.access, 1),
              QStringList({"2019-09-27 08:05:10", "Gate 1", "Denied", "00000077", "None", "None",
                           "[FP]", "Open", "F1-3", "by FP [LT]"}));
    EXPECT_EQ(world.Row(world.access, 2),
              QStringList({"2019-09-27 08:05:09", "Gate 1", "Granted", "00000123", "Ann Lee",
                           "Sales", "[Card]", "Close", "None", "by CD"}));
    ASSERT_EQ(world.system.topLevelItemCount(), 3);
    EXPECT_EQ(world.Row(world.system, 1),
              QStringList({"2019-09-27 08:06:02", "Gate 1", "Alarm", "ALARM (FIRE)"}));
    EXPECT_EQ(
        world.Row(world.system, 2),
        QStringList({"2019-09-27 08:06:01", "Gate 1", "Setting Change", "SET_DOOR_TIME (5 sec.)"}));
    EXPECT_EQ(world.Row(world.system, 3),
              QStringList(
                  {"2019-09-27 08:06:00", "Gate 1", "Enroll User", "ENROLL_USER_CARD (00000123)"}));
    EXPECT_EQ(DayFile(),
              "\"ACC,2019-09-27,08:05:09,Gate 1,Granted,00000123,Ann Lee,Sales,[Card],Close,None,"
              "by CD\"\r\n"
              "\"ACC,2019-09-27,08:05:10,Gate 1,Denied,00000077,None,None,[FP],Open,F1-3,"
              "by FP [LT]\"\r\n"
              "\"SYS,2019-09-27,08:06:00,Gate 1,UserEnroll,00000123,None,None,None,None,None,"
              "ENROLL_USER_CARD (00000123)\"\r\n"
              "\"SYS,2019-09-27,08:06:01,Gate 1,SettingChange,5,None,None,None,None,None,"
              "SET_DOOR_TIME (5 sec.)\"\r\n"
              "\"SYS,2019-09-27,08:06:02,Gate 1,Alarm,1,None,None,None,None,None,"
              "ALARM (FIRE)\"\r\n");
    // Of the two access records only the granted one belongs in this file; the denied one of user
    // 77 is in the day file alone.
    EXPECT_EQ(world.File("History/HGrantedAccess.TXT").count("\r\n"), 1);
    EXPECT_EQ(Device(1).UnreadAccess(), 0u);
    EXPECT_EQ(Device(1).UnreadSuper(), 0u);
    EXPECT_EQ(world.event.ControllerIndex, 1);
    EXPECT_TRUE(world.trace.contains("AlarmInsert"));
    EXPECT_EQ(PanelText(1), "OK");
    EXPECT_EQ(world.cells.colour(1), QColor(0, 0, 0));  // the second pass had nothing new
    EXPECT_EQ(switches::PollingEnabled(), 1);
}

TEST_F(Polling, StatusCellsAndDoorState) {
    // One pass of controller 2: what is queued on it, whether its ping goes unanswered, the two
    // settings, and the cell colour and door values expected afterwards.
    struct Case {
        const char* what;
        bool access, system, pingSilent;
        int16_t exam, doorDisplay;
        QColor colour;
        int32_t doorMode, doorSensor;
    };
    const QColor black(0, 0, 0), green(0, 255, 0), red(255, 0, 0), yellow(255, 255, 0);
    const Case cases[] = {
        {"nothing new: door read", false, false, false, 0, 0, black, 3, 1},
        {"nothing new: lock status", false, false, false, 0, 1, black, 3, 0},
        {"access only", true, false, false, 0, 0, black, 3, 1},
        {"system only", false, true, false, 0, 0, black, 99, 99},
        {"both new", true, true, false, 0, 0, green, 99, 99},
        {"no ping answer", false, false, true, 0, 0, red, 99, 99},
        {"no ping answer, examination", false, false, true, 1, 0, black, 99, 99},
    };
    // The terminal's door state stays the same for every case. The first two cases differ in
    // DOORDISPLAY alone, so that setting is what turns the expected sensor value from 1 into 0.
    Device(2).SetInfo(2, 3);
    Device(2).SetDoor(4, 0);
    Device(2).SetDoorSensor(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ::Setup().ExaminationMode = c.exam;
        ::Setup().DOORDISPLAY = c.doorDisplay;
        echo.silent.clear();
        if (c.pingSilent) echo.silent.insert(0x7F00002A);
        // 99 is a marker. A case that expects 99 afterwards, such as "system only" or "no ping
        // answer", checks that the pass left the door values alone.
        site::Status()[2].DoorModeValue = 99;
        site::Status()[2].DoorSensorValue = 99;
        // 99 & 15 is 3, which keeps the door mode within its four bits; a bare 99 would run into
        // the function key.
        if (c.access)
            Device(2).AddAccessRecord(Record({5, 1, 1, 99 & 15, 40, 0, 2019, 9, 27, 1, 2, 3}));
        if (c.system) Device(2).AddSuperRecord(SuperRecord(1, 49, 1, 2, 3));
        loop.RunPass();
        EXPECT_EQ(world.cells.colour(2), c.colour);
        if (!c.access) {
            EXPECT_EQ(site::Status()[2].DoorModeValue, c.doorMode);
            EXPECT_EQ(site::Status()[2].DoorSensorValue, c.doorSensor);
        }
        // In examination mode an unanswered ping is not reported: the panel still says "OK" and
        // the cell is black instead of red.
        EXPECT_EQ(PanelText(2), c.pingSilent && !c.exam ? "Disconnected (Ping Impossible)" : "OK");
    }
    // Serial controllers are not pinged.
    ::Setup().ISCommTypeTcpIp = 0;
    echo.pings = 0;
    echo.silent.insert(0x7F00002A);
    loop.RunPass();
    EXPECT_EQ(echo.pings, 0);
    EXPECT_EQ(PanelText(2), "OK");
}

// The pass's own workers, not the test's waits: whether a worker is made for the visit or
// woken for it, its ping goes out no sooner than the visit wait after the pass began.
TEST_F(Polling, EachVisitWaitsBeforeItsPing) {
    using Clock = std::chrono::steady_clock;
    // Notes the moment of each ping. The lock is needed because the pings come from the workers of
    // three visits, which may overlap.
    struct TimedEcho : FakeEcho {
        int32_t Echo(uint32_t address, std::string_view payload, int ms) override {
            {
                std::lock_guard hold(lock);
                at.push_back(Clock::now());
            }
            return FakeEcho::Echo(address, payload, ms);
        }
        std::mutex lock;
        std::vector<Clock::time_point> at;
    } timed;
    Mod_PingTest::SetIcmpEchoer(&timed);
    // SetUp put in a wait that returns at once; with none set, the loop does its own, which is
    // what is measured here.
    loop.Wait = nullptr;
    for (const char* pass : {"workers made", "workers woken"}) {
        SCOPED_TRACE(pass);
        // Needs no lock: RunPass returns after every visit has ended, so no worker is pinging
        // between passes.
        timed.at.clear();
        const Clock::time_point began = Clock::now();
        loop.RunPass();
        ASSERT_EQ(timed.at.size(), 3u);
        for (const Clock::time_point ping : timed.at)
            EXPECT_GE(ping - began, std::chrono::milliseconds(PollingLoop::kVisitWaitMs));
    }
}

// A visit's last hand-over is posted, not waited for: visits that end together, or before
// the pass has begun its wait, have every hand-over run when the pass ends.
TEST_F(Polling, EveryHandOverRunsBeforeThePassEnds) {
    // The order in which visits end varies from run to run, so the pass is repeated to meet
    // different orders, among them visits that end together.
    for (int pass = 0; pass < 50; ++pass) {
        SCOPED_TRACE(pass);
        world.trace.clear();
        // A colour the pass is not expected to leave, and an emptied trace above: without them,
        // results of the pass before could stand in for a hand-over that did not run.
        for (int k = 1; k <= 3; ++k) world.cells.setColour(k, QColor(1, 2, 3));
        loop.RunPass();
        for (int k = 1; k <= 3; ++k) {
            EXPECT_EQ(PanelText(k), "OK") << k;
            EXPECT_EQ(world.cells.colour(k), QColor(0, 0, 0)) << k;
        }
    }
}

TEST_F(Polling, FirstVisitOnlySetsTheClock) {
    ::Setup().TimeSetOff = 0;
    Device(1).AddAccessRecord(Record({123, 1, 2, 8, 40, 0, 2019, 9, 27, 8, 5, 9}));
    // Starts the clock at 0 so that any setting of it shows as a value other than 0.
    Device(1).SetClock(0);
    loop.RunPass();
    EXPECT_NE(Device(1).Clock(), 0u);
    // The record is still on the terminal after the visit that set the clock, and the yellow cell
    // marks that visit. The second pass finds the clock set and reads the record.
    EXPECT_EQ(Device(1).UnreadAccess(), 1u);
    EXPECT_EQ(world.cells.colour(1), QColor(255, 255, 0));
    loop.RunPass();
    EXPECT_EQ(Device(1).UnreadAccess(), 0u);
    EXPECT_EQ(world.access.topLevelItemCount(), 1);
}

TEST_F(Polling, Photos) {
    struct Case {
        const char* what;
        // The record announces a photo; photoUser is the user the terminal files it under, which
        // need not be the record's user. A denied record's photo is held under 0xFFFFFFFF, which
        // is -1, and saved with user 00000000 in its name.
        Access record;
        uint32_t photoUser;
        int photoSize;
        QString file;  // empty: none saved
    };
    const Case cases[] = {
        {"granted",
         {123, 1, 4, 0, 40, 0, 2019, 9, 27, 8, 5, 9, true},
         123,
         8000,
         "PhotoLog/Gate 3/2019-09-27/08H05M09S_00000123.jpg"},
        {"denied asks for user -1",
         {124, 0, 4, 0, 40, 0, 2019, 9, 27, 8, 5, 10, true},
         0xFFFFFFFF,
         1234,
         "PhotoLog/Gate 3/2019-09-27/08H05M10S_00000000.jpg"},
        {"larger than the buffer",
         {125, 1, 4, 0, 40, 0, 2019, 9, 27, 8, 5, 11, true},
         125,
         9000,
         ""},
        {"no photo held", {126, 1, 4, 0, 40, 0, 2019, 9, 27, 8, 5, 12, true}, 0, 0, ""},
    };
    site::Controllers().ControllerName[3] = "Gate 3";
    for (const Case& c : cases) {
        fake::Bytes jpeg(c.photoSize);
        // A pattern that repeats only every 256 bytes, so a lost or misplaced piece shows up in
        // the comparison: byte 37 is 259 - 256 = 3.
        for (int i = 0; i < c.photoSize; ++i) jpeg[i] = static_cast<uint8_t>(i * 7);
        const Access& r = c.record;
        // The photo carries the same second as its record. With size 0 none is stored, and the
        // terminal has nothing to give when asked.
        if (c.photoSize > 0)
            Device(3).SetPhoto(
                c.photoUser, Seconds2000(r.year, r.month, r.day, r.hour, r.minute, r.second), jpeg);
        Device(3).AddAccessRecord(Record(r));
    }
    loop.RunPass();
    // All four records appear, including the two whose photo could not be saved: a failed photo
    // does not cost the record.
    EXPECT_EQ(world.access.topLevelItemCount(), 4);
    for (const Case& c : cases) {
        if (c.file.isEmpty()) continue;
        const QByteArray saved = world.File(c.file);
        EXPECT_EQ(saved.size(), c.photoSize) << c.what;
        for (int i = 0; i < saved.size(); ++i)
            if (static_cast<uint8_t>(saved[i]) != static_cast<uint8_t>(i * 7)) {
                // One failure per photo is enough; without the break a shifted file would report
                // thousands of bytes.
                ADD_FAILURE() << c.what << " byte " << i;
                break;
            }
    }
    // Counting the files also catches a photo saved under an unexpected name for the two cases
    // that should leave none.
    EXPECT_EQ(
        QDir(world.folder.path() + "/PhotoLog/Gate 3/2019-09-27").entryList(QDir::Files).size(), 2);

    // Selecting the granted row shows its photo on the next tick, without a pass.
    QLabel box;
    EventWidgets widgets = world.widgets;
    widgets.photo = &box;
    TreeEventView view(widgets);
    EventEngine engine(world.event, view, world.panels, world.clock, world.site);
    PollingLoop ticks(engine, nullptr, world.state, world.jobs);
    // The newest of the four rows is on top, so row 4 is the first record queued, the granted one
    // of 08:05:09.
    view.SelectAccessRow(4);
    switches::PollingEnabled() = 0;
    ticks.EventTimer_Tq7000_Timer();
    EXPECT_EQ(ticks.PhotoRowShown, 4);
}

TEST_F(Polling, FailuresBringThePanelThenNoResponse) {
    echo.silent.insert(0x7F000029);
    for (int pass = 1; pass <= 20; ++pass) loop.RunPass();
    EXPECT_FALSE(world.trace.contains("ShowPanel"));
    EXPECT_EQ(site::Status()[1].FailureCount, 20);
    loop.RunPass();  // the 21st failure
    EXPECT_EQ(world.trace.count("ShowPanel"), 1);
    // The others answered in every pass: failures are counted per controller.
    EXPECT_EQ(site::Status()[2].FailureCount, 0);
    EXPECT_EQ(site::Status()[3].FailureCount, 0);
    for (int pass = 22; pass <= 80; ++pass) loop.RunPass();
    EXPECT_EQ(world.system.topLevelItemCount(), 0);
    loop.RunPass();  // the 81st
    // Reporting "No Response" starts the count again from 0.
    EXPECT_EQ(site::Status()[1].FailureCount, 0);
    ASSERT_EQ(world.system.topLevelItemCount(), 1);
    const QStringList row = world.Row(world.system, 1);
    // The row carries the time of the test's clock, as there is no terminal record behind it. It
    // is shown but not stored: the files of both days stay empty.
    EXPECT_EQ(row, QStringList({"2019-09-28 10:20:30", "Gate 1", "No Response",
                                "Disconnected (Ping Impossible)"}));
    EXPECT_TRUE(DayFile().isEmpty());
    EXPECT_TRUE(world.File("History/H2019-09-28.TXT").isEmpty());
    EXPECT_EQ(PanelText(1), "Disconnected (Ping Impossible)");
    EXPECT_EQ(world.cells.colour(1), QColor(255, 0, 0));
}

TEST_F(Polling, PingOutageRecordedOncePerOutage) {
    ::Setup().PingFailSave = 1;
    ::Setup().INTER = "01";
    echo.silent.insert(0x7F000029);
    // pingErrorRows is the total so far, not what the step adds. The outage at minute 3 comes too
    // soon after the row of minute 0; at minute 6 it is recorded, though the return at minute 2 is
    // only 4 minutes back, so the 5 minutes do not run from the return.
    struct Step {
        int minutesLater;
        bool answers;
        int pingErrorRows;
    };
    const Step steps[] = {
        {0, false, 1}, {1, false, 1}, {2, true, 1},   // back: the next outage may be recorded,
        {3, false, 1}, {6, false, 2}, {7, false, 2},  // but no sooner than 5 minutes on
    };
    const QDateTime start = world.clock.now;
    for (const Step& s : steps) {
        world.clock.now = start.addSecs(60LL * s.minutesLater);
        if (s.answers)
            echo.silent.clear();
        else
            echo.silent.insert(0x7F000029);
        loop.RunPass();
        int rows = 0;
        // Row counts from 1. value(3) gives an empty text for a row with fewer columns instead of
        // failing.
        for (int r = 1; r <= world.system.topLevelItemCount(); ++r)
            if (world.Row(world.system, r).value(3) == "Ping Error") ++rows;
        EXPECT_EQ(rows, s.pingErrorRows) << s.minutesLater;
    }
}

// A day file that cannot be written holds its record and every one after it, shown but not
// stored, until it can be: then each is stored once, and none is shown again.
TEST_F(Polling, ADayFileThatCannotBeWrittenLosesNoRecord) {
    // Makes a folder with the name of the day file, so the file cannot be opened for writing until
    // the folder is removed below.
    QDir(world.folder.path()).mkpath("History/H2019-09-26.TXT");  // cannot be written
    Device(1).AddAccessRecord(Record({123, 1, 2, 8, 40, 0, 2019, 9, 25, 8, 0, 0}));
    Device(1).AddAccessRecord(Record({123, 1, 2, 8, 40, 0, 2019, 9, 26, 8, 0, 0}));
    Device(1).AddAccessRecord(Record({123, 1, 2, 8, 40, 0, 2019, 9, 27, 8, 0, 0}));
    Device(1).AddSuperRecord(SuperRecord(1, 49, 9, 0, 0));
    Device(2).AddAccessRecord(Record({123, 1, 2, 8, 40, 0, 2019, 9, 27, 9, 0, 0}));
    loop.RunPass();
    EXPECT_EQ(world.access.topLevelItemCount(), 4);
    ASSERT_EQ(world.system.topLevelItemCount(), 2) << "the record, and the operator told";
    EXPECT_EQ(world.system.topLevelItem(0)->text(2), "History Error");
    EXPECT_FALSE(world.File("History/H2019-09-25.TXT").isEmpty());
    // The three lines are the access and system records of controller 1 and the access record of
    // controller 2, all of the 27th.
    EXPECT_EQ(DayFile().count("\r\n"), 3) << "another day's file holds back none of its";
    EXPECT_TRUE(world.ErrorLog().contains("the history cannot be written"));
    // The terminals have been emptied although one record is not yet on disk; until it is written,
    // the engine's history holds it.
    EXPECT_EQ(Device(1).UnreadAccess(), 0u);
    EXPECT_EQ(Device(2).UnreadAccess(), 0u);

    QDir(world.folder.path()).rmdir("History/H2019-09-26.TXT");
    QElapsedTimer clock;
    clock.start();
    // Passes go on until the history has nothing waiting. The limit of 60 seconds turns a record
    // that is never stored into a failed check instead of a test that hangs.
    while (world.engine.History().Waiting() && clock.elapsed() < 60000) {
        QTest::qWait(50);
        loop.RunPass();
    }
    EXPECT_EQ(world.File("History/H2019-09-25.TXT").count("\r\n"), 1);
    EXPECT_EQ(world.File("History/H2019-09-26.TXT").count("\r\n"), 1);
    EXPECT_EQ(DayFile().count("\r\n"), 3);
    EXPECT_EQ(world.access.topLevelItemCount(), 4);
    // Still one line in the log: repeated tries at the same file do not report it again.
    EXPECT_EQ(world.ErrorLog().count("the history cannot be written"), 1);
}

TEST_F(Polling, StopDuringAPass) {
    ::Setup().INTER = "00001";  // an after-pass job that shows in the trace
    for (int k = 1; k <= 3; ++k)
        Device(k).AddAccessRecord(Record({123, 1, 2, 8, 40, 0, 2019, 9, 27, 8, 0, k}));
    QTimer timer;
    // STOP comes while the pass applies what the first visit read; no window event runs in
    // the pass's wait, so this is the last point of a pass it can come at.
    struct StopOnApply : StatePanel {
        void WriteConnection(int, const QString&) override {
            // exchange makes the stop happen once, at the first connection text written. The later
            // passes, after START, write texts too and must not be stopped.
            if (std::exchange(armed, false)) switches::PollingEnabled() = 0;
        }
        bool armed = true;
    } stop;
    PollingLoop stopping(world.engine, &timer, stop, world.jobs);
    stopping.PassWaitMs = -1;
    stopping.Wait = [](int) { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
    // Too long an interval to fire during the test. The timer is there to show whether the loop
    // stops it; the ticks are called by hand.
    timer.start(100000);
    stopping.EventTimer_Tq7000_Timer();
    // The visits under way end and store what they read; nothing runs after the pass.
    for (int k = 1; k <= 3; ++k) EXPECT_EQ(Device(k).UnreadAccess(), 0u) << k;
    EXPECT_FALSE(timer.isActive());
    EXPECT_EQ(switches::PollingEnabled(), 0);
    EXPECT_FALSE(world.trace.contains("fnc_tb_door_view"));
    EXPECT_FALSE(stopping.VisitsRunning());

    Device(3).AddAccessRecord(Record({123, 1, 2, 8, 40, 0, 2019, 9, 27, 8, 0, 4}));
    switches::PollingEnabled() = 1;      // START
    // The stopped pass added rows, and showing the photo of the selected one takes up this whole
    // tick. That is why the new record is still unread here and is read on the next tick.
    stopping.EventTimer_Tq7000_Timer();  // the newly selected row's photo: no pass
    EXPECT_EQ(stopping.PhotoRowShown, 1);
    EXPECT_EQ(Device(3).UnreadAccess(), 1u);
    stopping.EventTimer_Tq7000_Timer();
    EXPECT_EQ(Device(3).UnreadAccess(), 0u);
    EXPECT_TRUE(timer.isActive());
    EXPECT_TRUE(world.trace.contains("fnc_tb_door_view"));
    EXPECT_EQ(world.access.topLevelItemCount(), 4);
}

TEST_F(Polling, FinishEventTransaction) {
    ::Setup().INTER = "01";
    Device(1).AddAccessRecord(Record({123, 1, 2, 8, 40, 0, 2019, 9, 27, 8, 0, 0}));
    Device(1).AddSuperRecord(SuperRecord(1, 49, 9, 0, 0));
    loop.RunPass();
    EXPECT_EQ(Device(1).XmlRequests().size(), 2u);
    Device(1).AddAccessRecord(Record({123, 1, 2, 8, 40, 0, 2019, 9, 27, 8, 0, 1}));
    Device(1).AddSuperRecord(SuperRecord(1, 49, 9, 0, 1));
    loop.RunPass();
    EXPECT_EQ(Device(1).XmlRequests().size(), 2u);  // once per controller and run
    // Code 45 is an alarm. This pass has no access record and adds a single request, bringing the
    // total to 3.
    Device(1).AddSuperRecord(SuperRecord(3, 45, 9, 0, 2));
    loop.RunPass();
    // Must stop the test when it fails, since the third request is read by index next.
    ASSERT_EQ(Device(1).XmlRequests().size(), 3u);  // again after an alarm
    const std::string request = Device(1).XmlRequests()[2];
    EXPECT_NE(request.find("FinishEventTransaction"), std::string::npos);
    // 41 is the terminal id of controller 1.
    EXPECT_NE(request.find("41"), std::string::npos);
}

TEST_F(Polling, DailyRestartOncePerDay) {
    ::Setup().INTER = "000001";
    ::Setup().STARTTIME = "03:00";
    const std::pair<QTime, int> visits[] = {
        {QTime(2, 59, 59), 0}, {QTime(3, 0, 0), 1}, {QTime(3, 0, 1), 1},
        {QTime(3, 0, 2), 1},   {QTime(3, 0, 3), 1},
    };
    // The trace is not cleared, so the counts are totals: one restart at 03:00:00 and no more in
    // the seconds after it.
    for (const auto& [time, restarts] : visits) {
        world.clock.now = QDateTime(QDate(2019, 9, 28), time);
        loop.RunPass();
        EXPECT_EQ(world.trace.count("fnc_restartall"), restarts) << time.toString().toStdString();
    }
    // The next day's first pass comes at 03:00:01 and still restarts, so a pass need not hit the
    // start time to the second.
    world.clock.now = QDateTime(QDate(2019, 9, 29), QTime(3, 0, 1));
    loop.RunPass();
    EXPECT_EQ(world.trace.count("fnc_restartall"), 2);
}

}  // namespace
