// Acquiring controllers, error texts, disconnecting and the clock sequence, through the real
// device control and SDK against fake terminals, with a fake ping layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "config/mod_pingtest.h"
#include "config/setup_config.h"
#include "data/controller_handle.h"
#include "data/controller_hold.h"
#include "data/controller_status.h"
#include "data/device_controls.h"
#include "testing/fake_controllers.h"
#include "testing/fake_device.h"
#include "testing/fake_terminal.h"
#include "testing/program_state_reset.h"

namespace {

using device::True;
using FakeEcho = managertest::AnsweringEcho;
using managertest::FakeController;

// Answers or stays silent as told; counts the pings.
class Tq7000 : public ::testing::Test {
  protected:
    void SetUp() override {
        managertest::ResetProgramState();
        // The program keeps a pointer to the echoer, and this one is a member of the fixture. The
        // earlier pointer is kept so that TearDown can put it back before echo is destroyed.
        previous = Mod_PingTest::SetIcmpEchoer(&echo);
        ::Setup().ISCommTypeTcpIp = 1;
        site::ControllerTable& t = site::Controllers();
        t.ControllerCount = 2;
        for (int k : {1, 2}) {
            t.ControllerName[k] = QString("Door %1").arg(k);
            t.ID[k] = QString::number(20 + k);
            t.Address[k] = QString("127.0.0.%1").arg(20 + k);
            t.Port[k] = QString::number(controller[k - 1]->port);
            t.Password[k] = "9";
            device::TRV9QPC1().Create(k);
            QString address = t.Address[k];
            // The ID and the 9 must match what the FakeController was built with.
            ASSERT_EQ(device::TRV9QPC1().Element(k)->ConnectTcpip(20 + k, address,
                                                                  controller[k - 1]->port, 9),
                      True);
        }
        site::Status() = {};
    }
    void TearDown() override {
        // Runs while the fake controllers still exist, since members are destroyed after TearDown.
        Mod_TQ7000::fnc_DisconnectAll();
        Mod_PingTest::SetIcmpEchoer(previous);
    }
    FakeEcho echo;
    platform::IcmpEchoer* previous = nullptr;
    std::unique_ptr<FakeController> controller[2] = {
        std::make_unique<FakeController>(21, "127.0.0.21", 9),
        std::make_unique<FakeController>(22, "127.0.0.22", 9)};
};

TEST_F(Tq7000, AcquireAndRelease) {
    // The second argument is the state the terminal is to have: false disables it, which acquires
    // the controller for the program, and true gives it back.
    EXPECT_TRUE(Mod_TQ7000::fnc_EnableDevice(1, false));
    EXPECT_FALSE(controller[0]->device.Enabled());
    EXPECT_EQ(echo.pings, 1);  // answered at the first try
    EXPECT_TRUE(Mod_TQ7000::fnc_EnableDevice(1, true));
    EXPECT_TRUE(controller[0]->device.Enabled());
    EXPECT_EQ(echo.pings, 1);  // releasing does not ping
}

TEST_F(Tq7000, AcquisitionCases) {
    struct Case {
        const char* what;
        int tcpMode;
        QString address;
        bool pingAnswers, terminalRefuses;
        bool result;
        int pings;
        size_t enableCommands;
    };
    // An empty address in TCP mode fails before the ping and before the command. A silent ping is
    // repeated three times, yet the command still goes out once and decides the result. When the
    // terminal refuses, one answered ping serves the three tries, and two sends a try make the 6
    // commands.
    const Case cases[] = {
        {"empty address", 1, "", true, false, false, 0, 0},
        {"serial mode: no address check, no ping", 0, "", true, false, true, 0, 1},
        {"no ping answer: still tried", 1, "127.0.0.21", false, false, true, 3, 1},
        // A refused command is sent again after a reopen inside the SDK: two sends a try.
        {"refused three times", 1, "127.0.0.21", true, true, false, 1, 6},
    };
    bool refuse = false;
    // Captures refuse by reference, so the loop below can switch the terminal's answer for each
    // case without installing a new handler.
    controller[0]->terminal.SetHandler(0x102, [&refuse](fake::Session& s, const fake::Command&) {
        if (s.Ack(refuse ? 0 : 1)) s.Exe(1, 0);
    });
    for (const Case& c : cases) {
        ::Setup().ISCommTypeTcpIp = static_cast<int16_t>(c.tcpMode);
        site::Controllers().Address[1] = c.address;
        echo.answers = c.pingAnswers;
        echo.pings = 0;
        // The counts from Sent come from recorded events, so they are cleared to leave just this
        // case's commands.
        controller[0]->terminal.ClearEvents();
        refuse = c.terminalRefuses;
        EXPECT_EQ(Mod_TQ7000::fnc_EnableDevice(1, false), c.result) << c.what;
        EXPECT_EQ(echo.pings, c.pings) << c.what;
        EXPECT_EQ(controller[0]->Sent(0x102), c.enableCommands) << c.what;
    }
}

// The guard acquires in its constructor and releases in its destructor. The test leaves the scope
// once normally and once by an exception, and the terminal must be enabled again after both.
TEST_F(Tq7000, GuardReleasesOnEveryPath) {
    {
        Mod_TQ7000::HeldController held(2, Mod_TQ7000::Acquisition::Now);
        ASSERT_TRUE(held);
        EXPECT_FALSE(controller[1]->device.Enabled());
    }
    EXPECT_TRUE(controller[1]->device.Enabled());
    try {
        Mod_TQ7000::HeldController held(2, Mod_TQ7000::Acquisition::Now);
        throw std::runtime_error("transfer failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(controller[1]->device.Enabled());
}

TEST_F(Tq7000, HeldControllerGivesBackOnce) {
    using Mod_TQ7000::Acquisition;
    using Mod_TQ7000::HeldController;
    constexpr uint16_t kRelease = 0x101, kAcquire = 0x102;
    bool refuse = false;
    // A refusing terminal sends its acknowledgement and nothing more.
    controller[1]->terminal.SetHandler(kAcquire, [&refuse](fake::Session& s, const fake::Command&) {
        if (s.Ack(refuse ? 0 : 1) && !refuse) s.Exe(1, 0);
    });
    struct Case {
        const char* what;
        Acquisition when;
        bool refused;  // from the start
        std::function<void(HeldController&)> use;
        bool held;  // after use
        size_t releases;
    };
    const auto nothing = [](HeldController&) {};
    // Acquiring repeatedly still owes a single release: three successful Acquire calls end with
    // one. A refused acquisition owes none, and an explicit Release is not repeated by the
    // destructor. A refusal after an earlier success leaves that hold in place, so one release is
    // still sent.
    const Case cases[] = {
        {"at once", Acquisition::Now, false, nothing, true, 1},
        {"at once, refused", Acquisition::Now, true, nothing, false, 0},
        {"later, never acquired", Acquisition::Later, false, nothing, false, 0},
        {"later, on each of three attempts", Acquisition::Later, false,
         [](HeldController& h) {
             for (int i = 0; i < 3; ++i) ASSERT_TRUE(h.Acquire());
         },
         true, 1},
        {"released early", Acquisition::Now, false, [](HeldController& h) { h.Release(); }, false,
         1},
        {"a failed attempt keeps the earlier hold", Acquisition::Later, false,
         [&refuse](HeldController& h) {
             ASSERT_TRUE(h.Acquire());
             refuse = true;
             EXPECT_FALSE(h.Acquire());
         },
         true, 1},
    };
    for (const Case& c : cases) {
        // Must be set before the HeldController is built, because Acquisition::Now sends the
        // command from the constructor.
        refuse = c.refused;
        controller[1]->terminal.ClearEvents();
        {
            // The inner scope makes the destructor run before the releases are counted below. The
            // held state has to be read inside it.
            HeldController held(2, c.when);
            c.use(held);
            EXPECT_EQ(static_cast<bool>(held), c.held) << c.what;
        }
        EXPECT_EQ(controller[1]->Sent(kRelease), c.releases) << c.what;
    }
}

// Every way the attempts end, with the acquisitions and releases the terminal saw.
TEST_F(Tq7000, TryOnControllerAttempts) {
    using Mod_TQ7000::Tried;
    using Mod_TQ7000::Try;
    constexpr uint16_t kRelease = 0x101, kAcquire = 0x102;
    int refuseFrom = 0;  // the acquisition (1-based) from which the terminal refuses; 0 never
    int acquisitions = 0;
    controller[1]->terminal.SetHandler(kAcquire, [&](fake::Session& s, const fake::Command&) {
        // The counter moves only in cases that refuse, as the first condition cuts the expression
        // short. With refuseFrom 2 the first command gives 1 >= 2 and is accepted, the second
        // gives 2 >= 2 and is refused, and so are the later ones.
        const bool refuse = refuseFrom != 0 && ++acquisitions >= refuseFrom;
        if (s.Ack(refuse ? 0 : 1) && !refuse) s.Exe(1, 0);
    });
    // Here ops is how often the operation ran and releases is how many release commands the
    // terminal received. A case can therefore tell a failed operation from a failed acquisition.
    struct Case {
        const char* what;
        std::vector<Try> outcomes;  // of the attempts in turn; the last repeats
        int attempts;
        Mod_TQ7000::TryRules rules;
        int refuseFrom;
        Tried tried;
        int ops;
        size_t releases;
    };
    // By default the controller is held across the attempts, so four failures cost one release,
    // while release_each makes it one per attempt, three for three. Stop ends the attempts early:
    // Retry then Stop runs 2 of 4. The acquisition is repeated before each attempt, so a refusal
    // at the second gives NotAcquired after one operation, and the first hold is still returned.
    // When reachable says false, neither the operation nor a release takes place.
    const Case cases[] = {
        {"done at once", {Try::Done}, 3, {}, 0, Tried::Done, 1, 1},
        {"done at the third", {Try::Retry, Try::Retry, Try::Done}, 3, {}, 0, Tried::Done, 3, 1},
        {"every attempt fails", {Try::Retry}, 4, {}, 0, Tried::Failed, 4, 1},
        {"an unanswered call is not tried again",
         {Try::Retry, Try::Stop},
         4,
         {},
         0,
         Tried::Failed,
         2,
         1},
        {"never acquired", {Try::Done}, 3, {}, 1, Tried::NotAcquired, 0, 0},
        // A refused command is sent again after a reopen inside the SDK: each acquisition of
        // fnc_EnableDevice counts.
        {"not acquired again: held from the first, given back",
         {Try::Retry},
         3,
         {},
         2,
         Tried::NotAcquired,
         1,
         1},
        {"given back after each failed attempt",
         {Try::Retry},
         3,
         {.release_each = true},
         0,
         Tried::Failed,
         3,
         3},
        {"not reachable",
         {Try::Done},
         3,
         {.reachable = [] { return false; }},
         0,
         Tried::NotAcquired,
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        refuseFrom = c.refuseFrom;
        acquisitions = 0;
        controller[1]->terminal.ClearEvents();
        int ops = 0;
        const Tried tried = Mod_TQ7000::TryOnController(
            2, c.attempts,
            [&](device::TRV9QPC& element) {
                EXPECT_EQ(&element, device::TRV9QPC1().Element(2));
                // Clamps to the last outcome, so {Retry} serves four attempts with index 0 each
                // time. The list must not be empty, because size() - 1 would wrap around.
                const size_t i = std::min<size_t>(static_cast<size_t>(ops), c.outcomes.size() - 1);
                ++ops;
                return c.outcomes[i];
            },
            c.rules);
        EXPECT_EQ(tried, c.tried);
        EXPECT_EQ(ops, c.ops);
        EXPECT_EQ(controller[1]->Sent(kRelease), c.releases);
        EXPECT_TRUE(controller[1]->device.Enabled());
    }
}

TEST_F(Tq7000, ErrorTexts) {
    EXPECT_EQ(Mod_TQ7000::fnc_GetLastErrorText(1), "OK");
    controller[0]->device.AddAccessRecord(fake::Bytes(12, 0));
    int32_t v[12];
    device::TRV9QPC& e = *device::TRV9QPC1().Element(1);
    e.ReadGeneralLogData(21);
    // The empty body is intended: the loop reads past the single record until a call fails, and
    // that last failure leaves the code whose text is checked below.
    while (e.GetGeneralLogData(21, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9],
                               v[10], v[11])) {
    }
    EXPECT_EQ(Mod_TQ7000::fnc_GetLastErrorText(1), "All data have been read");
}

// In the state where fnc_GetLastErrorText answers "OK", FailureText answers "Fail", so a message
// about a failure does not read as a success.
TEST_F(Tq7000, FailureTextNamesAReasonAlways) {
    // No device error to name (as after a call that never reached the device): "Fail".
    EXPECT_EQ(Mod_TQ7000::FailureText(1), "Fail");
    EXPECT_EQ(Mod_TQ7000::FailureText(3), "Fail");  // never created
    controller[0]->terminal.SetHandler(0x11E, fake::Scripted(fake::Script{0, {}}));
    device::TRV9QPC1().Element(1)->SetDeviceTime(21);
    EXPECT_EQ(Mod_TQ7000::FailureText(1), "Can 't send data to device");
}

// The counter is the caller's, and true is returned only when the clock was set. Call 1 finds 0,
// sets the clock and leaves 1; the next 2998 calls bring it to 2999; call 3000 wraps it to 0
// without setting anything; call 3001 sets the clock again.
TEST_F(Tq7000, ClockSetEvery3000Visits) {
    int32_t counter = 0;  // a fresh controller's
    const auto sync = [](int k, int32_t& n) {
        return Mod_TQ7000::fnc_TimeSync(device::Resolve(k), n);
    };
    // With the fake clock at 0, a value other than 0 afterwards proves that a new time reached the
    // terminal.
    controller[0]->device.SetClock(0);
    EXPECT_TRUE(sync(1, counter));  // at once
    EXPECT_NE(controller[0]->device.Clock(), 0u);
    EXPECT_EQ(counter, 1);
    for (int i = 0; i < 2998; ++i) ASSERT_FALSE(sync(1, counter));
    EXPECT_EQ(counter, 2999);
    EXPECT_FALSE(sync(1, counter));  // reaches 3000: back to 0
    EXPECT_EQ(counter, 0);
    controller[0]->device.SetClock(0);
    EXPECT_TRUE(sync(1, counter));
    EXPECT_NE(controller[0]->device.Clock(), 0u);

    // A failed setting leaves the counter at 0, so the next call tries again.
    controller[1]->terminal.SetHandler(0x11E, fake::Scripted(fake::Script{0, {}}));
    int32_t second = 0;
    EXPECT_FALSE(sync(2, second));
    EXPECT_EQ(second, 0);
}

TEST_F(Tq7000, DisconnectAllGoesOnPastAMissingElement) {
    site::Controllers().ControllerCount = 3;  // controller 3 was never created
    site::Controllers().ID[3] = "23";
    Mod_TQ7000::fnc_DisconnectAll();
    for (int k : {1, 2}) {
        int32_t code = 0;
        // For an ID that is no longer registered GetLastError itself returns False and still fills
        // in the code.
        EXPECT_EQ(device::TRV9QPC1().Element(k)->GetLastError(20 + k, code), device::False);
        EXPECT_EQ(code, 501);  // no longer registered
    }
    site::Controllers().ControllerCount = 0;
    Mod_TQ7000::fnc_DisconnectAll();  // nothing to do
}

}  // namespace
