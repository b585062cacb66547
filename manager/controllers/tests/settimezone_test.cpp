// The time-zone form, headless, on SQLite and PostgreSQL, against fake terminals reached through
// the real device control.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "config/message_box.h"
#include "config/mod_pingtest.h"
#include "config/setup_config.h"
#include "controllers/f_settimezone.h"
#include "data/controller_hold.h"
#include "data/device_controls.h"
#include "data/mod_database.h"
#include "data/mod_transferdata_rules.h"
#include "data/site_tables.h"
#include "testing/database_backends.h"
#include "testing/fake_controllers.h"
#include "testing/program_folder_test.h"
#include "testing/schema_database.h"

namespace {

using managertest::Backend;
using managertest::BackendName;

// Drives the time-zone form by object name and checks where a zone ends up: the Timezone table,
// the shared rows handed to the device control, and the packed table inside a fake terminal. The
// fixture connects a fresh database and replaces the ping. Tests then list controllers or store
// zones, open the form and act on it. A send goes on through a timed wait, and WaitDone runs the
// event loop until that wait ends.
constexpr uint16_t kReadTable = 0x119, kWriteTable = 0x11A;

// The controls that must be disabled while a send or a terminal call is under way. One test walks
// this list during the wait and another from inside a message box, so a new control that starts an
// action belongs here too.
const char* const kActionControls[] = {
    "cmdPreviousEnd", "cmdPrevious",     "cmdNext",         "cmdNextEnd",
    "cmdAdd",         "cmdEdit",         "cmdDelete",       "cmdUpdate",
    "cmdCancel",      "CmdSend",         "cmdTZinfo",       "cmdDeleteTZ",
    "cmdExit",        "ComboTimezoneNo", "ComboController", "txtTimezoneName"};

// Hex of bytes, four to a group: "01000000 02000000".
std::string Hex(const uint8_t* p, size_t n) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        if (i && i % 4 == 0) s += ' ';
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

// Reads the shared rows as raw bytes. A row is six 32-bit numbers, 24 bytes: used, day mask, start
// hour, start minute, end hour, end minute. Day d of zone z, with d 0 for the holiday, sits in
// slot (z - 1) * 8 + d, so zone 2 Sunday is slot 9, at byte 216.
std::string RowsHex(size_t offset, size_t n) {
    const auto* p =
        reinterpret_cast<const uint8_t*>(Mod_TransferData::TimezoneDeviceTable().data());
    return Hex(p + offset, n);
}

// A zone as it goes into the Timezone table: number, name, sixteen times.
struct Zone {
    QString no, name;
    QStringList times;
};

// Starts and ends alternate over eight days: index 2 * d is the start of day d and 2 * d + 1 its
// end. Day 0 is the holiday, 1 Sunday, 7 Saturday.
QStringList Times(const QString& start, const QString& end) {
    QStringList t;
    for (int r = 0; r < 8; ++r) t << start << end;
    return t;
}

// The ping hook, the controller list, the zone rows and the database connection live outside the
// fixture, so they would carry over from one test to the next if SetUp and TearDown did not set
// and clear them. The form is declared after the fakes and is therefore destroyed before them.
class TimezoneForm : public managertest::ProgramFolderTest,
                     public ::testing::WithParamInterface<Backend> {
  protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        SetupConfig& c = ::Setup();
        // In TCP/IP mode acquiring a controller needs an address and pings it first, which is why
        // the echo is replaced below.
        c.ISCommTypeTcpIp = 1;
        if (GetParam() == Backend::Postgres && !managertest::PostgresAvailable())
            GTEST_SKIP() << "no PostgreSQL server";
        ASSERT_TRUE(managertest::ConnectWithFreshTables(GetParam(), dir.path(), {"Timezone"}));
        previousEcho = Mod_PingTest::SetIcmpEchoer(&echo);
        Mod_TransferData::BlankTimezoneRows();
    }
    void TearDown() override {
        form.reset();
        // Has to come before the controller list is cleared, because the loop inside runs up to
        // ControllerCount.
        Mod_TQ7000::fnc_DisconnectAll();
        // Still null when SetUp skipped or failed before the echo was replaced, since TearDown
        // runs in those cases too.
        if (previousEcho) Mod_PingTest::SetIcmpEchoer(previousEcho);
        Mod_Database::fnc_DBClose();
        site::Controllers() = {};
        ProgramFolderTest::TearDown();
    }

    // Values bind by position. A failed ASSERT leaves just this helper, so the calling test
    // carries on with the failure recorded.
    void Exec(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery q(Mod_Database::MainConnection());
        ASSERT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
        for (int i = 0; i < values.size(); ++i) q.bindValue(i, values[i]);
        ASSERT_TRUE(q.exec()) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }
    void Store(const std::vector<Zone>& zones) {
        int order = 0;
        for (const Zone& z : zones) {
            // The row order, the number and the name take three of the nineteen placeholders, so a
            // zone needs exactly sixteen times.
            QVariantList v{++order, z.no, z.name};
            for (const QString& t : z.times) v << t;
            Exec(QStringLiteral(
                     "INSERT INTO Timezone VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                 v);
        }
    }
    // The Timezone rows in order: number, name, then the sixteen times.
    std::vector<QStringList> Stored() {
        std::vector<QStringList> rows;
        QSqlQuery q(Mod_Database::MainConnection());
        // With 18 columns selected, time picker p is found at index p + 1 of a row: picker 6, the
        // Monday end, is index 7. The HolSTime2 and HolETime2 pair holds day 1, Sunday.
        EXPECT_TRUE(q.exec(QStringLiteral(
            "SELECT TimeZoneNo, TimeZoneName, HolSTime1, HolETime1, HolSTime2, HolETime2, "
            "MonSTime, MonETime, TueSTime, TueETime, WedSTime, WedETime, ThuSTime, ThuETime, "
            "FriSTime, FriETime, SatSTime, SatETime FROM Timezone ORDER BY RowOrder")));
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < q.record().count(); ++i) row << q.value(i).toString();
            rows.push_back(row);
        }
        return rows;
    }

    // Controllers 1..n: fakes "Door k", machine 40 + k on 127.0.0.(40 + k).
    void StartControllers(int n) {
        site::ControllerTable& t = site::Controllers();
        for (int k = 1; k <= n; ++k) {
            const int id = 40 + k;
            const std::string address = "127.0.0." + std::to_string(id);
            fakes.push_back(std::make_unique<managertest::FakeController>(id, address, 7));
            // Listed first, because this creates the element that the connection below is made on.
            AddEntry(k, id, fakes.back()->port);
            QString a = t.Address[k];
            ASSERT_TRUE(device::TRV9QPC1().Element(k)->ConnectTcpip(id, a, fakes.back()->port, 7));
        }
    }
    // A controller in the list that was never connected.
    void AddEntry(int k, int id, uint16_t port) {
        site::ControllerTable& t = site::Controllers();
        // The count becomes k itself, so entries have to be added in rising order without gaps.
        t.ControllerCount = static_cast<int16_t>(k);
        t.ControllerName[k] = QStringLiteral("Door %1").arg(k);
        t.ID[k] = QString::number(id);
        t.Address[k] = QStringLiteral("127.0.0.%1").arg(id);
        t.Port[k] = QString::number(port);
        t.Password[k] = QStringLiteral("7");
        device::TRV9QPC1().Create(k);
    }
    fake::FakeDevice& Device(int k) { return fakes[static_cast<size_t>(k - 1)]->device; }

    F_SetTimezone& Open() {
        // The new form is built before the assignment destroys the old one, so on a second call
        // both exist for a moment.
        form = std::make_unique<F_SetTimezone>();
        // Shortens the two ticks of the send wait from seconds to milliseconds.
        form->SetWaitTickMs(1);
        return *form;
    }
    template <typename T = QWidget>
    T* Control(const QString& name) {
        T* w = form->findChild<T*>(name);
        EXPECT_TRUE(w) << name.toStdString();
        return w;
    }
    // Qt ignores click() on a disabled button, so a click on a locked control has no effect, just
    // as for a user.
    void Click(const char* name) { Control<QPushButton>(QLatin1String(name))->click(); }
    void Choose(const char* combo, int index) {
        QComboBox* c = Control<QComboBox>(QLatin1String(combo));
        c->setCurrentIndex(index);
        // Qt emits activated for a user's choice but not for setCurrentIndex, so it is raised by
        // hand.
        emit c->activated(index);
    }
    void SetTime(int picker, const QString& hhmm) {
        Control<QTimeEdit>(QStringLiteral("DTPickerTime_%1").arg(picker))
            ->setTime(QTime::fromString(hhmm, QStringLiteral("HH:mm")));
    }
    QString Time(int picker) {
        return Control<QTimeEdit>(QStringLiteral("DTPickerTime_%1").arg(picker))
            ->time()
            .toString(QStringLiteral("HH:mm"));
    }
    bool Enabled(const char* name) { return Control(QLatin1String(name))->isEnabled(); }
    QString Status() { return Control<QLabel>(QStringLiteral("lblStatus"))->text(); }
    QString NumberBox() {
        return Control<QComboBox>(QStringLiteral("ComboTimezoneNo"))->currentText();
    }
    QString Cell(int row, int column) {
        QTableWidgetItem* item =
            Control<QTableWidget>(QStringLiteral("GridTZdisplay"))->item(row, column);
        // A cell that has no item reads as empty text, so a check for "" accepts both a missing
        // item and a blank one.
        return item ? item->text() : QString();
    }
    // Add a zone through the form: number, name, one start and end for every day.
    void AddZone(int number, const QString& name, const QString& start = "08:30",
                 const QString& end = "17:45") {
        Click("cmdAdd");
        // The index can be the zone number itself, because item 0 is "None" and item 1 is "01".
        // Add comes first, since the number box is disabled while browsing.
        Choose("ComboTimezoneNo", number);
        Control<QLineEdit>(QStringLiteral("txtTimezoneName"))->setText(name);
        for (int i = 1; i <= 16; i += 2) {
            SetTime(i, start);
            SetTime(i + 1, end);
        }
        Click("cmdUpdate");
    }
    bool WaitDone() {
        return QTest::qWaitFor([&] { return !form->Busy(); }, 5000);
    }

    managertest::AnsweringEcho echo;
    platform::IcmpEchoer* previousEcho = nullptr;
    std::vector<std::unique_ptr<managertest::FakeController>> fakes;
    std::unique_ptr<F_SetTimezone> form;
};

TEST_P(TimezoneForm, OpensEmptyAndSendsEverySlotFree) {
    StartControllers(1);
    Open();
    EXPECT_EQ(form->windowTitle(), "TimeZone Setup");
    EXPECT_EQ(Control<QPushButton>("cmdDeleteTZ")->text(), "TimeZone Delete");
    EXPECT_EQ(Control<QPushButton>("cmdTZinfo")->text(), "View TimeZone");
    EXPECT_EQ(Control<QLabel>("lblLabels_0")->text(), "TimeZone No.");
    EXPECT_EQ(NumberBox(), "None");
    EXPECT_EQ(Control<QComboBox>("ComboTimezoneNo")->count(), 255);
    EXPECT_EQ(Control<QComboBox>("ComboTimezoneNo")->itemText(1), "01");
    EXPECT_EQ(Control<QComboBox>("ComboTimezoneNo")->itemText(254), "254");
    EXPECT_EQ(Control<QComboBox>("ComboController")->itemText(1), "Select All");
    EXPECT_EQ(Control<QComboBox>("ComboController")->itemText(2), "41(Door 1)");
    EXPECT_EQ(Status(), " [Search]    0/0");
    EXPECT_FALSE(Enabled("cmdEdit"));
    EXPECT_FALSE(Enabled("cmdDelete"));
    EXPECT_TRUE(Enabled("cmdAdd"));
    EXPECT_TRUE(Enabled("CmdSend"));
    EXPECT_EQ(Cell(0, 0), "  No.");
    EXPECT_EQ(Cell(0, 1), "  Start Time");
    EXPECT_EQ(Cell(0, 2), "  End Time");

    Choose("ComboController", 2);
    Click("CmdSend");
    ASSERT_TRUE(WaitDone());
    const fake::Bytes packed = Device(1).Table(2);
    ASSERT_EQ(packed.size(), 8192u);
    // A free slot as the terminal packs it. The bytes fe017077 are the little-endian word
    // 0x777001fe: bit 0 clear for unused, mask 255 << 1, start 00:00, end hour 23 << 20 and end
    // minute 59 << 25.
    for (size_t w = 0; w < 2048; ++w) ASSERT_EQ(Hex(&packed[w * 4], 4), "fe017077") << w;
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_P(TimezoneForm, UpdateSavesEveryZoneWithTimesAndDefaultName) {
    Open();
    // The name is left empty so that the saved one has to be made from the number.
    AddZone(12, "");
    AddZone(5, "Office", "07:00", "19:15");
    SetTime(5, "06:05");  // not saved: browsing
    const auto rows = Stored();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].mid(0, 4), (QStringList{"12", "TimeZone No.T12", "08:30:00", "17:45:00"}));
    EXPECT_EQ(rows[0].mid(2), Times("08:30:00", "17:45:00"));
    EXPECT_EQ(rows[1].mid(0, 2), (QStringList{"5", "Office"}));
    EXPECT_EQ(rows[1].mid(2), Times("07:00:00", "19:15:00"));
    EXPECT_EQ(site::Timezones().TimezoneCount, 2);
    EXPECT_EQ(Status(), " [Search]    2/2");
    EXPECT_EQ(NumberBox(), "05");

    // Edit keeps its own number and changes one time.
    Click("cmdEdit");
    EXPECT_EQ(Status(), "[Edit]   2/2");
    // Number 5 is already in the table, but it belongs to the zone being edited and so does not
    // count as taken.
    Choose("ComboTimezoneNo", 5);
    EXPECT_TRUE(Enabled("cmdUpdate"));
    SetTime(6, "18:00");
    Click("cmdUpdate");
    EXPECT_EQ(Stored()[1][7], "18:00:00");

    // Reopening reads the database again, in the order added.
    site::Timezones() = {};
    Open();
    EXPECT_EQ(NumberBox(), "12");
    EXPECT_EQ(Control<QLineEdit>("txtTimezoneName")->text(), "TimeZone No.T12");
    Click("cmdNextEnd");
    EXPECT_EQ(NumberBox(), "05");
    EXPECT_EQ(Time(6), "18:00");
}

TEST_P(TimezoneForm, ButtonsFollowTheMode) {
    Store({{"1", "a", Times("08:00:00", "09:00:00")},
           {"2", "b", Times("08:00:00", "09:00:00")},
           {"3", "c", Times("08:00:00", "09:00:00")}});
    struct Case {
        std::function<void()> steps;
        QString status;
        std::vector<std::pair<const char*, bool>> enabled;
    };
    // Each case starts on a newly opened form at zone 1 of 3. In New mode the position is one past
    // the count, 4/3, and Update stays disabled until a free number is chosen. View needs a choice
    // in the controller list, while the controller's Delete is enabled without one.
    const std::vector<Case> cases = {
        {[] {},
         " [Search]    1/3",
         {{"cmdPreviousEnd", false},
          {"cmdPrevious", false},
          {"cmdNext", true},
          {"cmdNextEnd", true},
          {"cmdAdd", true},
          {"cmdEdit", true},
          {"cmdDelete", true},
          {"cmdUpdate", false},
          {"cmdCancel", false},
          {"CmdSend", true},
          {"ComboTimezoneNo", false},
          {"txtTimezoneName", false},
          {"DTPickerTime_1", false},
          {"cmdTZinfo", false},
          {"cmdDeleteTZ", true},
          {"cmdExit", true}}},
        {[this] { Click("cmdNext"); },
         " [Search]    2/3",
         {{"cmdPreviousEnd", true},
          {"cmdPrevious", true},
          {"cmdNext", true},
          {"cmdNextEnd", true}}},
        {[this] { Click("cmdNextEnd"); },
         " [Search]    3/3",
         {{"cmdPrevious", true}, {"cmdNext", false}, {"cmdNextEnd", false}}},
        {[this] { Click("cmdEdit"); },
         "[Edit]   1/3",
         {{"cmdNext", false},
          {"cmdAdd", false},
          {"cmdEdit", false},
          {"cmdDelete", false},
          {"cmdUpdate", true},
          {"cmdCancel", true},
          {"CmdSend", false},
          {"ComboTimezoneNo", true},
          {"txtTimezoneName", true},
          {"DTPickerTime_16", true}}},
        {[this] { Click("cmdAdd"); },
         "[New]   4/3",
         {{"cmdUpdate", false}, {"cmdCancel", true}, {"CmdSend", false}, {"DTPickerTime_3", true}}},
        {[this] { Choose("ComboController", 1); },
         " [Search]    1/3",
         {{"cmdTZinfo", true}, {"cmdDeleteTZ", true}}},
        {[this] {
             Click("cmdEdit");
             Click("cmdCancel");
         },
         " [Search]    1/3",
         {{"cmdUpdate", false}, {"cmdEdit", true}}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        Open();
        cases[i].steps();
        EXPECT_EQ(Status(), cases[i].status);
        for (const auto& [name, on] : cases[i].enabled) EXPECT_EQ(Enabled(name), on) << name;
    }
    // Adding keeps the times last shown and empties the name.
    Open();
    Click("cmdAdd");
    EXPECT_EQ(Time(1), "08:00");
    EXPECT_EQ(NumberBox(), "None");
    EXPECT_TRUE(Control<QLineEdit>("txtTimezoneName")->text().isEmpty());
}

TEST_P(TimezoneForm, ATakenNumberGoesBackToNone) {
    Store({{"4", "a", Times("08:00:00", "09:00:00")}, {"9", "b", Times("08:00:00", "09:00:00")}});
    Open();
    struct Case {
        const char* mode;
        int number;
        QString shown;
        bool update;
    };
    // Zone 4 is the one shown, so editing may keep 4 or move to the free 254, but 9 belongs to the
    // other zone. When adding, both 4 and 9 are taken. A refused number falls back to "None",
    // which also disables Update.
    const Case cases[] = {
        {"cmdAdd", 4, "None", false},  {"cmdAdd", 9, "None", false}, {"cmdAdd", 10, "10", true},
        {"cmdAdd", 0, "None", false},  {"cmdEdit", 4, "04", true},   {"cmdEdit", 9, "None", false},
        {"cmdEdit", 254, "254", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.number));
        Click(c.mode);
        Choose("ComboTimezoneNo", c.number);
        EXPECT_EQ(NumberBox(), c.shown);
        EXPECT_EQ(Enabled("cmdUpdate"), c.update);
        // Returns to browsing zone 4 with nothing saved, so the next case starts from the same
        // state.
        Click("cmdCancel");
    }
    EXPECT_EQ(Stored().size(), 2u);
}

TEST_P(TimezoneForm, DeleteMovesTheRestUpAndSaves) {
    struct Case {
        int zones, at;
        QString shownAfter;
        QStringList storedAfter;
        QString status;
    };
    // After a delete the position stays put and the next zone moves into it: deleting 2 of 3 shows
    // zone 3 at 2/2. Deleting the last of several goes back to the first, 1/2, and deleting the
    // only zone leaves 0/0.
    const Case cases[] = {
        {3, 3, "01", {"1", "2"}, " [Search]    1/2"},
        {3, 1, "02", {"2", "3"}, " [Search]    1/2"},
        {3, 2, "03", {"1", "3"}, " [Search]    2/2"},
        {1, 1, "None", {}, " [Search]    0/0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        Exec(QStringLiteral("DELETE FROM Timezone"));
        std::vector<Zone> zones;
        for (int z = 1; z <= c.zones; ++z)
            zones.push_back(
                {QString::number(z), QStringLiteral("Z%1").arg(z), Times("01:00:00", "02:00:00")});
        Store(zones);
        Open();
        // The form opens on the first zone, so at - 1 steps reach the one to delete.
        for (int i = 1; i < c.at; ++i) Click("cmdNext");
        Click("cmdDelete");
        EXPECT_EQ(NumberBox(), c.shownAfter);
        EXPECT_EQ(Status(), c.status);
        QStringList stored;
        for (const QStringList& row : Stored()) stored << row[0];
        EXPECT_EQ(stored, c.storedAfter);
        EXPECT_EQ(Enabled("cmdEdit"), c.zones > 1);
    }
}

TEST_P(TimezoneForm, AnEndBeforeTheStartStaysAsEntered) {
    StartControllers(1);
    Open();
    Click("cmdAdd");
    Choose("ComboTimezoneNo", 3);
    SetTime(5, "08:30");
    SetTime(6, "08:00");
    Click("cmdUpdate");
    EXPECT_EQ(Stored()[0][6], "08:30:00");
    EXPECT_EQ(Stored()[0][7], "08:00:00");
    // Entering New mode and cancelling makes the form return to the saved zone, whose reversed
    // pair must come back unchanged.
    Click("cmdAdd");
    Click("cmdCancel");
    EXPECT_EQ(Time(5), "08:30");
    EXPECT_EQ(Time(6), "08:00");
    Choose("ComboController", 2);
    Click("CmdSend");
    ASSERT_TRUE(WaitDone());
    // Zone 3 Monday: slot 18 at byte 432; 1, mask 4, 8:30 to 8:00.
    EXPECT_EQ(RowsHex(432, 24), "01000000 04000000 08000000 1e000000 08000000 00000000");
}

TEST_P(TimezoneForm, SendBuildsTheTableByHand) {
    StartControllers(1);
    Open();
    AddZone(1, "first", "00:00", "23:59");
    Click("cmdEdit");
    // Pickers 3 and 4 are the second pair, Sunday, so just slot 1 of zone 1 changes and its other
    // seven days keep 00:00 to 23:59.
    SetTime(3, "08:30");
    SetTime(4, "17:45");
    Click("cmdUpdate");
    AddZone(254, "last", "00:00", "23:59");
    Choose("ComboController", 2);
    Click("CmdSend");
    ASSERT_TRUE(WaitDone());

    // What the builder handed on, as caller rows.
    EXPECT_EQ(RowsHex(24, 24), "01000000 02000000 08000000 1e000000 11000000 2d000000");
    // Zone 254 Saturday is slot 253 * 8 + 7 = 2031, at byte 2031 * 24 = 48744, with mask 1 << 7 =
    // 0x80.
    EXPECT_EQ(RowsHex(48744, 24), "01000000 80000000 00000000 00000000 17000000 3b000000");
    // The table has 2048 slots but 254 zones fill just 2032, so the last sixteen must be free:
    // used 0 and all eight day bits set.
    for (size_t off = 48768; off < 49152; off += 24)
        ASSERT_EQ(RowsHex(off, 24), "00000000 ff000000 00000000 00000000 17000000 3b000000") << off;
    // Zone 1 holiday keeps its own 00:00 to 23:59 at slot 0.
    EXPECT_EQ(RowsHex(0, 24), "01000000 01000000 00000000 00000000 17000000 3b000000");

    // What the terminal holds, packed.
    const fake::Bytes packed = Device(1).Table(2);
    ASSERT_EQ(packed.size(), 8192u);
    // Zone 1 Sunday, 08:30 to 17:45, is 1 | 2 << 1 | 8 << 9 | 30 << 14 | 17 << 20 | 45 << 25 =
    // 0x5b179005, stored low byte first.
    EXPECT_EQ(Hex(&packed[4], 4), "0590175b");
    // 1 | 128 << 1 | 23 << 20 | 59 << 25
    EXPECT_EQ(Hex(&packed[2031 * 4], 4), "01017077");
    for (size_t w = 2032; w < 2048; ++w) ASSERT_EQ(Hex(&packed[w * 4], 4), "fe017077") << w;
    // Zone 2 was never defined.
    EXPECT_EQ(Hex(&packed[8 * 4], 4), "fe017077");
    EXPECT_EQ(fakes[0]->Sent(kWriteTable), 1u);
}

TEST_P(TimezoneForm, SendReachesTheChosenControllers) {
    StartControllers(2);
    struct Case {
        int selection;
        size_t first, second;
    };
    // Item 0 chooses nothing and sends nothing, item 1 is "Select All", and from item 2 on the
    // controller is the index minus 1.
    const Case cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 1, 0}, {3, 0, 1}};
    Store({{"7", "z", Times("08:30:00", "17:45:00")}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selection);
        // Sent counts what was recorded since the last clear, so without this the counts would add
        // up over the cases.
        for (auto& f : fakes) f->terminal.ClearEvents();
        Open();
        Choose("ComboController", c.selection);
        Click("CmdSend");
        ASSERT_TRUE(WaitDone());
        EXPECT_EQ(fakes[0]->Sent(kWriteTable), c.first);
        EXPECT_EQ(fakes[1]->Sent(kWriteTable), c.second);
    }
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_P(TimezoneForm, EveryControlIsLockedThroughTheWait) {
    StartControllers(1);
    Open();
    EXPECT_EQ(form->findChild<QTimer*>("TimerDelay1000")->isActive(), false);
    form->SetWaitTickMs(1000);  // the program's tick: the wait outlasts the checks below
    EXPECT_EQ(form->findChild<QTimer*>("TimerDelay1000")->interval(), 1000);
    form->show();
    Choose("ComboController", 2);
    Click("CmdSend");
    ASSERT_TRUE(form->Busy());
    // Lets pending events run, so the lock is checked while the form is handling events and not
    // just right after the click.
    QApplication::processEvents();
    for (const char* name : kActionControls) EXPECT_FALSE(Enabled(name)) << name;
    EXPECT_FALSE(Enabled("DTPickerTime_1"));
    EXPECT_EQ(Control<QProgressBar>("ProgressBar1")->maximum(), F_SetTimezone::kSendWaitSeconds);
    EXPECT_EQ(F_SetTimezone::kSendWaitSeconds, 2);
    // Neither a second send nor closing gets through.
    form->reject();
    // This check needs the form shown beforehand; a form that was never shown would fail it
    // whatever reject() did.
    EXPECT_TRUE(form->isVisible());
    Click("CmdSend");
    EXPECT_EQ(fakes[0]->Sent(kWriteTable), 1u);

    // Attached while the wait still runs, so that its single end signal is counted.
    QSignalSpy finished(form.get(), &F_SetTimezone::waitFinished);
    form->SetWaitTickMs(1);
    ASSERT_TRUE(WaitDone());
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(Control<QProgressBar>("ProgressBar1")->value(), 2);
    for (const char* name : {"cmdExit", "CmdSend", "cmdAdd", "cmdTZinfo", "cmdDeleteTZ"})
        EXPECT_TRUE(Enabled(name)) << name;
    Click("cmdExit");
    EXPECT_FALSE(form->isVisible());
}

// A box that notes which action controls were enabled while it showed.
class SnapshotBoxes : public MessageBoxes {
  public:
    // Takes a function rather than a pointer, because the recorder is made before Open creates the
    // form.
    explicit SnapshotBoxes(std::function<QWidget*()> form) : form_(std::move(form)) {}
    MsgAnswer Show(const MessageRequest& request) override {
        shown.push_back(request);
        // Runs while the form's handler is still inside the box call, which is the moment the lock
        // has to hold.
        for (const char* name : kActionControls)
            if (QWidget* w = form_()->findChild<QWidget*>(name); w && w->isEnabled())
                enabled.push_back(name);
        return MsgAnswer::Ok;
    }
    std::vector<MessageRequest> shown;
    std::vector<std::string> enabled;

  private:
    std::function<QWidget*()> form_;
};

TEST_P(TimezoneForm, EveryControlIsLockedWhileAControllerIsBusy) {
    StartControllers(1);
    Store({{"300", "outside", Times("08:00:00", "09:00:00")}});
    // Both table commands get a scripted reply that makes the form's read and write fail, so each
    // button ends in an error box.
    for (auto code : {kReadTable, kWriteTable})
        fakes[0]->terminal.SetHandler(code, fake::Scripted({0, {}}));
    SnapshotBoxes snapshot([this] { return form.get(); });
    SetMessageBoxes(&snapshot);
    Open();
    Choose("ComboController", 2);
    struct Case {
        const char* button;
        const char* firstBox;
    };
    const Case cases[] = {{"cmdTZinfo", "Error"}, {"cmdDeleteTZ", "Error"}, {"CmdSend", "Error"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        snapshot.shown.clear();
        snapshot.enabled.clear();
        Click(c.button);
        ASSERT_TRUE(WaitDone());
        ASSERT_FALSE(snapshot.shown.empty());
        EXPECT_EQ(snapshot.shown[0].title, c.firstBox);
        // Covers every box the click raised, not just the first whose title is compared above.
        EXPECT_TRUE(snapshot.enabled.empty());
        // The lock has to be lifted again once the boxes are answered and the wait is over.
        EXPECT_TRUE(Enabled("cmdExit"));
    }
    SetMessageBoxes(&boxes);
}

TEST_P(TimezoneForm, AnUnacquiredControllerIsSkippedIntoTheLog) {
    StartControllers(1);
    AddEntry(2, 49, 1);  // listed, never connected
    Store({{"7", "z", Times("08:30:00", "17:45:00")}});
    Open();
    // "Select All" takes in both controllers. The second cannot be acquired, which goes to the log
    // without a box, and the first must still get its table.
    Choose("ComboController", 1);
    Click("CmdSend");
    ASSERT_TRUE(WaitDone());
    EXPECT_EQ(fakes[0]->Sent(kWriteTable), 1u);
    EXPECT_TRUE(boxes.shown.empty());
    const QString log = ErrorLog();
    EXPECT_TRUE(log.contains("F_SetTimezone - CmdSend_Click_err")) << log.toStdString();
    // The device keeps its last error after the send, so the text read here can be looked for in
    // the log.
    const QString text = Mod_TQ7000::fnc_GetLastErrorText(2);
    EXPECT_FALSE(text.isEmpty());
    EXPECT_TRUE(log.contains(text)) << log.toStdString();

    // Chosen alone, the same controller is also logged without a box, this time by the view and
    // delete buttons.
    Choose("ComboController", 3);
    Click("cmdTZinfo");
    Click("cmdDeleteTZ");
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(ErrorLog().contains("F_SetTimezone - cmdTZinfo_Click_err"));
    EXPECT_TRUE(ErrorLog().contains("F_SetTimezone - cmdDeleteTZ_Click_err"));
}

TEST_P(TimezoneForm, AZoneOutsideTheRangeShowsNoneAndIsNamedAtSend) {
    StartControllers(1);
    Store({{"300", "far", Times("08:30:00", "17:45:00")},
           {"7", "near", Times("08:30:00", "17:45:00")}});
    Open();
    EXPECT_EQ(NumberBox(), "None");
    EXPECT_EQ(Control<QLineEdit>("txtTimezoneName")->text(), "far");
    Click("cmdEdit");
    // Zone 300 has no entry in the number box, so editing starts at "None" and Update waits for a
    // valid number.
    EXPECT_FALSE(Enabled("cmdUpdate"));
    Click("cmdCancel");

    Choose("ComboController", 2);
    Click("CmdSend");
    ASSERT_TRUE(WaitDone());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].text.contains("TimeZone No.300 (far)"))
        << boxes.shown[0].text.toStdString();
    EXPECT_FALSE(boxes.shown[0].text.contains("near"));
    const fake::Bytes packed = Device(1).Table(2);
    ASSERT_EQ(packed.size(), 8192u);
    size_t used = 0;
    // Bit 0 of a word's first byte marks a used slot. Zone 7 alone is sent, so its eight days are
    // the whole sum.
    for (size_t w = 0; w < 2048; ++w) used += packed[w * 4] & 1;
    EXPECT_EQ(used, 8u);
    // Zone 7 starts at slot 6 * 8 = 48, and a packed slot takes 4 bytes, so this is byte 192.
    EXPECT_EQ(packed[6 * 8 * 4] & 1, 1);  // zone 7 holiday
    EXPECT_EQ(Stored()[0][0], "300");
}

TEST_P(TimezoneForm, ViewShowsTheControllersZonesInGroups) {
    StartControllers(1);
    // Stored with 8 before 7 on purpose: the view has to follow the order of the terminal's slots,
    // not that of the database.
    Store({{"8", "b", Times("09:00:00", "18:00:00")}, {"7", "a", Times("08:30:00", "17:45:00")}});
    Open();
    Choose("ComboController", 2);
    Click("CmdSend");
    ASSERT_TRUE(WaitDone());
    Mod_TransferData::BlankTimezoneRows();  // the grid must come from the terminal

    // "Select All" reads nothing.
    Choose("ComboController", 1);
    Click("cmdTZinfo");
    EXPECT_EQ(fakes[0]->Sent(kReadTable), 0u);
    EXPECT_EQ(Cell(2, 0), "");

    Choose("ComboController", 2);
    Click("cmdTZinfo");
    EXPECT_EQ(fakes[0]->Sent(kReadTable), 1u);
    const char* days[] = {"Holiday",   "Sunday",   "Monday", "Tuesday",
                          "Wednesday", "Thursday", "Friday", "Saturday"};
    struct Row {
        int row;
        QString zone, start, end;
    };
    // Row 0 has the headings and row 1 is blank. Each zone then takes eight day rows and a blank
    // one: zone 7 fills rows 2 to 9, row 10 is blank, and zone 8 fills rows 11 to 18. Zones
    // without used slots get no group.
    std::vector<Row> rows = {{0, "  No.", "  Start Time", "  End Time"}, {1, "", "", ""}};
    for (int d = 0; d < 8; ++d) {
        rows.push_back({2 + d, QStringLiteral(" [No..007] ") + days[d], "08:30", "17:45"});
        rows.push_back({11 + d, QStringLiteral(" [No..008] ") + days[d], "09:00", "18:00"});
    }
    rows.push_back({10, "", "", ""});
    rows.push_back({19, "", "", ""});
    rows.push_back({20, "", "", ""});
    for (const Row& r : rows) {
        SCOPED_TRACE(r.row);
        EXPECT_EQ(Cell(r.row, 0), r.zone);
        EXPECT_EQ(Cell(r.row, 1), r.start);
        EXPECT_EQ(Cell(r.row, 2), r.end);
    }
    // Nine rows for each of 254 zones after the first two come to 2288, so a full terminal fits.
    EXPECT_EQ(Control<QTableWidget>("GridTZdisplay")->rowCount(), 3000);
    EXPECT_TRUE(boxes.shown.empty());
    // Not a check: with PORTORA_SCREENSHOTS naming a folder, the form with its filled view.
    if (const QString shots = qEnvironmentVariable("PORTORA_SCREENSHOTS"); !shots.isEmpty())
        form->grab().save(shots + "/settimezone.png");

    // A failed read leaves only the headings.
    fakes[0]->terminal.SetHandler(kReadTable, fake::Scripted({0, {}}));
    // The grid is still filled from the read before, so empty cells below show that the old zones
    // were cleared.
    Click("cmdTZinfo");
    EXPECT_EQ(Cell(2, 0), "");
    EXPECT_EQ(Cell(2, 1), "");
    EXPECT_EQ(Cell(0, 0), "  No.");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, "Error");
}

TEST_P(TimezoneForm, DeleteOnTheControllerFreesEverySlot) {
    StartControllers(2);
    Store({{"7", "a", Times("08:30:00", "17:45:00")}});
    Open();
    Choose("ComboController", 1);
    Click("CmdSend");
    ASSERT_TRUE(WaitDone());
    // Shows that zone 7 really reached the terminal; otherwise the free slots found at the end
    // would prove nothing.
    ASSERT_EQ(Device(1).Table(2)[6 * 8 * 4] & 1, 1);

    struct Case {
        int selection;
        size_t first, second;
    };
    // "Select All" comes last, so both terminals have been freed by the time their tables are
    // read.
    const Case cases[] = {{0, 0, 0}, {3, 0, 1}, {1, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selection);
        for (auto& f : fakes) f->terminal.ClearEvents();
        Choose("ComboController", c.selection);
        Click("cmdDeleteTZ");
        // Unlike a send, deleting on the controller starts no wait, so the counts can be read at
        // once.
        EXPECT_FALSE(form->Busy());
        EXPECT_EQ(fakes[0]->Sent(kWriteTable), c.first);
        EXPECT_EQ(fakes[1]->Sent(kWriteTable), c.second);
    }
    for (int k : {1, 2}) {
        const fake::Bytes packed = Device(k).Table(2);
        ASSERT_EQ(packed.size(), 8192u);
        for (size_t w = 0; w < 2048; ++w) ASSERT_EQ(Hex(&packed[w * 4], 4), "fe017077") << w;
    }
    EXPECT_EQ(Stored().size(), 1u);  // the database keeps its zones
    EXPECT_TRUE(boxes.shown.empty());
}

// Runs each test above once per backend; the PostgreSQL runs skip themselves in SetUp when no
// server answers.
INSTANTIATE_TEST_SUITE_P(Backends, TimezoneForm,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

}  // namespace
