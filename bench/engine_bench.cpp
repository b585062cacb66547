// The event engine's speed, printed as ratios:
//   10000 queued access records on one fake controller with 32767 users loaded: events per
//   second from pass start to the last history line, against writing the same lines to a file
//   with no decoding, buffered and line by line (target: the engine at most 50 times slower);
//   the same records and users through the main window shown offscreen with its event lists
//   visible, against the plain lists above (targets: at least 15000 events per second, at most
//   3 times the plain lists' time); three rounds, each side taken beside the other;
//   one pass over 10, 100 and 400 idle fake controllers (each on a loopback address of its own,
//   its ping answered by the system on loopback, nothing new), each pass after the pacing's
//   longest interval so that every controller is due: the pass's time less the mandated visit
//   wait, per controller, the median of five passes (target: at most 0.15 ms, so that 400 fit
//   in 60 ms), against the same wire work done straight through the SDK on a thread per
//   controller.
#include <arpa/inet.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "config/mod_pingtest.h"
#include "data/controller_hold.h"
#include "data/device_controls.h"
#include "data/polling.h"
#include "engine/polling_loop.h"
#include "mainscreen/f_panelstate.h"
#include "mainscreen/main_controls.h"
#include "platform/icmp_echo.h"
#include "shell/f_mainscreen.h"
#include "shell/program_seams.h"
#include "testing/engine_world.h"
#include "testing/fake_controllers.h"
#include "timing.h"
#include "trv9qpcdll.h"

namespace {

using managertest::EngineWorld;

// Controller k's loopback address in one of the benchmark's ranges: one address per controller,
// since the link keeps one connection per address and would refuse a second.
std::string Address(int range, int k) {
    return "127." + std::to_string(range) + "." + std::to_string(k / 250) + "." +
           std::to_string(1 + k % 250);
}

// Connects controllers 1..n (fake terminals on the range's addresses) through the state panel.
std::vector<std::unique_ptr<managertest::FakeController>> Connect(EngineWorld& world, int n,
                                                                  int range) {
    std::vector<std::unique_ptr<managertest::FakeController>> fakes;
    site::ControllerTable& t = site::Controllers();
    for (int k = 1; k <= n; ++k) {
        const std::string address = Address(range, k);
        fakes.push_back(std::make_unique<managertest::FakeController>(k, address));
        world.AddController(k, QString("Gate %1").arg(k));
        t.Address[k] = QString::fromStdString(address);
        t.Port[k] = QString::number(fakes.back()->port);
        t.Password[k] = "0";
        site::Status()[k].TimeSyncCounter = 1;  // no clock setting in the measured passes
    }
    F_PanelState panel;
    panel.CheckAvailableControllers();
    return fakes;
}

void AddUsers(EngineWorld& world) {
    for (int i = 1; i <= 32767; ++i)
        world.AddUser(QString("%1").arg(i, 8, 10, QChar('0')), QString("User %1").arg(i), "Dept");
}

void AddRecords(managertest::FakeController& fake) {
    for (uint32_t i = 0; i < 10000; ++i)
        fake.device.AddAccessRecord(
            managertest::AccessRecord(789004800u + i, 1 + (i * 7919) % 32767, 1 | (1 << 1)));
}

void RunEvents(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

template <typename Done>
bool WaitFor(Done done, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
    return true;
}

// The records through the main window; events per second, 0 when it did not open.
double ThroughMainWindow() {
    EngineWorld world;  // the program folder, settings and texts the start-up gives it
    Setup().ISCommTypeTcpIp = 1;
    AddUsers(world);
    const std::string address = Address(2, 1);
    managertest::FakeController fake(1, address);
    world.AddController(1, "Gate 1");
    site::ControllerTable& t = site::Controllers();
    t.Address[1] = QString::fromStdString(address);
    t.Port[1] = QString::number(fake.port);
    t.Password[1] = "0";
    site::Status()[1].TimeSyncCounter = 1;
    // As the plain loop: no after-pass jobs, so only the pass and the window are timed.
    shell::Seams().jobs = &NoAfterPassJobs();

    double rate = 0;
    {
        F_MainScreen main;
        main.resize(1280, 900);
        main.show();
        // The first sizing connects the controller through the state panel, then turns
        // polling on.
        const bool opened = WaitFor([&] { return main.FirstSizingDone && !main.Opening(); }, 20000);
        main.EventTimer_Tq7000.stop();
        main.Timer1.stop();
        QTreeWidget* access = main.controls->AccessList;
        if (!opened || !access->isVisible() || !main.controls->SystemList->isVisible()) {
            std::fprintf(stderr, "the main window did not open with its lists shown\n");
        } else {
            AddRecords(fake);
            switches::PollingEnabled() = 1;
            main.Polling().Wait = [](int) {};
            main.Polling().PassWaitMs = -1;  // timed until every record is stored
            QElapsedTimer timer;
            timer.start();
            main.Polling().RunPass();
            rate = 10000.0 / (timer.nsecsElapsed() / 1e9);
            main.EventTimer_Tq7000.stop();  // the pass restarts it
            if (access->topLevelItemCount() != 10000)
                std::fprintf(stderr, "%d access rows in the main window\n",
                             access->topLevelItemCount());
        }
        main.EventTimer_Tq7000.stop();
        Mod_TQ7000::fnc_DisconnectAll();
    }
    shell::ResetSeams();
    switches::PollingEnabled() = 0;
    return rate;
}

struct IdleFigures {
    int controllers = 0;
    int visited = 0;         // controllers whose terminal was asked for new records
    double pass_ms = 0;      // per controller: the pass's time less the mandated visit wait
    double baseline_ms = 0;  // per controller: the same wire work straight through the SDK
    // per controller: the process's CPU time over the pass, the fake terminals' included
    double cpu_ms = 0;
};

double ProcessCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// The idle visit's wire work and nothing else, on a thread per controller as the pass has
// (threads kept from run to run, as the pass keeps its workers): the ping, then the reads the
// pass makes of a terminal with nothing new. The ms per controller of each timed run, after
// one run untimed.
std::vector<double> Baseline(int n, int runs) {
    std::barrier sync(n + 1);
    std::vector<std::jthread> threads;
    const QByteArray payload(Mod_PingTest::kPingPayload);
    for (int k = 1; k <= n; ++k)
        threads.emplace_back([&, k] {
            const uint32_t machine = static_cast<uint32_t>(k);
            const uint32_t address = ntohl(::inet_addr(site::Controllers().Address[k].toLatin1()));
            for (int run = 0; run <= runs; ++run) {
                sync.arrive_and_wait();
                platform::IcmpEcho(address, std::string_view(payload.constData(), payload.size()),
                                   Mod_PingTest::kPingTimeoutMs);
                int32_t mode = 0, status = 0, value = 0;
                _ReadGeneralLogData(machine);
                _ReadSuperLogData(machine);
                _GetDeviceInfo(machine, 2, &mode);
                _GetDoorStatus(machine, &status, &value);
                sync.arrive_and_wait();
            }
        });
    std::vector<double> ms;
    for (int run = 0; run <= runs; ++run) {
        sync.arrive_and_wait();
        QElapsedTimer timer;
        timer.start();
        sync.arrive_and_wait();
        if (run > 0) ms.push_back(timer.nsecsElapsed() / 1e6 / n);
    }
    return ms;
}

// n idle controllers, each on its own address in the range, polled as the program polls them:
// the pass's own waits, the system's ping on loopback. Medians of five passes: a pass of ten
// controllers lasts little more than its visit wait, and one late wake-up of a worker on this
// machine is a large share of it.
constexpr int kIdlePasses = 5;

IdleFigures IdlePass(int n, int range) {
    IdleFigures f;
    f.controllers = n;
    EngineWorld world;
    Setup().ISCommTypeTcpIp = 1;
    auto fakes = Connect(world, n, range);
    platform::IcmpEchoer* faked = Mod_PingTest::SetIcmpEchoer(nullptr);
    switches::PollingEnabled() = 1;
    PollingLoop loop{world.engine, nullptr};
    loop.PassWaitMs = -1;  // timed until every visit has ended
    loop.RunPass();        // every controller's first visit
    std::vector<double> pass, cpu;
    for (int run = 0; run < kIdlePasses; ++run) {
        // A controller visited a moment ago is left out of the pass on a large site.
        RunEvents(static_cast<int>(PollingLoop::kLongestRevisitMs) + 100);
        std::vector<size_t> asked;
        for (const auto& fake : fakes) asked.push_back(fake->Commands().size());
        QElapsedTimer timer;
        const double cpu_start = ProcessCpuMs();
        timer.start();
        loop.RunPass();
        cpu.push_back((ProcessCpuMs() - cpu_start) / n);
        pass.push_back((timer.nsecsElapsed() / 1e6 - PollingLoop::kVisitWaitMs) / n);
        int visited = 0;
        for (size_t i = 0; i < fakes.size(); ++i) visited += fakes[i]->Commands().size() > asked[i];
        f.visited = run == 0 ? visited : std::min(f.visited, visited);
    }
    f.pass_ms = bench::Median(pass);
    f.cpu_ms = bench::Median(cpu);
    f.baseline_ms = bench::Median(Baseline(n, kIdlePasses));
    switches::PollingEnabled() = 0;
    Mod_PingTest::SetIcmpEchoer(faked);
    Mod_TQ7000::fnc_DisconnectAll();
    return f;
}

// The idle passes at 10, 100 and 400 controllers (or the sizes given), each with its own
// address range.
void PrintIdlePasses(std::vector<int> sizes) {
    if (sizes.empty()) sizes = {10, 100, 400};
    std::vector<IdleFigures> idle;
    for (int n : sizes) idle.push_back(IdlePass(n, 3 + static_cast<int>(idle.size())));
    std::printf(
        "idle pass baseline: per controller on a thread of its own, the visit's wire work "
        "straight through the SDK: a ping answered on loopback and the reads of new access and "
        "system records, door mode and door state\n");
    for (const IdleFigures& f : idle) {
        if (f.visited != f.controllers)
            std::fprintf(stderr, "only %d of %d idle controllers visited\n", f.visited,
                         f.controllers);
        std::printf(
            "idle pass   %3d controllers: %.3f ms per controller beyond the mandated %d ms visit "
            "wait (target <= 0.15), %.2f times the baseline's %.3f ms; CPU %.3f ms per "
            "controller, fake terminals included\n",
            f.controllers, f.pass_ms, PollingLoop::kVisitWaitMs, f.pass_ms / f.baseline_ms,
            f.baseline_ms, f.cpu_ms);
    }
}

// The records through the plain lists, then the same history lines written with no decoding.
struct PlainRun {
    double engine_s = 0, buffered_s = 0, flushed_s = 0;
};

PlainRun PlainLists() {
    PlainRun run;
    EngineWorld world;
    Setup().ISCommTypeTcpIp = 1;
    AddUsers(world);
    auto fakes = Connect(world, 1, 1);
    AddRecords(*fakes[0]);
    switches::PollingEnabled() = 1;
    PollingLoop loop{world.engine, nullptr};
    loop.Wait = [](int) {};
    loop.PassWaitMs = -1;  // timed until every record is stored
    QElapsedTimer timer;
    timer.start();
    loop.RunPass();
    run.engine_s = timer.nsecsElapsed() / 1e9;

    const QString day = ProgramFolder::Join(world.folder.path(), "History/H2025-01-01.TXT");
    QFile in(day);
    in.open(QIODevice::ReadOnly);
    const QList<QByteArray> lines = in.readAll().split('\n');
    // Once as one buffered stream, once with each line handed to the system as it comes
    // (as the history does, so that no event waits in a buffer).
    for (bool perLine : {false, true}) {
        timer.restart();
        QFile out(ProgramFolder::Join(world.folder.path(), "plain.txt"));
        out.open(QIODevice::WriteOnly);
        for (const QByteArray& line : lines) {
            out.write(line + '\n');
            if (perLine) out.flush();
        }
        out.close();
        (perLine ? run.flushed_s : run.buffered_s) = timer.nsecsElapsed() / 1e9;
    }
    if (lines.size() < 10000) std::fprintf(stderr, "only %lld lines\n", lines.size() * 1LL);
    Mod_TQ7000::fnc_DisconnectAll();
    return run;
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    managertest::AnsweringEcho echo;
    Mod_PingTest::SetIcmpEchoer(&echo);
    // The idle passes alone, for a profiler; sizes may follow.
    if (argc > 1 && std::string(argv[1]) == "--idle") {
        std::vector<int> sizes;
        for (int i = 2; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
        PrintIdlePasses(sizes);
        return 0;
    }

    // Each round takes the engine's run and its baselines back to back, and the main window
    // beside a plain run of its own.
    constexpr int kRounds = 3;
    bench::Paired buffered, flushed, window;
    std::vector<double> engineRates, windowRates;
    for (int round = 0; round < kRounds; ++round) {
        const PlainRun plain = PlainLists();
        buffered.Add(plain.engine_s, plain.buffered_s);
        flushed.Add(plain.engine_s, plain.flushed_s);
        engineRates.push_back(10000.0 / plain.engine_s);
        const double rate = ThroughMainWindow();
        if (rate > 0) window.Add(10000.0 / rate, plain.engine_s);
        windowRates.push_back(rate);
    }
    std::printf(
        "events baseline: the same history lines written to a file with no decoding, once as "
        "one buffered stream and once handed to the system line by line; %d rounds, each side "
        "beside the other, the median of the rounds' ratios\n",
        kRounds);
    std::printf(
        "events      engine %.0f events/s (median; lowest %.0f, highest %.0f); %.1f times the "
        "buffered writes' time, %.1f times the line-by-line writes' time (target <= 50; rounds "
        "%.1f to %.1f)\n",
        bench::Median(engineRates), bench::Lowest(engineRates), bench::Highest(engineRates),
        buffered.Ratio(), flushed.Ratio(), flushed.LowestRatio(), flushed.HighestRatio());
    std::printf(
        "main window baseline: the same records and users through the plain lists above, no "
        "window shown, taken beside each round\n");
    std::printf(
        "main window %.0f events/s through the shown window (median; lowest %.0f, highest %.0f; "
        "target >= 15000), %.2f times the plain lists' time (target <= 3; %d rounds, %.2f to "
        "%.2f)\n",
        bench::Median(windowRates), bench::Lowest(windowRates), bench::Highest(windowRates),
        window.Rounds() > 0 ? window.Ratio() : 0.0, window.Rounds(),
        window.Rounds() > 0 ? window.LowestRatio() : 0.0,
        window.Rounds() > 0 ? window.HighestRatio() : 0.0);
    PrintIdlePasses({});
    return 0;
}
