// The device-parameter screen, headless, against fake terminals reached through the real device
// control: every parameter's read and write, the counters and the clock.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDate>
#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTest>
#include <cstdlib>
#include <memory>
#include <vector>

#include "config/mod_pingtest.h"
#include "config/setup_config.h"
#include "controllers/f_setsystemmanagement.h"
#include "data/controller_hold.h"
#include "data/site_tables.h"
#include "testing/fake_controllers.h"
#include "testing/program_folder_test.h"

namespace {

// Command codes the tests count on the fake terminals or give a scripted answer, to see what the
// screen sends and how it takes a refusal.
constexpr uint16_t kAcquire = 0x102, kReadStatus = 0x116, kReadInfo = 0x117, kWriteInfo = 0x118,
                   kReadClock = 0x11D;

// Starts two fake controllers and opens the screen on them. Most tests work on the second one:
// they put values into its device, press Get or Set, and compare the screen's line, the device and
// the commands it received.
class DoorControl : public managertest::ProgramFolderTest {
  protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        ::Setup().ISCommTypeTcpIp = 1;
        previousEcho = Mod_PingTest::SetIcmpEchoer(&echo);
        ASSERT_TRUE(managertest::StartControllers(2, 20, 0, "Door", fakes));
        // The form comes last, because its controller list is filled from the site table that
        // StartControllers has set up.
        form = std::make_unique<F_SetSystemManagement>();
    }
    void TearDown() override {
        // The form goes first, so that nothing uses the connections or the site table while they
        // are taken down.
        form.reset();
        Mod_TQ7000::fnc_DisconnectAll();
        Mod_PingTest::SetIcmpEchoer(previousEcho);
        site::Controllers() = {};
        ProgramFolderTest::TearDown();
    }
    // The device holds the stored values, while the terminal below handles the commands. A test
    // changes the first to set up a reading and the second to force a failure.
    fake::FakeDevice& Device() { return fakes[1]->device; }  // controller 2, machine 22
    fake::FakeTerminal& Terminal() { return fakes[1]->terminal; }
    // Takes list positions. Position 0 means nothing chosen in both lists, so controller 2 is
    // position 2. Choosing a parameter also decides which values the third list offers.
    void Choose(int controller, int parameter) {
        form->Combo3->setCurrentIndex(controller);
        form->Combo2->setCurrentIndex(parameter);
    }
    QString Line() const { return form->LableOperation->text(); }

    managertest::AnsweringEcho echo;
    platform::IcmpEchoer* previousEcho = nullptr;
    std::vector<std::unique_ptr<managertest::FakeController>> fakes;
    // Held by pointer so that a test can close the screen and open a new one on restarted
    // controllers.
    std::unique_ptr<F_SetSystemManagement> form;
};

TEST_F(DoorControl, OpensOnDoorModeWithNoController) {
    EXPECT_EQ(form->windowTitle(), "Door Control");
    EXPECT_EQ(form->cmdMode2->text(), "Get");
    EXPECT_EQ(form->Combo2->count(), 28);
    EXPECT_EQ(form->Combo2->currentText(), "2 - DoorMode");
    EXPECT_EQ(form->CboTime->count(), 15);
    EXPECT_EQ(form->CboTime->itemText(14), "[ID&CD&FP]");
    EXPECT_EQ(form->Combo3->count(), 3);
    EXPECT_EQ(form->Combo3->currentText(), "None");
    // The entry shows the machine number, 20 + 2, and the name; the position in the list is the
    // controller number.
    EXPECT_EQ(form->Combo3->itemText(2), "22(Door 2)");
    // The clock (17), the separator (18) and the first and last counters (19 and 27) have no
    // values to choose from.
    for (int p : {17, 18, 19, 27}) {
        form->Combo2->setCurrentIndex(p);
        EXPECT_EQ(form->CboTime->count(), 0) << p;
    }
}

TEST_F(DoorControl, NothingChosenSendsNothing) {
    struct Case {
        int controller, parameter;
        QString shown;
    };
    // The full list of commands is compared before and after, so a read would be noticed as well
    // as a write.
    const std::vector<uint16_t> before = fakes[1]->Commands();
    // With neither chosen, the screen asks for the controller first. Get and Set must answer
    // alike.
    for (const Case& c : {Case{0, 2, "Select Controller"}, Case{2, 0, "Select Function"},
                          Case{0, 0, "Select Controller"}}) {
        for (QPushButton* b : {form->cmdMode2, form->cmdMode3}) {
            boxes.shown.clear();
            Choose(c.controller, c.parameter);
            b->click();
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text, c.shown);
            EXPECT_EQ(boxes.shown[0].title, "");
        }
    }
    EXPECT_EQ(fakes[1]->Commands(), before);
}

// Each setting: its parameter position, the device index it uses, a device value, the entry
// that value selects and its position; then a write of that entry: sent back ("OK"), refused by
// the screen (text 281, nothing sent) or refused by the SDK's range ("Invalid Data").
TEST_F(DoorControl, EverySettingReadsAndWritesThroughItsIndex) {
    const QString sent = "OK", kept = "Do not setting this item on program",
                  refused = "Invalid Data";
    // The parameter is a position in the list and index is the device's own number. They agree up
    // to 13; then 14, 15 and 16 use 15, 16 and 17.
    struct Case {
        int parameter;
        int32_t index;
        int32_t value;
        const char* entry;
        int position;
        QString set;
    };
    // Position and value often differ: relay 2 is position 1, 5 seconds is position 4, and the
    // card types 26, 30, 35 and 37 take positions 1 to 4. This is why an entry cannot be sent by
    // its position.
    const Case cases[] = {
        {1, 1, 2, "Relay 2", 1, sent},        {2, 2, 6, "[OPEN]", 6, sent},
        {3, 3, 5, "5Sec.", 4, sent},          {4, 4, 0, "No", 0, sent},
        {4, 4, 30, "30 Sec.", 30, sent},      {5, 5, 26, "26bit Wiegand", 1, kept},
        {5, 5, 30, "34bit Wiegand", 2, kept}, {5, 5, 35, "35bit Wiegand", 3, kept},
        {5, 5, 37, "37bit Wiegand", 4, kept}, {6, 6, 9, "9", 9, sent},
        {6, 6, 10, "NONE", 10, refused},      {7, 7, 0, "F1-0", 0, sent},
        {7, 7, 39, "F4-9", 39, sent},         {8, 8, 40, "NONE", 40, sent},
        {9, 9, 15, "F2-5", 15, sent},         {10, 10, 1, "Yes", 1, sent},
        {11, 11, 1, "Fire", 1, sent},         {12, 12, 0, "Off", 0, sent},
        {13, 13, 600, "600 Min.", 600, sent}, {13, 13, 0, "None", 0, sent},
        {14, 15, 1, "On", 1, sent},           {15, 16, 7, "ID : 7", 6, kept},
        {16, 17, 4, "115200 bps", 4, kept},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "parameter " << c.parameter << " value " << c.value);
        boxes.shown.clear();
        // Puts the value straight into the device, so Get is tested without relying on Set.
        Device().SetInfo(c.index, c.value);
        Choose(2, c.parameter);
        form->cmdMode2->click();
        EXPECT_EQ(form->CboTime->currentIndex(), c.position);
        EXPECT_EQ(form->CboTime->currentText(), c.entry);
        EXPECT_EQ(Line(), "OK");

        // A marker that no case uses. Without it the device would still hold the value just read,
        // and a Set that sent nothing would look like one that worked.
        Device().SetInfo(c.index, -99);
        const size_t writes = fakes[1]->Sent(kWriteInfo);
        form->cmdMode3->click();
        EXPECT_EQ(Line(), c.set);
        // A setting that was sent replaces the marker with the original value, which also proves
        // that the entry maps back to it. The other two outcomes leave the marker alone.
        EXPECT_EQ(Device().Info(c.index), c.set == sent ? c.value : -99);
        if (c.set == kept) {
            EXPECT_EQ(fakes[1]->Sent(kWriteInfo), writes);
        }
        EXPECT_TRUE(boxes.shown.empty());
    }
    EXPECT_EQ(Device().Info(14), 0);          // index 14 is never used
    EXPECT_EQ(fakes[1]->Sent(kAcquire), 0u);  // the screen takes no controller
}

TEST_F(DoorControl, AValueWithoutAnEntrySelectsNothing) {
    // Door modes end at 14, so 20 is a value the device can report but the list cannot show.
    Device().SetInfo(2, 20);
    Choose(2, 2);
    // An entry is chosen beforehand, so that -1 afterwards can come from nothing but the read
    // clearing it.
    form->CboTime->setCurrentIndex(3);
    form->cmdMode2->click();
    // Keeping the old entry would show a setting the controller does not have, and Set could then
    // write it.
    EXPECT_EQ(form->CboTime->currentIndex(), -1);
    EXPECT_EQ(Line(), "OK (20)");

    // Set with no entry sends nothing.
    const size_t writes = fakes[1]->Sent(kWriteInfo);
    form->cmdMode3->click();
    EXPECT_EQ(fakes[1]->Sent(kWriteInfo), writes);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Value ERROR");
    EXPECT_EQ(Device().Info(2), 20);
}

// A failed read must clear the list and show an error, and a failed write must show one too.
// Neither may look like a success.
TEST_F(DoorControl, ARefusedCallSelectsNothingAndShowsTheError) {
    struct Case {
        const char* name;
        uint16_t code;
        int parameter;
        bool set;
    };
    for (const Case& c :
         {Case{"card type read", kReadInfo, 5, false}, Case{"door mode read", kReadInfo, 2, false},
          Case{"door time write", kWriteInfo, 3, true},
          Case{"counter read", kReadStatus, 19, false}}) {
        SCOPED_TRACE(c.name);
        // Each case starts again with new fakes, so the answer scripted for the last one cannot
        // affect it. The form goes before the connections, as in TearDown.
        form.reset();
        Mod_TQ7000::fnc_DisconnectAll();
        fakes.clear();
        site::Controllers() = {};
        ASSERT_TRUE(managertest::StartControllers(2, 20, 0, "Door", fakes));
        form = std::make_unique<F_SetSystemManagement>();
        // Scripted after the start and just for one command, so the rest of the terminal goes on
        // working.
        Terminal().SetHandler(c.code, fake::Scripted(fake::Script{0, {}}));
        Choose(2, c.parameter);
        // A write needs an entry to send, and position 4 is the 5 seconds of the table above. A
        // read gets position 2 where the list has one, so that clearing it can be seen.
        form->CboTime->setCurrentIndex(c.set ? 4 : 2);
        (c.set ? form->cmdMode3 : form->cmdMode2)->click();
        if (!c.set) {
            EXPECT_EQ(form->CboTime->currentIndex(), -1);
        }
        EXPECT_FALSE(Line().isEmpty());
        EXPECT_NE(Line(), "OK");
        // Also rules out the form "OK (20)", which belongs to a read that worked but found no
        // entry.
        EXPECT_FALSE(Line().startsWith("OK"));
    }
}

TEST_F(DoorControl, CountersShowTheirNumberAlone) {
    // Gives the nine counters different values, 101 to 109, so that reading the wrong one cannot
    // pass.
    for (int i = 1; i <= 9; ++i) Device().SetStatus(i, 100 + i);
    for (int p = 19; p <= 27; ++p) {
        SCOPED_TRACE(p);
        boxes.shown.clear();
        Choose(2, p);
        form->cmdMode2->click();
        // Position p reads counter p - 18: position 19 shows 101 and position 27 shows 109.
        EXPECT_EQ(Line(), QString::number(100 + p - 18));
        form->cmdMode3->click();
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, "Invalid Item to set");
    }
    // The separator reads nothing and refuses a write.
    boxes.shown.clear();
    const std::vector<uint16_t> before = fakes[1]->Commands();
    // Position 18 divides the settings from the counters and has nothing behind it.
    Choose(2, 18);
    form->cmdMode2->click();
    EXPECT_EQ(Line(), "");
    form->cmdMode3->click();
    EXPECT_EQ(fakes[1]->Commands(), before);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Invalid Item to set");
}

TEST_F(DoorControl, TheClock) {
    // 2024-03-05 09:07:05: 8830 days after 2000-01-01 (24 years with 6 leap days, then 31 + 29
    // + 4 days), and 32825 seconds.
    Device().SetClock(8830u * 86400u + 32825u);
    Choose(2, 17);
    form->cmdMode2->click();
    // The date follows the computer's regional format, so the expected text is built the same way;
    // the hour has no leading zero.
    const QString date = QLocale::system().toString(QDate(2024, 3, 5), QLocale::ShortFormat);
    EXPECT_EQ(Line(), "Success(" + date + " 9:07:05)");

    form->cmdMode3->click();
    EXPECT_EQ(Line(), "OK");
    // Wall-clock seconds since 2000, as the terminal counts them.
    const QDateTime now = QDateTime::currentDateTime();
    // Whole days times 86400 plus the seconds of today, both from local date and time. Going
    // through UTC would bring in the time zone and fail away from Greenwich.
    const qint64 local =
        QDate(2000, 1, 1).daysTo(now.date()) * 86400 + now.time().msecsSinceStartOfDay() / 1000;
    // Made signed before subtracting, as the controller's clock may be slightly ahead or behind.
    const qint64 set = local - static_cast<qint64>(Device().Clock());
    // Two minutes allow for a slow run, yet a clock set in UTC would miss by at least the zone's
    // offset.
    EXPECT_LE(std::llabs(set), 120) << "the controller took the PC's local time";

    Terminal().SetHandler(kReadClock, fake::Scripted(fake::Script{0, {}}));
    form->cmdMode2->click();
    EXPECT_EQ(Line(), "Fail");
}

// Not a check: with PORTORA_SCREENSHOTS naming a folder, the form after a read, saved there as
// a PNG file.
TEST_F(DoorControl, Screenshot) {
    const QString folder = qEnvironmentVariable("PORTORA_SCREENSHOTS");
    // Skipped unless the variable is set, so ordinary runs write no picture.
    if (folder.isEmpty()) GTEST_SKIP() << "PORTORA_SCREENSHOTS not set";
    Device().SetInfo(3, 5);
    Choose(2, 3);
    form->cmdMode2->click();
    form->show();
    // Gives the window time to be laid out and painted before it is captured.
    QTest::qWait(200);
    ASSERT_TRUE(form->grab().save(folder + "/setsystemmanagement.png"));
}

}  // namespace
