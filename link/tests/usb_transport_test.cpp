// The USB disk transport: its SCSI requests, the search among removable volumes, and a full
// exchange with the fake terminal behind a fake SCSI layer.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "comm_base.h"
#include "fake_disk_tree.h"
#include "link_test_util.h"
#include "platform/scsi.h"
#include "testing/fake_scsi_disk.h"
#include "testing/fake_terminal.h"
#include "usb_request.h"
#include "usb_transport.h"

namespace {

using namespace linktest;
using Bytes = std::vector<uint8_t>;
using fake::Phase;
using qz::UsbDirection;

// What the link's USB backend holds; a link without one holds nothing.
int UsbFd(const qz::CComm& c) {
    const qz::UsbTransport* usb = c.TransportAs<qz::UsbTransport>();
    return usb ? usb->Fd() : -1;
}
char DriveOf(const qz::CComm& c) {
    const qz::UsbTransport* usb = c.TransportAs<qz::UsbTransport>();
    return usb ? usb->DriveLetter() : 0;
}

TEST(UsbRequest, CommandBlockDirectionLengthAndTimeOut) {
    struct Case {
        UsbDirection direction;
        uint32_t length;
        int timeoutMs;
        Bytes cdb;
        int dxfer;
        unsigned timeout;  // ms, whole seconds
    };
    const Bytes read = {0xEF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0};
    const Bytes write = {0xEF, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0};
    // The time-out is cut down to whole seconds but never below one: 5999 gives 5000, while 999, 0
    // and -5 all give 1000. The direction has to appear twice, in the second byte of the command
    // block and in the transfer direction of the header.
    const Case cases[] = {
        {UsbDirection::Read, 8, 1000, read, SG_DXFER_FROM_DEV, 1000},
        {UsbDirection::Write, 16, 5000, write, SG_DXFER_TO_DEV, 5000},
        {UsbDirection::Read, 14, 999, read, SG_DXFER_FROM_DEV, 1000},
        {UsbDirection::Read, 1, 0, read, SG_DXFER_FROM_DEV, 1000},
        {UsbDirection::Write, 1026, -5, write, SG_DXFER_TO_DEV, 1000},
        {UsbDirection::Write, 65536, 5999, write, SG_DXFER_TO_DEV, 5000},
        {UsbDirection::Read, 65536, 12000, read, SG_DXFER_FROM_DEV, 12000},
    };
    for (const Case& c : cases) {
        // Static, to keep 64 KiB off the stack.
        static uint8_t buffer[65536];
        qz::UsbRequest r;
        r.hdr.status = 9;  // whatever was there before goes
        qz::BuildUsbRequest(r, buffer, c.length, c.timeoutMs, c.direction);
        EXPECT_EQ(r.hdr.interface_id, 'S');
        EXPECT_EQ(r.hdr.cmd_len, 10);
        // Read back through the header's own pointer, since that is where the SCSI layer will look
        // for the block.
        EXPECT_EQ(Bytes(r.hdr.cmdp, r.hdr.cmdp + r.hdr.cmd_len), c.cdb);
        EXPECT_EQ(r.hdr.dxfer_direction, c.dxfer);
        EXPECT_EQ(r.hdr.dxfer_len, c.length);
        EXPECT_EQ(r.hdr.dxferp, buffer);  // the caller's buffer, not a copy
        EXPECT_EQ(r.hdr.timeout, c.timeout) << c.timeoutMs;
        // No sense buffer is offered, so a failure is known from the status fields alone.
        EXPECT_EQ(r.hdr.mx_sb_len, 0);
        EXPECT_EQ(r.hdr.status, 0);
    }
}

TEST(UsbRequest, DoneOnlyWithGoodStatusAndEveryByte) {
    struct Case {
        const char* what;
        unsigned char status;
        unsigned short host;
        unsigned short driver;
        int resid;
        bool done;
    };
    // Each failing row spoils a single field, which proves that every one of them is checked. A
    // resid of 1 means that 7 of the 8 bytes were moved.
    const Case cases[] = {
        {"good", 0, 0, 0, 0, true},          {"check condition", 2, 0, 0, 0, false},
        {"busy", 8, 0, 0, 0, false},         {"host time-out", 0, 3, 0, 0, false},
        {"driver error", 0, 0, 8, 0, false}, {"short data phase", 0, 0, 0, 1, false},
    };
    for (const Case& c : cases) {
        qz::UsbRequest r;
        uint8_t b[8];
        qz::BuildUsbRequest(r, b, 8, 1000, UsbDirection::Read);
        r.hdr.status = c.status;
        r.hdr.host_status = c.host;
        r.hdr.driver_status = c.driver;
        r.hdr.resid = c.resid;
        EXPECT_EQ(qz::UsbRequestDone(r), c.done) << c.what;
    }
}

// Takes every request, or fails from the failAt-th on; records what came.
class RecordingScsi final : public platform::ScsiPassThrough {
  public:
    bool Send(int, sg_io_hdr_t& r) override {
        sizes.push_back(r.dxfer_len);
        buffers.push_back(r.dxferp);
        // The request is counted before the comparison, so failAt = 2 lets the first one pass and
        // fails the second. The call itself still returns true: the failure is in the status, as
        // when a device rejects a command, and not in the ioctl.
        if (static_cast<int>(sizes.size()) >= failAt) r.status = 2;
        return true;
    }
    std::vector<uint32_t> sizes;
    std::vector<void*> buffers;
    int failAt = 1 << 30;
};

class UsbTransfer : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::SetScsiPassThrough(&scsi);
        // The transport needs an open descriptor, but the recorder ignores it, so /dev/null will
        // do.
        comm.Use<qz::UsbTransport>().Adopt(::open("/dev/null", O_RDWR | O_CLOEXEC));
    }
    void TearDown() override {
        platform::SetScsiPassThrough(nullptr);
        qz::CurrentTranseiveCallback = &qz::DefaultTranseiveCallback;
    }
    RecordingScsi scsi;
    qz::CComm comm{1, 0};
    // Larger than the longest transfer in these tests, 131073 bytes.
    Bytes buffer = Bytes(140000);
};

TEST_F(UsbTransfer, SplitsIntoRequestsOfAtMost65536) {
    struct Case {
        uint32_t length;
        std::vector<uint32_t> sizes;
    };
    const Case cases[] = {
        {8, {8}},
        {65536, {65536}},
        {65537, {65536, 1}},
        {131072, {65536, 65536}},
        {131073, {65536, 65536, 1}},
    };
    // A length that is an exact multiple of 65536 must not be followed by an empty request: 131072
    // gives two requests, and 131073 gives two and one of a single byte.
    for (const Case& c : cases) {
        scsi.sizes.clear();
        scsi.buffers.clear();
        EXPECT_EQ(comm.ReadRaw(buffer.data(), c.length, 1000), c.length);
        EXPECT_EQ(scsi.sizes, c.sizes) << c.length;
        // The requests point straight into the caller's buffer, each 65536 bytes beyond the one
        // before, so the parts need no joining afterwards.
        for (size_t i = 0; i < scsi.buffers.size(); ++i)
            EXPECT_EQ(scsi.buffers[i], buffer.data() + 65536 * i) << c.length;
    }
    EXPECT_EQ(comm.Progress(), 100.0);
}

TEST_F(UsbTransfer, AFailedRequestFailsTheWholeTransfer) {
    scsi.failAt = 2;
    // The first 65536 bytes went through, but the result is 0 and not a partial count.
    EXPECT_EQ(comm.WriteRaw(buffer.data(), 65537, 1000), 0u);
    EXPECT_EQ(scsi.sizes, (std::vector<uint32_t>{65536, 1}));
}

// Global, because the callback lambda captures nothing.
int g_stopAfter;
TEST_F(UsbTransfer, CallbackStopCountsOnlyAfterTheLastRequest) {
    struct Case {
        int stopAfter;  // the callback gives 0 from this call on
        uint32_t expected;
        size_t requests;
    };
    // With stopAfter 1 the first call counts down to 0 and returns 0, so the transfer ends after
    // one request and yields nothing. With 2 the first call returns 1 and the second 0, but by
    // then both requests are done, so the full 131072 bytes count.
    const Case cases[] = {{1, 0, 1}, {2, 131072, 2}};
    for (const Case& c : cases) {
        scsi.sizes.clear();
        g_stopAfter = c.stopAfter;
        qz::CurrentTranseiveCallback = [](int, int) { return --g_stopAfter > 0 ? 1 : 0; };
        EXPECT_EQ(comm.ReadRaw(buffer.data(), 131072, 1000), c.expected) << c.stopAfter;
        EXPECT_EQ(scsi.sizes.size(), c.requests) << c.stopAfter;
    }
}

TEST_F(UsbTransfer, ARefusedCallFails) {
    // Without the recorder and without a descriptor the SG_IO call itself fails, a different path
    // from a request that comes back with a bad status.
    comm.CurrentTransport()->Close();
    platform::SetScsiPassThrough(nullptr);  // the real SG_IO on no device
    EXPECT_EQ(comm.ReadRaw(buffer.data(), 8, 1000), 0u);
}

// Volumes of the search, a fake SCSI layer, and terminals behind some of them.
class UsbSearch : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("QZ_LINK_USB_ROOT", tree.Root().c_str(), 1);
        platform::SetScsiPassThrough(&disk);
        qz::CurrentTranseiveCallback = nullptr;
    }
    void TearDown() override {
        // The link is destroyed while the fake SCSI layer is still in place, so nothing it does on
        // the way out can reach the real one.
        comm.reset();
        platform::SetScsiPassThrough(nullptr);
        ::unsetenv("QZ_LINK_USB_ROOT");
        qz::CurrentTranseiveCallback = &qz::DefaultTranseiveCallback;
    }
    // A removable disk that passes every check, holding a terminal when one is given.
    void TerminalDisk(const std::string& name, const std::string& label,
                      fake::FakeTerminal* terminal) {
        // 104 is the size that passes the volume check; VolumeChecks uses 105 as the wrong one.
        tree.Disk(name, true, 104);
        tree.Mount(name, "/media/" + name, true);
        if (!label.empty()) tree.Label(name, label);
        if (terminal) {
            // The terminal is tied to the device path inside the fake tree, the same path the
            // requests report. A failed ASSERT leaves only this helper, not the calling test.
            ASSERT_TRUE(disk.Attach(tree.Path("dev/" + name), *terminal));
        }
    }
    int Open(uint32_t mask, int check, const char* label, int probe) {
        return qz::OpenUsbDisk(*comm, mask, check, label, probe);
    }
    FakeDiskTree tree;
    fake::FakeScsiDisk disk;
    fake::FakeTerminal terminal{fake::Options{1, 0, 0, false}};
    std::unique_ptr<qz::CComm> comm = std::make_unique<qz::CComm>(1, 0);
};

// One bit for each drive letter, bit 0 for A up to bit 25 for Z.
constexpr uint32_t kAll = (1u << 26) - 1;

TEST_F(UsbSearch, VolumeChecks) {
    // A: right size, no marker; B: marker, wrong size; C: not mounted; D: passes.
    tree.Disk("sdb", true, 104);
    tree.Mount("sdb", "/media/b", false);
    tree.Disk("sdc", true, 105);
    tree.Mount("sdc", "/media/c", true);
    tree.Disk("sdd", true, 104);
    TerminalDisk("sde", "", nullptr);
    struct Case {
        const char* what;
        uint32_t mask;
        int check;
        int found;
        char letter;
    };
    // The mask limits the search by letter. 0b0111 covers A to C and leaves out D, the only volume
    // that passes the check, so nothing is found; 0b0110 leaves out A, so an unchecked search
    // stops at B.
    const Case cases[] = {
        {"mask 0", 0, 1, 0, 0},
        {"no check takes the first", kAll, 0, 1, 'A'},
        {"check skips to the terminal", kAll, 1, 1, 'D'},
        {"check on the others only", 0b0111, 1, 0, 0},
        {"mask starts past A", 0b0110, 0, 1, 'B'},
    };
    for (const Case& c : cases) {
        // A fresh link for each row, so a letter or descriptor from the row before cannot pass for
        // a result.
        comm = std::make_unique<qz::CComm>(1, 0);
        EXPECT_EQ(Open(c.mask, c.check, nullptr, 0), c.found) << c.what;
        if (c.found) {
            EXPECT_EQ(DriveOf(*comm), c.letter) << c.what;
            EXPECT_EQ(comm->Type(), qz::LinkType::Usb) << c.what;
            EXPECT_GE(UsbFd(*comm), 0) << c.what;
        } else {
            EXPECT_EQ(UsbFd(*comm), -1) << c.what;
        }
    }
}

TEST_F(UsbSearch, FixedDisksOnlyFindNothing) {
    // The disk has the right size and the marker, and the check is off besides, so being fixed is
    // the one thing that rules it out.
    tree.Disk("sda", false, 104);
    tree.Mount("sda", "/media/a", true);
    EXPECT_EQ(Open(kAll, 0, nullptr, 0), 0);
    EXPECT_EQ(comm->Type(), qz::LinkType::None);
}

TEST_F(UsbSearch, LabelIsACaseSensitiveSubstring) {
    TerminalDisk("sdb", "", nullptr);
    TerminalDisk("sdc", "QZ TERMINAL", nullptr);
    struct Case {
        const char* label;
        int found;
        char letter;
    };
    // A null or empty label turns the comparison off, so the unlabelled A is taken. "TERM" lies
    // inside B's label; "term" differs in case, and "QZ TERMINAL2" is longer than the label and
    // cannot be part of it.
    const Case cases[] = {
        {nullptr, 1, 'A'},       {"", 1, 'A'},   {"TERM", 1, 'B'},
        {"QZ TERMINAL", 1, 'B'}, {"term", 0, 0}, {"QZ TERMINAL2", 0, 0},
    };
    for (const Case& c : cases) {
        comm = std::make_unique<qz::CComm>(1, 0);
        EXPECT_EQ(Open(kAll, 1, c.label, 0), c.found) << (c.label ? c.label : "null");
        if (c.found) {
            EXPECT_EQ(DriveOf(*comm), c.letter) << (c.label ? c.label : "null");
        }
    }
}

TEST_F(UsbSearch, ProbeSkipsADriveThatDoesNotAnswer) {
    TerminalDisk("sdb", "", nullptr);  // no terminal behind it
    TerminalDisk("sdc", "", &terminal);
    // Both disks pass the volume check, so only the probe can tell them apart. A is tried first
    // and must be given up for B.
    ASSERT_EQ(Open(kAll, 1, nullptr, 1), 1);
    EXPECT_EQ(DriveOf(*comm), 'B');
    const auto requests = disk.Requests();
    ASSERT_EQ(requests.size(), 3u);  // A's refused probe, B's probe and acknowledgement
    EXPECT_EQ(requests[0].device, tree.Path("dev/sdb"));
    EXPECT_EQ(requests[1].device, tree.Path("dev/sdc"));
    EXPECT_EQ(requests[1].length, 16u);
    EXPECT_EQ(requests[1].direction, SG_DXFER_TO_DEV);
    EXPECT_EQ(requests[2].length, 8u);
    EXPECT_EQ(requests[2].direction, SG_DXFER_FROM_DEV);
    EXPECT_EQ(requests[2].timeoutMs, 1000u);
    EXPECT_EQ(Count(terminal.Events(), fake::Event::CommandReceived), 1u);

    // Without a terminal anywhere the search fails and leaves nothing open.
    comm = std::make_unique<qz::CComm>(1, 0);
    // The mask 0b01 admits A alone, so the drive with the terminal is out of reach.
    EXPECT_EQ(Open(0b01, 1, nullptr, 1), 0);
    EXPECT_EQ(UsbFd(*comm), -1);
}

TEST_F(UsbSearch, ReopenSearchesTheStoredLetterAlone) {
    TerminalDisk("sdb", "", nullptr);
    TerminalDisk("sdc", "", &terminal);
    // The mask 0b10 picks B directly, with no check and no probe.
    ASSERT_EQ(Open(0b10, 0, nullptr, 0), 1);
    ASSERT_EQ(DriveOf(*comm), 'B');
    // A also passes every check, so a reopen that searched all letters would come back with A.
    ASSERT_EQ(comm->Reopen(), 1);
    EXPECT_EQ(DriveOf(*comm), 'B');
    EXPECT_EQ(comm->Probe(), 1);
    // The letter stays stored once closed; gone from the machine, the reopen fails.
    comm->Close();
    EXPECT_EQ(DriveOf(*comm), 'B');
    // Only B disappears; A is still there and must not be taken in its place.
    std::filesystem::remove_all(tree.Path("sys/block/sdc"));
    EXPECT_EQ(comm->Reopen(), 0);
}

TEST_F(UsbSearch, CommandExchangeThroughTheDisk) {
    Bytes record(2864);
    // 13 is odd, so the pattern repeats every 256 bytes and not sooner. As 256 does not divide the
    // frame size of 1020, frames out of order would show.
    for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(i * 13);
    terminal.SetHandler(
        0x21,
        fake::Scripted(
            {1, {Phase{Phase::Exe, 4, 0x1234, {}, 0}, Phase{Phase::SendBig, 0, 0, record, 0}}}));
    terminal.SetHandler(
        0x22, fake::Scripted(
                  {1, {Phase{Phase::RecvBig, 0, 0, {}, 2864}, Phase{Phase::Exe, 1, 0, {}, 0}}}));
    TerminalDisk("sdb", "QZ", &terminal);
    ASSERT_EQ(Open(kAll, 1, "QZ", 1), 1);

    ASSERT_EQ(comm->SendCommand(0x21, 0, 0, 2000), 1);
    int16_t result = 0;
    int32_t value = 0;
    ASSERT_EQ(comm->RecExeResult(&result, &value, 2000), 1);
    EXPECT_EQ(result, 4);
    EXPECT_EQ(value, 0x1234);
    Bytes back(record.size());
    ASSERT_EQ(comm->RecBigData(back.data(), 2864, 2000), 1);
    EXPECT_EQ(back, record);

    ASSERT_EQ(comm->SendCommand(0x22, 0, 0, 2000), 1);
    ASSERT_EQ(comm->SendBigData(record.data(), 2864, 2000), 1);
    ASSERT_EQ(comm->RecExeResult(&result, &value, 2000), 1);
    EXPECT_EQ(DataSizes(terminal.Events()), (std::vector<size_t>{1020, 1020, 824}));
    // By the request sizes below, Login(1) uses the classic form and Login(0) the extended one.
    EXPECT_EQ(comm->Login(1), 1);
    EXPECT_EQ(comm->Login(0), 1);

    // One request per frame, each exactly the frame's bytes.
    std::vector<uint32_t> sizes;
    for (const auto& r : disk.Requests()) sizes.push_back(r.length);
    // A data frame is 6 bytes longer than its content: 1026 = 1020 + 6 and 830 = 824 + 6. The
    // result frame of 14 bytes precedes the data for 0x21 and follows it for 0x22. One request
    // split or merged differently changes this list.
    const std::vector<uint32_t> want = {16, 8,                          // probe
                                        16, 8,  14,   1026, 1026, 830,  // 0x21
                                        16, 8,  1026, 1026, 830,  14,   // 0x22
                                        16, 8,  14,                     // classic login
                                        12, 12, 4,    12,   12};        // extended login
    EXPECT_EQ(sizes, want);
}

TEST_F(UsbSearch, TerminalFaultsFailTheExchange) {
    TerminalDisk("sdb", "", &terminal);
    terminal.SetHandler(0x21, fake::Scripted({1, {Phase{Phase::Exe, 1, 0, {}, 0}}}));
    // Opened without check or probe, so no exchange takes place before the first fault is
    // injected.
    ASSERT_EQ(Open(kAll, 0, nullptr, 0), 1);
    struct Case {
        fake::Fault fault;
        int command;  // the acknowledgement is hit
    };
    const Case cases[] = {{fake::Fault::Refuse, 0},
                          {fake::Fault::WrongSum, 0},
                          {fake::Fault::OtherId, 0},
                          {fake::Fault::Truncate, 0},
                          {fake::Fault::Drop, 0}};
    for (const Case& c : cases) {
        terminal.InjectFault({c.fault, 0});
        EXPECT_EQ(comm->SendCommand(0x21, 0, 0, 300), c.command) << static_cast<int>(c.fault);
        // The result frame behind the hit acknowledgement, or what is left of it, is read away.
        int16_t r;
        // The outcome is ignored on purpose: depending on the fault, the result frame may be
        // whole, damaged or absent. What matters is that nothing stays behind for the next command
        // to read.
        comm->RecExeResult(&r, nullptr, 300);
    }
    // After all five faults the same link works again without being reopened.
    EXPECT_EQ(comm->SendCommand(0x21, 0, 0, 1000), 1);
}

}  // namespace
