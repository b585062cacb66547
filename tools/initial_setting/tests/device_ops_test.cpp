// The smaller terminal operations through the real link against the fake terminal.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "device_ops.h"
#include "link_test_util.h"
#include "terminal_ops.h"
#include "testing/fake_device.h"

namespace {

using namespace linktest;
using vmset::Qzpccomm;

// Keeps what an operation reports in the order it came, so that a test can compare whole lists.
// Nothing is cleared between runs: a test that runs several operations on one view sees their
// reports added up.
class RecordingView : public vmset::OperationView {
  public:
    void Status(const QString& text) override { statuses << text; }
    void Progress(int position) override { positions.push_back(position); }
    void Poll() override { ++polls; }
    QStringList statuses;
    std::vector<int> positions;
    int polls = 0;
};

// Gives each test a listening fake terminal, a scratch folder and a view. Each Run makes a
// connection of its own, while the fake device goes on collecting, so what it received adds up
// over a test's runs.
class DeviceOps : public ::testing::Test {
  protected:
    void SetUp() override {
        port_ = terminal_.Listen("127.0.0.1");
        ASSERT_NE(port_, 0);
    }
    // Returns the operation's own result, or -2 when the connection failed and -1 when the thread
    // set nothing, so neither can pass for the operation's 0 or 1. OnNewThread has to return only
    // after the function has ended, since rc is captured by reference and read right after it.
    int Run(const std::function<int()>& op) {
        int rc = -1;
        OnNewThread([&] {
            // The mode is left at the profile's default, which must be "Ethernet" for the address
            // and port set here to be used.
            CVMSetProfile p;
            p.ip_address = kLocal1;
            p.tcp_port = port_;
            rc = vmset::ConnectTerminal(Qzpccomm(), p) ? op() : -2;
            Qzpccomm().EndX();
        });
        return rc;
    }
    // The bytes are complete on disk once this returns, because the QFile closes as it goes out of
    // scope.
    QString File(const char* name, const QByteArray& bytes) {
        QFile f(dir_.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    // A resource that starts with the four mark bytes the upload looks for, followed by filler.
    // The size must be at least 4.
    static QByteArray Resource(int size) {
        QByteArray b(size, '\x5C');
        b[0] = 0x53, b[1] = 0x52, b[2] = 0x00, b[3] = 0x60;
        return b;
    }
    // The order matters: device_ is built on terminal_, so terminal_ is declared before it and
    // destroyed after it.
    fake::FakeTerminal terminal_;
    fake::FakeDevice device_{terminal_};
    uint16_t port_ = 0;
    QTemporaryDir dir_;
    RecordingView view_;
};

// Counting up carries through the last three bytes only: 0E FF becomes 0F 00, and FF FF FF is
// refused because the carry would reach the first three. The address is compared only after a
// success.
TEST(NextMacAddress, StaysInTheLastThreeBytes) {
    struct Case {
        vmset::MacBytes in;
        bool ok;
        vmset::MacBytes out;
    } const cases[] = {
        {{0x02, 0x5A, 0x3C, 0x71, 0x0E, 0x94}, true, {0x02, 0x5A, 0x3C, 0x71, 0x0E, 0x95}},
        {{0x02, 0x5A, 0x3C, 0x71, 0x0E, 0xFF}, true, {0x02, 0x5A, 0x3C, 0x71, 0x0F, 0x00}},
        {{0x02, 0x5A, 0x3C, 0x71, 0xFF, 0xFF}, true, {0x02, 0x5A, 0x3C, 0x72, 0x00, 0x00}},
        {{0x02, 0x5A, 0x3C, 0xFF, 0xFF, 0xFF}, false, {}},
        {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, false, {}},
    };
    for (const Case& c : cases) {
        vmset::MacBytes mac = c.in;
        SCOPED_TRACE(vmset::MacAddr2Str(mac).toStdString());
        EXPECT_EQ(vmset::NextMacAddress(mac), c.ok);
        if (c.ok) {
            EXPECT_EQ(mac, c.out);
        }
    }
}

TEST_F(DeviceOps, SmallWrites) {
    ASSERT_EQ(Run([] {
                  return vmset::WriteMacAddress(Qzpccomm(), {2, 0x5A, 0x3C, 0x71, 0x0E, 0x94});
              }),
              1);
    EXPECT_EQ(device_.Received(0x0513),
              (std::vector<fake::Bytes>{{0x02, 0x5A, 0x3C, 0x71, 0x0E, 0x94}}));
    ASSERT_EQ(Run([] { return vmset::RestartTerminal(Qzpccomm()); }), 1);
    ASSERT_EQ(Run([] { return vmset::AdjustSensor(Qzpccomm()); }), 1);
    // Both runs show up in one list, in the order in which they were made.
    EXPECT_EQ(device_.SimpleCommands(), (std::vector<uint16_t>{0x0510, 0x0514}));

    QTemporaryDir dir;
    QFile keys(dir.filePath("touch_key_sense.txt"));
    ASSERT_TRUE(keys.open(QIODevice::WriteOnly));
    // Hexadecimal with or without the prefix, and with leading blanks; a line without a digit
    // counts as 0 and still takes up its key.
    keys.write("0x20\n  1f\nzz\n");
    keys.close();
    const vmset::TouchKeyTable table = vmset::ReadTouchKeySense(keys.fileName());
    ASSERT_EQ(Run([&] { return vmset::WriteTouchKeySense(Qzpccomm(), table); }), 1);
    // Seventeen keys of two bytes each, low byte first: three from the file, then 14 at the
    // default 0x12, 34 bytes in all.
    fake::Bytes want{0x20, 0x00, 0x1F, 0x00, 0x00, 0x00};
    for (int i = 0; i < 14; ++i) want.insert(want.end(), {0x12, 0x00});
    EXPECT_EQ(device_.Received(0x0531), std::vector<fake::Bytes>{want});

    // The restart's result word is not examined; the sensor's is.
    terminal_.SetHandler(0x0510, fake::Scripted({1, {fake::Phase{fake::Phase::Exe, 0, 0, {}, 0}}}));
    terminal_.SetHandler(0x0514, fake::Scripted({1, {fake::Phase{fake::Phase::Exe, 0, 0, {}, 0}}}));
    // Both handlers give the same answer, so the different results come from the operations
    // themselves.
    EXPECT_EQ(Run([] { return vmset::RestartTerminal(Qzpccomm()); }), 1);
    EXPECT_EQ(Run([] { return vmset::AdjustSensor(Qzpccomm()); }), 0);
}

TEST(TouchKeySense, FileLines) {
    QTemporaryDir dir;
    // Each call overwrites the same file, so a shorter text leaves nothing of the one before.
    const auto table = [&dir](const QByteArray& text) {
        QFile f(dir.filePath("t.txt"));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text);
        f.close();
        return vmset::ReadTouchKeySense(f.fileName());
    };
    QByteArray twenty;
    // Writes 1 to 14 in hexadecimal, which is 20 lines for 17 keys; the last three must be
    // ignored.
    for (int i = 1; i <= 20; ++i) twenty += QByteArray::number(i, 16) + "\n";
    const vmset::TouchKeyTable many = table(twenty);
    for (int k = 0; k < 17; ++k) EXPECT_EQ(many[k], k + 1);
    // Covers a capital X in the prefix, digits that stop at the g, and an empty line, which gives
    // 0 and not the default. Only keys without a line get 0x12.
    const vmset::TouchKeyTable three = table("0X1A\n\t7g\n\n");
    EXPECT_EQ(three[0], 0x1A);
    EXPECT_EQ(three[1], 7);
    EXPECT_EQ(three[2], 0);
    for (int k = 3; k < 17; ++k) EXPECT_EQ(three[k], 0x12);
    const vmset::TouchKeyTable none = vmset::ReadTouchKeySense(dir.filePath("missing.txt"));
    for (uint16_t v : none) EXPECT_EQ(v, 0x12);
}

// The first block is the length, 3000 = 0x0BB8 with the low byte first, and the file follows with
// its mark in 1024, 1024 and 952 bytes. Progress is reported before each segment: 1024 of 3000 is
// 34%, 2048 is 68%, and 100% does not appear.
TEST_F(DeviceOps, ResourceUpload) {
    const QString path = File("res.bin", Resource(3000));
    ASSERT_EQ(Run([&] { return vmset::WriteResource(Qzpccomm(), path, view_); }), 1);
    const auto got = device_.Received(0x0511);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0], (fake::Bytes{0xB8, 0x0B, 0x00, 0x00}));
    EXPECT_EQ(got[1].size(), 1024u);
    EXPECT_EQ(got[3].size(), 952u);
    EXPECT_EQ(got[1][0], 0x53);
    EXPECT_EQ(view_.statuses,
              (QStringList{"Progress =   0% ...", "Progress =  34% ...", "Progress =  68% ..."}));
}

TEST_F(DeviceOps, ResourceRefusals) {
    struct Case {
        const char* name;
        QByteArray file;
        uint32_t segment;
        // The length counts as a block, so a segment size of 0, which the terminal names only
        // after the length, leaves one block received. The other cases fail on the file itself and
        // leave none; 1,572,865 bytes is one more than 1.5 MiB.
        size_t received;  // blocks the terminal got
    } const cases[] = {
        {"no mark", QByteArray(3000, '\x5C'), 1024, 0},
        {"too large", Resource(1572865), 1024, 0},
        {"too short for a mark", QByteArray(3, '\x53'), 1024, 0},
        {"segment size 0", Resource(3000), 0, 1},
    };
    // Run connects to port_, so each case points it at a terminal of its own, whose count starts
    // at zero. The fixture's port is put back for the last check.
    const uint16_t own_port = port_;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::FakeTerminal terminal;
        fake::FakeDevice device{terminal};
        device.SetSegmentSize(c.segment);
        port_ = terminal.Listen("127.0.0.1");
        const QString path = File("r.bin", c.file);
        EXPECT_EQ(Run([&] { return vmset::WriteResource(Qzpccomm(), path, view_); }), 0);
        EXPECT_EQ(device.Received(0x0511).size(), c.received);
    }
    port_ = own_port;
    EXPECT_EQ(Run([&] { return vmset::WriteResource(Qzpccomm(), dir_.filePath("none"), view_); }),
              0);
}

TEST_F(DeviceOps, TemplateBatch) {
    QByteArray templates;
    for (char t : {'a', 'b', 'c'}) templates += QByteArray(1404, t);
    const QString path = File("t.dat", templates);
    // Three templates in batches of two: 2 x 1404 = 2808 bytes, then 1404. The status gives the
    // count before each batch, hence 3 and then 1.
    device_.SetTemplatesWanted(3);
    device_.SetSegmentSize(2);
    ASSERT_EQ(Run([&] { return vmset::EnrollTemplateBatch(Qzpccomm(), path, 3, view_); }), 1);
    const auto got = device_.Received(0x0504);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].size(), 2808u);
    EXPECT_EQ(got[1].size(), 1404u);
    EXPECT_EQ(got[1][0], 'c');
    EXPECT_EQ(view_.statuses, (QStringList{"Remain count = 3...", "Remain count = 1..."}));
    EXPECT_TRUE(device_.Enabled());
    // The terminal is disabled before the first batch and enabled after the last.
    EXPECT_EQ(device_.SimpleCommands(), (std::vector<uint16_t>{0x0102, 0x0101}));

    // The count from the type's low half: 2000 templates need 2,808,000 bytes.
    device_.SetInfo(100, 0x650107D0);
    // A count of 0 makes the operation take the type's low half, 0x07D0 = 2000; the file holds
    // just 4,212 bytes.
    EXPECT_EQ(Run([&] { return vmset::EnrollTemplateBatch(Qzpccomm(), path, 0, view_); }), 0);
}

// Once the terminal has been disabled, each way of failing must still end with the enable command,
// or it would stay out of use.
TEST_F(DeviceOps, TemplateBatchFailuresEnableTheTerminalAgain) {
    QByteArray templates(3 * 1404, 't');
    const QString path = File("t.dat", templates);
    struct Case {
        const char* name;
        uint32_t wanted, batch;
        std::function<void(fake::FakeTerminal&)> arm;
    } const cases[] = {
        {"more wanted than the file holds", 4, 2, {}},
        {"batch size 0", 3, 0, {}},
        {"batch dropped", 3, 2,
         [](fake::FakeTerminal& t) {
             // The list queues five entries without a fault before the drop, so the exchanges
             // ahead of the batch get through.
             for (fake::Fault f : {fake::Fault::None, fake::Fault::None, fake::Fault::None,
                                   fake::Fault::None, fake::Fault::None, fake::Fault::Drop})
                 t.InjectFault({f});
         }},
    };
    const uint16_t own_port = port_;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::FakeTerminal terminal;
        fake::FakeDevice device{terminal};
        device.SetTemplatesWanted(c.wanted);
        device.SetSegmentSize(c.batch);
        port_ = terminal.Listen("127.0.0.1");
        int rc = -1;
        OnNewThread([&] {
            CVMSetProfile p;
            p.ip_address = kLocal1;
            p.tcp_port = port_;
            // A failed ASSERT leaves just this function; rc then stays -1 and the check after the
            // thread fails as well.
            ASSERT_EQ(vmset::ConnectTerminal(Qzpccomm(), p), 1);
            // Armed once the connection stands, so that connecting uses up none of the queued
            // faults.
            if (c.arm) c.arm(terminal);
            rc = vmset::EnrollTemplateBatch(Qzpccomm(), path, 3, view_);
            Qzpccomm().EndX();
        });
        EXPECT_EQ(rc, 0);
        EXPECT_TRUE(device.Enabled());
        const auto seen = device.SimpleCommands();
        ASSERT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), 0x0101);
    }
    port_ = own_port;
    // Four templates need 5,616 bytes and the file has 4,212, which is found out before the first
    // command.
    EXPECT_EQ(Run([&] { return vmset::EnrollTemplateBatch(Qzpccomm(), path, 4, view_); }), 0);
    EXPECT_TRUE(device_.SimpleCommands().empty());  // a short file: not even disabled
}

}  // namespace
