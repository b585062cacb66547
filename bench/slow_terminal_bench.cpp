// What one slow terminal costs the rest, printed as ratios to the pass interval:
//   1, 10 and 100 fake controllers polled as the main window polls them (its 100 ms timer);
//   the last one stands behind a peer that hands its answers over one byte every 4 s, under
//   the link's idle time-out. For 8 s the longest gap between two runs of the window's events
//   (a 10 ms timer) and between two completed visits of the first, healthy controller, each
//   divided by the pass interval measured first with no slow controller (target: at most 2x).
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "config/mod_pingtest.h"
#include "data/controller_hold.h"
#include "data/controller_status.h"
#include "data/device_controls.h"
#include "data/polling.h"
#include "engine/polling_loop.h"
#include "mainscreen/f_panelstate.h"
#include "testing/engine_world.h"
#include "testing/fake_controllers.h"
#include "testing/trickle_proxy.h"
#include "timing.h"

namespace {

using managertest::EngineWorld;

constexpr int kMeasureMs = 8000;
constexpr int kTimerMs = 100;

// Runs the window's events for ms, as its event loop does.
void RunEvents(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The end of each completed visit of controller 1.
class VisitClock : public StatePanel {
  public:
    void WriteConnection(int k, const QString& text) override {
        if (k != 1 || text != QLatin1String("OK")) return;
        if (last_.isValid()) longest = std::max(longest, last_.elapsed());
        last_.start();
        ++visits;
    }
    qint64 longest = 0;
    int visits = 0;

  private:
    QElapsedTimer last_;
};

struct Figures {
    double pass_ms = 0;  // the mean interval between passes with no slow controller
    qint64 window_gap = 0, visit_gap = 0;
};

// Each controller on its own loopback address, the last one behind the trickling peer.
Figures Measure(int n) {
    EngineWorld world;
    Setup().ISCommTypeTcpIp = 1;
    std::vector<std::unique_ptr<managertest::FakeController>> fakes;
    std::unique_ptr<fake::TrickleProxy> proxy;
    site::ControllerTable& t = site::Controllers();
    for (int k = 1; k <= n; ++k) {
        const std::string address = "127.0.3." + std::to_string(k);
        fakes.push_back(std::make_unique<managertest::FakeController>(k, address));
        world.AddController(k, QString("Gate %1").arg(k));
        uint16_t port = fakes.back()->port;
        std::string at = address;
        if (k == n) {
            at = "127.0.4.1";
            proxy = std::make_unique<fake::TrickleProxy>(at, 0, address, port);
            port = proxy->Port();
        }
        t.Address[k] = QString::fromStdString(at);
        t.Port[k] = QString::number(port);
        t.Password[k] = "0";
        site::Status()[k].TimeSyncCounter = 1;
    }
    {
        F_PanelState panel;
        panel.CheckAvailableControllers();
    }
    VisitClock visits;
    QTimer timer;
    timer.setInterval(kTimerMs);
    timer.setSingleShot(false);
    PollingLoop loop{world.engine, &timer, visits};
    int passes = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++passes;
        loop.EventTimer_Tq7000_Timer();
    });
    shell::PollingEnabled() = 1;

    Figures f;
    timer.start();
    QElapsedTimer clock;
    clock.start();
    RunEvents(3000);
    f.pass_ms = static_cast<double>(clock.elapsed()) / std::max(passes, 1);

    proxy->Trickle(4000);
    visits.longest = 0;
    QElapsedTimer since_tick;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        if (since_tick.isValid()) f.window_gap = std::max(f.window_gap, since_tick.elapsed());
        since_tick.start();
    });
    ticker.start(10);
    RunEvents(kMeasureMs);
    ticker.stop();
    f.visit_gap = visits.longest;
    shell::PollingEnabled() = 0;
    timer.stop();
    loop.StopVisits();
    Mod_TQ7000::fnc_DisconnectAll();
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    managertest::AnsweringEcho echo;
    Mod_PingTest::SetIcmpEchoer(&echo);
    std::printf(
        "baseline: the mean interval between passes of the same controllers before the slow one "
        "trickles (the window's 100 ms timer and the pass); each controller on a loopback "
        "address of its own\n");
    for (int n : {1, 10, 100}) {
        const Figures f = Measure(n);
        if (n == 1) {
            std::printf(
                "1 controller (slow): pass interval %.0f ms; longest window-event gap %.2fx "
                "(target <= 2)\n",
                f.pass_ms, f.window_gap / f.pass_ms);
            continue;
        }
        std::printf(
            "%d controllers, one slow: pass interval %.0f ms; longest window-event gap %.2fx, "
            "longest gap between visits of a healthy controller %.2fx (targets <= 2)\n",
            n, f.pass_ms, f.window_gap / f.pass_ms, f.visit_gap / f.pass_ms);
    }
    return 0;
}
