// The special-function form: what it shows from Setup.INI, what Save writes back, and what
// Send leaves on fake controllers reached through the real device control.
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QPalette>
#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <vector>

#include "config/caption_table.h"
#include "config/message_box.h"
#include "config/mod_mutilanguage.h"
#include "config/mod_pingtest.h"
#include "config/mod_setup.h"
#include "config/setup_config.h"
#include "controllers/f_setspecialfunction.h"
#include "data/controller_hold.h"
#include "data/device_controls.h"
#include "data/site_tables.h"
#include "testing/fake_controllers.h"
#include "testing/fake_device.h"
#include "testing/fake_terminal.h"
#include "testing/program_folder_test.h"

namespace {

using Form = F_SetSpecialFunction;
// Command code whose handler one test replaces on a terminal, so that the send never gets as far
// as writing a table there.
constexpr uint16_t kAcquire = 0x102;

// Gives count bytes from offset from as lowercase hex, in the order they lie in the table. Words
// are stored low byte first, so the 32-bit value 40 (0x28) reads "28000000".
std::string Hex(const fake::Bytes& bytes, size_t from, size_t count) {
    // A table that is too short yields a text no expected value matches, so the check fails
    // readably instead of reading past the end of the buffer.
    if (bytes.size() < from + count) return "short table";
    return QByteArray(reinterpret_cast<const char*>(bytes.data()) + from, static_cast<int>(count))
        .toHex()
        .toStdString();
}

// Joins rows of a stored schedule. A row ends in its own comma, so copies can be appended to each
// other or to a different first row without a separator.
QString Repeat(const QString& row, int times) {
    QString all;
    for (int i = 0; i < times; ++i) all += row;
    return all;
}

// Shared ground for the form's tests. SetUp gives a fresh setup and a ping answerer,
// StartControllers adds fake devices, and WriteKeys seeds the schedules. A form has to be built
// after these two, because it takes its rows and its controller list from what is loaded by then.
class SpecialFunctionForm : public managertest::ProgramFolderTest {
  protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        MakeFolder(QStringLiteral("SystemSetup"));
        // The echoer that was in place is kept so that TearDown can put it back. The one installed
        // here is a member of the fixture and dies with it.
        previousEcho = Mod_PingTest::SetIcmpEchoer(&echo);
        ASSERT_TRUE(Mod_Setup::LoadSetup());  // no file yet: a fresh Setup.INI
        ::Setup().ISCommTypeTcpIp = 1;
    }
    // Connections are closed first, while the fake controllers still exist, since the members are
    // destroyed after TearDown. Emptying the site table and restoring the echoer keep this test's
    // state out of the next one.
    void TearDown() override {
        Mod_TQ7000::fnc_DisconnectAll();
        site::Controllers() = {};
        Mod_PingTest::SetIcmpEchoer(previousEcho);
        ProgramFolderTest::TearDown();
    }
    // Controllers 1..n: machine 60 + k on 127.0.0.(60 + k), named "Gate k".
    void StartControllers(int n) {
        // A failed ASSERT leaves this helper but not the test that called it, so the test would
        // run on without its controllers.
        ASSERT_TRUE(managertest::StartControllers(n, 60, 5, QStringLiteral("Gate"), controllers));
    }
    // Writes keys of [SPECIALFUNCTION] and reads the file again, as at start-up.
    void WriteKeys(const std::vector<std::pair<QString, QString>>& keys) {
        for (const auto& [key, value] : keys)
            ASSERT_TRUE(Mod_Setup::WriteIniSetup(QStringLiteral("SPECIALFUNCTION"), key, value));
        // The reload follows all the writes, so one call picks up every key. The TCP/IP choice
        // made in SetUp is then set again, as the reload can replace it.
        ASSERT_TRUE(Mod_Setup::LoadSetup());
        ::Setup().ISCommTypeTcpIp = 1;
    }
    // Reads the key back through the setup functions and not from the form's boxes, so a test sees
    // what Save really stored.
    static QString Saved(const char* key) {
        return Mod_Setup::ReadIniSetup(QStringLiteral("SPECIALFUNCTION"), QLatin1String(key));
    }
    // Controllers count from 1 and the vector from 0. The kinds read in these tests are 3 for
    // daylight, 4 for door mode, 5 for bells, 7 for automatic function keys and 8 for inactive
    // keys.
    fake::Bytes Table(int k, int kind) const { return controllers[k - 1]->device.Table(kind); }
    // Counts the table-write commands a controller received; a send that reaches it adds one.
    size_t Writes(int k) const { return controllers[k - 1]->Sent(0x11A); }
    // Ticks every controller, sends the schedule of item, and waits for the end of the wait.
    static void SendAll(Form& form, int item) {
        // Shortens the tick from the form's own 1000 ms, so a test does not sit through the real
        // wait.
        form.TimerDelay1000.setInterval(10);
        form.cboSelectItem->setCurrentIndex(item);
        // The button is a toggle, so a second call on the same form would untick everything. It is
        // clicked just when the first row is unticked, which also means that the list must hold at
        // least one controller.
        if (form.ListController->topLevelItem(0)->checkState(0) != Qt::Checked)
            form.cmdControllerListSelect->click();
        // The spy is attached before the click, or a signal sent during the click would be missed.
        QSignalSpy done(&form, &Form::waitFinished);
        form.CmdSend->click();
        // The count covers a wait that is already over; otherwise the event loop runs until the
        // signal comes, for 60 seconds at most.
        ASSERT_TRUE(done.count() == 1 || done.wait(60000));
    }

    managertest::AnsweringEcho echo;
    platform::IcmpEchoer* previousEcho = nullptr;
    // Owns the fakes, with controller k at index k - 1. They outlive TearDown, which still needs
    // them to disconnect.
    std::vector<std::unique_ptr<managertest::FakeController>> controllers;
};

TEST_F(SpecialFunctionForm, CaptionsListsAndControllerList) {
    StartControllers(2);
    Form form;
    EXPECT_EQ(form.windowTitle(), "Special Function");
    for (const auto& f : Mod_MutiLanguage::AllFormCaptions()) {
        if (QLatin1String(f.form) != QLatin1String("F_SetSpecialFunction")) continue;
        for (const CaptionRow& row : f.rows) {
            // Looks up each caption row's control on a live form, so renaming a control without
            // its caption row fails here.
            EXPECT_NE(CaptionControl(&form, QString::fromUtf8(row.control)), nullptr)
                << row.control;
        }
    }
    const QStringList items = {"DayLight",  "Door Mode",  "Bell Time",
                               "Auto Door", "Auto F-Key", "NoAct F-Key"};
    ASSERT_EQ(form.cboSelectItem->count(), 6);
    ASSERT_EQ(form.SSTab2->count(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(form.cboSelectItem->itemText(i), items[i]);
        EXPECT_EQ(form.SSTab2->tabText(i), items[i]);
    }
    EXPECT_EQ(form.cboSelectItem->currentIndex(), 0);
    // The row arrays are used from index 1, so [20] is the last bell row. Its list has 13 entries,
    // at positions 0 to 12.
    ASSERT_EQ(form.CboDayType_BT[20]->count(), 13);
    EXPECT_EQ(form.CboDayType_BT[20]->itemText(12), "Monday-Saturday");
    EXPECT_EQ(form.CboDoorMode_DM[1]->itemText(14), "[ID&CD&FP]");
    EXPECT_EQ(form.CboBellAlarmSec_BT[1]->itemText(254), "254");
    EXPECT_EQ(form.CboAutoFunKey_AF[1]->itemText(0), "F1-0");
    // This list starts with "None", so a key stands one position after its number: F4-9 is key 39
    // at position 40. The automatic-key list above has no such entry and starts with F1-0 at
    // position 0.
    EXPECT_EQ(form.cboFuncKey_NA[4]->itemText(40), "F4-9");
    EXPECT_EQ(form.cmdControllerListSelect->text(), "Select All");
    EXPECT_EQ(form.cmdExit->text(), "Exit");
    EXPECT_EQ(form.ListController->headerItem()->text(2), "Controller Name");
    ASSERT_EQ(form.ListController->topLevelItemCount(), 2);
    QTreeWidgetItem* second = form.ListController->topLevelItem(1);
    EXPECT_EQ(second->text(0), "002");
    EXPECT_EQ(second->text(1), "62");
    EXPECT_EQ(second->text(2), "Gate 2");
    EXPECT_EQ(form.LabelControllerTotal->text(), "0  /  2");
    // With no controller ticked there is nobody to send to, so the button starts disabled.
    EXPECT_FALSE(form.CmdSend->isEnabled());

    // The tab chooses the schedule; the schedule box leaves the tab alone.
    form.SSTab2->setCurrentIndex(3);
    EXPECT_EQ(form.cboSelectItem->currentIndex(), 3);
    // Moves the box away from the tab to show that the link runs one way; the tab must still be 3
    // afterwards.
    form.cboSelectItem->setCurrentIndex(5);
    EXPECT_EQ(form.SSTab2->currentIndex(), 3);
}

// The caption names what the next click will do, so it reads "Cancel All" while the rows are
// ticked.
TEST_F(SpecialFunctionForm, SelectAllTicksThenUnticks) {
    StartControllers(3);
    Form form;
    struct Case {
        const char* caption;
        Qt::CheckState state;
        const char* total;
        bool send;
    };
    const Case cases[] = {{"Cancel All", Qt::Checked, "3  /  3", true},
                          {"Select All", Qt::Unchecked, "0  /  3", false}};
    for (const Case& c : cases) {
        form.cmdControllerListSelect->click();
        EXPECT_EQ(form.cmdControllerListSelect->text(), c.caption);
        for (int r = 0; r < 3; ++r) {
            EXPECT_EQ(form.ListController->topLevelItem(r)->checkState(0), c.state);
            // A ticked row shows its name in blue and an unticked one in black.
            EXPECT_EQ(form.ListController->topLevelItem(r)->foreground(2).color(),
                      c.state == Qt::Checked ? QColor(0, 0, 255) : QColor(0, 0, 0));
        }
        EXPECT_EQ(form.LabelControllerTotal->text(), c.total);
        EXPECT_EQ(form.CmdSend->isEnabled(), c.send);
    }
    // Ticking a row by hand must update the total and the Send button too, so that work cannot
    // hang on the select button alone.
    form.ListController->topLevelItem(1)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(form.LabelControllerTotal->text(), "1  /  3");
    EXPECT_TRUE(form.CmdSend->isEnabled());
}

TEST_F(SpecialFunctionForm, FreshSetupShowsUnusedRowsAndSavesThem) {
    Form form;
    for (int r = 1; r <= 4; ++r) {
        // A daylight row that is not in use shows the first day of 2000 at midnight, the same
        // moment that is saved below as "0,1,1,0,0," with the year counted from 2000.
        EXPECT_EQ(form.DTPickerDate_DL[r]->date(), QDate(2000, 1, 1));
        EXPECT_EQ(form.DTPickerTime_DL[r]->time(), QTime(0, 0));
    }
    EXPECT_EQ(form.CboDayType_DM[1]->currentText(), "None");
    EXPECT_EQ(form.CboEtimeH_DM[10]->currentText(), "23");
    EXPECT_EQ(form.CboEtimeM_DM[10]->currentText(), "59");
    EXPECT_EQ(form.CboDoorMode_DM[5]->currentText(), "[Any]");
    EXPECT_EQ(form.CboDayType_BT[20]->currentText(), "None");
    EXPECT_EQ(form.CboBellAlarmSec_BT[20]->currentText(), "254");
    EXPECT_EQ(form.CboDayType_AD[6]->currentText(), "None");
    EXPECT_EQ(form.CboAutoFunKey_AF[5]->currentText(), "F4-9");
    EXPECT_EQ(form.cboFuncKey_NA[1]->currentText(), "None");
    // Unused rows and "None" keys are greyed, the boxes stay usable.
    const QColor grey = QApplication::palette().color(QPalette::Disabled, QPalette::Text);
    // The grey is a background colour alone. The box must stay enabled, or an unused row could
    // never be filled in.
    EXPECT_EQ(form.CboStimeH_DM[1]->palette().color(QPalette::Base), grey);
    EXPECT_EQ(form.cboFuncKey_NA[1]->palette().color(QPalette::Base), grey);
    EXPECT_TRUE(form.CboStimeH_DM[1]->isEnabled());

    form.cmdSave->click();
    // A door-mode row holds day mask, start hour, start minute, end hour, end minute and mode. An
    // unused one is day 0 from 23:59 to 23:59 with mode 0.
    EXPECT_EQ(Saved("DoorMode"), Repeat("0,23,59,23,59,0,", 10));
    // The twenty bell rows are split over two keys, ten in each. A row holds day mask, hour,
    // minute and seconds.
    EXPECT_EQ(Saved("BellTime"), Repeat("0,23,59,254,", 10));
    EXPECT_EQ(Saved("BellTime1"), Repeat("0,23,59,254,", 10));
    EXPECT_EQ(Saved("AutoDoor"), Repeat("0,23,59,23,59,", 6));
    // The last number is the function key, where 39 is F4-9.
    EXPECT_EQ(Saved("AutoFkey"), Repeat("0,23,59,23,59,39,", 5));
    // "None" is position 0 in the box but is stored as 40, one past the last key, 39.
    EXPECT_EQ(Saved("NoActFkey"), "40,40,40,40,");
    EXPECT_EQ(Saved("DayLight"), Repeat("0,1,1,0,0,", 4));
    EXPECT_TRUE(boxes.shown.empty());
}

// The day type is a bit mask: 1 is holiday, 2 Sunday, 4 Monday and so on up to 128 for Saturday.
// Monday to Friday is 4 + 8 + 16 + 32 + 64 = 124, and adding Saturday gives 252.
TEST_F(SpecialFunctionForm, DayTypesByStoredMask) {
    struct Case {
        const char* row;  // door-mode row 1
        const char* shown;
        const char* saved;
    };
    // The mask 6 is Sunday plus Monday, which has no entry. It shows as "All Day", and saving then
    // turns it into 255. A row of nothing but 255 counts as never set and comes back as an unused
    // row.
    const Case cases[] = {
        {"0,8,0,17,0,6,", "None", "0,8,0,17,0,6,"},
        {"3,8,0,17,0,6,", "Holiday+Sunday", "3,8,0,17,0,6,"},
        {"6,8,0,17,0,6,", "All Day", "255,8,0,17,0,6,"},
        {"124,8,0,17,0,6,", "Monday-Friday", "124,8,0,17,0,6,"},
        {"252,8,0,17,0,6,", "Monday-Saturday", "252,8,0,17,0,6,"},
        {"255,8,0,17,0,6,", "All Day", "255,8,0,17,0,6,"},
        {"255,255,255,255,255,255,", "None", "0,23,59,23,59,0,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // Nine zero rows fill the schedule up to ten. They must come back unchanged, because 00:00
        // is a valid time and not a sign of a row that was never set.
        WriteKeys({{"DoorMode", c.row + Repeat("0,0,0,0,0,0,", 9)}});
        Form form;
        EXPECT_EQ(form.CboDayType_DM[1]->currentText(), c.shown);
        form.cmdSave->click();
        EXPECT_EQ(Saved("DoorMode"), c.saved + Repeat("0,0,0,0,0,0,", 9));
    }
}

// Changes a few rows and checks that they land in the right key and place while their neighbours
// keep the unused values.
TEST_F(SpecialFunctionForm, SaveWritesEachRowUnderItsKey) {
    Form form;
    // The year is saved as its distance from 2000, so 2031 becomes 31.
    form.DTPickerDate_DL[1]->setDate(QDate(2031, 3, 30));
    form.DTPickerTime_DL[1]->setTime(QTime(2, 0));
    // Row 11 is the first row of the second bell key. Position 5 is saved as the mask 4, so a list
    // position must not be taken for the stored value.
    form.CboDayType_BT[11]->setCurrentIndex(5);  // Monday
    form.CboStimeH_BT[11]->setCurrentIndex(7);
    form.CboStimeM_BT[11]->setCurrentIndex(45);
    form.CboBellAlarmSec_BT[11]->setCurrentIndex(10);
    // Just the day type changes here, so the row is saved with the unused time 23:59 and 254
    // seconds still in it.
    form.CboDayType_BT[1]->setCurrentIndex(2);  // Holiday
    // An automatic-function-key row keeps its own day type beside an unused automatic door.
    form.CboDayType_AF[1]->setCurrentIndex(11);  // Monday-Friday
    // Position 14 is key 13, since "None" takes position 0.
    form.cboFuncKey_NA[2]->setCurrentIndex(14);  // F2-3
    form.cmdSave->click();
    EXPECT_EQ(Saved("DayLight"), "31,3,30,2,0," + Repeat("0,1,1,0,0,", 3));
    EXPECT_EQ(Saved("BellTime"), "1,23,59,254," + Repeat("0,23,59,254,", 9));
    EXPECT_EQ(Saved("BellTime1"), "4,7,45,10," + Repeat("0,23,59,254,", 9));
    EXPECT_TRUE(Saved("AutoDoor").startsWith("0,23,59,23,59,"));
    EXPECT_TRUE(Saved("AutoFkey").startsWith("124,23,59,23,59,39,"));
    EXPECT_EQ(Saved("NoActFkey"), "40,13,40,40,");
}

// An end before the start is moved up to the start. Hour and minute count together: 9:00 after
// 8:30 stays, though its minute is lower, while 7:59 becomes 8:30.
TEST_F(SpecialFunctionForm, EndTimeBeforeStartSnapsToStart) {
    Form form;
    struct Case {
        int startH, startM, endH, endM, shownH, shownM;
    };
    const Case cases[] = {
        {8, 30, 8, 0, 8, 30}, {8, 30, 8, 30, 8, 30}, {8, 30, 7, 59, 8, 30}, {8, 30, 9, 0, 9, 0}};
    for (const Case& c : cases) {
        form.CboStimeH_AD[2]->setCurrentIndex(c.startH);
        form.CboStimeM_AD[2]->setCurrentIndex(c.startM);
        // Both end boxes change before the refresh that a click would run.
        form.CboEtimeH_AD[2]->blockSignals(true);
        // With signals on, a refresh could run on a half-set time. In the third case the hour 7
        // would make 7:30, which snaps back to 8:30, and the minute 59 would then leave 8:59
        // instead of the expected 8:30.
        form.CboEtimeM_AD[2]->blockSignals(true);
        form.CboEtimeH_AD[2]->setCurrentIndex(c.endH);
        form.CboEtimeM_AD[2]->setCurrentIndex(c.endM);
        form.CboEtimeH_AD[2]->blockSignals(false);
        form.CboEtimeM_AD[2]->blockSignals(false);
        // The blocked signals started no refresh, so it is run by hand once both boxes hold their
        // values.
        form.DisplayAll();
        EXPECT_EQ(form.CboEtimeH_AD[2]->currentIndex(), c.shownH);
        EXPECT_EQ(form.CboEtimeM_AD[2]->currentIndex(), c.shownM);
    }
}

TEST_F(SpecialFunctionForm, HandEditedValuesShowAsTheirNeutralItems) {
    // Door mode 15 is one past the last entry, and 41, 254 and 255 are no keys. The first daylight
    // row has an impossible date, the second a good date with hour 24; either fault resets the
    // whole row.
    WriteKeys({{"DoorMode", "4,7,0,9,0,15," + Repeat("0,0,0,0,0,0,", 9)},
               {"NoActFkey", "41,254,255,3,"},
               {"DayLight", "31,2,30,2,0,31,3,30,24,0,31,3,30,3,0,0,1,1,0,0,"}});
    Form form;
    EXPECT_EQ(form.CboDoorMode_DM[1]->currentText(), "[Any]");
    // A bad mode does not spoil the rest of its row: the mask 4 still shows as Monday.
    EXPECT_EQ(form.CboDayType_DM[1]->currentText(), "Monday");
    const char* const keys[] = {"None", "None", "None", "F1-3"};
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(form.cboFuncKey_NA[i]->currentText(), keys[i - 1]);
    const QDateTime shown[] = {
        QDateTime(QDate(2000, 1, 1), QTime(0, 0)), QDateTime(QDate(2000, 1, 1), QTime(0, 0)),
        QDateTime(QDate(2031, 3, 30), QTime(3, 0)), QDateTime(QDate(2000, 1, 1), QTime(0, 0))};
    for (int r = 1; r <= 4; ++r) {
        EXPECT_EQ(form.DTPickerDate_DL[r]->date(), shown[r - 1].date()) << r;
        EXPECT_EQ(form.DTPickerTime_DL[r]->time(), shown[r - 1].time()) << r;
    }
}

// Checks the packed bytes on two controllers. Both must hold the same tables after the same sends.
TEST_F(SpecialFunctionForm, SentVectorsPackedAsTheTerminalKeepsThem) {
    StartControllers(2);
    {
        Form form;
        SendAll(form, 1);  // door mode never set: every row out of range
        SendAll(form, 5);  // inactive keys never set
        form.DTPickerDate_DL[1]->setDate(QDate(2031, 3, 30));
        form.DTPickerTime_DL[1]->setTime(QTime(2, 0));
        // Send works from the saved schedule, so the new date has to be saved before it can go
        // out.
        form.cmdSave->click();
        SendAll(form, 0);
        // Replaces the door table of the first send with the unused rows that Save has just
        // stored; the check below sees this second version.
        SendAll(form, 1);
    }
    for (int k = 1; k <= 2; ++k) {
        SCOPED_TRACE(k);
        // Four keys of four bytes, each 40 for "None".
        EXPECT_EQ(Hex(Table(k, 8), 0, 16), Repeat("28000000", 4).toStdString());
        const fake::Bytes daylight = Table(k, 3);
        ASSERT_EQ(daylight.size(), 16u);
        // As a number 0x000BC63F: valid 1 | year 31<<1 | month 3<<9 | day 30<<13 | hour 2<<18.
        EXPECT_EQ(Hex(daylight, 0, 4), "3fc60b00");
        // 2000-01-01 00:00: valid, year 0, month 1, day 1.
        EXPECT_EQ(Hex(daylight, 4, 4), "01220000");
        const fake::Bytes door = Table(k, 4);
        ASSERT_EQ(door.size(), 80u);
        // The first word is 0x777EEE00: start 23<<9 | 59<<14, end 23<<20 | 59<<25. The valid bit
        // and the day stay 0 for an unused row, yet its times are still packed. The second word is
        // mode 0.
        EXPECT_EQ(Hex(door, 0, 80), Repeat("00ee7e7700000000", 10).toStdString());
    }
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(ErrorLog().contains("fnc_SendDoorMode"));
}

TEST_F(SpecialFunctionForm, FreshDoorModeGoesAsZeros) {
    StartControllers(1);
    Form form;
    SendAll(form, 1);
    // 160 hex digits are 80 bytes, ten rows of eight. A shorter table would give the text "short
    // table" and fail.
    EXPECT_EQ(Hex(Table(1, 4), 0, 80), std::string(160, '0'));
}

TEST_F(SpecialFunctionForm, OutOfRangeRowsGoAsZerosAndIntoTheLog) {
    // Good and bad rows are mixed on purpose. A bad row must be zeroed in its own place, so that
    // the good rows after it keep their position in the table.
    WriteKeys({{"DoorMode",
                "4,24,0,9,0,1,4,7,60,9,0,1,4,7,0,9,0,15,4,7,0,9,0,14," + Repeat("0,0,0,0,0,0,", 6)},
               {"BellTime", "255,7,0,255,255,7,0,254," + Repeat("0,0,0,0,", 8)},
               {"AutoFkey", "2,7,0,9,0,40,2,7,0,9,0,39," + Repeat("0,0,0,0,0,0,", 3)},
               {"DayLight", "31,2,30,2,0,100,1,1,0,0,31,3,30,2,0,0,1,1,0,0,"},
               {"NoActFkey", "41,254,40,39,"}});
    StartControllers(1);
    Form form;
    // Item 3, the automatic door, is left out, as no rows were written for it.
    for (int item : {0, 1, 2, 4, 5}) SendAll(form, item);

    // Door mode: start hour 24, start minute 60 and door mode 15 out; mode 14 in.
    // Row 4: valid, Monday, 07:00-09:00, mode 14 = 1 | 4<<1 | 7<<9 | 9<<20 = 0x0090_0E09.
    EXPECT_EQ(Hex(Table(1, 4), 0, 24), std::string(48, '0'));
    // Rows 1 to 3 take 24 bytes, so row 4 starts at byte 24. Its second word holds the mode, 14 =
    // 0x0e.
    EXPECT_EQ(Hex(Table(1, 4), 24, 8), "090e90000e000000");
    // Bells: 255 seconds out; 254 in = 1 | 255<<1 | 7<<9 | 254<<20 = 0x0FE0_0FFF.
    EXPECT_EQ(Hex(Table(1, 5), 0, 8), "00000000ff0fe00f");
    // Function key 40 out; 39: 1 | 2<<1 | 7<<9 | 9<<20 = 0x0090_0E05, then 0x27.
    EXPECT_EQ(Hex(Table(1, 7), 0, 16), "0000000000000000050e900027000000");
    // 31-02-30 and year 100 are no dates.
    EXPECT_EQ(Hex(Table(1, 3), 0, 12), "00000000000000003fc60b00");
    // Inactive keys differ from the other schedules: 41 and 254 are replaced by 40 and not by
    // zero, which would be the real key F1-0. Nothing is logged for it.
    EXPECT_EQ(Hex(Table(1, 8), 0, 16), "28000000280000002800000027000000");

    const QString log = ErrorLog();
    for (const char* sender :
         {"fnc_SendDoorMode", "fnc_SendBellTime", "fnc_SendAutoFkey", "fnc_SendDayLight"})
        EXPECT_TRUE(log.contains(QLatin1String(sender))) << sender;
    // The log counts rows from 1, as the form does.
    EXPECT_TRUE(log.contains("rows 1,2,3 out of range"));
    EXPECT_FALSE(log.contains("fnc_SendNoActFkey"));
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(SpecialFunctionForm, SendTransmitsTheSavedSchedule) {
    StartControllers(1);
    WriteKeys({{"NoActFkey", "1,2,3,4,"}});
    Form form;
    // If Send read the boxes, this change would put 40 (0x28) into the first place; the table must
    // still start with the stored 1.
    form.cboFuncKey_NA[1]->setCurrentIndex(0);  // not saved
    SendAll(form, 5);
    EXPECT_EQ(Hex(Table(1, 8), 0, 16), "01000000020000000300000004000000");
}

// No box while the send goes on; the controllers it left out are named when the wait ends.
TEST_F(SpecialFunctionForm, UnacquiredControllersAreLoggedAndNamedAtTheEnd) {
    StartControllers(3);
    // Controller 1 fails at the acquire command and controller 3 has its terminal stopped, so two
    // ways of failing surround one controller that works.
    controllers[0]->terminal.SetHandler(kAcquire, fake::Scripted(fake::Script{0, {}}));
    controllers[2]->terminal.Stop();
    Form form;
    QSignalSpy done(&form, &Form::waitFinished);
    SendAll(form, 5);
    EXPECT_EQ(Writes(1), 0u);
    EXPECT_EQ(Writes(2), 1u);
    // The expected text is fetched from the device control, so the test ties the log and the box
    // to the same error without fixing its wording.
    const QString text = Mod_TQ7000::fnc_GetLastErrorText(1);
    ASSERT_FALSE(text.isEmpty());
    const QString log = ErrorLog();
    EXPECT_TRUE(log.contains("fnc_SendNoActFkey"));
    EXPECT_TRUE(log.contains(QStringLiteral("Controller 1: ") + text)) << log.toStdString();
    ASSERT_EQ(boxes.shown.size(), 1u);
    const QString box = boxes.shown[0].text;
    EXPECT_TRUE(box.startsWith(form.cboSelectItem->itemText(5) +
                               " sent to 1 of 3 controllers. Not reached:\n61 (Gate 1): " + text +
                               "\n63 (Gate 3): "))
        << box.toStdString();
    // Part of the send did work, so the box is a warning.
    EXPECT_EQ(boxes.shown[0].icon, MsgIcon::Warning);

    // A send that reaches every ticked controller says nothing.
    boxes.shown.clear();
    form.ListController->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    form.ListController->topLevelItem(2)->setCheckState(0, Qt::Unchecked);
    // SendAll is not used here: with the first row unticked it would click the select button and
    // change the choice.
    form.CmdSend->click();
    // This spy has already counted the wait inside SendAll, so the second wait makes two.
    ASSERT_TRUE(done.count() == 2 || done.wait(60000));
    EXPECT_EQ(Writes(2), 2u);
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(SpecialFunctionForm, EveryControlDisabledThroughTheWait) {
    StartControllers(2);
    Form form;
    // The form must be on show, or the check that a refused close leaves it visible would mean
    // nothing.
    form.show();
    // Two ticks of 60 ms leave room for several checks at 20 ms, yet keep the test short.
    form.TimerDelay1000.setInterval(60);
    form.cmdControllerListSelect->click();
    QSignalSpy done(&form, &Form::waitFinished);
    form.CmdSend->click();
    ASSERT_TRUE(form.Busy());
    const std::vector<QWidget*> controls = {form.cmdExit,          form.cmdSave,
                                            form.CmdSend,          form.cmdControllerListSelect,
                                            form.ListController,   form.cboSelectItem,
                                            form.SSTab2,           form.DTPickerDate_DL[1],
                                            form.CboDayType_DM[1], form.CboBellAlarmSec_BT[20],
                                            form.CboEtimeM_AD[6],  form.CboAutoFunKey_AF[5],
                                            form.cboFuncKey_NA[4]};
    int checks = 0;
    while (form.Busy()) {
        for (QWidget* w : controls) EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        // Closing is refused while the wait runs.
        form.reject();
        EXPECT_TRUE(form.isVisible());
        ++checks;
        // Runs the event loop. Without it the timer would never tick and the form would stay busy
        // for ever.
        QTest::qWait(20);
    }
    // Proves that the loop really looked at the controls during the wait and did not fall through
    // at once.
    EXPECT_GE(checks, 3);
    EXPECT_EQ(done.count(), 1);
    EXPECT_EQ(form.ProgressBar1->value(), 2);
    EXPECT_EQ(form.ProgressBar1->maximum(), 2);
    for (QWidget* w : controls) EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    // The same form that refused to close while busy must close normally once the wait is over.
    form.cmdExit->click();
    EXPECT_FALSE(form.isVisible());
}

// The other tests shorten the timer, so this one pins the values the program itself runs with.
TEST_F(SpecialFunctionForm, ProgramWaitIsTwoTicksOfOneSecond) {
    Form form;
    EXPECT_EQ(form.TimerDelay1000.interval(), 1000);
    EXPECT_EQ(Form::kSendWaitSeconds, 2);
}

}  // namespace
