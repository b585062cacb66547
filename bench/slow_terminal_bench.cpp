// What one slow terminal costs the rest, printed as ratios to the pass interval:
//   1, 10 and 100 fake controllers polled as the main window polls them (its 100 ms timer),
//   each pinged through the program's own ICMP echo, answered by the system on loopback;
//   the last one stands behind a peer that hands its answers over one byte every 4 s, under
//   the link's idle time-out. For 26 s, past the slow exchange's 10 s deadline, its cut (the
//   state panel, the error log) and the reconnect that follows, the longest gap between two
//   runs of the window's events (a 10 ms timer), divided by the pass interval, and between two
//   completed visits of the first, healthy controller, divided by the mean interval between
//   its visits; both intervals measured first, with no slow controller (target: at most 2x).
//   A site of more than 25 controllers visits each at most every 4 ms per controller, so there
//   a healthy controller's visits are further apart than the passes even with no slow one.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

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

constexpr int kMeasureMs = 26000;
constexpr int kTimerMs = 100;

// Runs the window's events for ms, as its event loop does.
void RunEvents(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The end of each completed visit of controller 1, and the slow controller's failures.
class VisitClock : public StatePanel {
  public:
    explicit VisitClock(int slow) : slow_(slow) {}
    void WriteConnection(int k, const QString& text) override {
        const bool ok = text == QLatin1String("OK");
        if (k == slow_ && !ok && watch.isValid()) {
            if (cuts++ == 0) first_cut_ms = watch.elapsed();
        }
        if (k == slow_ && ok && cuts > 0 && watch.isValid()) ++slow_visits_after_cut;
        if (k != 1 || !ok) return;
        if (last_.isValid()) longest = std::max(longest, last_.elapsed());
        last_.start();
        if (!first_.isValid()) first_.start();
        ++visits;
    }
    // The mean interval between the visits counted so far, from the first one's end.
    double MeanInterval() const {
        return visits > 1 ? static_cast<double>(first_.elapsed() - last_.elapsed()) / (visits - 1)
                          : 0;
    }
    void ShowPanel() override { ++panels; }
    qint64 longest = 0;
    int visits = 0;
    QElapsedTimer watch;  // from the first trickled byte on
    int cuts = 0, panels = 0, slow_visits_after_cut = 0;
    qint64 first_cut_ms = -1;

  private:
    int slow_;
    QElapsedTimer first_, last_;
};

struct Figures {
    double pass_ms = 0;         // the mean interval between passes with no slow controller
    double visit_ms = 0;        // the mean interval between the healthy controller's visits then
    qint64 calm_visit_gap = 0;  // its longest gap then
    qint64 window_gap = 0, visit_gap = 0;
    qint64 first_cut_ms = -1;  // from the trickle's start
    int cuts = 0, panels = 0, logged = 0, reconnects = 0;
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
    VisitClock visits(n);
    QTimer timer;
    timer.setInterval(kTimerMs);
    timer.setSingleShot(false);
    PollingLoop loop{world.engine, &timer, visits};
    int passes = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++passes;
        loop.EventTimer_Tq7000_Timer();
    });
    switches::PollingEnabled() = 1;

    Figures f;
    timer.start();
    QElapsedTimer clock;
    clock.start();
    RunEvents(3000);
    f.pass_ms = static_cast<double>(clock.elapsed()) / std::max(passes, 1);
    f.visit_ms = visits.MeanInterval();
    f.calm_visit_gap = visits.longest;

    const int connects = static_cast<int>(fakes.back()->terminal.Events().size());
    proxy->Trickle(4000);
    visits.watch.start();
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
    f.first_cut_ms = visits.first_cut_ms;
    f.cuts = visits.cuts;
    f.panels = visits.panels;
    f.logged = static_cast<int>(world.ErrorLog().count(QStringLiteral("did not answer in time")));
    int connected = 0;
    const auto events = fakes.back()->terminal.Events();
    for (size_t i = static_cast<size_t>(connects); i < events.size(); ++i)
        connected += events[i].kind == fake::Event::Connected;
    f.reconnects = connected;
    switches::PollingEnabled() = 0;
    timer.stop();
    loop.StopVisits();
    Mod_TQ7000::fnc_DisconnectAll();
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    std::printf(
        "baseline: the mean interval between passes of the same controllers before the slow one "
        "trickles (the window's 100 ms timer and the pass), and for the healthy controller's "
        "visits the mean interval between them then (a site of more than 25 controllers visits "
        "each at most every 4 ms per controller); each controller on a loopback address of its "
        "own; watched for %d s from the trickle's start, past the slow exchange's 10 s "
        "deadline\n",
        kMeasureMs / 1000);
    for (int n : {1, 10, 100}) {
        const Figures f = Measure(n);
        std::printf(
            "%d controller%s: the slow one cut %d times, the first %.1f s after it began to "
            "trickle, state panel shown %d times, %d error-log entries, %d reconnects\n",
            n, n == 1 ? " (slow)" : "s, one slow", f.cuts, f.first_cut_ms / 1e3, f.panels, f.logged,
            f.reconnects);
        if (n == 1) {
            std::printf(
                "1 controller (slow): pass interval %.0f ms; longest window-event gap %.2fx "
                "(target <= 2)\n",
                f.pass_ms, f.window_gap / f.pass_ms);
            continue;
        }
        std::printf(
            "%d controllers, one slow: pass interval %.0f ms, a healthy controller's visits every "
            "%.0f ms (longest gap %lld ms) before the trickle; longest window-event gap %.2fx, "
            "longest gap between visits of a healthy controller %.2fx (targets <= 2)\n",
            n, f.pass_ms, f.visit_ms, static_cast<long long>(f.calm_visit_gap),
            f.window_gap / f.pass_ms, f.visit_gap / f.visit_ms);
        std::fflush(stdout);
    }
    return 0;
}
