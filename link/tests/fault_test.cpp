// Every fault the terminal can inject, at every frame the PC reads: the call fails within its
// time-out, writes nothing past the caller's buffer, and a fresh connection works afterwards.
#include <gtest/gtest.h>

#include <string>

#include "link_test_util.h"
#include "qzpccomm.h"
#include "testing/fake_terminal.h"

namespace {

using namespace linktest;
using fake::Bytes;
using fake::Fault;
using fake::Phase;

constexpr uint32_t kPassword = 4242;
constexpr int kTimeoutMs = 300;
constexpr uint16_t kCmdAckOnly = 0x22;
constexpr uint16_t kCmdResult = 0x21;
constexpr uint16_t kCmdFrame = 0x23;
constexpr uint16_t kCmdBig = 0x24;
constexpr size_t kFrameSize = 100;
constexpr size_t kBigSize = 2500;  // three chunks
constexpr size_t kGuard = 16;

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
        default:
            return "none";
    }
}

class Faults : public ::testing::Test {
  protected:
    void SetUp() override {
        port = terminal.Listen("127.0.0.1");
        ASSERT_NE(port, 0);
        terminal.SetHandler(kCmdAckOnly, fake::Scripted(fake::Script{1, {}}));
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
        for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i % 251);
        return b;
    }
    bool Connect() {
        SetMachineIDX(1);
        return StartTcpX(kLocal1, port, kPassword, 1, 0) == 1;
    }
    fake::FakeTerminal terminal{fake::Options{1, kPassword}};
    uint16_t port = 0;
};

TEST_F(Faults, EachFaultAtEachFrame) {
    const Fault faults[] = {Fault::Refuse,   Fault::Delay,   Fault::Drop, Fault::Truncate,
                            Fault::WrongSum, Fault::OtherId, Fault::Close};
    const Step steps[] = {Step::Ack, Step::Result, Step::Frame, Step::BigChunk};
    for (Step step : steps) {
        for (Fault fault : faults) {
            // Only acknowledgements can be refused.
            if (fault == Fault::Refuse && step != Step::Ack) continue;
            SCOPED_TRACE(std::string(Name(fault)) + " at " + Name(step));
            const fake::FaultSpec spec{fault, kTimeoutMs + 300};
            OnNewThread([&] {
                ASSERT_TRUE(Connect());
                Bytes buffer(kBigSize + kGuard, 0xEE);
                int result = -1;
                int64_t limit = kTimeoutMs + 1000;
                const auto start = std::chrono::steady_clock::now();
                switch (step) {
                    case Step::Ack:
                        // Both sends fail: the first, and the one after the reopen's login.
                        terminal.InjectFault(spec);
                        terminal.InjectFault({Fault::None});
                        terminal.InjectFault({Fault::None});
                        terminal.InjectFault(spec);
                        limit = 2 * kTimeoutMs + 2000;
                        result = SendCommandX(kCmdAckOnly, 0, 0, kTimeoutMs);
                        break;
                    case Step::Result:
                        terminal.InjectFault({Fault::None});
                        terminal.InjectFault(spec);
                        ASSERT_EQ(SendCommandX(kCmdResult, 0, 0, kTimeoutMs), 1);
                        result = RecExeResultX(reinterpret_cast<uint16_t*>(buffer.data()),
                                               reinterpret_cast<uint32_t*>(buffer.data() + 4),
                                               kTimeoutMs);
                        // Failure leaves both outputs at 0.
                        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 2), Bytes(2, 0));
                        EXPECT_EQ(Bytes(buffer.begin() + 4, buffer.begin() + 8), Bytes(4, 0));
                        buffer.assign(buffer.size(), 0xEE);
                        break;
                    case Step::Frame:
                        terminal.InjectFault({Fault::None});
                        terminal.InjectFault(spec);
                        ASSERT_EQ(SendCommandX(kCmdFrame, 0, 0, kTimeoutMs), 1);
                        result = RecDataX(buffer.data(), kFrameSize, kTimeoutMs);
                        EXPECT_EQ(Bytes(buffer.begin() + kFrameSize, buffer.end()),
                                  Bytes(buffer.size() - kFrameSize, 0xEE));
                        break;
                    case Step::BigChunk:
                        terminal.InjectFault({Fault::None});
                        terminal.InjectFault({Fault::None});
                        terminal.InjectFault({Fault::None});
                        terminal.InjectFault(spec);
                        ASSERT_EQ(SendCommandX(kCmdBig, 0, 0, kTimeoutMs), 1);
                        result = RecBigDataX(buffer.data(), kBigSize, kTimeoutMs);
                        // The chunks before the bad one stay.
                        const Bytes sent = Payload(kBigSize);
                        EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 2040),
                                  Bytes(sent.begin(), sent.begin() + 2040));
                        break;
                }
                EXPECT_EQ(result, 0);
                EXPECT_LT(ElapsedMs(start), limit);
                EXPECT_EQ(Bytes(buffer.end() - kGuard, buffer.end()), Bytes(kGuard, 0xEE));
                EndX();

                // A fresh connection works.
                ASSERT_TRUE(Connect());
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

}  // namespace
