// The serial transport over a pseudo-terminal pair, with the modem lines recorded.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "comm_base.h"
#include "link_test_util.h"
#include "platform/serial_port.h"
#include "pty_line.h"
#include "serial_transport.h"
#include "testing/fake_terminal.h"
#include "testing/pump_moments.h"
#include "trace.h"

namespace {

using namespace linktest;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
using fake::Phase;

// What the link's serial backend holds; a link without one holds nothing.
int SerialFd(const qz::CComm& c) {
    const qz::SerialTransport* serial = c.TransportAs<qz::SerialTransport>();
    return serial ? serial->Fd() : -1;
}
int SerialPort(const qz::CComm& c) {
    const qz::SerialTransport* serial = c.TransportAs<qz::SerialTransport>();
    return serial ? serial->PortNumber() : 0;
}

// OpenFailuresTellTheirStep sets the variable QZ_LINK_COM7 by its literal name, so this number and
// that name have to change together.
constexpr int kPort = 7;
constexpr int kOtherPort = 8;

// The defaulted comparison takes in all three fields, so an expected list fails on a wrong line, a
// wrong level, a wrong order, or a change made after the descriptor was closed.
struct LineChange {
    int line;
    bool on;
    bool open;  // the descriptor was still open when the line changed
    bool operator==(const LineChange&) const = default;
};

class RecordingLines final : public platform::ModemLines {
  public:
    // Stands in for the modem ioctls. F_GETFD fails on a closed descriptor, which is how the open
    // flag is found at the moment of the change. Returning true tells the transport that the line
    // obeyed; the refusal path is tested separately with the real ioctls.
    bool Set(int fd, int line, bool on) override {
        std::lock_guard lock(mu);
        changes.push_back({line, on, ::fcntl(fd, F_GETFD) != -1});
        return true;
    }
    // Hands over the log and leaves it empty, so each expectation covers only the changes since
    // the previous Take. A test that doesn't care about the opening changes has to take them
    // first.
    std::vector<LineChange> Take() {
        std::lock_guard lock(mu);
        return std::exchange(changes, {});
    }
    std::mutex mu;
    std::vector<LineChange> changes;
};

// The expected values all carry open = true: RTS and DTR must be moved while the port still has
// its descriptor.
const LineChange kRtsUp{TIOCM_RTS, true, true};
const LineChange kRtsDown{TIOCM_RTS, false, true};
const LineChange kDtrUp{TIOCM_DTR, true, true};
const LineChange kDtrDown{TIOCM_DTR, false, true};

// A terminal on the master side of the line; the PC's link, not yet open, on the slave side.
class Serial : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(line.Ok());
        line.MapAsCom(kPort);
        platform::SetModemLines(&lines);
        // The callback is process-wide. It is off here so that waits run without it, and TearDown
        // puts the default back for the tests that follow.
        qz::CurrentTranseiveCallback = nullptr;
    }
    void TearDown() override {
        // The link goes first, while the recorder is still installed, so line changes made by its
        // destruction reach the recorder and not the real ioctls.
        comm.reset();
        platform::SetModemLines(nullptr);
        qz::CurrentTranseiveCallback = &qz::DefaultTranseiveCallback;
    }
    // May be called repeatedly on the same link, as the loops over speeds do. A failed ASSERT
    // leaves only this helper, not the calling test, so the test body runs on after a failed open.
    void Open(int baud = 9600) {
        qz::OpenStep failed = qz::OpenStep::None;
        ASSERT_EQ(qz::OpenSerial(*comm, kPort, baud, &failed), 1);
        ASSERT_EQ(failed, qz::OpenStep::None);
    }
    PtyLine line;
    RecordingLines lines;
    std::unique_ptr<qz::CComm> comm = std::make_unique<qz::CComm>(1, 0);
};

// Serial terminals scramble with the company mark alone.
fake::Options Terminal(uint16_t id) {
    return fake::Options{id, 0, 0, false};
}

TEST_F(Serial, OpenSetsRawEightNOneWithoutFlowControl) {
    Open(115200);
    EXPECT_EQ(comm->Type(), qz::LinkType::Serial);
    termios t{};
    // The settings are read through line.keeper and not through the link's descriptor. They belong
    // to the terminal and not to one descriptor, so what the link set is visible here.
    ASSERT_EQ(::tcgetattr(line.keeper, &t), 0);
    EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B115200));
    EXPECT_EQ(::cfgetispeed(&t), static_cast<speed_t>(B115200));
    // CSIZE is a field of several bits and has to be compared as a whole with CS8. The single-bit
    // flags on the next line only need to be clear: no parity, one stop bit, no RTS/CTS flow
    // control.
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    // Frames are binary, so the input must pass unchanged: IXON would swallow 0x11 and 0x13, ICRNL
    // would turn 0x0D into 0x0A, and ISTRIP would clear the top bit of each byte.
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    // ICANON would hold bytes back until a line end, ECHO would send the terminal's own bytes back
    // to it, and ISIG would turn bytes such as 0x03 into signals.
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    // RTS stays high while open; DTR waits for a write.
    EXPECT_EQ(lines.Take(), (std::vector<LineChange>{kRtsUp, kDtrDown}));
}

TEST_F(Serial, BaudRatesAsPassed) {
    // 250000 and 31250 have no B constant in termios, so they show that a speed is passed on as a
    // number and not looked up in a table. The same link is reopened for each speed, so it must
    // let go of the port each time.
    for (int baud : {1200, 9600, 19200, 57600, 115200, 250000, 31250}) {
        Open(baud);
        EXPECT_EQ(platform::SerialBaud(SerialFd(*comm)), baud) << baud;
    }
}

TEST_F(Serial, OpenFailuresTellTheirStep) {
    struct Case {
        const char* what;
        const char* path;  // null: port number below 1, no device at all
        int port;
        int baud;
        qz::OpenStep step;
    };
    // Each row fails at one known step. /dev/null opens but is no terminal, so only the settings
    // can fail. The two baud rows use the working pseudo-terminal, which leaves the speed as the
    // sole cause.
    const Case cases[] = {
        {"no such device", "/nonexistent/ttyQZ", kPort, 9600, qz::OpenStep::PortOpen},
        {"port 0", nullptr, 0, 9600, qz::OpenStep::PortOpen},
        {"not a serial device", "/dev/null", kPort, 9600, qz::OpenStep::PortSettings},
        {"baud 0", nullptr, kPort, 0, qz::OpenStep::PortSettings},
        {"negative baud", nullptr, kPort, -9600, qz::OpenStep::PortSettings},
    };
    for (const Case& c : cases) {
        if (c.path) {
            ::setenv("QZ_LINK_COM7", c.path, 1);
        } else {
            // An earlier row left the variable pointing at another device, so rows without a path
            // map the port back to the pseudo-terminal.
            line.MapAsCom(kPort);
        }
        // A fresh link for each row starts with type None; otherwise the type left by an earlier
        // row could satisfy the check below.
        qz::CComm link(1, 0);
        qz::OpenStep failed = qz::OpenStep::None;
        EXPECT_EQ(qz::OpenSerial(link, c.port, c.baud, &failed), 0) << c.what;
        EXPECT_EQ(failed, c.step) << c.what;
        // Holds for the PortSettings rows too: there the device was already open, and the failure
        // must not leave its descriptor in the link.
        EXPECT_EQ(SerialFd(link), -1) << c.what;
        // A port that never opened leaves the link's type as it was.
        EXPECT_EQ(link.Type(),
                  c.step == qz::OpenStep::PortOpen ? qz::LinkType::None : qz::LinkType::Serial)
            << c.what;
    }
    line.MapAsCom(kPort);
}

TEST_F(Serial, DefaultDeviceIsTtySOfPortMinusOne) {
    ::unsetenv("QZ_LINK_COM250");
    qz::CComm link(1, 0);
    qz::OpenStep failed = qz::OpenStep::None;
    std::string traced;
    // The sink lambda captures nothing, so it reaches the local string through this static
    // pointer. The sink is removed before the string goes out of scope.
    static std::string* sink;
    sink = &traced;
    qz::SetLinkTraceSink([](const char* l) { *sink += l; });
    EXPECT_EQ(qz::OpenSerial(link, 250, 9600, &failed), 0);
    qz::SetLinkTraceSink(nullptr);
    EXPECT_EQ(failed, qz::OpenStep::PortOpen);
    // COM ports count from 1 and ttyS devices from 0, so port 250 becomes ttyS249. The open is
    // expected to fail, which leaves the trace as the place where the chosen name shows.
    EXPECT_NE(traced.find("/dev/ttyS249"), std::string::npos) << traced;
}

TEST_F(Serial, CommandExchangeWithResultAndData) {
    fake::FakeTerminal terminal(Terminal(1));
    Bytes record(2864);
    // The pattern repeats every 256 bytes, which does not divide the frame size of 1020. The
    // second frame starts with 1020 * 7 mod 256 = 228 and the first with 0, so swapped or repeated
    // frames would not compare equal.
    for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(i * 7);
    // The phases run in the order given, so the PC side below has to receive in the same order:
    // for 0x21 the result and then the record, for 0x22 the record goes out first and the result
    // comes back last.
    terminal.SetHandler(
        0x21,
        fake::Scripted(
            {1, {Phase{Phase::Exe, 3, 0xABCD, {}, 0}, Phase{Phase::SendBig, 0, 0, record, 0}}}));
    terminal.SetHandler(
        0x22, fake::Scripted(
                  {1, {Phase{Phase::RecvBig, 0, 0, {}, 2864}, Phase{Phase::Exe, 1, 0, {}, 0}}}));
    // Declared after the terminal, and so destroyed before it, because it is given a pointer to
    // it.
    fake::SerialLine serial(line.master, {&terminal});
    Open();

    ASSERT_EQ(comm->SendCommand(0x21, 5, 6, 2000), 1);
    int16_t result = 0;
    int32_t value = 0;
    ASSERT_EQ(comm->RecExeResult(&result, &value, 2000), 1);
    EXPECT_EQ(result, 3);
    EXPECT_EQ(value, 0xABCD);
    Bytes back(record.size());
    ASSERT_EQ(comm->RecBigData(back.data(), static_cast<uint32_t>(back.size()), 2000), 1);
    EXPECT_EQ(back, record);

    ASSERT_EQ(comm->SendCommand(0x22, 0, 0, 2000), 1);
    ASSERT_EQ(comm->SendBigData(record.data(), static_cast<uint32_t>(record.size()), 2000), 1);
    ASSERT_EQ(comm->RecExeResult(&result, &value, 2000), 1);
    // 2864 bytes travel as two full frames of 1020 and a rest of 824.
    EXPECT_EQ(DataSizes(terminal.Events()), (std::vector<size_t>{1020, 1020, 824}));

    // Both login forms; the extended one goes unscrambled while the company mark is 0.
    EXPECT_EQ(comm->Login(1), 1);
    EXPECT_EQ(comm->Login(0), 1);
    EXPECT_EQ(Count(terminal.Events(), fake::Event::LoginAccepted), 2u);
    EXPECT_EQ(Count(terminal.Events(), fake::Event::BadFrame), 0u);
}

TEST_F(Serial, DtrHighOnlyAroundEachWrite) {
    fake::FakeTerminal terminal(Terminal(1));
    // 1500 bytes need two data frames, 1020 and 480, so the upload shows whether DTR drops between
    // frames and not just after the whole transfer.
    terminal.SetHandler(0x22, fake::Scripted({1, {Phase{Phase::RecvBig, 0, 0, {}, 1500}}}));
    fake::SerialLine serial(line.master, {&terminal});
    Open();
    EXPECT_EQ(lines.Take(), (std::vector<LineChange>{kRtsUp, kDtrDown}));

    EXPECT_EQ(comm->Probe(), 1);  // one write, one read
    EXPECT_EQ(lines.Take(), (std::vector<LineChange>{kDtrUp, kDtrDown}));

    EXPECT_EQ(comm->SendCommand(0x22, 0, 0, 2000), 1);
    const Bytes data(1500, 0x42);
    EXPECT_EQ(comm->SendBigData(data.data(), 1500, 2000), 1);  // two frames, two writes
    // One pair for the command and one for each of the two data frames. Reading the
    // acknowledgements adds no change.
    EXPECT_EQ(lines.Take(),
              (std::vector<LineChange>{kDtrUp, kDtrDown, kDtrUp, kDtrDown, kDtrUp, kDtrDown}));

    // DTR is already low after the last write, so closing has only RTS left to lower.
    comm->Close();
    // RTS goes down while the port is still open.
    EXPECT_EQ(lines.Take(), (std::vector<LineChange>{kRtsDown}));
    EXPECT_EQ(SerialFd(*comm), -1);
}

TEST_F(Serial, TwoMachinesOnOneLineEachAnswerOnlyTheirOwn) {
    fake::FakeTerminal one(Terminal(1)), two(Terminal(2));
    // Each machine answers with its own id and a hundred times that id, so a reply from the wrong
    // one is noticed in both values.
    one.SetHandler(0x21, fake::Scripted({1, {Phase{Phase::Exe, 1, 100, {}, 0}}}));
    two.SetHandler(0x21, fake::Scripted({1, {Phase{Phase::Exe, 2, 200, {}, 0}}}));
    fake::SerialLine serial(line.master, {&one, &two});
    Open();

    // The order covers a change of machine, the same machine twice in a row, and a change back,
    // all on one open port.
    for (uint16_t id : {1, 2, 2, 1}) {
        comm->SetMachineId(id);
        ASSERT_EQ(comm->SendCommand(0x21, 0, 0, 2000), 1) << id;
        int16_t result = 0;
        int32_t value = 0;
        ASSERT_EQ(comm->RecExeResult(&result, &value, 2000), 1) << id;
        EXPECT_EQ(result, id);
        EXPECT_EQ(value, 100 * id);
    }
    // A machine nobody answers to: the command goes unanswered, and no one calls it bad.
    comm->SetMachineId(3);
    EXPECT_EQ(comm->SendCommand(0x21, 0, 0, 200), 0);

    for (auto* t : {&one, &two}) {
        const auto events = t->Events();
        // Both terminals share the line, yet each records just the two commands sent to its own
        // id. Commands for the other machine, or for id 3, must not count as bad frames either.
        EXPECT_EQ(Count(events, fake::Event::CommandReceived), 2u);
        EXPECT_EQ(Count(events, fake::Event::BadFrame), 0u);
    }
}

TEST_F(Serial, TerminalFaultsFailTheCommandAndTheLineRecovers) {
    fake::FakeTerminal terminal(Terminal(1));
    terminal.SetHandler(0x21, fake::Scripted({1, {Phase{Phase::Exe, 1, 0, {}, 0}}}));
    fake::SerialLine serial(line.master, {&terminal});
    Open();
    const fake::Fault faults[] = {fake::Fault::Refuse,  fake::Fault::WrongSum,
                                  fake::Fault::OtherId, fake::Fault::Truncate,
                                  fake::Fault::Drop,    fake::Fault::Close};
    for (fake::Fault f : faults) {
        // The fault is queued before the command, so it hits the reply to the command that
        // follows. Each fault has to make that command fail within its 200 ms.
        terminal.InjectFault({f, 0});
        EXPECT_EQ(comm->SendCommand(0x21, 0, 0, 200), 0) << static_cast<int>(f);
        // Whatever the terminal sent after the hit frame is purged by the next write.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Events of the faulty exchange are dropped so that the BadFrame count awaited after the
        // loop starts from nothing.
        terminal.ClearEvents();
        // The same command must now succeed on the same open port, with no reopen in between.
        EXPECT_EQ(comm->SendCommand(0x21, 0, 0, 1000), 1) << static_cast<int>(f);
        int16_t result = 0;
        EXPECT_EQ(comm->RecExeResult(&result, nullptr, 1000), 1) << static_cast<int>(f);
    }
    // A garbled command from the PC is passed over and answered by nothing.
    const Bytes garbled = {0x55, 0xAA, 0x01, 0x00, 0x79, 0x19, 0x21, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(comm->WriteRaw(garbled.data(), 16, 200), 16u);
    // The garbled bytes get no reply, so nothing tells the PC when the terminal has read them. The
    // test therefore waits for the event before it probes the line.
    EXPECT_TRUE(
        terminal.WaitFor([](const auto& e) { return Count(e, fake::Event::BadFrame) == 1; }));
    EXPECT_EQ(comm->Probe(), 1);
}

TEST_F(Serial, AWaitOnASilentTerminalLetsTheHostsEventsRun) {
    // No terminal behind the line: the command's answer is waited for its whole idle time.
    Open();
    // SetUp turned the callback off. It is needed here, because the pumping during the wait is
    // what gets measured.
    qz::CurrentTranseiveCallback = &qz::DefaultTranseiveCallback;
    fake::PumpMoments pumps;
    const auto start = Clock::now();
    // Runs the command while noting the gaps between pumps, with 100 ms as the limit. The command
    // must fail, since nothing answers, and the later check on the clock shows that it did not
    // give up early.
    const auto gaps = pumps.Measure([&] { EXPECT_EQ(comm->SendCommand(0x21, 0, 0, 1000), 0); },
                                    std::chrono::milliseconds(100));
    EXPECT_TRUE(gaps.Kept(std::chrono::milliseconds(100)))
        << gaps.over << " of " << gaps.count << " gaps, longest " << gaps.longest.count() << " ms";
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(1000));
}

TEST_F(Serial, SerialLoginWaitsAtMost200Ms) {
    struct Case {
        int delayMs;
        int expected;
    };
    // A reply after 100 ms falls inside the 200 ms limit and is accepted; one after 250 ms comes
    // too late and the login fails.
    const Case cases[] = {{0, 1}, {100, 1}, {250, 0}};
    for (const Case& c : cases) {
        fake::FakeTerminal terminal(Terminal(1));
        fake::SerialLine serial(line.master, {&terminal});
        Open();
        if (c.delayMs) terminal.InjectFault({fake::Fault::Delay, c.delayMs});
        const auto start = Clock::now();
        EXPECT_EQ(comm->Login(1), c.expected) << c.delayMs;
        // The caller's 5000 ms are cut to 200 for the command, whatever comes late.
        if (!c.expected) {
            // The bound of 1000 ms leaves a slow machine room above 200 ms and is still far below
            // 5000 ms, so a wait that was not cut would be caught.
            EXPECT_LT(ElapsedMs(start), 1000) << c.delayMs;
        }
        serial.Stop();
    }
}

TEST_F(Serial, ReplyBytesBeforeAWriteAreThrownAway) {
    fake::FakeTerminal terminal(Terminal(1));
    // The port is opened before the stale bytes are sent, so they arrive on an open port and it is
    // the write that has to get rid of them, not the opening.
    Open();
    // A stale acknowledgement, as from an exchange that timed out, waits at the PC.
    ASSERT_TRUE(line.Send({0x5A, 0xA5, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01, 0x77}));
    // Gives the bytes time to reach the PC's side of the line before the probe purges it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    fake::SerialLine serial(line.master, {&terminal});
    // The probe writes and then reads an acknowledgement. Without the purge before the write, the
    // read would take the stale bytes for the answer.
    EXPECT_EQ(comm->Probe(), 1);
}

TEST_F(Serial, ReadEndsOnIdleTime) {
    Open();
    struct Case {
        const char* what;
        Bytes sent;
        uint32_t expected;
    };
    const Case cases[] = {
        {"nothing", {}, 0},
        {"part of a frame", {0x5A, 0xA5, 0x01}, 3},
        {"more than asked", Bytes(12, 0x11), 8},
    };
    for (const Case& c : cases) {
        // Each row starts with an empty input queue, so bytes of one row cannot count in the next.
        platform::PurgeSerial(SerialFd(*comm));
        if (!c.sent.empty()) {
            ASSERT_TRUE(line.Send(c.sent));
        }
        uint8_t buf[8];
        const auto start = Clock::now();
        // With 100 ms of idle time and a pause of 10 ms, an unfilled read takes at least 110 ms.
        // In the last row 12 bytes are waiting and 8 are asked for, so the read ends without
        // running out its idle time and only the pause remains.
        EXPECT_EQ(comm->ReadRaw(buf, sizeof buf, 100), c.expected) << c.what;
        const auto ms = ElapsedMs(start);
        // The idle time, when it runs out, and the pause after every read.
        EXPECT_GE(ms, c.expected == 8 ? 10 : 110) << c.what;
        EXPECT_LT(ms, 1000) << c.what;
    }
}

TEST_F(Serial, SteadyTrickleOutlastsTheTimeOut) {
    Open();
    constexpr int kBytes = 8;
    // Eight bytes 40 ms apart take at least 320 ms in all, more than twice the time-out of 150 ms,
    // but no gap comes near it. The read completes only if the idle time starts afresh with each
    // byte.
    std::thread sender([&] {
        for (int i = 0; i < kBytes; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            line.Send({static_cast<uint8_t>(i)});
        }
    });
    uint8_t buf[kBytes];
    const auto start = Clock::now();
    const uint32_t got = comm->ReadRaw(buf, kBytes, 150);
    const auto ms = ElapsedMs(start);
    sender.join();
    EXPECT_EQ(got, static_cast<uint32_t>(kBytes));
    EXPECT_GT(ms, 150);  // longer than the idle time, since no gap reached it
}

TEST_F(Serial, WaitingReadUsesNoCpu) {
    Open();
    rusage before{}, after{};
    ::getrusage(RUSAGE_THREAD, &before);
    uint8_t buf[8];
    // Nothing is sent, so the read waits out its 400 ms. RUSAGE_THREAD counts the calling thread
    // alone, which keeps other threads out of the figure.
    EXPECT_EQ(comm->ReadRaw(buf, sizeof buf, 400), 0u);
    ::getrusage(RUSAGE_THREAD, &after);
    const auto us = [](const rusage& u) {
        return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000L + u.ru_utime.tv_usec +
               u.ru_stime.tv_usec;
    };
    // The limit is 50 ms of user and system time together, an eighth of the wait. A loop that
    // polled without sleeping would use up nearly all of the 400 ms.
    EXPECT_LT(us(after) - us(before), 50000);
}

TEST_F(Serial, WakeUpFillerBySpeed) {
    struct Case {
        int baud;
        size_t bytes;
    };
    // The filler grows with the speed, one byte for each 24 baud: 19200 / 24 = 800 and 115200 / 24
    // = 4800. Below 9600 it stays at 400 and does not shrink.
    const Case cases[] = {{1200, 400},   {4800, 400},   {9600, 400},   {19200, 800},
                          {38400, 1600}, {57600, 2400}, {115200, 4800}};
    for (const Case& c : cases) {
        Open(c.baud);
        Bytes got;
        // Asks for one byte more than expected, so a filler that is too long is noticed as well as
        // one too short. It reads on its own thread so that the line is drained while WakeUp is
        // still writing.
        std::thread reader([&] { got = line.Receive(c.bytes + 1); });
        comm->CurrentTransport()->WakeUp();
        reader.join();
        EXPECT_EQ(got.size(), c.bytes) << c.baud;
        EXPECT_EQ(std::count(got.begin(), got.end(), 0xCC), static_cast<long>(got.size()));
    }
}

TEST_F(Serial, OpeningAnotherPortClosesTheFirst) {
    PtyLine other;
    ASSERT_TRUE(other.Ok());
    other.MapAsCom(kOtherPort);
    Open();
    // Drops the changes made by the first opening, so the list below holds just the switch to the
    // other port.
    lines.Take();
    ASSERT_EQ(qz::OpenSerial(*comm, kOtherPort, 9600, nullptr), 1);
    // The first port's RTS goes down before the second port's comes up: the old port is closed
    // first, not after the new one has opened.
    EXPECT_EQ(lines.Take(), (std::vector<LineChange>{kRtsDown, kRtsUp, kDtrDown}));
    EXPECT_EQ(SerialPort(*comm), kOtherPort);
    // The first port is free again.
    const int fd = platform::OpenSerialDevice(line.slavePath.c_str());
    // As APortOpenTwiceIsRefused shows, a port still held by a link cannot be opened again, so
    // success here proves that the link let it go.
    EXPECT_GE(fd, 0);
    if (fd >= 0) ::close(fd);
}

TEST_F(Serial, APortOpenTwiceIsRefused) {
    Open();
    qz::CComm second(2, 0);
    qz::OpenStep failed = qz::OpenStep::None;
    // The first link still holds the port, so the second fails at the opening step, before any
    // settings are touched.
    EXPECT_EQ(qz::OpenSerial(second, kPort, 9600, &failed), 0);
    EXPECT_EQ(failed, qz::OpenStep::PortOpen);
}

TEST_F(Serial, ReopenUsesTheStoredPortAndSpeed) {
    fake::FakeTerminal terminal(Terminal(1));
    fake::SerialLine serial(line.master, {&terminal});
    // A speed other than the default 9600 of Open, so a reopen that lost the stored speed would
    // show.
    Open(57600);
    ASSERT_EQ(comm->Reopen(), 1);
    EXPECT_EQ(SerialPort(*comm), kPort);
    EXPECT_EQ(platform::SerialBaud(SerialFd(*comm)), 57600);
    EXPECT_EQ(comm->Probe(), 1);
}

// The sink lambda cannot capture, so it finds the test's vector through this pointer. The pointer
// is set before the sink is installed, and the sink is removed before the vector is destroyed.
std::vector<std::string>* g_trace;

TEST_F(Serial, RefusedModemLinesAreTracedOnceAndDoNotFailWrites) {
    // Replaces the recorder installed by SetUp.
    platform::SetModemLines(nullptr);  // the real ioctls, which a pseudo-terminal refuses
    std::vector<std::string> trace;
    g_trace = &trace;
    qz::SetLinkTraceSink([](const char* l) { g_trace->push_back(l); });
    fake::FakeTerminal terminal(Terminal(1));
    fake::SerialLine serial(line.master, {&terminal});
    Open();
    // By the sequences seen with the recorder, opening makes two line changes, each probe two and
    // closing one: 2 + 3 * 2 + 1 = 9 occasions for a refusal, of which a single one may be traced.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(comm->Probe(), 1);
    comm->Close();
    qz::SetLinkTraceSink(nullptr);
    const auto modem = std::count_if(trace.begin(), trace.end(), [](const std::string& l) {
        return l.find("modem-line") != std::string::npos;
    });
    EXPECT_EQ(modem, 1);
}

}  // namespace
