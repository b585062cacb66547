// The door-open server beside the polling pass: requests naming an address that never answers
// the ping, back to back, while another controller reports. Its records are stored at the pace
// of the polling, not when the pings give up. A test client on loopback, fake terminals through
// the real device control and SDK, the pass driven by a timer as the main window's is.
#include <gtest/gtest.h>

#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

#include "config/mod_pingtest.h"
#include "config/window_thread.h"
#include "data/controller_hold.h"
#include "data/polling.h"
#include "engine/polling_loop.h"
#include "integration/dooropen_database.h"
#include "integration/form_kiosk.h"
#include "testing/engine_world.h"
#include "testing/fake_controllers.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kSilent = 0x7F0000E9;    // 127.0.0.233: nothing answers its pings
constexpr uint32_t kDayStart = 622857600u;  // 2019-09-27 00:00:00, terminal time
constexpr int kRequests = 5;
// The median time from a record reaching its terminal to its row in the list.
constexpr int64_t kMedianStoredMs = 400;

// Answers every ping but those of the silent address, which wait out their time-out as an
// unanswered echo does. Each silent ping first hands the reporting terminal a record.
class SilentEcho : public platform::IcmpEchoer {
  public:
    int32_t Echo(uint32_t address, std::string_view, int timeout_ms) override {
        if (address != kSilent) return platform::kEchoSuccess;
        if (on_silent) on_silent();
        std::this_thread::sleep_for(std::chrono::milliseconds(timeout_ms));
        return platform::kEchoTimedOut;
    }
    std::function<void()> on_silent;  // set before the first request
};

// The world's view, noting when each access row of the reporting terminal's user is added.
class StoredView : public EventView {
  public:
    explicit StoredView(EventView& view) : view_(view) {}
    int RowCount(EventList list) override { return view_.RowCount(list); }
    void RemoveBottomRow(EventList list) override { view_.RemoveBottomRow(list); }
    void InsertTopRow(EventList list, const QStringList& columns, QColor colour,
                      int icon) override {
        if (list == EventList::Access && columns.contains(QStringLiteral("00000100")))
            stored.push_back(Clock::now());
        view_.InsertTopRow(list, columns, colour, icon);
    }
    void SelectAccessRow(int row) override { view_.SelectAccessRow(row); }
    int SelectedAccessRow() override { return view_.SelectedAccessRow(); }
    QStringList AccessRow(int row) override { return view_.AccessRow(row); }
    void SetStatusColour(int k, QColor colour) override { view_.SetStatusColour(k, colour); }
    void ShowController(int k) override { view_.ShowController(k); }
    void SetProgress(int value, int maximum) override { view_.SetProgress(value, maximum); }
    void ShowClock(const QDateTime& now) override { view_.ShowClock(now); }
    void ShowPhoto(const QString& path) override { view_.ShowPhoto(path); }

    std::vector<Clock::time_point> stored;  // window's thread

  private:
    EventView& view_;
};

class KioskPing : public ::testing::Test {
  protected:
    void SetUp() override {
        InstallWindowPump();
        world.clock.now = QDateTime(QDate(2019, 9, 27), QTime(8, 50, 12));
        ::Setup().ISCommTypeTcpIp = 1;
        ::Setup().TimeSetOff = 1;
        ::Setup().GrantedPopup = 0;
        previous_echo = Mod_PingTest::SetIcmpEchoer(&echo);
        world.AddController(1, QStringLiteral("Door"));
        ASSERT_TRUE(managertest::PlaceController(1, "127.0.0.231", door.port, 71, 0));
        world.AddController(2, QStringLiteral("Gate"));
        ASSERT_TRUE(managertest::PlaceController(2, "127.0.0.232", gate.port, 72, 0));
        database = world.folder.filePath(QStringLiteral("dooropen.mdb"));
        ASSERT_TRUE(dooropen::fnc_DBableCreation(database, QStringLiteral("ALL")));
        echo.on_silent = [this] {
            std::lock_guard hold(lock);
            gate.device.AddAccessRecord(managertest::AccessRecord(
                kDayStart + static_cast<uint32_t>(reached.size()), 100, 1));
            reached.push_back(Clock::now());
        };
        switches::PollingEnabled() = 1;
        ticker.setInterval(100);
        QObject::connect(&ticker, &QTimer::timeout, [this] { loop.EventTimer_Tq7000_Timer(); });
    }
    void TearDown() override {
        ticker.stop();
        form.reset();
        loop.StopVisits();
        Mod_TQ7000::fnc_DisconnectAll();
        Mod_PingTest::SetIcmpEchoer(previous_echo);
    }

    SilentEcho echo;
    platform::IcmpEchoer* previous_echo = nullptr;
    managertest::EngineWorld world;
    StoredView view{world.view};
    EventEngine engine{world.event, view, world.panels, world.clock, world.site};
    managertest::FakeController door{71, "127.0.0.231"};
    managertest::FakeController gate{72, "127.0.0.232"};
    QString database;
    QTimer ticker;
    PollingLoop loop{engine, &ticker, world.state, world.jobs};
    std::unique_ptr<form_kiosk> form;
    std::mutex lock;
    std::vector<Clock::time_point> reached;  // under lock
};

TEST_F(KioskPing, UnansweredPingsHoldNoOtherControllersRecords) {
    KioskOptions options;
    options.database_path = database;
    options.port_text = QStringLiteral("0");
    options.bind = QStringLiteral("127.0.0.1");
    form = std::make_unique<form_kiosk>(engine, options);
    ASSERT_TRUE(form->Listening());
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, form->Port());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return client.state() == QTcpSocket::ConnectedState; }, 10000));
    ticker.start();
    QTest::qWait(300);
    for (int i = 0; i < kRequests; ++i) {
        SCOPED_TRACE(i);
        client.write("X|71|127.0.0.233|30512|1|Visitor");
        QByteArray reply;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                reply += client.readAll();
                return !reply.isEmpty();
            },
            10000));
        EXPECT_EQ(reply, QByteArray("0|30512"));  // the ping failed: no door command
    }
    std::vector<Clock::time_point> at;
    {
        std::lock_guard hold(lock);
        at = reached;
    }
    ASSERT_GE(at.size(), static_cast<size_t>(kRequests));
    // The gate's records are stored in the order they came.
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate.device.UnreadAccess() == 0; }, 10000));
    QTest::qWait(300);
    std::vector<int64_t> took;
    const std::vector<Clock::time_point>& stored = view.stored;
    ASSERT_EQ(stored.size(), at.size());
    for (size_t i = 0; i < at.size(); ++i)
        took.push_back(
            std::chrono::duration_cast<std::chrono::milliseconds>(stored[i] - at[i]).count());
    std::sort(took.begin(), took.end());
    EXPECT_LE(took[took.size() / 2], kMedianStoredMs);
    EXPECT_TRUE(door.device.DoorCommands().empty());
}

}  // namespace
