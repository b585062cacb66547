// The older export set and its per-thread last error, against the fake terminal.
#include <gtest/gtest.h>

#include <atomic>

#include "link_test_util.h"
#include "testing/fake_terminal.h"
#include "trv9qcom.h"

namespace {

using namespace linktest;
using fake::Fault;
using fake::Phase;

constexpr uint32_t kPassword = 77;
constexpr uint16_t kCmdSimple = 0x21;

class Trv9qcom : public ::testing::Test {
  protected:
    void SetUp() override {
        port = terminal.Listen("127.0.0.1");
        ASSERT_NE(port, 0);
        terminal.SetHandler(kCmdSimple,
                            fake::Scripted(fake::Script{1, {Phase{Phase::Exe, 3, 9, {}, 0}}}));
        terminal.SetHandler(0x22, fake::Scripted(fake::Script{1, {}}));
    }
    // Sets the machine id first, because StartTcpX without one fails before it connects. EndX then
    // drops whatever link an earlier step left.
    int Connect(uint32_t password = kPassword) {
        SetMachineIDX(1);
        EndX();
        return StartTcpX(kLocal1, port, password);
    }
    fake::FakeTerminal terminal{fake::Options{1, kPassword}};
    uint16_t port = 0;
};

TEST_F(Trv9qcom, ConnectFailuresLeaveTheirCode) {
    // The last error belongs to a thread, so a new thread guarantees that no earlier test has left
    // a code behind.
    OnNewThread([&] {
        EXPECT_EQ(GetLastErrorX(), 0);  // never connected
        SetMachineIDX(1);
        EXPECT_EQ(StartTcpX(kLocal1, UnusedPort().port(), kPassword), 0);
        EXPECT_EQ(GetLastErrorX(), 5);
        // Exchanges do not touch the code.
        uint8_t buf[10];
        EXPECT_EQ(RecBigDataX(buf, sizeof buf), 0);
        EXPECT_EQ(RecBigDataX(buf, sizeof buf), 0);
        EXPECT_EQ(GetLastErrorX(), 5);

        EXPECT_EQ(Connect(kPassword + 1), 0);
        EXPECT_EQ(GetLastErrorX(), 7);
        // A refused login leaves nothing registered.
        EXPECT_EQ(SendCommandX(kCmdSimple, 0, 0), 0);
        // Unlike the receives above, a command with no link registered does change the code: the 7
        // of the refused login is now 0.
        EXPECT_EQ(GetLastErrorX(), 0);

        // A serial port that fails to open leaves 1, apart from the 5 of a failed connection and
        // the 7 of a refused login.
        EXPECT_EQ(StartComX(3, 9600), 0);
        EXPECT_EQ(GetLastErrorX(), 1);

        EXPECT_EQ(Connect(), 1);
        EXPECT_EQ(GetLastErrorX(), 0);
        EndX();
    });
}

TEST_F(Trv9qcom, NoMachineIdRecordsNoCode) {
    OnNewThread([&] {
        EXPECT_EQ(StartTcpX(kLocal1, port, kPassword), 0);
        EXPECT_EQ(GetLastErrorX(), 0);
    });
    // The call fails without reaching the terminal at all.
    EXPECT_EQ(terminal.Connections(), 0);
}

TEST_F(Trv9qcom, CommandFailures) {
    OnNewThread([&] {
        ASSERT_EQ(Connect(), 1);
        uint16_t result = 0;
        uint32_t value = 0;
        EXPECT_EQ(SendCommandX(kCmdSimple, 0, 0), 1);
        EXPECT_EQ(RecExeResultX(&result, &value), 1);
        EXPECT_EQ(result, 3);
        EXPECT_EQ(value, 9u);

        // Refused twice while the link reopens fine: the terminal's refusal, code 0.
        terminal.InjectFault({Fault::Refuse});
        // Faults are used up in order. The two None entries let the exchanges of the reopen pass,
        // so that the second Refuse lands on the repeated command.
        terminal.InjectFault({Fault::None});
        terminal.InjectFault({Fault::None});
        terminal.InjectFault({Fault::Refuse});
        EXPECT_EQ(SendCommandX(0x22, 0, 0), 0);
        EXPECT_EQ(GetLastErrorX(), 0);

        // The terminal is gone: the reopen fails, code 6.
        terminal.Stop();
        EXPECT_EQ(SendCommandX(kCmdSimple, 0, 0), 0);
        EXPECT_EQ(GetLastErrorX(), 6);
        EndX();
    });
}

TEST_F(Trv9qcom, CodesAreKeptPerThread) {
    // Forces the order: A fails with 5, B fails with 7, and only then does A read its code. If the
    // threads shared one code, A would see 7.
    std::atomic<int> step{0};
    int codeA = -1, codeB = -1;
    std::thread a([&] {
        SetMachineIDX(5);
        EXPECT_EQ(StartTcpX(kLocal2, UnusedPort().port(), kPassword), 0);
        step = 1;
        while (step < 2) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        codeA = GetLastErrorX();
    });
    std::thread b([&] {
        while (step < 1) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        EXPECT_EQ(Connect(kPassword + 1), 0);
        codeB = GetLastErrorX();
        step = 2;
    });
    // Both threads are joined before their results are read, so the plain ints need no lock.
    a.join();
    b.join();
    EXPECT_EQ(codeA, 5);
    EXPECT_EQ(codeB, 7);
}

}  // namespace
