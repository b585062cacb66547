// The polling pass beside a terminal that answers slowly: a peer in front of a fake terminal
// hands its answers over one byte every 4 s, under the link's 5 s idle time-out. The healthy
// controller goes on being polled, the window's events keep running, the slow controller is
// failed at its exchange's whole deadline and polled again once it answers, and every record
// is stored once.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <map>

#include "config/mod_pingtest.h"
#include "data/controller_hold.h"
#include "data/controller_status.h"
#include "data/device_controls.h"
#include "data/polling.h"
#include "engine/polling_loop.h"
#include "testing/engine_world.h"
#include "testing/fake_controllers.h"
#include "testing/trickle_proxy.h"

namespace {

using managertest::AccessRecord;
using managertest::FakeController;

// Terminal time: seconds since 2000-01-01; 2019-09-27 00:00:00 is this many.
constexpr uint32_t kDayStart = 622857600u;
// Twice the link's idle time-out, and room for a loaded machine.
constexpr int kWholeDeadlineMs = 10000;
constexpr int kSlackMs = 4000;
// The window needs its events every 100 ms; the link looks every 20 ms. Twice that leaves
// room for a loaded machine, and a frozen window shows as seconds.
constexpr qint64 kWindowGapMs = 200;

class SlowTerminal : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_echo = Mod_PingTest::SetIcmpEchoer(&echo);
        ::Setup().ISCommTypeTcpIp = 1;
        ::Setup().TimeSetOff = 1;
        ::Setup().EventGrantedHistorySave = 1;
        ::Setup().GrantedPopup = 0;
        Place(1, "127.0.0.71", healthy.port, 41);
        Place(2, "127.0.0.73", proxy.Port(), 42);
        switches::PollingEnabled() = 1;
    }
    void TearDown() override {
        loop.StopVisits();
        Mod_TQ7000::fnc_DisconnectAll();
        Mod_PingTest::SetIcmpEchoer(previous_echo);
    }
    void Place(int k, const char* address, uint16_t port, int id) {
        world.AddController(k, QString("Gate %1").arg(k));
        ASSERT_TRUE(managertest::PlaceController(k, address, port, id, 7));
    }
    // Rows of the access list from controller k, by their time column.
    std::multiset<QString> Rows(int k) {
        std::multiset<QString> rows;
        for (int i = 1; i <= world.access.topLevelItemCount(); ++i) {
            const QStringList row = world.Row(world.access, i);
            if (row.value(1) == QString("Gate %1").arg(k)) rows.insert(row.value(0));
        }
        return rows;
    }
    QString PanelText(int k) {
        const QString prefix = QStringLiteral("WriteConnection %1 ").arg(k);
        for (auto it = world.trace.crbegin(); it != world.trace.crend(); ++it)
            if (it->startsWith(prefix)) return it->mid(prefix.size());
        return {};
    }
    // Runs passes as the window's timer does, for ms; true once until() holds.
    bool PassesUntil(int ms, const std::function<bool()>& until) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            loop.RunPass();
            if (until()) return true;
            QTest::qWait(100);
        }
        return until();
    }
    static QString Time(int second) {
        return QStringLiteral("2019-09-27 ") +
               QTime(8, 0).addSecs(second).toString(QStringLiteral("HH:mm:ss"));
    }

    managertest::AnsweringEcho echo;
    platform::IcmpEchoer* previous_echo = nullptr;
    managertest::EngineWorld world;
    FakeController healthy{41, "127.0.0.71", 7};
    FakeController slow{42, "127.0.0.72", 7};
    fake::TrickleProxy proxy{"127.0.0.73", 0, "127.0.0.72", slow.port};
    PollingLoop loop{world.engine, nullptr, world.state, world.jobs};
};

TEST_F(SlowTerminal, TheOthersArePolledAndTheWindowRunsWhileOneTrickles) {
    for (int i = 0; i < 3; ++i)
        slow.device.AddAccessRecord(AccessRecord(kDayStart + 8 * 3600 + 100 + i, 500 + i, 1));
    proxy.Trickle(4000);

    // The window's own timer: the longest gap between its runs.
    QElapsedTimer since_tick;
    qint64 longest_gap = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (since_tick.isValid()) longest_gap = std::max(longest_gap, since_tick.elapsed());
        since_tick.start();
    });
    ticker.start(10);

    QElapsedTimer clock;
    clock.start();
    int added = 0;
    // New records at the healthy terminal every half second; each is stored within a pass.
    ASSERT_FALSE(PassesUntil(3000, [&] {
        if (clock.elapsed() >= 500 * added) {
            healthy.device.AddAccessRecord(AccessRecord(kDayStart + 8 * 3600 + added, 100, 1));
            ++added;
        }
        return false;
    }));
    EXPECT_TRUE(loop.VisitsRunning());  // the slow visit is still waiting for its bytes
    EXPECT_TRUE(PassesUntil(1000, [&] { return Rows(1).size() == static_cast<size_t>(added); }));
    EXPECT_GE(added, 6);
    EXPECT_LT(longest_gap, kWindowGapMs) << "window events waited";
    EXPECT_TRUE(Rows(2).empty());

    // Cut at the whole deadline and failed like a controller that does not answer.
    ASSERT_TRUE(PassesUntil(kWholeDeadlineMs + kSlackMs - 3000,
                            [&] { return site::Status()[2].FailureCount > 0; }));
    EXPECT_NE(PanelText(2), "OK");
    EXPECT_TRUE(world.ErrorLog().contains("controller Gate 2 did not answer in time"))
        << world.ErrorLog().toStdString();

    // It answers at its pace again: its records arrive, each once, and nothing of the
    // healthy one is doubled.
    proxy.Trickle(0);
    ASSERT_TRUE(PassesUntil(kWholeDeadlineMs, [&] { return Rows(2).size() >= 3; }));
    loop.StopVisits();
    EXPECT_EQ(Rows(2), std::multiset<QString>({Time(100), Time(101), Time(102)}));
    std::multiset<QString> expected;
    for (int i = 0; i < added; ++i) expected.insert(Time(i));
    EXPECT_EQ(Rows(1), expected);
}

TEST_F(SlowTerminal, StoppingTheVisitsCutsTheSlowExchangeAtOnce) {
    slow.device.AddAccessRecord(AccessRecord(kDayStart + 8 * 3600, 500, 1));
    proxy.Trickle(4000);
    loop.RunPass();
    QTest::qWait(300);
    ASSERT_TRUE(loop.VisitsRunning());
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(loop.StopVisits(5000));
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_FALSE(loop.VisitsRunning());
    // Not acknowledged: the terminal keeps the record for the next visit.
    EXPECT_EQ(slow.device.UnreadAccess(), 1u);
    // The wait was cut, not let pass by the terminal.
    EXPECT_FALSE(world.ErrorLog().contains("did not answer in time"))
        << world.ErrorLog().toStdString();
}

}  // namespace
