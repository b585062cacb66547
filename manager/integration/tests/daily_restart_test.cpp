// The daily restart: the polling pass's once-a-day trigger with the restart job behind it,
// over fake controllers through the real SDK and a clock the test sets.
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <chrono>

#include "config/window_thread.h"
#include "data/polling.h"
#include "engine/polling_loop.h"
#include "integration/mod_process.h"
#include "site_fixture.h"
#include "testing/trickle_proxy.h"

namespace {

using namespace sitetest;

// The program's restart behind the pass, nothing else.
class RestartJobs : public AfterPassJobs {
  public:
    void fnc_restartall() override {
        // Counts how often the pass triggered the job, not how many controllers restarted: one run
        // over three controllers adds one.
        ++runs;
        Mod_Process::fnc_restartall();
    }
    int runs = 0;
};

// Two answering controllers from SiteTest and a silent third, with the restart set for 03:30. Each
// test moves the clock itself and runs single passes.
class DailyRestart : public SiteTest {
  protected:
    void SetUp() override {
        SiteTest::SetUp();
        AddController(3, "Door C", 3, "127.0.0.4");
        // The address Door C was given above, written as one 32-bit number with its first part in
        // the top byte.
        echo.silent.insert(0x7F000004);  // Door C does not answer
        ::Setup().INTER = QStringLiteral("000001");
        ::Setup().STARTTIME = QStringLiteral("03:30");
        ::Setup().TimeSetOff = 1;
        switches::PollingEnabled() = 1;  // a pass that polling switched off runs no job
        // Waiting is replaced by nothing, so a pass does not spend real time in it.
        loop.Wait = [](int) {};
        loop.PassWaitMs = -1;
    }
    // The pass compares this clock with STARTTIME, so the time set here decides whether the job
    // runs.
    void VisitAt(const QDateTime& when) {
        world.clock.now = when;
        loop.RunPass();
    }
    size_t Restarts(int k) { return At(k).Sent(kRestart); }

    RestartJobs jobs;
    // Has to stand after `jobs`: members are built in the order they are declared, and the loop is
    // handed that object.
    PollingLoop loop{world.engine, nullptr, NoStatePanel(), jobs};
    const QDate day{2024, 5, 6};
};

// 03:29:59 is too early, 03:30:04 starts the restart, and 03:30:05 is still inside the window but
// the day's run is spent. The next day the job runs again, even at 03:30:30.
TEST_F(DailyRestart, OncePerDayEvenAfterASlowVisit) {
    for (const QTime t : {QTime(3, 29, 59), QTime(3, 30, 4), QTime(3, 30, 5)})
        VisitAt(QDateTime(day, t));
    EXPECT_EQ(jobs.runs, 1);
    EXPECT_EQ(Restarts(1), 1u);
    EXPECT_EQ(Restarts(2), 1u);
    // Door C fails the ping, so Restart returns before it resolves or acquires the controller.
    EXPECT_EQ(Restarts(3), 0u);
    // A restarted controller comes back enabled: it is not released.
    EXPECT_EQ(At(1).Sent(kRelease), 0u);
    EXPECT_EQ(At(2).Sent(kRelease), 0u);

    VisitAt(QDateTime(day.addDays(1), QTime(3, 30, 30)));
    EXPECT_EQ(Restarts(1), 2u);
    EXPECT_EQ(Restarts(2), 2u);
    // A controller that does not answer is passed over without a log entry, even after two runs.
    EXPECT_EQ(world.ErrorLog(), "");
}

// The window runs from the start time to 60 seconds later, both ends included: 03:30 accepts
// 03:31:00 and refuses 03:31:01. A start of 23:59 reaches midnight of the next day. A text that is
// not a valid two-digit hour and minute, such as 3:30 or 24:00, matches no time at all.
TEST_F(DailyRestart, Window) {
    struct Case {
        const char* start;
        QDateTime visit;
        bool runs;
    };
    const Case cases[] = {
        {"03:30", QDateTime(day, QTime(3, 30, 0)), true},
        {"03:30", QDateTime(day, QTime(3, 31, 0)), true},
        {"03:30", QDateTime(day, QTime(3, 31, 1)), false},
        {"03:30", QDateTime(day, QTime(3, 29, 59)), false},
        {"23:59", QDateTime(day.addDays(1), QTime(0, 0, 0)), true},
        {"3:30", QDateTime(day, QTime(3, 30, 0)), false},
        {"03:30:00", QDateTime(day, QTime(3, 30, 0)), false},
        {"24:00", QDateTime(day, QTime(0, 0, 0)), false},
        {"0", QDateTime(day, QTime(0, 0, 0)), false},
        {"", QDateTime(day, QTime(0, 0, 0)), false},
    };
    for (const Case& c : cases) {
        // Each case needs a loop of its own: one that has already restarted today would refuse the
        // next visit of the same day, whatever the window says.
        PollingLoop fresh{world.engine, nullptr, NoStatePanel(), jobs};
        fresh.Wait = [](int) {};
        fresh.PassWaitMs = -1;
        ::Setup().STARTTIME = QString::fromLatin1(c.start);
        world.clock.now = c.visit;
        // The loops share `jobs`, whose count goes on from case to case, so the difference is what
        // this case did.
        const int before = jobs.runs;
        fresh.RunPass();
        EXPECT_EQ(jobs.runs - before, c.runs ? 1 : 0)
            << c.start << " at " << c.visit.toString().toStdString();
    }
}

TEST_F(DailyRestart, ARefusedRestartIsReleasedAndTheRestGoOn) {
    // Door A's acquisition answers (two frames), then its restart is refused, and again after
    // the SDK logs in once more (two frames) to retry it.
    for (const fake::Fault f : {fake::Fault::None, fake::Fault::None, fake::Fault::Refuse,
                                fake::Fault::None, fake::Fault::None, fake::Fault::Refuse})
        At(1).terminal.InjectFault({f});
    Mod_Process::fnc_restartall();
    // After a failed restart the controller does not come back by itself, so Restart has to enable
    // it again; without that Door A would stay disabled.
    EXPECT_EQ(At(1).Sent(kRelease), 1u);
    EXPECT_EQ(Restarts(2), 1u);
    EXPECT_EQ(At(2).Sent(kRelease), 0u);
    // The restart is refused twice, but both refusals fall within one call of the SDK's Restart,
    // so one failure is logged.
    EXPECT_EQ(world.ErrorLog().count("mod_process - fnc_restartall_err"), 1);
}

TEST_F(DailyRestart, ControllersWithoutAnAddressAreSkipped) {
    // An empty address ends Restart before the ping and before anything could be logged.
    site::Controllers().Address[2].clear();
    Mod_Process::fnc_restartall();
    EXPECT_EQ(Restarts(1), 1u);
    EXPECT_EQ(Restarts(2), 0u);
    EXPECT_EQ(world.ErrorLog(), "");
}

}  // namespace

namespace {

using Clock = std::chrono::steady_clock;

// The restart reaches a controller that trickles its answers while the main window's timer
// polls: the healthy controllers go on being visited all the while.
class RestartBesideASlowTerminal : public SiteTest {
  protected:
    void SetUp() override {
        SiteTest::SetUp();
        InstallWindowPump();
        ::Setup().INTER = QStringLiteral("000001");
        ::Setup().STARTTIME = QStringLiteral("03:30");
        ::Setup().TimeSetOff = 1;
        world.clock.now = QDateTime(QDate(2024, 5, 6), QTime(3, 30, 0));
        // The slow terminal listens at one address and the proxy at another. The controller table
        // is given the proxy's, so traffic for Door C passes through it and can be slowed.
        slow = std::make_unique<managertest::FakeController>(3, "127.0.0.5");
        proxy = std::make_unique<fake::TrickleProxy>("127.0.0.6", 0, "127.0.0.5", slow->port);
        // fnc_restartall goes up to this count, so without the change it would stop at controller
        // 2.
        site::Controllers().ControllerCount = 3;
        site::Controllers().ControllerName[3] = QStringLiteral("Door C");
        ASSERT_TRUE(
            managertest::PlaceController(3, QStringLiteral("127.0.0.6"), proxy->Port(), 3, 0));
        switches::PollingEnabled() = 1;
        ticker.setInterval(100);
        QObject::connect(&ticker, &QTimer::timeout, [this] { loop.EventTimer_Tq7000_Timer(); });
        // When each healthy terminal last answered a log read.
        QObject::connect(&sampler, &QTimer::timeout, [this] {
            // A visit shows as a rise in a terminal's count of log reads, and the gap is the time
            // since the rise before. Door C is left out, as its own slowness is not what is
            // measured.
            for (int k = 1; k <= 2; ++k) {
                const size_t reads = At(k).Sent(kReadSuperLog);
                if (reads != last_reads[k]) {
                    // Gaps matter just while the restart is under way; outside it the time of the
                    // last read is still kept, so that the first gap inside has a starting point.
                    if (jobs.restarting)
                        longest_gap_ms = std::max<int64_t>(
                            longest_gap_ms, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                Clock::now() - last_read_at[k])
                                                .count());
                    last_reads[k] = reads;
                    last_read_at[k] = Clock::now();
                }
            }
        });
    }
    // The timers stop first, so no tick starts a new visit while things are taken down. The
    // trickle is turned off before the visits are stopped, so that an answer still on its way does
    // not hold them up.
    void TearDown() override {
        ticker.stop();
        sampler.stop();
        proxy->Trickle(0);
        loop.StopVisits();
        Mod_TQ7000::fnc_DisconnectAll();
        SiteTest::TearDown();
    }

    struct TimedRestart : AfterPassJobs {
        void fnc_restartall() override {
            // Set around the call, because the sampler looks at it from its own timer while the
            // restart is still going on.
            restarting = true;
            began = Clock::now();
            Mod_Process::fnc_restartall();
            ended = Clock::now();
            restarting = false;
            ++runs;
        }
        bool restarting = false;
        int runs = 0;
        Clock::time_point began, ended;
    } jobs;
    static constexpr uint16_t kReadSuperLog = 0x10B;
    std::unique_ptr<managertest::FakeController> slow;
    std::unique_ptr<fake::TrickleProxy> proxy;
    QTimer ticker, sampler;
    PollingLoop loop{world.engine, &ticker, NoStatePanel(), jobs};
    // Controllers count from 1, so index 0 is not used here or in last_read_at.
    size_t last_reads[3] = {};
    Clock::time_point last_read_at[3];
    int64_t longest_gap_ms = 0;
};

TEST_F(RestartBesideASlowTerminal, TheOthersAreVisitedWhileItWaits) {
    proxy->Trickle(60);  // each answer of Door C takes a second or more
    // Gives both terminals a starting point; a gap counted from an unset time point would be huge.
    for (int k = 1; k <= 2; ++k) last_read_at[k] = Clock::now();
    sampler.start(20);
    ticker.start();
    QElapsedTimer clock;
    clock.start();
    while (jobs.runs == 0 && clock.elapsed() < 60000) QTest::qWait(50);
    ASSERT_EQ(jobs.runs, 1);
    // Checks the test itself: had the restart been quick, the proxy would have slowed nothing and
    // the gap below would prove nothing.
    EXPECT_GT(jobs.ended - jobs.began, std::chrono::milliseconds(1500)) << "Door C did not trickle";
    // The sampler looks every 20 ms, so a measured gap may be off by about that much.
    EXPECT_LE(longest_gap_ms, 2000);
    EXPECT_EQ(At(1).Sent(kRestart), 1u);
    EXPECT_EQ(At(2).Sent(kRestart), 1u);
    EXPECT_EQ(slow->Sent(kRestart), 1u);
}

}  // namespace
