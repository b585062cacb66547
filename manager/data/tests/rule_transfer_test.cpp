// Rule tables built from the site tables and settings, and sent to fake controllers.
#include <gtest/gtest.h>

#include <vector>

#include "config/message_box.h"
#include "config/mod_pingtest.h"
#include "config/setup_config.h"
#include "data/controller_hold.h"
#include "data/device_controls.h"
#include "data/mod_transferdata_rules.h"
#include "testing/fake_controllers.h"
#include "testing/fake_device.h"
#include "testing/fake_terminal.h"
#include "testing/program_state_reset.h"
#include "testing/recorded_boxes.h"

namespace {

using namespace Mod_TransferData;
using managertest::RecordedBoxes;
using Answering = managertest::AnsweringEcho;
using Controller = managertest::FakeController;

// Copies one row out of a flat table so that it can be compared as a whole. Rows count from 0 and
// `ints` is the row width: row 1 of width 4 is elements 4 to 7. The caller has to keep the row
// inside the table.
std::vector<int32_t> Row(const int32_t* table, int row, int ints) {
    return std::vector<int32_t>(table + row * ints, table + (row + 1) * ints);
}

TEST(RuleTables, HolidayRows) {
    site::HolidayTable& h = site::Holidays();
    h = {};
    h.HolidayCount = 3;
    h.HolidayDate[1] = "2024-05-05";
    // A holiday with Used "0" takes no row, so the second holiday moves up to row 0 and the third
    // to row 1. The year is not part of a row.
    h.Used[1] = "0";
    h.HolidayDate[2] = "2024-12-25";
    h.Used[2] = "1";
    h.HolidayDate[3] = "2025-01-01";
    h.Used[3] = "1";
    HolidayRows rows;
    // The blank rows have to be written first, because building fills only the rows of holidays in
    // use and leaves the rest as they were.
    BlankHolidayRows(rows);
    BuildHolidayRows(rows);
    EXPECT_EQ(Row(rows.data(), 0, 4), (std::vector<int32_t>{1, 12, 25, 0}));
    EXPECT_EQ(Row(rows.data(), 1, 4), (std::vector<int32_t>{1, 1, 1, 0}));
    EXPECT_EQ(Row(rows.data(), 2, 4), (std::vector<int32_t>{0, 1, 1, 0}));  // blank stays
}

TEST(RuleTables, TimezoneRows) {
    site::TimezoneTable& t = site::Timezones();
    t = {};
    t.TimezoneCount = 2;
    t.TimeZoneNo[1] = "3";
    // The sixteen times are eight pairs of start and end, and each pair becomes one row of the
    // zone.
    for (int kind = 1; kind <= 16; ++kind) t.TimeZoneTime[1][kind] = "08:30:00";
    t.TimeZoneTime[1][6] = "17:45:00";  // Monday's end
    t.TimeZoneNo[2] = "254";
    TimezoneRows rows;
    BlankTimezoneRows(rows);
    BuildTimezoneRows(rows);
    EXPECT_EQ(Row(rows.data(), 15, 6), (std::vector<int32_t>{0, 255, 0, 0, 23, 59}));
    // Zone n starts at row (n - 1) * 8, so zone 3 fills rows 16 to 23 and row 15 is still blank.
    // The second number of a row is one bit for its pair: 1 for the first, 128 for the eighth.
    EXPECT_EQ(Row(rows.data(), 16, 6), (std::vector<int32_t>{1, 1, 8, 30, 8, 30}));
    // Kind 6 is the end of the third pair, so 17:45 lands in row 16 + 2 = 18, whose bit is 4.
    EXPECT_EQ(Row(rows.data(), 18, 6), (std::vector<int32_t>{1, 4, 8, 30, 17, 45}));
    EXPECT_EQ(Row(rows.data(), 23, 6)[1], 128);
    // Zone 254 starts at row 253 * 8 = 2024 and ends at row 2031. Its rows are written although no
    // times were set for it.
    EXPECT_EQ(Row(rows.data(), 2031, 6)[1], 128);  // zone 254 ends here
    EXPECT_EQ(Row(rows.data(), 2032, 6)[0], 0);
}

// Three controllers sit at positions 1 to 3 with machine numbers 41 to 43. The array c counts from
// 0, so position k is c[k - 1].
class RuleTransfer : public ::testing::Test {
  protected:
    void SetUp() override {
        managertest::ResetProgramState();
        previousBoxes = SetMessageBoxes(&boxes);
        previousEcho = Mod_PingTest::SetIcmpEchoer(&echo);
        ::Setup().ISCommTypeTcpIp = 1;
        site::ControllerTable& t = site::Controllers();
        t.ControllerCount = 3;
        for (int k = 1; k <= 3; ++k) {
            t.ID[k] = QString::number(40 + k);
            t.Address[k] = QString("127.0.0.%1").arg(40 + k);
            device::TRV9QPC1().Create(k);
            QString address = t.Address[k];
            ASSERT_TRUE(
                device::TRV9QPC1().Element(k)->ConnectTcpip(40 + k, address, c[k - 1]->port, 5));
        }
    }
    void TearDown() override {
        // The links are closed here while the fakes are still alive, since the members are
        // destroyed only after TearDown.
        Mod_TQ7000::fnc_DisconnectAll();
        SetMessageBoxes(previousBoxes);
        Mod_PingTest::SetIcmpEchoer(previousEcho);
    }
    // Asks the controller itself over the open link, so a test compares what arrived and not what
    // the program meant to send. The result of the call is not checked: rows that stay all zero
    // can also mean a failed read.
    std::vector<int32_t> ReadBack(int k, int kind, int ints) {
        std::vector<int32_t> rows(ints);
        device::TRV9QPC1().Element(k)->GetDeviceLongInfo(40 + k, kind, rows.data());
        return rows;
    }
    RecordedBoxes boxes;
    Answering echo;
    MessageBoxes* previousBoxes = nullptr;
    platform::IcmpEchoer* previousEcho = nullptr;
    std::unique_ptr<Controller> c[3] = {std::make_unique<Controller>(41, "127.0.0.41", 5),
                                        std::make_unique<Controller>(42, "127.0.0.42", 5),
                                        std::make_unique<Controller>(43, "127.0.0.43", 5)};
};

TEST_F(RuleTransfer, RefusedHolidaySendGoesOnWithTheNextController) {
    site::Holidays() = {};
    site::Holidays().HolidayCount = 1;
    site::Holidays().HolidayDate[1] = "2024-12-25";
    site::Holidays().Used[1] = "1";
    // Called without a table, this blanks the rows the program keeps for itself, which the send
    // below works from.
    BlankHolidayRows();
    // Only the middle controller refuses, so the result shows that the one before it and the one
    // after it are both served.
    c[1]->terminal.SetHandler(0x11A, fake::Scripted(fake::Script{0, {}}));
    fnc_SendHoliday();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].title, "Error");
    EXPECT_EQ(boxes.shown[0].text, "Can 't send data to device");
    for (int k : {0, 2}) {
        EXPECT_EQ(c[k]->Sent(0x11A), 1u);
        // The 1024 integers are 256 rows of four. Row copies what it needs, so the temporary from
        // ReadBack may go at the end of the statement.
        EXPECT_EQ(Row(ReadBack(k + 1, 1, 1024).data(), 0, 4), (std::vector<int32_t>{1, 12, 25, 0}));
    }
    // Every controller was given back.
    for (auto& ctl : c) EXPECT_TRUE(ctl->device.Enabled());
}

TEST_F(RuleTransfer, TimezoneSelection) {
    site::Timezones() = {};
    BlankTimezoneRows();
    // The selection is one ahead of the position: 0 sends to nobody and 2 reaches position 1,
    // which is c[0]. Through the buffer call, 1 reaches all three.
    fnc_SendTimezone(0);
    for (auto& ctl : c) EXPECT_EQ(ctl->Sent(0x11A), 0u);
    fnc_SendTimezone(2);
    EXPECT_EQ(c[0]->Sent(0x11A), 1u);
    EXPECT_EQ(c[1]->Sent(0x11A), 0u);
    fnc_SendTimezoneBuffer(1);
    for (auto& ctl : c) EXPECT_GE(ctl->Sent(0x11A), 1u);
    fnc_SendTimezone(5);  // beyond the controllers
    // The one table counted here came from the send to all, so a selection past the last
    // controller adds nothing.
    EXPECT_EQ(c[2]->Sent(0x11A), 1u);

    // Read back into the program's table.
    TimezoneDeviceTable()[0] = 77;
    // Blank rows have been sent to all three controllers by now, so the 77 planted in the table
    // must give way to the 0 and 255 that start a blank row.
    fnc_GetTimezone(1);
    EXPECT_EQ(TimezoneDeviceTable()[0], 0);
    EXPECT_EQ(TimezoneDeviceTable()[1], 255);
}

TEST_F(RuleTransfer, SpecialFunctionRows) {
    SpecialFunctionLists& s = ::Setup().SpecialFunctionTables;
    // The setting holds six numbers for a door row, and the device row has seven: a leading flag,
    // then those six. A day mask of 0 turns the flag off but the other numbers are still sent, as
    // the 7 shows.
    s.DoorMode[0] = 0;  // row 0: day mask 0
    s.DoorMode[1] = 7;
    s.DoorMode[6] = 255;  // row 1: every day
    s.DoorMode[11] = 3;   // its door mode
    s.BellTime[0] = 255;
    s.BellTime[3] = 30;
    // Values above 40 are cut to 40, so 255 and 41 both arrive as 40, while 40 and 0 pass
    // unchanged.
    s.NoActFkey = {255, 41, 40, 0};
    // Each daylight row takes five numbers. Unlike a door row that is off, a row whose date does
    // not exist is sent as zeros throughout, with none of its numbers kept.
    s.DayLight = {31, 3, 30, 2, 0, 31, 2, 30, 2, 0};  // rows 2 (31-02-30) to 4 (month 0): no date
    fnc_SendDayLight(1);
    fnc_SendDoorMode(1);
    fnc_SendBellTime(1);
    fnc_SendNoActFkey(1);
    const auto daylight = ReadBack(1, 3, 24);
    EXPECT_EQ(Row(daylight.data(), 0, 6), (std::vector<int32_t>{1, 31, 3, 30, 2, 0}));
    for (int r = 1; r < 4; ++r) EXPECT_EQ(Row(daylight.data(), r, 6), std::vector<int32_t>(6, 0));
    const auto door = ReadBack(1, 4, 70);
    EXPECT_EQ(Row(door.data(), 0, 7), (std::vector<int32_t>{0, 0, 7, 0, 0, 0, 0}));
    EXPECT_EQ(Row(door.data(), 1, 7), (std::vector<int32_t>{1, 255, 0, 0, 0, 0, 3}));
    EXPECT_EQ(Row(ReadBack(1, 5, 100).data(), 0, 5), (std::vector<int32_t>{1, 255, 0, 0, 30}));
    EXPECT_EQ(ReadBack(1, 8, 4), (std::vector<int32_t>{40, 40, 40, 0}));
    // Dropped dates and cut values are handled without a message to the user.
    EXPECT_TRUE(boxes.shown.empty());
}

}  // namespace
