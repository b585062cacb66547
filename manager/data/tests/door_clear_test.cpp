// Door reads and device clears against a fake controller whose ID differs from its position.
#include <gtest/gtest.h>

#include <vector>

#include "config/message_box.h"
#include "config/mod_pingtest.h"
#include "config/setup_config.h"
#include "data/controller_hold.h"
#include "data/device_controls.h"
#include "data/mod_transferdata_door.h"
#include "testing/fake_controllers.h"
#include "testing/fake_device.h"
#include "testing/fake_terminal.h"
#include "testing/program_state_reset.h"
#include "testing/recorded_boxes.h"

namespace {

using namespace Mod_TransferData;
using managertest::RecordedBoxes;
using Answering = managertest::AnsweringEcho;

// The fixture puts one controller at position 2 with machine number 57, and leaves position 1
// without an ID or a connection. A call that mixes up position and machine number therefore fails
// here instead of passing by chance.
class DoorAndClears : public ::testing::Test {
  protected:
    void SetUp() override {
        managertest::ResetProgramState();
        previousBoxes = SetMessageBoxes(&boxes);
        previousEcho = Mod_PingTest::SetIcmpEchoer(&echo);
        ::Setup().ISCommTypeTcpIp = 1;
        site::ControllerTable& t = site::Controllers();
        t.ControllerCount = 2;
        t.ID[2] = "57";  // controller 2 is machine 57
        t.ControllerName[2] = "Back Door";
        t.Address[2] = "127.0.0.57";
        // The element at position 2 has to exist before Element(2) can be asked to connect. The
        // fake terminal is already listening by now, because the members are built before SetUp
        // runs.
        device::TRV9QPC1().Create(2);
        QString address = t.Address[2];
        ASSERT_TRUE(device::TRV9QPC1().Element(2)->ConnectTcpip(57, address, port, 3));
    }
    void TearDown() override {
        device::TRV9QPC1().Element(2)->Disconnect(57);
        SetMessageBoxes(previousBoxes);
        Mod_PingTest::SetIcmpEchoer(previousEcho);
    }
    RecordedBoxes boxes;
    Answering echo;
    MessageBoxes* previousBoxes = nullptr;
    platform::IcmpEchoer* previousEcho = nullptr;
    fake::FakeTerminal terminal{fake::Options{57, 3}};
    fake::FakeDevice device{terminal};
    // Members are initialised in the order they are declared, so terminal has to stay above device
    // and port: one is built on it and the other calls Listen on it.
    uint16_t port = terminal.Listen("127.0.0.57");
};

TEST_F(DoorAndClears, DoorSensorByStatus) {
    struct Case {
        int32_t status, expected;
    };
    // Statuses 2, 4 and 6 read as 1, and 1, 3 and 7 read as 0. The status is thus mapped to a flag
    // and not passed through.
    for (const Case c : {Case{4, 1}, Case{2, 1}, Case{6, 1}, Case{3, 0}, Case{1, 0}, Case{7, 0}}) {
        device.SetDoor(c.status, 99);
        EXPECT_EQ(fnc_GetDoorSensor(2), c.expected) << c.status;
    }
    // The scripted handler takes the place of the fake's own answer to this command. The read then
    // gives -1, which keeps a failed read apart from a door that reads 0.
    terminal.SetHandler(0x11B, fake::Scripted(fake::Script{0, {}}));
    EXPECT_EQ(fnc_GetDoorSensor(2), -1);
}

TEST_F(DoorAndClears, DoorModeAndLockStatus) {
    // The mode is read from info number 2, so the 5 stored there has to come back unchanged.
    device.SetInfo(2, 5);
    EXPECT_EQ(fnc_GetDoorMode(2), 5);
    device.SetDoorSensor(1);
    EXPECT_EQ(fnc_GetLockStatusXML(2), 1);
    // The request names the controller's machine number, not its position.
    ASSERT_FALSE(device.XmlRequests().empty());
    EXPECT_NE(device.XmlRequests().back().find("<MachineID>57</MachineID>"), std::string::npos);
    device.SetXmlAnswer([](const std::string&) { return std::string("<Other>1</Other>\r\n"); });
    // This handler plays the whole exchange by hand: acknowledge, take the request, announce the
    // length of the answer, then send it. The steps are chained with &&, so the first one that
    // fails ends the exchange. The length must match the bytes sent, here 18 with the line end.
    terminal.SetHandler(0x200, [](fake::Session& s, const fake::Command& c) {
        const std::string answer = "<Other>1</Other>\r\n";
        if (s.Ack() && s.Exe(1, 0) && s.RecvBig(c.p32) && s.Exe(1, 0) &&
            s.Exe(1, static_cast<uint32_t>(answer.size())))
            s.SendBig(fake::Bytes(answer.begin(), answer.end()));
    });
    EXPECT_EQ(fnc_GetLockStatusXML(2), 0);  // no "DoorSensor": the same as closed
    terminal.SetHandler(0x117, fake::Scripted(fake::Script{0, {}}));
    EXPECT_EQ(fnc_GetDoorMode(2), -1);
}

TEST_F(DoorAndClears, LockStatusByAnswer) {
    struct Case {
        const char* name;
        int32_t sensor;
        bool refused;  // the terminal refuses the general operation
        int32_t expected;
    };
    // The refusal replaces the device's handler, so it comes last.
    for (const Case c : {Case{"open", 1, false, 1}, Case{"closed", 0, false, 0},
                         Case{"open, operation fails", 1, true, -1}}) {
        // The refused case sets the sensor to 1, so its -1 can come only from the refusal and not
        // from a closed door.
        device.SetDoorSensor(c.sensor);
        if (c.refused) terminal.SetHandler(0x200, fake::Scripted(fake::Script{0, {}}));
        EXPECT_EQ(fnc_GetLockStatusXML(2), c.expected) << c.name;
    }
}

TEST_F(DoorAndClears, Clears) {
    // One record goes in each log, so the zero counts below show that the one call emptied both.
    device.AddAccessRecord(fake::Bytes(12, 1));
    device.AddSuperRecord(fake::Bytes(12, 1));
    fnc_EventClear(2);
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(device.UnreadAccess(), 0u);
    EXPECT_EQ(device.UnreadSuper(), 0u);
    EXPECT_TRUE(device.Enabled());

    // Only the access log could be emptied: the error shows and the controller is released.
    terminal.SetHandler(0x10E, fake::Scripted(fake::Script{1, {{fake::Phase::Exe, 0, 0, {}, 0}}}));
    fnc_EventClear(2);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text,
              "Back Door (ID 57): Can't operate the device properly (or none data)");
    // The controller must be enabled again on the failing path too, or it would stay out of use
    // after an error.
    EXPECT_TRUE(device.Enabled());

    device.PutUser(1, fake::Bytes(2864));
    fnc_MemoryClear(2);
    EXPECT_EQ(device.UserCount(), 0u);
    // The count is still 1 from the failed event clear above: a memory clear that works shows no
    // box of its own.
    EXPECT_EQ(boxes.shown.size(), 1u);

    // A refused memory clear names the controller beside the terminal's answer.
    device.PutUser(1, fake::Bytes(2864));
    terminal.SetHandler(0x113,  // ClearKeeperData
                        fake::Scripted(fake::Script{1, {{fake::Phase::Exe, 0, 0, {}, 0}}}));
    fnc_MemoryClear(2);
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].text,
              "Back Door (ID 57): Can't operate the device properly (or none data)");
    // The user put back before the refused clear is still held, so the failure left the data
    // alone.
    EXPECT_EQ(device.UserCount(), 1u);
    EXPECT_TRUE(device.Enabled());
}

// Command 0x102 is refused, so neither clear gets hold of the controller. Each must then say so
// once and send nothing that empties a log or the users.
TEST_F(DoorAndClears, ClearsSayWhenTheControllerCannotBeTaken) {
    terminal.SetHandler(0x102, fake::Scripted(fake::Script{0, {}}));
    device.AddAccessRecord(fake::Bytes(12, 1));
    device.PutUser(1, fake::Bytes(2864));
    for (auto clear : {&fnc_EventClear, &fnc_MemoryClear}) {
        // The list is emptied on each pass, so the count of one below belongs to the clear just
        // called.
        boxes.shown.clear();
        clear(2);
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, "Back Door (ID 57): Can 't send data to device");
        EXPECT_EQ(boxes.shown[0].title, "");
    }
    // The record and the user put in at the start are both still there after the two attempts.
    EXPECT_EQ(device.UnreadAccess(), 1u);
    EXPECT_EQ(device.UserCount(), 1u);
}

}  // namespace
