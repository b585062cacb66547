// The time-out export set end to end over loopback against the fake terminal.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>

#include "link_test_util.h"
#include "qzpccomm.h"
#include "qzpccomm_binding.h"
#include "testing/fake_terminal.h"

namespace {

using namespace linktest;
using fake::Bytes;
using fake::Event;
using fake::Fault;
using fake::Phase;

constexpr uint32_t kPassword = 0x1234;
constexpr uint16_t kCmdEcho = 0x20;    // takes 5 bytes, answers a result and 3000 bytes
constexpr uint16_t kCmdSimple = 0x21;  // answers a result only

Bytes Pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 13);
    return b;
}

class Qzpccomm : public ::testing::Test {
  protected:
    void SetUp() override {
        SetTranseiveCallback(nullptr);
        port = terminal.Listen("127.0.0.1");
        ASSERT_NE(port, 0);
        fake::Script echo;
        echo.phases = {Phase{Phase::RecvBig, 0, 0, {}, 5}, Phase{Phase::Exe, 0, 77, {}, 0},
                       Phase{Phase::SendBig, 0, 0, Pattern(3000, 1), 0}};
        terminal.SetHandler(kCmdEcho, fake::Scripted(echo));
        fake::Script simple;
        simple.phases = {Phase{Phase::Exe, 3, 9, {}, 0}};
        terminal.SetHandler(kCmdSimple, fake::Scripted(simple));
    }
    void TearDown() override { SetTranseiveCallback(nullptr); }

    // Connects the calling thread as machine 1.
    int Connect(int loginMode = 1, uint32_t password = kPassword, int keyByIp = 0) {
        SetMachineIDX(1);
        return StartTcpX(kLocal1, port, password, loginMode, keyByIp);
    }
    // One whole command: send, data out, result, data in.
    static bool Echo() {
        Bytes out = Pattern(5, 9), in(3000);
        uint16_t result = 1;
        uint32_t value = 0;
        return SendCommandX(kCmdEcho, 0, 0, 2000) && SendBigDataX(out.data(), 5) &&
               RecExeResultX(&result, &value, 2000) && result == 0 && value == 77 &&
               RecBigDataX(in.data(), 3000, 2000) && in == Pattern(3000, 1);
    }
    static bool Simple() {
        uint16_t result = 0;
        uint32_t value = 0;
        return SendCommandX(kCmdSimple, 0, 0, 1000) && RecExeResultX(&result, &value, 1000) &&
               result == 3 && value == 9;
    }

    fake::FakeTerminal terminal{fake::Options{1, kPassword}};
    uint16_t port = 0;
};

TEST_F(Qzpccomm, LoginModesAndPasswords) {
    struct Case {
        int mode;
        uint32_t password;
        int expected;
    };
    const Case cases[] = {{1, kPassword, 1}, {0, kPassword, 1}, {1, 999, 0}, {0, 999, 0}};
    for (const Case& c : cases) {
        OnNewThread([&] {
            EXPECT_EQ(Connect(c.mode, c.password), c.expected) << c.mode << " " << c.password;
            if (c.expected) {
                EXPECT_TRUE(Echo());
            }
            EndX();
            // Nothing stays registered: a new thread selecting 1 finds no connection.
        });
        OnNewThread([] {
            SetMachineIDX(1);
            EXPECT_EQ(SendCommandX(kCmdSimple, 0, 0, 200), 0);
        });
    }
    EXPECT_EQ(Count(terminal.Events(), Event::LoginAccepted), 2u);
    // With a wrong password the extended login is scrambled under another key: the terminal
    // cannot even read it, and the PC gives up after the login time-out.
    EXPECT_EQ(Count(terminal.Events(), Event::LoginRefused), 1u);
    EXPECT_GE(Count(terminal.Events(), Event::BadFrame), 1u);
}

TEST_F(Qzpccomm, NoMachineIdSelectedOpensNothing) {
    OnNewThread([&] {
        EXPECT_EQ(StartTcpX(kLocal1, port, kPassword, 1, 0), 0);
        EXPECT_EQ(GetPercentX(), 0.0);
    });
    EXPECT_EQ(terminal.Connections(), 0);
}

TEST_F(Qzpccomm, SelectionByMachineIdAndByAddress) {
    OnNewThread([&] {
        ASSERT_EQ(Connect(1, kPassword, /*keyByIp=*/1), 1);
        std::thread([&] {
            // 127.0.0.1 has 1 in its low half, like this thread's machine id; it is still
            // another key and selects the address's connection.
            SetMachineIDX(1);
            EXPECT_EQ(SendCommandX(kCmdSimple, 0, 0, 200), 0);
            SetMachineIDX(kLocal1);
            EXPECT_TRUE(Simple());
            SetMachineIDX(0);  // changes nothing
            EXPECT_TRUE(Simple());
        }).join();
        EXPECT_TRUE(Echo());
        EndX();
    });
}

TEST_F(Qzpccomm, AddressSelectionMovesTheEntryOfAMachineKey) {
    fake::FakeTerminal seven{fake::Options{7, kPassword}};
    const uint16_t port7 = seven.Listen("127.0.0.3");
    seven.SetHandler(kCmdSimple, fake::Scripted(fake::Script{1, {Phase{Phase::Exe, 3, 9, {}, 0}}}));
    const uint32_t address = Ip(127, 0, 0, 3);
    std::atomic<int> step{0};
    std::thread a([&] {
        SetMachineIDX(7);
        ASSERT_EQ(StartTcpX(address, port7, kPassword, 1, 0), 1);
        step = 1;
        while (step < 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        EXPECT_TRUE(Simple());  // A keeps its connection
        EndX();
    });
    while (step < 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    OnNewThread([&] {
        SetMachineIDX(address);
        EXPECT_TRUE(Simple());  // frames still carry 7
        // A second connection to the same address is refused.
        SetMachineIDX(8);
        EXPECT_EQ(StartTcpX(address, port7, kPassword, 1, 0), 0);
    });
    OnNewThread([&] {
        SetMachineIDX(7);  // the entry moved to the address
        EXPECT_EQ(SendCommandX(kCmdSimple, 0, 0, 200), 0);
    });
    step = 3;
    a.join();
    EXPECT_EQ(seven.Connections(), 1);
}

TEST_F(Qzpccomm, ConnectionOutlivesItsThreadAndIsReopenedAfterEnd) {
    // A thread ends holding a connection the registry holds too: it stays open.
    OnNewThread([&] { ASSERT_EQ(Connect(), 1); });
    std::atomic<int> step{0};
    std::thread b([&] {
        SetMachineIDX(1);
        EXPECT_TRUE(Simple());
        step = 1;
        while (step < 2) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // Another thread ended the connection: exchanges fail, but a command reopens it.
        Bytes in(10);
        EXPECT_EQ(RecBigDataX(in.data(), 10, 200), 0);
        EXPECT_TRUE(Simple());
    });
    while (step < 1) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    OnNewThread([&] {
        SetMachineIDX(1);  // finds the registered key
        EXPECT_TRUE(Simple());
        EndX();
    });
    step = 2;
    b.join();
    EXPECT_EQ(terminal.Connections(), 2);
    OnNewThread([] {
        SetMachineIDX(1);  // EndX removed the key
        EXPECT_EQ(SendCommandX(kCmdSimple, 0, 0, 200), 0);
    });
}

TEST_F(Qzpccomm, SelectionResolvesOnceTheKeyIsEntered) {
    fake::FakeTerminal nine{fake::Options{9, kPassword}};
    const uint16_t port9 = nine.Listen("127.0.0.4");
    nine.SetHandler(kCmdSimple, fake::Scripted(fake::Script{1, {Phase{Phase::Exe, 3, 9, {}, 0}}}));
    std::atomic<int> step{0};
    std::thread b([&] {
        SetMachineIDX(9);
        EXPECT_EQ(SendCommandX(kCmdSimple, 0, 0, 200), 0);
        step = 1;
        while (step < 2) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_TRUE(Simple());
    });
    while (step < 1) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    OnNewThread([&] {
        SetMachineIDX(9);
        ASSERT_EQ(StartTcpX(Ip(127, 0, 0, 4), port9, kPassword, 1, 0), 1);
        step = 2;
        b.join();
        EndX();
    });
}

TEST_F(Qzpccomm, TwoThreadsOnTwoTerminalsAtOnce) {
    fake::FakeTerminal second{fake::Options{2, 55}};
    const uint16_t port2 = second.Listen("127.0.0.2");
    fake::Script echo;
    echo.phases = {Phase{Phase::RecvBig, 0, 0, {}, 5}, Phase{Phase::Exe, 0, 77, {}, 0},
                   Phase{Phase::SendBig, 0, 0, Pattern(3000, 1), 0}};
    second.SetHandler(kCmdEcho, fake::Scripted(echo));

    std::atomic<int> ok{0};
    auto run = [&](uint16_t id, uint32_t address, uint16_t p, uint32_t password) {
        SetMachineIDX(id);
        ASSERT_EQ(StartTcpX(address, p, password, 1, 0), 1);
        for (int i = 0; i < 40; ++i) ok += Echo() ? 1 : 0;
        EndX();
    };
    std::thread t1(run, 1, kLocal1, port, kPassword);
    std::thread t2(run, 2, kLocal2, port2, 55);
    t1.join();
    t2.join();
    EXPECT_EQ(ok, 80);
    EXPECT_EQ(Count(terminal.Events(), Event::BadFrame), 0u);
    EXPECT_EQ(Count(second.Events(), Event::BadFrame), 0u);
}

// Selections by an address read the address of every link in the registry while a link,
// entered already, still connects and logs in: that address is not written meanwhile. The
// selecting thread waits for nothing the connecting one does, so the thread sanitizer sees
// every write that the registry's lock does not order.
TEST_F(Qzpccomm, SelectionsReadTheAddressOfALinkThatLogsIn) {
    // The login's acknowledgement comes late.
    terminal.InjectFault({Fault::Delay, 300});
    std::atomic<bool> done{false};
    std::thread selecting([&] {
        for (int i = 0; !done.load(); ++i) {
            SetMachineIDX(i % 2 ? kLocal2 : Ip(127, 0, 0, 3));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    OnNewThread([&] {
        EXPECT_EQ(Connect(), 1);
        EXPECT_TRUE(Simple());
        EndX();
    });
    done = true;
    selecting.join();
}

// The progress callback runs inside a transfer; link calls from it are refused, except the
// progress query.
std::vector<double> g_percents;
std::vector<int> g_reentered;
int Reenter(int, int) {
    g_percents.push_back(GetPercentX());
    g_reentered.push_back(SendCommandX(kCmdSimple, 0, 0, 100));
    return 1;
}

TEST_F(Qzpccomm, ProgressCallbackCannotReenterButSeesProgress) {
    OnNewThread([&] {
        ASSERT_EQ(Connect(), 1);
        Bytes out = Pattern(5, 9), in(3000);
        ASSERT_EQ(SendCommandX(kCmdEcho, 0, 0, 1000), 1);
        ASSERT_EQ(SendBigDataX(out.data(), 5), 1);
        ASSERT_EQ(RecExeResultX(nullptr, nullptr, 1000), 1);
        g_percents.clear();
        g_reentered.clear();
        SetTranseiveCallback(&Reenter);
        EXPECT_EQ(RecBigDataX(in.data(), 3000, 1000), 1);
        SetTranseiveCallback(nullptr);
        EXPECT_EQ(in, Pattern(3000, 1));
        EndX();
    });
    ASSERT_FALSE(g_percents.empty());
    for (int r : g_reentered) EXPECT_EQ(r, 0);
    for (double p : g_percents) {
        EXPECT_GT(p, 0.0);
        EXPECT_LE(p, 100.0);
    }
    EXPECT_EQ(g_percents.back(), 100.0);
    // The refused calls sent nothing.
    EXPECT_EQ(Count(terminal.Events(), Event::CommandReceived), 2u);  // login and echo
}

// What a counting callback saw of one transfer: (done, total) and the percentage at each call.
struct ProgressStep {
    int done, total;
    double percent;
};
std::vector<ProgressStep> g_steps;
int CountStep(int done, int total) {
    g_steps.push_back({done, total, GetPercentX()});
    return 1;
}

// Big data reports its progress chunk by chunk, however many frames one socket call moves:
// each chunk's frame runs up to 100 in its turn, and the percentage is the frame's own.
TEST_F(Qzpccomm, ProgressRunsWithinEachChunkOfABigTransfer) {
    constexpr uint32_t kLength = 17 * 1020 + 300;  // more frames than one batch, a short last one
    const Bytes payload = Pattern(kLength, 5);
    fake::Script both;
    both.phases = {Phase{Phase::RecvBig, 0, 0, {}, kLength}, Phase{Phase::Exe, 0, 1, {}, 0},
                   Phase{Phase::SendBig, 0, 0, payload, 0}};
    terminal.SetHandler(0x42, fake::Scripted(both));
    std::vector<int> frames(17, 1026);  // a chunk and the frame's six bytes
    frames.push_back(306);
    const auto expectEveryChunk = [&](const char* way) {
        SCOPED_TRACE(way);
        size_t frame = 0;
        for (const ProgressStep& step : g_steps) {
            ASSERT_LT(frame, frames.size()) << step.done << "/" << step.total;
            EXPECT_EQ(step.total, frames[frame]);
            EXPECT_GE(step.done, 0);
            EXPECT_LE(step.done, step.total);
            EXPECT_DOUBLE_EQ(step.percent, 100.0 * step.done / step.total);
            if (step.done == step.total) ++frame;
        }
        EXPECT_EQ(frame, frames.size());
    };
    OnNewThread([&] {
        ASSERT_EQ(Connect(), 1);
        ASSERT_EQ(SendCommandX(0x42, 0, 0, 1000), 1);
        g_steps.clear();
        SetTranseiveCallback(&CountStep);
        EXPECT_EQ(SendBigDataX(payload.data(), kLength), 1);
        SetTranseiveCallback(nullptr);
        expectEveryChunk("send");
        ASSERT_EQ(RecExeResultX(nullptr, nullptr, 1000), 1);
        Bytes in(kLength);
        g_steps.clear();
        SetTranseiveCallback(&CountStep);
        EXPECT_EQ(RecBigDataX(in.data(), kLength, 1000), 1);
        SetTranseiveCallback(nullptr);
        EXPECT_EQ(in, payload);
        expectEveryChunk("read");
        EndX();
    });
}

// A terminal that closed after its answer takes no data frame of that exchange: a frame sent on
// a new connection would reach no one while the PC counted it delivered (a read's
// acknowledgement, say). The data fails; the next command reconnects.
TEST_F(Qzpccomm, DataAfterTheTerminalClosedFails) {
    OnNewThread([&] {
        ASSERT_EQ(Connect(), 1);
        const int connections = terminal.Connections();
        terminal.InjectFault({Fault::None});
        terminal.InjectFault({Fault::CloseAfter});
        ASSERT_EQ(SendCommandX(kCmdSimple, 0, 0, 1000), 1);
        uint16_t result = 0;
        uint32_t value = 0;
        ASSERT_EQ(RecExeResultX(&result, &value, 1000), 1);
        ASSERT_TRUE(terminal.WaitFor([](const std::vector<Event>& events) {
            return Count(events, Event::Disconnected) > 0;
        }));
        const Bytes ack = {4, 0, 0, 0};
        EXPECT_EQ(SendDataX(ack.data(), 4), 0);
        EXPECT_EQ(SendBigDataX(Pattern(3000, 1).data(), 3000), 0);
        EXPECT_EQ(terminal.Connections(), connections) << "no connection made for the data";
        EXPECT_TRUE(Simple());
        EXPECT_EQ(terminal.Connections(), connections + 1);
        EXPECT_EQ(Count(terminal.Events(), Event::DataReceived), 0u);
        EXPECT_EQ(Count(terminal.Events(), Event::BadFrame), 0u);
        EndX();
    });
}

TEST_F(Qzpccomm, TerminalThatClosedIsReachedAgain) {
    OnNewThread([&] {
        ASSERT_EQ(Connect(), 1);
        // The terminal closes instead of sending the result: the next command reconnects
        // inside its transfer, without a login.
        terminal.InjectFault({Fault::None});
        terminal.InjectFault({Fault::Close});
        ASSERT_EQ(SendCommandX(kCmdSimple, 0, 0, 1000), 1);
        EXPECT_EQ(RecExeResultX(nullptr, nullptr, 1000), 0);
        EXPECT_TRUE(Simple());
        // The read may already see the close and reconnect once more before it times out.
        const int afterTransfer = terminal.Connections();
        EXPECT_GE(afterTransfer, 2);
        EXPECT_EQ(Count(terminal.Events(), Event::LoginAccepted), 1u);

        // The terminal closes instead of acknowledging: the command reopens the link, logs
        // in and is sent once more.
        // (When the close is already there as the acknowledgement is read, the read itself
        // connects once more first.)
        terminal.InjectFault({Fault::Close});
        EXPECT_TRUE(Simple());
        EXPECT_GE(terminal.Connections(), afterTransfer + 1);
        EXPECT_EQ(Count(terminal.Events(), Event::LoginAccepted), 2u);
        EndX();
    });
}

TEST_F(Qzpccomm, RefusedCommandIsSentOnceMoreAfterReopen) {
    struct Case {
        int refusals;
        int expected;
    };
    constexpr uint16_t kCmdAckOnly = 0x22;
    terminal.SetHandler(kCmdAckOnly, fake::Scripted(fake::Script{1, {}}));
    for (const Case c : {Case{1, 1}, Case{2, 0}}) {
        terminal.ClearEvents();
        OnNewThread([&] {
            ASSERT_EQ(Connect(), 1);
            terminal.InjectFault({Fault::Refuse});
            if (c.refusals == 2) {
                terminal.InjectFault({Fault::None});  // the reopen's login: ack
                terminal.InjectFault({Fault::None});  // and result
                terminal.InjectFault({Fault::Refuse});
            }
            EXPECT_EQ(SendCommandX(kCmdAckOnly, 0, 0, 1000), c.expected);
            EndX();
        });
        size_t sent = 0;
        for (const Event& e : terminal.Events())
            if (e.kind == Event::CommandReceived && e.cmd.code == kCmdAckOnly) ++sent;
        EXPECT_EQ(sent, 2u);
    }
}

TEST_F(Qzpccomm, CommandWithoutConnectionTriesNoReopen) {
    OnNewThread([&] {
        SetMachineIDX(42);
        EXPECT_EQ(SendCommandX(kCmdSimple, 0, 0, 200), 0);
        EXPECT_EQ(RecExeResultX(nullptr, nullptr, 100), 0);
        EXPECT_EQ(GetPercentX(), 0.0);
        EndX();  // nothing to end
    });
    EXPECT_EQ(terminal.Connections(), 0);
}

TEST_F(Qzpccomm, DataFrameSizes) {
    fake::Script sink;
    sink.phases = {Phase{Phase::RecvBig, 0, 0, {}, 2041}, Phase{Phase::Exe, 0, 0, {}, 0}};
    terminal.SetHandler(0x40, fake::Scripted(sink));
    OnNewThread([&] {
        ASSERT_EQ(Connect(), 1);
        Bytes big = Pattern(2041, 3);
        EXPECT_EQ(SendDataX(big.data(), 1021), 0);
        ASSERT_EQ(SendCommandX(0x40, 0, 0, 1000), 1);
        EXPECT_EQ(SendBigDataX(big.data(), 2041), 1);
        EXPECT_EQ(RecExeResultX(nullptr, nullptr, 1000), 1);
        EndX();
    });
    EXPECT_EQ(DataSizes(terminal.Events()), (std::vector<size_t>{1020, 1020, 1}));
}

TEST_F(Qzpccomm, SingleDataFrameBothWays) {
    fake::Script frames;
    frames.phases = {Phase{Phase::RecvBig, 0, 0, {}, 300},
                     Phase{Phase::SendFrame, 0, 0, Pattern(200, 5), 0}};
    terminal.SetHandler(0x41, fake::Scripted(frames));
    OnNewThread([&] {
        ASSERT_EQ(Connect(), 1);
        Bytes out = Pattern(300, 4);
        Bytes in(208, 0xEE);
        ASSERT_EQ(SendCommandX(0x41, 0, 0, 1000), 1);
        EXPECT_EQ(SendDataX(out.data(), 300), 1);
        EXPECT_EQ(RecDataX(in.data(), 200, 1000), 1);
        EXPECT_EQ(Bytes(in.begin(), in.begin() + 200), Pattern(200, 5));
        EXPECT_EQ(Bytes(in.begin() + 200, in.end()), Bytes(8, 0xEE));
        EndX();
    });
}

TEST_F(Qzpccomm, ListenModeTakesATerminalThatConnectsIn) {
    fake::FakeTerminal caller{fake::Options{1, kPassword}};
    caller.SetHandler(kCmdSimple,
                      fake::Scripted(fake::Script{1, {Phase{Phase::Exe, 3, 9, {}, 0}}}));
    const UnusedPort held;
    const uint16_t listenPort = held.port();
    OnNewThread([&] {
        SetMachineIDX(1);
        std::thread dial([&] { EXPECT_TRUE(caller.ConnectTo("127.0.0.1", listenPort, 5000)); });
        EXPECT_EQ(StartTcpX(0, listenPort, kPassword, 1, 0), 1);
        dial.join();
        EXPECT_TRUE(Simple());
        EndX();
    });
}

TEST_F(Qzpccomm, ListenModeGivesUpAndLeavesNothingListening) {
    ::setenv("QZ_LINK_LISTEN_TIMEOUT_MS", "300", 1);
    const UnusedPort held;
    const uint16_t listenPort = held.port();
    OnNewThread([&] {
        SetMachineIDX(1);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(StartTcpX(0, listenPort, kPassword, 1, 0), 0);
        EXPECT_LT(ElapsedMs(start), 3000);
    });
    ::unsetenv("QZ_LINK_LISTEN_TIMEOUT_MS");
    fake::FakeTerminal late;
    EXPECT_FALSE(late.ConnectTo("127.0.0.1", listenPort, 100));
}

TEST_F(Qzpccomm, CompanyMarkChangesTheExtendedExchange) {
    struct Case {
        uint32_t pcMark, terminalMark;
        int expected;
    };
    for (const Case c : {Case{0x77, 0x77, 1}, Case{0x77, 0, 0}}) {
        ChangeCompanyMark_EXT(c.pcMark);
        terminal.SetCompanyMark(c.terminalMark);
        OnNewThread([&] {
            EXPECT_EQ(Connect(/*loginMode=*/0), c.expected);
            EndX();
        });
    }
    EXPECT_EQ(ChangeCompanyMark_EXT(0), 1);
}

TEST_F(Qzpccomm, ExtendedExchangeExports) {
    terminal.SetExtHandler(0x60, [](fake::Session& s, const fake::Command&) {
        auto block = s.RecvDataExt(6);
        if (!block) return;
        s.AckExt(0x42);
        s.SendDataExt(Bytes(block->rbegin(), block->rend()));
        s.NackExt(0x99);
    });
    OnNewThread([&] {
        ASSERT_EQ(Connect(), 1);
        uint8_t block[] = {1, 2, 3, 4, 5, 6};
        uint8_t back[6] = {};
        uint32_t value = 0;
        ASSERT_EQ(SendCommandX_EXT(0x60, 1000), 1);
        EXPECT_EQ(SendDataX_EXT(block, 6), 1);
        EXPECT_EQ(Bytes(block, block + 6), (Bytes{1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(RecvAckX_EXT(&value, 1000), 1);
        EXPECT_EQ(value, 0x42u);
        EXPECT_EQ(RecvDataX_EXT(back, 6, 1000), 1);
        EXPECT_EQ(Bytes(back, back + 6), (Bytes{6, 5, 4, 3, 2, 1}));
        EXPECT_EQ(RecvAcknCheckX_EXT(1000), 0);  // a negative acknowledgement
        EndX();
    });
}

TEST_F(Qzpccomm, TransportsOfThisBuildFailAtTheirOpen) {
    OnNewThread([] {
        SetMachineIDX(3);
        EXPECT_EQ(StartComX(3, 9600), 0);
        char drive = '?';
        EXPECT_EQ(StartUsbX(0x3FFFFFF, 1, nullptr, 0, &drive, 0), 0);
        EXPECT_EQ(drive, '?');
        ComWakeUpX();  // no connection: nothing
    });
}

TEST_F(Qzpccomm, WakeUpOnTcpDoesNothing) {
    OnNewThread([&] {
        ASSERT_EQ(Connect(), 1);
        terminal.ClearEvents();
        ComWakeUpX();
        EXPECT_TRUE(Simple());
        EndX();
    });
    EXPECT_EQ(Count(terminal.Events(), Event::BadFrame), 0u);
}

TEST(QzpccommOrdinals, TableMatchesTheExports) {
    struct Case {
        int ordinal;
        const char* name;
    };
    const Case expected[] = {
        {1, "StartComX"},
        {2, "StartUsbX"},
        {3, "StartTcpX"},
        {4, "StartP2pX"},
        {5, "SetMachineIDX"},
        {6, "SendCommandX"},
        {7, "RecExeResultX"},
        {8, "SendDataX"},
        {9, "RecDataX"},
        {10, "SendBigDataX"},
        {11, "RecBigDataX"},
        {12, "ComWakeUpX"},
        {13, "EndX"},
        {14, "GetPercentX"},
        {15, "PrepareP2pX"},
        {21, "SendCommandX_EXT"},
        {22, "SendAckX_EXT"},
        {23, "RecvAckX_EXT"},
        {24, "RecvAcknCheckX_EXT"},
        {25, "SendDataX_EXT"},
        {26, "RecvDataX_EXT"},
        {27, "ChangeCompanyMark_EXT"},
        {28, "SetTranseiveCallback"},
    };
    void* lib = ::dlopen("libQZPCCOMM.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(lib, nullptr);
    size_t n = 0;
    for (; QZPCCOMM_Ordinals[n].ordinal != 0; ++n) {
        ASSERT_LT(n, std::size(expected));
        EXPECT_EQ(QZPCCOMM_Ordinals[n].ordinal, expected[n].ordinal);
        EXPECT_STREQ(QZPCCOMM_Ordinals[n].name, expected[n].name);
        EXPECT_EQ(reinterpret_cast<void*>(QZPCCOMM_Ordinals[n].function),
                  ::dlsym(lib, expected[n].name))
            << expected[n].name;
    }
    EXPECT_EQ(n, std::size(expected));
    ::dlclose(lib);
}

TEST(QzpccommOrdinals, BindingTakesEachOperationFromItsOrdinal) {
    qz::QzpccommOrdinal missing = qz::QzpccommOrdinal::StartComX;
    const qz::QzpccommApi* api = qz::BindQzpccomm(&missing);
    ASSERT_NE(api, nullptr) << "no ordinal " << static_cast<int>(missing);
    EXPECT_EQ(api, qz::BindQzpccomm());  // bound once
    EXPECT_EQ(api->StartComX, &StartComX);
    EXPECT_EQ(api->StartTcpX, &StartTcpX);
    EXPECT_EQ(api->SetMachineIDX, &SetMachineIDX);
    EXPECT_EQ(api->SendCommandX, &SendCommandX);
    EXPECT_EQ(api->RecExeResultX, &RecExeResultX);
    EXPECT_EQ(api->SendDataX, &SendDataX);
    EXPECT_EQ(api->RecDataX, &RecDataX);
    EXPECT_EQ(api->SendBigDataX, &SendBigDataX);
    EXPECT_EQ(api->RecBigDataX, &RecBigDataX);
    EXPECT_EQ(api->EndX, &EndX);
    EXPECT_EQ(api->GetPercentX, &GetPercentX);
}

}  // namespace
