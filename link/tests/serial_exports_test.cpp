// StartComX and the exchanges of the older export set over a pseudo-terminal serial line.
#include <gtest/gtest.h>

#include <thread>

#include "link_test_util.h"
#include "pty_line.h"
#include "testing/fake_terminal.h"
#include "trv9qcom.h"

namespace {

using namespace linktest;
using fake::Phase;

constexpr int kPort = 11;

fake::Options Terminal(uint16_t id) {
    return fake::Options{id, 0, 0, false};
}

class SerialExports : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(line.Ok());
        line.MapAsCom(kPort);
        for (auto* t : {&one, &two}) {
            const int16_t id = static_cast<int16_t>(t->MachineId());
            t->SetHandler(0x21, fake::Scripted({1,
                                                {Phase{Phase::Exe, id, 0, {}, 0},
                                                 Phase{Phase::SendBig, 0, 0, record, 0}}}));
        }
    }
    // Runs one command and checks that the machine with id answered it.
    void Exchange(uint16_t id) {
        ASSERT_EQ(SendCommandX(0x21, 0, 0), 1) << id;
        uint16_t result = 0;
        uint32_t value = 0;
        ASSERT_EQ(RecExeResultX(&result, &value), 1) << id;
        EXPECT_EQ(result, id);
        fake::Bytes back(record.size());
        ASSERT_EQ(RecBigDataX(back.data(), static_cast<uint32_t>(back.size())), 1) << id;
        EXPECT_EQ(back, record);
    }
    PtyLine line;
    fake::Bytes record = fake::Bytes(2864, 0x5C);
    fake::FakeTerminal one{Terminal(1)}, two{Terminal(2)};
    fake::SerialLine serial{line.master, {&one, &two}};
};

// Another thread's open matches the port and speed of the open line while the first thread
// reopens it: the stored port and speed are not written meanwhile (the thread sanitizer sees
// it when they are).
TEST_F(SerialExports, AnOpenMatchesThePortOfALineThatReopens) {
    // Refused once: the link reopens the line and sends again, and that answer comes late.
    one.InjectFault({fake::Fault::Refuse});
    one.InjectFault({fake::Fault::Delay, 300});
    std::thread first([&] {
        SetMachineIDX(1);
        ASSERT_EQ(StartComX(kPort, 9600), 1);
        Exchange(1);
        EndX();
    });
    // Told by the terminal, not by the first thread, which would order the two.
    EXPECT_TRUE(
        one.WaitFor([](const auto& e) { return Count(e, fake::Event::CommandReceived) >= 2; }));
    OnNewThread([&] {
        SetMachineIDX(2);
        EXPECT_EQ(StartComX(kPort, 19200), 0);
        EXPECT_EQ(GetLastErrorX(), 1);
    });
    first.join();
}

TEST_F(SerialExports, MachinesShareOneLineAndSeeOnlyTheirOwnFrames) {
    OnNewThread([&] {
        SetMachineIDX(1);
        EndX();
        ASSERT_EQ(StartComX(kPort, 9600), 1);
        EXPECT_EQ(GetLastErrorX(), 0);
        Exchange(1);
        // Machine 2 joins the open line: no second open.
        SetMachineIDX(2);
        ASSERT_EQ(StartComX(kPort, 9600), 1);
        Exchange(2);
        SetMachineIDX(1);
        Exchange(1);
        // The line is held at 9600; another speed is refused as a port that cannot be opened.
        SetMachineIDX(3);
        EXPECT_EQ(StartComX(kPort, 19200), 0);
        EXPECT_EQ(GetLastErrorX(), 1);
        SetMachineIDX(1);
        EndX();
    });
    EXPECT_EQ(Count(one.Events(), fake::Event::CommandReceived), 2u);
    EXPECT_EQ(Count(two.Events(), fake::Event::CommandReceived), 1u);
    EXPECT_EQ(Count(one.Events(), fake::Event::BadFrame), 0u);
    EXPECT_EQ(Count(two.Events(), fake::Event::BadFrame), 0u);
}

TEST_F(SerialExports, FailedSendReopensThePortAndSendsAgain) {
    OnNewThread([&] {
        SetMachineIDX(1);
        EndX();
        ASSERT_EQ(StartComX(kPort, 9600), 1);
        one.InjectFault({fake::Fault::Drop, 0});  // the first acknowledgement is lost
        EXPECT_EQ(SendCommandX(0x21, 0, 0), 1);
        EXPECT_EQ(GetLastErrorX(), 0);
        uint16_t result = 0;
        uint32_t value = 0;
        // The dropped command still ran: its answer was thrown away by the retry's purge.
        EXPECT_EQ(RecExeResultX(&result, &value), 1);
        EndX();
    });
}

TEST_F(SerialExports, ConnectFailureCodes) {
    struct Case {
        const char* what;
        const char* device;  // null: the default device of the port
        int port;
        int baud;
        int code;
    };
    const Case cases[] = {
        {"no such device", "/nonexistent/ttyQZ", 12, 9600, 1},
        {"default device missing", nullptr, 240, 9600, 1},
        {"not a serial device", "/dev/null", 12, 9600, 2},
        {"speed refused", nullptr, kPort, 0, 2},
    };
    for (const Case& c : cases) {
        if (c.device) {
            ::setenv(("QZ_LINK_COM" + std::to_string(c.port)).c_str(), c.device, 1);
        } else if (c.port != kPort) {
            ::unsetenv(("QZ_LINK_COM" + std::to_string(c.port)).c_str());
        }
        OnNewThread([&] {
            SetMachineIDX(5);
            EndX();
            EXPECT_EQ(StartComX(c.port, c.baud), 0) << c.what;
            EXPECT_EQ(GetLastErrorX(), c.code) << c.what;
        });
    }
}

}  // namespace
