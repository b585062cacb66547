// The device control against fake terminals on loopback, through the real SDK and link.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstring>
#include <fstream>
#include <vector>

#include "data/device_control.h"
#include "testing/fake_device.h"
#include "testing/fake_media.h"
#include "testing/fake_terminal.h"

namespace {

using device::DeviceErrorText;
using device::False;
using device::True;
using device::TRV9QPC;
using fake::Bytes;

// Member order matters: device is built on terminal, so terminal has to be declared before it. The
// port is known only once Listen has returned, hence the assignment in the body.
struct Controller {
    Controller(int32_t id, const char* address)
        : address(address),
          terminal(fake::Options{static_cast<uint16_t>(id), 55}),
          device(terminal) {
        port = terminal.Listen(address);
    }
    QString address;
    fake::FakeTerminal terminal;
    fake::FakeDevice device;
    uint16_t port;
};

class DeviceControl : public ::testing::Test {
  protected:
    void SetUp() override {
        QString address = one.address;
        // The 55 is the same number the terminal's options were given, and 3 is the ID under which
        // the later calls find this connection.
        ASSERT_EQ(element[1].ConnectTcpip(3, address, one.port, 55), True);
    }
    // Takes ID 3 out of the registry the elements share, so the next test can connect its own
    // terminal under that ID.
    void TearDown() override { element[1].Disconnect(3); }
    Controller one{3, "127.0.0.2"};
    TRV9QPC element[2];  // element 0 is never connected
};

TEST_F(DeviceControl, OperationsReachTheTerminal) {
    std::vector<int32_t> record(device::kEnrollInts);
    // Multiples of 31 make each entry different, so a shifted or swapped entry would show when the
    // record is read back.
    for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<int32_t>(i * 31);
    EXPECT_EQ(element[1].SetEnrollData(3, 1234, record.data()), True);
    std::vector<int32_t> back(device::kEnrollInts);
    EXPECT_EQ(element[1].GetEnrollData(3, 1234, back.data()), True);
    EXPECT_EQ(back, record);

    int32_t info[4] = {1, 2, 1, 5}, infoBack[4] = {};
    EXPECT_EQ(element[1].SetUserInfo(3, 1234, info), True);
    EXPECT_EQ(element[1].GetUserInfo(3, 1234, infoBack), True);
    EXPECT_EQ(std::vector<int32_t>(infoBack, infoBack + 4), std::vector<int32_t>(info, info + 4));

    // The spaces around the name do not reach the terminal: "  Park  " is stored as "Park".
    QString name = QStringLiteral("  Park  ");
    EXPECT_EQ(element[1].SetUserName(3, 1234, name), True);
    EXPECT_EQ(one.device.Name(1234), u"Park");

    EXPECT_EQ(element[1].EnableDevice(3, False), True);
    EXPECT_FALSE(one.device.Enabled());
    EXPECT_EQ(element[1].EnableDevice(3, True), True);

    // Element 0 reaches the same terminal through the shared registry.
    EXPECT_EQ(element[0].SetDoorStatus(3, 2, 0), True);
    EXPECT_EQ(element[0].SetDoorStatus(3, 6, -1), True);
    EXPECT_EQ(one.device.DoorCommands(),
              (std::vector<std::pair<int32_t, int32_t>>{{2, 0}, {6, -1}}));

    one.device.SetDoorSensor(1);
    // The same string carries the request in and the answer out, so the parse calls after
    // GeneralOperationXML read the terminal's reply.
    QString doc;
    element[1].XML_AddString(doc, "REQUEST", "GetLockStatus");
    element[1].XML_AddString(doc, "MSGTYPE", "request");
    element[1].XML_AddInt(doc, "MachineID", 3);
    EXPECT_EQ(element[1].GeneralOperationXML(3, doc), True);
    EXPECT_EQ(element[1].XML_ParseInt(doc, "DoorSensor"), 1);
    // A missing tag gives 0, which a caller cannot tell from a real 0.
    EXPECT_EQ(element[1].XML_ParseInt(doc, "Missing"), 0);

    one.device.AddAccessRecord(Bytes(12, 0));
    EXPECT_EQ(element[1].ReadGeneralLogData(3), True);
    int32_t v[12];
    EXPECT_EQ(element[1].GetGeneralLogData(3, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8],
                                           v[9], v[10], v[11]),
              True);
    EXPECT_EQ(element[1].GetGeneralLogData(3, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8],
                                           v[9], v[10], v[11]),
              False);
    // One record was added, so the first read succeeded and the second returned False. Code 502
    // marks that as the end of the data, which a reading loop must treat differently from a
    // failure.
    int32_t code = -1;
    EXPECT_EQ(element[1].GetLastError(3, code), True);
    EXPECT_EQ(code, 502);
    EXPECT_EQ(DeviceErrorText(code), "All data have been read");

    EXPECT_EQ(element[1].SetDeviceTime(3), True);
    int32_t y, mo, d, h, mi, s, wd;
    EXPECT_EQ(element[1].GetDeviceTime(3, y, mo, d, h, mi, s, wd), True);
    EXPECT_GE(y, 2000);
    EXPECT_EQ(element[1].Restart(3), True);
}

TEST_F(DeviceControl, FailuresAreFalse) {
    int32_t code = 0;
    // For an unknown ID GetLastError itself returns False. Further down, ID 3 is registered, so
    // the call returns True and the code describes the failed read.
    EXPECT_EQ(element[1].GetLastError(9, code), False);  // never connected
    EXPECT_EQ(code, 501);
    std::vector<int32_t> record(device::kEnrollInts);
    EXPECT_EQ(element[1].GetEnrollData(3, 99, record.data()), False);  // no such user
    EXPECT_EQ(element[1].GetLastError(3, code), True);
    EXPECT_EQ(DeviceErrorText(code), "Can 't send data to device");
}

// Dispatch 38 against a terminal that takes sector images in sectors of 1000 bytes.
TEST_F(DeviceControl, FirmwareUpgradeReportsPercentsAndFailsWith501) {
    fake::FakeMedia media(one.terminal, one.device);
    one.device.SetInfo(100, 0x65010003);
    media.SetPieceSize(1000);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString good = folder.filePath("firmware.bin"), bad = folder.filePath("other.bin");
    Bytes image(2500, 0x33);
    const uint8_t header[16] = {0x57, 0x42, 0x5A, 0xA5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x65};
    std::copy(std::begin(header), std::end(header), image.begin());
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the upgrade reads it.
    std::ofstream(good.toStdString(), std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
    // The second image differs from the good one in this byte alone, so its refusal can only come
    // from here.
    image[15] = 0x66;  // another type
    std::ofstream(bad.toStdString(), std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));

    std::vector<int32_t> percents;
    EXPECT_EQ(element[1].FirmwareUpgrade(3, good, [&](int32_t p) { percents.push_back(p); }), True);
    // The 2500 bytes go out in sectors of 1000, so the progress is 0, 1000/2500 = 40, 2000/2500 =
    // 80 and then 100. The list ends with 100 twice, so a progress display has to accept a
    // repeated value.
    EXPECT_EQ(percents, (std::vector<int32_t>{0, 40, 80, 100, 100}));
    EXPECT_EQ(media.FirmwareLength(), 2500u);
    EXPECT_EQ(element[0].FirmwareUpgrade(3, good), True);  // no progress wanted

    percents.clear();
    EXPECT_EQ(element[1].FirmwareUpgrade(3, bad, [&](int32_t p) { percents.push_back(p); }), False);
    // The file is refused before the first report, so not even a 0 arrives.
    EXPECT_TRUE(percents.empty());
    int32_t code = 0;
    EXPECT_EQ(element[1].GetLastError(3, code), True);
    EXPECT_EQ(code, 501);
    EXPECT_EQ(element[1].FirmwareUpgrade(3, folder.filePath("missing.bin")), False);
    EXPECT_EQ(element[1].FirmwareUpgrade(9, good), False);  // never connected
}

// The texts the operator reads for a few codes the terminal and the link give, and none for a
// code that has no text.
TEST(DeviceErrorTexts, AsTheOperatorReadsThem) {
    struct Case {
        int32_t code;
        const char* text;
    };
    // The texts are compared exactly, including the space in "Can 't" for 101, which the text for
    // 501 does not have. Codes without a text, such as 9 and -1, give an empty string, so a caller
    // that shows the result needs wording of its own for them.
    const Case cases[] = {
        {0, "OK"},
        {7, "The Password (or the machine ID) is incorrect"},
        {101, "Can 't send data to device"},
        {501, "Can't operate the device properly (or none data)"},
        {502, "All data have been read"},
        {9, ""},
        {-1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(DeviceErrorText(c.code), QString(c.text));
    }
}

}  // namespace
