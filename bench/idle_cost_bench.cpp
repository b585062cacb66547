// What idle polling costs as a site grows, printed against its targets:
//   10, 100 and 400 idle fake controllers (each on a loopback address of its own, its ping
//   answered by the system on loopback), polled as the main window polls them (its 100 ms timer,
//   the program's own visit pacing): the program's share of one core over 10 s, read from
//   /proc (target: at most 15 % at 400 controllers), its threads and open descriptors against
//   its descriptor limit (target: room to spare); then 20 access records put at random
//   controllers one by one, the time from each record's arrival at its terminal to its row in
//   the access list, 95th percentile (target: at most 3 s).
// The fake terminals run in a child process of their own, so that /proc shows the program alone.
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "config/mod_pingtest.h"
#include "config/open_files.h"
#include "data/controller_hold.h"
#include "data/device_controls.h"
#include "data/polling.h"
#include "engine/polling_loop.h"
#include "mainscreen/f_panelstate.h"
#include "testing/engine_world.h"
#include "testing/fake_controllers.h"
#include "timing.h"

namespace {

constexpr int kSizes[] = {10, 100, 400};
constexpr int kSettleMs = 3000;
constexpr int kMeasureMs = 10000;
constexpr int kEvents = 20;
constexpr int kEventEveryMs = 400;

std::string Address(int range, int k) {
    return "127." + std::to_string(range) + "." + std::to_string(k / 250) + "." +
           std::to_string(1 + k % 250);
}

bool WriteAll(int fd, const void* p, size_t n) {
    return ::write(fd, p, n) == static_cast<ssize_t>(n);
}
bool ReadAll(int fd, void* p, size_t n) {
    size_t got = 0;
    while (got < n) {
        const ssize_t r = ::read(fd, static_cast<char*>(p) + got, n - got);
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

// The child: every site's fake terminals, made before the program's first thread. It reports
// each terminal's port, then adds an access record at controller k whenever it is sent k, and
// answers once it is there.
[[noreturn]] void Terminals(int fd) {
    std::vector<std::unique_ptr<managertest::FakeController>> fakes;
    for (size_t s = 0; s < std::size(kSizes); ++s)
        for (int k = 1; k <= kSizes[s]; ++k) {
            fakes.push_back(std::make_unique<managertest::FakeController>(k, Address(20 + s, k)));
            const uint16_t port = fakes.back()->port;
            WriteAll(fd, &port, sizeof port);
        }
    uint32_t second = 0;
    for (;;) {
        int32_t which[2];  // site, controller
        if (!ReadAll(fd, which, sizeof which)) ::_exit(0);
        size_t at = 0;
        for (int s = 0; s < which[0]; ++s) at += static_cast<size_t>(kSizes[s]);
        fakes[at + static_cast<size_t>(which[1]) - 1]->device.AddAccessRecord(
            managertest::AccessRecord(789004800u + ++second, 1, 1 | (1 << 1)));
        const char done = 1;
        WriteAll(fd, &done, 1);
    }
}

double ProcessCpuMs() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

int Count(const char* folder) {
    return static_cast<int>(
        QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size());
}

void RunEvents(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Figures {
    int controllers = 0;
    double core_share = 0;  // of one core
    int threads = 0, descriptors = 0;
    uint64_t limit = 0;
    double p95_ms = 0, worst_ms = 0;
    int shown = 0;
};

Figures Site(int site, const std::vector<uint16_t>& ports, int fd) {
    const int n = kSizes[site];
    Figures f;
    f.controllers = n;
    managertest::EngineWorld world;
    Setup().ISCommTypeTcpIp = 1;
    Setup().TimeSetOff = 1;
    site::ControllerTable& t = site::Controllers();
    for (int k = 1; k <= n; ++k) {
        world.AddController(k, QString("Gate %1").arg(k));
        t.Address[k] = QString::fromStdString(Address(20 + site, k));
        t.Port[k] = QString::number(ports[static_cast<size_t>(k - 1)]);
        t.Password[k] = "0";
    }
    {
        F_PanelState panel;
        panel.CheckAvailableControllers();
    }
    switches::PollingEnabled() = 1;
    QTimer ticker;
    ticker.setInterval(100);
    PollingLoop loop{world.engine, &ticker};
    QObject::connect(&ticker, &QTimer::timeout, [&] { loop.EventTimer_Tq7000_Timer(); });
    ticker.start();
    RunEvents(kSettleMs);

    const double cpu = ProcessCpuMs();
    QElapsedTimer clock;
    clock.start();
    RunEvents(kMeasureMs);
    f.core_share = (ProcessCpuMs() - cpu) / clock.elapsed();
    f.threads = Count("/proc/self/task");
    f.descriptors = Count("/proc/self/fd");
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    f.limit = limit.rlim_cur;

    std::mt19937 random(site + 1);
    std::vector<double> delays;
    for (int e = 0; e < kEvents; ++e) {
        const int rows = world.access.topLevelItemCount();
        const int32_t which[2] = {site, 1 + static_cast<int32_t>(random() % n)};
        WriteAll(fd, which, sizeof which);
        char done = 0;
        ReadAll(fd, &done, 1);
        clock.restart();
        while (world.access.topLevelItemCount() == rows && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (world.access.topLevelItemCount() > rows) ++f.shown;
        delays.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        RunEvents(kEventEveryMs);
    }
    std::sort(delays.begin(), delays.end());
    f.p95_ms = delays[static_cast<size_t>(0.95 * (delays.size() - 1) + 0.5)];
    f.worst_ms = delays.back();
    ticker.stop();
    switches::PollingEnabled() = 0;
    loop.StopVisits();
    Mod_TQ7000::fnc_DisconnectAll();
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return 1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pair[0]);
        Terminals(pair[1]);
    }
    ::close(pair[1]);
    std::vector<std::vector<uint16_t>> ports;
    for (const int n : kSizes) {
        ports.emplace_back(static_cast<size_t>(n));
        if (!ReadAll(pair[0], ports.back().data(), sizeof(uint16_t) * n)) return 1;
    }

    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // As the program at start-up.
    OpenFiles::RaiseLimit();
    QApplication app(argc, argv);
    std::printf(
        "idle cost baseline: none; the program's own CPU time (from /proc, the fake terminals "
        "in another process) over %d s of polling idle controllers with the main window's "
        "100 ms timer, and the time from an access record at a terminal to its row in the "
        "access list\n",
        kMeasureMs / 1000);
    for (size_t s = 0; s < std::size(kSizes); ++s) {
        const Figures f = Site(static_cast<int>(s), ports[s], pair[0]);
        std::printf(
            "idle cost %3d controllers: %.1f %% of one core (target <= 15 at 400); %d threads, "
            "%d descriptors of %llu allowed; event to row p95 %.0f ms, worst %.0f ms "
            "(target p95 <= 3000), %d of %d shown\n",
            f.controllers, 100 * f.core_share, f.threads, f.descriptors,
            static_cast<unsigned long long>(f.limit), f.p95_ms, f.worst_ms, f.shown, kEvents);
        std::fflush(stdout);
    }
    ::close(pair[0]);
    ::waitpid(child, nullptr, 0);
    return 0;
}
