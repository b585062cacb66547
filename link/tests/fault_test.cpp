// Every fault the terminal can inject, at every frame the PC reads: the call fails within its
// time-out, writes nothing past the caller's buffer, and a fresh connection works afterwards.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link_test_util.h"
#include "pty_line.h"
#include "qzpccomm.h"
#include "testing/fake_relay.h"
#include "testing/fake_terminal.h"
#include "testing/rudp_terminal.h"

namespace {

using namespace linktest;
using fake::Bytes;
using fake::Fault;
using fake::Phase;

constexpr uint32_t kPassword = 4242;
// Short on purpose, since a dropped or late frame costs a case the whole time-out. The limits
// checked below are counted from it.
constexpr int kTimeoutMs = 300;
constexpr uint16_t kCmdAckOnly = 0x22;
constexpr uint16_t kCmdResult = 0x21;
constexpr uint16_t kCmdFrame = 0x23;
constexpr uint16_t kCmdBig = 0x24;
constexpr size_t kFrameSize = 100;
// The sizes are 1020 + 1020 + 460, so a fault in the last chunk has 2040 good bytes before it.
constexpr size_t kBigSize = 2500;  // three chunks
// Bytes kept behind the largest payload and filled with 0xEE. One that has changed after a call
// means the call wrote past the length it was given.
constexpr size_t kGuard = 16;

// The frame a fault is aimed at. Its place in the answer decides how many clean entries go into
// the fault queue ahead of it: none for Ack, one for Result and Frame, three for BigChunk.
enum class Step { Ack, Result, Frame, BigChunk };

const char* Name(Step s) {
    switch (s) {
        case Step::Ack:
            return "ack";
        case Step::Result:
            return "result";
        case Step::Frame:
            return "frame";
        default:
            return "third chunk";
    }
}

const char* Name(Fault f) {
    switch (f) {
        case Fault::Refuse:
            return "refuse";
        case Fault::Delay:
            return "delay";
        case Fault::Drop:
            return "drop";
        case Fault::Truncate:
            return "truncate";
        case Fault::WrongSum:
            return "wrong sum";
        case Fault::OtherId:
            return "other id";
        case Fault::Close:
            return "close";
        case Fault::WrongMarker:
            return "wrong marker";
        default:
            return "none";
    }
}

class Faults : public ::testing::Test {
  protected:
    // One scripted command per Step, so a case picks the frame to spoil by the command it sends.
    // The port is known only once Listen returns, and 0 stops the test before a connect is tried.
    void SetUp() override {
        port = terminal.Listen("127.0.0.1");
        ASSERT_NE(port, 0);
        terminal.SetHandler(kCmdAckOnly, fake::Scripted(fake::Script{1, {}}));
        // The 3 is the result that the fresh connection at the end of each case expects to read.
        terminal.SetHandler(kCmdResult,
                            fake::Scripted(fake::Script{1, {Phase{Phase::Exe, 3, 9, {}, 0}}}));
        terminal.SetHandler(kCmdFrame,
                            fake::Scripted(fake::Script{
                                1, {Phase{Phase::SendFrame, 0, 0, Payload(kFrameSize), 0}}}));
        terminal.SetHandler(kCmdBig, fake::Scripted(fake::Script{
                                         1, {Phase{Phase::SendBig, 0, 0, Payload(kBigSize), 0}}}));
    }
    static Bytes Payload(size_t n) {
        Bytes b(n);
        // 251 does not divide the chunk size: byte 1020 is 1020 % 251 = 16, not 0. A second chunk
        // stored in the first one's place therefore fails the comparison.
        for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i % 251);
        return b;
    }
    // Number 1 and kPassword must match the Options that terminal is built with. The number is
    // selected first, on the same thread that then opens the link.
    bool Connect() {
        SetMachineIDX(1);
        return StartTcpX(kLocal1, port, kPassword, 1, 0) == 1;
    }
    fake::FakeTerminal terminal{fake::Options{1, kPassword}};
    uint16_t port = 0;
};

// Runs 25 cases against one terminal: Refuse at the acknowledgement, and the six other faults at
// each of the four steps.
TEST_F(Faults, EachFaultAtEachFrame) {
    const Fault faults[] = {Fault::Refuse,   Fault::Delay,   Fault::Drop, Fault::Truncate,
                            Fault::WrongSum, Fault::OtherId, Fault::Close};
    const Step steps[] = {Step::Ack, Step::Result, Step::Frame, Step::BigChunk};
    for (Step step : steps) {
        for (Fault fault : faults) {
            // Only acknowledgements can be refused.
            if (fault == Fault::Refuse && step != Step::Ack) continue;
            SCOPED_TRACE(std::string(Name(fault)) + " at " + Name(step));
            // The delay is 600 ms against a time-out of 300, so a delayed frame arrives after the
            // call should have given up.
            const fake::FaultSpec spec{fault, kTimeoutMs + 300};
            // A thread per case keeps what the library holds per thread, such as the last error,
            // from passing into the next case.
            OnNewThread([&] {
                ASSERT_TRUE(Connect());
                Bytes buffer(kBigSize + kGuard, 0xEE);
                // Starts at neither 0 nor 1, so a step that failed to store its result could not
                // pass the check for 0.
                int result = -1;
                // One time-out plus a second of slack, 1300 ms. The acknowledgement step replaces
                // it, because it waits twice.
                int64_t limit = kTimeoutMs + 1000;
                const auto start = std::chrono::steady_clock::now();
                switch (step) {
                    case Step::Ack:
                        // Both sends fail: the first, and the one after the reopen's login.
                        terminal.InjectFault(spec);
                        // Queue entries are used up one per frame the terminal sends. These two
                        // let the login of the reopened link through, so that the last entry falls
                        // on the acknowledgement of the repeated command.
                        terminal.InjectFault({Fault::None});
                        terminal.InjectFault({Fault::None});
                        terminal.InjectFault(spec);
                        // Two time-outs of 300 ms and 2 s for the reconnect and login between
                        // them: 2600 ms.
                        limit = 2 * kTimeoutMs + 2000;
                        result = SendCommandX(kCmdAckOnly, 0, 0, kTimeoutMs);
                        break;
                    case Step::Result:
                        // The clean entry is for the acknowledgement, so the command itself
                        // succeeds and the fault meets the result frame.
                        terminal.InjectFault({Fault::None});
                        terminal.InjectFault(spec);
                        ASSERT_EQ(SendCommandX(kCmdResult, 0, 0, kTimeoutMs), 1);
                        // The outputs are laid over bytes holding 0xEE, the result at 0 and the
                        // value at 4. Zeros found there afterwards must have been written by the
                        // failed call.
                        result = RecExeResultX(reinterpret_cast<uint16_t*>(buffer.data()),
                                               reinterpret_cast<uint32_t*>(buffer.data() + 4),
                                               kTimeoutMs);
                        // Failure leaves both outputs at 0.
                        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 2), Bytes(2, 0));
                        EXPECT_EQ(Bytes(buffer.begin() + 4, buffer.begin() + 8), Bytes(4, 0));
                        // Puts the fill back over the zeroed outputs, so the buffer is again as it
                        // was before the call.
                        buffer.assign(buffer.size(), 0xEE);
                        break;
                    case Step::Frame:
                        terminal.InjectFault({Fault::None});
                        terminal.InjectFault(spec);
                        ASSERT_EQ(SendCommandX(kCmdFrame, 0, 0, kTimeoutMs), 1);
                        result = RecDataX(buffer.data(), kFrameSize, kTimeoutMs);
                        // Stricter than the common guard check: the read asked for 100 bytes, so
                        // the 2416 behind them must be untouched.
                        EXPECT_EQ(Bytes(buffer.begin() + kFrameSize, buffer.end()),
                                  Bytes(buffer.size() - kFrameSize, 0xEE));
                        break;
                    case Step::BigChunk:
                        // Three clean entries cover the acknowledgement and the first two chunks.
                        terminal.InjectFault({Fault::None});
                        terminal.InjectFault({Fault::None});
                        terminal.InjectFault({Fault::None});
                        terminal.InjectFault(spec);
                        ASSERT_EQ(SendCommandX(kCmdBig, 0, 0, kTimeoutMs), 1);
                        // The call reports plain failure even though 2040 bytes were stored, so
                        // its return value does not tell the caller how much arrived.
                        result = RecBigDataX(buffer.data(), kBigSize, kTimeoutMs);
                        // The chunks before the bad one stay.
                        const Bytes sent = Payload(kBigSize);
                        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 2040),
                                  Bytes(sent.begin(), sent.begin() + 2040));
                        break;
                }
                EXPECT_EQ(result, 0);
                // Time is counted from before the command was sent, so the limit covers the whole
                // exchange and not just the last read.
                EXPECT_LT(ElapsedMs(start), limit);
                EXPECT_EQ(Bytes(buffer.end() - kGuard, buffer.end()), Bytes(kGuard, 0xEE));
                EndX();

                // A fresh connection works.
                ASSERT_TRUE(Connect());
                // A longer time-out is used here because nothing is meant to fail. Reading result
                // 3 shows that the new connection is in step and not handed leftovers of the
                // broken one.
                uint16_t r = 0;
                uint32_t v = 0;
                EXPECT_EQ(SendCommandX(kCmdResult, 0, 0, 2000), 1);
                EXPECT_EQ(RecExeResultX(&r, &v, 2000), 1);
                EXPECT_EQ(r, 3);
                EndX();
            });
        }
    }
}

// A read of many frames whose first frame is bad ends as soon as that frame is in, on every
// link, however the link batches its reads: the peer then going quiet costs no data time-out.
enum class Link { Tcp, Serial, RelayDirect, RelayUdp, Relayed };

const char* Name(Link l) {
    switch (l) {
        case Link::Tcp:
            return "TCP";
        case Link::Serial:
            return "serial";
        case Link::RelayDirect:
            return "relay, direct TCP";
        case Link::RelayUdp:
            return "relay, reliable UDP";
        default:
            return "relayed";
    }
}

// Has one peer ready for each kind of link, all answering the same big-data command, so that a
// case differs from the next only in the link opened and the faults queued.
class BadFirstFrame : public ::testing::Test {
  protected:
    static constexpr int kComPort = 12;
    // Far above the 3 s the test allows, so a read that waits for frames that do not come cannot
    // pass by luck.
    static constexpr int kDataTimeoutMs = 10000;
    static constexpr size_t kThreeFrames = 2864;  // 1020 + 1020 + 824

    void SetUp() override {
        ASSERT_TRUE(line.Ok());
        // The pseudo-terminal must be mapped to the port number before StartComX can open it by
        // that number.
        line.MapAsCom(kComPort);
        serverPort = server.Start();
        ASSERT_NE(serverPort, 0);
        tcpPort = tcp.Listen("127.0.0.1");
        ASSERT_NE(tcpPort, 0);
        udpPort = udpEnd.Start();
        ASSERT_NE(udpPort, 0);
        // There is no handler for the UDP end: it is built on tcp, whose handler and fault queue
        // serve that link as well.
        for (fake::FakeTerminal* t : {&tcp, &serial, &relayed})
            t->SetHandler(kCmdBig, fake::Scripted(fake::Script{
                                       1, {Phase{Phase::SendBig, 0, 0, Payload(), 0}}}));
    }
    static Bytes Payload() {
        Bytes b(kThreeFrames);
        for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i % 253);
        return b;
    }
    // Opens the link so that just one path can work. The relay script decides among the three
    // relay kinds by what it offers the PC.
    bool Open(Link link) {
        if (link == Link::Serial) {
            SetMachineIDX(1);
            return StartComX(kComPort, 9600) == 1;
        }
        if (link == Link::Tcp) {
            SetMachineIDX(1);
            return StartTcpX(kLocal1, tcpPort, kPassword, 1, 0) == 1;
        }
        fake::RelayScript s;
        s.password = kPassword;
        s.machineId = 1;
        // Only the direct case names a live port. The other two get one that refuses, which leaves
        // UDP or the relay.
        s.peerPort = link == Link::RelayDirect ? tcpPort : nobody.port();
        s.udpPort = udpPort;
        // With UDP not found either, the relayed case has nothing left but the relay's own
        // terminal.
        s.udpFound = link == Link::RelayUdp ? 1 : 0;
        s.relayTerminal = &relayed;
        server.SetScript(s);
        int status = 0;
        // Unlike the other two opens, success here is taken as any non-zero value.
        return StartP2pX(kLocal1, serverPort, kPassword, 0x1111, 0x2222, &status) != 0;
    }
    // The terminal whose fault queue the link will meet. Direct TCP and reliable UDP both end at
    // tcp.
    fake::FakeTerminal& Peer(Link link) {
        if (link == Link::Serial) return serial;
        return link == Link::Relayed ? relayed : tcp;
    }

    PtyLine line;
    fake::FakeTerminal serial{fake::Options{1, 0, 0, false}};
    // Uses line and serial, so it is declared after them: members are built in this order and
    // destroyed in reverse. The same holds for udpEnd and tcp.
    fake::SerialLine serialLine{line.master, {&serial}};
    fake::FakeTerminal tcp{fake::Options{1, kPassword}};
    fake::FakeTerminal relayed{fake::Options{1, kPassword}};
    fake::RudpTerminal udpEnd{tcp};
    fake::FakeRelayServer server;
    uint16_t serverPort = 0;
    uint16_t tcpPort = 0;
    const UnusedPort nobody;  // the direct path the server names, where nobody listens
    uint16_t udpPort = 0;
};

TEST_F(BadFirstFrame, EndsAMultiFrameReadAtOnceOnEveryLink) {
    struct Case {
        const char* name;
        // For the frames after the acknowledgement, in order.
        std::vector<fake::FaultSpec> frames;
    };
    // In the quiet cases the peer sends one bad frame and nothing more. A reader that waited for
    // all 2882 bytes of the three frames before checking the first would sit out the 10 s.
    const Case cases[] = {
        {"wrong marker, then quiet", {{Fault::WrongMarker}, {Fault::Drop}, {Fault::Drop}}},
        {"wrong sum, then quiet", {{Fault::WrongSum}, {Fault::Drop}, {Fault::Drop}}},
        // Half a frame and the rest behind it: the first frame's bytes end inside the second.
        {"short, then the rest", {{Fault::Truncate}, {Fault::None}, {Fault::None}}},
    };
    const Link links[] = {Link::Tcp, Link::Serial, Link::RelayDirect, Link::RelayUdp,
                          Link::Relayed};
    for (Link link : links) {
        for (const Case& c : cases) {
            OnNewThread([&] {
                // Traces are per thread.
                SCOPED_TRACE(std::string(c.name) + " on " + Name(link));
                ASSERT_TRUE(Open(link));
                fake::FakeTerminal& peer = Peer(link);
                // Lets the acknowledgement pass. The queue has to be complete before the command
                // goes out, since the answer starts at once.
                peer.InjectFault({Fault::None});
                for (const fake::FaultSpec& f : c.frames) peer.InjectFault(f);
                ASSERT_EQ(SendCommandX(kCmdBig, 0, 0, 2000), 1);
                Bytes buffer(kThreeFrames + kGuard, 0xEE);
                // Started after the acknowledgement, so the time measured is that of the big read
                // alone.
                const auto start = std::chrono::steady_clock::now();
                EXPECT_EQ(RecBigDataX(buffer.data(), kThreeFrames, kDataTimeoutMs), 0);
                // Well under the data time-out, with room for a loaded machine.
                EXPECT_LT(ElapsedMs(start), 3000);
                EXPECT_EQ(Bytes(buffer.end() - kGuard, buffer.end()), Bytes(kGuard, 0xEE));
                EndX();
            });
        }
    }
}

}  // namespace
