// The monitoring panels' speed, printed as ratios:
//   the in/out panel's Run over 11 day files of 50000 Granted lines each, with 32767 users and
//   a full tree of 10 buildings, 10 departments each and 10 rooms each, against a plain read
//   of the same files in 64 KB blocks taken beside each of nine rounds, first before and then
//   after the round in turn, the median of the rounds' ratios, as the process's processor time
//   (target: at most 3 times) and as wall-clock time;
//   a 256 MB day file served to a loopback client by the client monitoring server, against
//   the same bytes sent over a plain loopback socket, in five such pairs (targets: at most 2
//   times the time, the program growing by under 16 MB while it serves).
// The heap is set as the program sets it at its start (ProcessMemory::KeepFreedMemory).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "config/mod_userinoutinifile.h"
#include "config/process_memory.h"
#include "engine/event_history.h"
#include "engine/history_reader.h"
#include "monitor/client_server.h"
#include "monitor/f_panelinout.h"
#include "monitor/inout_state.h"
#include "testing/engine_world.h"
#include "timing.h"

namespace {

using managertest::EngineWorld;

constexpr int kDays = 11;
constexpr int kLinesPerDay = 50000;
constexpr qint64 kServedBytes = 256LL * 1024 * 1024;
constexpr int kRounds = 9;
constexpr int kServedRounds = 5;

// One timed span: wall-clock seconds and the process's processor seconds over all its threads.
struct Span {
    double wall = 0, cpu = 0;
};

// A measured step's rounds against the plain read beside each, in processor and in wall time.
struct Measured {
    bench::Paired cpu, wall;
};

double CpuNow() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

class Timer {
  public:
    Span Stop() const { return {bench::Seconds(wall_), CpuNow() - cpu_}; }

  private:
    bench::Clock::time_point wall_ = bench::Clock::now();
    double cpu_ = CpuNow();
};

QString Reader(int b, int d, int r, bool in) {
    return QString("R%1-%2-%3-%4").arg(b).arg(d).arg(r).arg(in ? "IN" : "OUT");
}

void FullTree(InOutConfig& c) {
    c.BuildingCount = 10;
    for (int b = 1; b <= 10; ++b) {
        c.DeptCount[b] = 10;
        c.Building[b] = {QString("B%1").arg(b), Reader(b, 0, 0, true), "All",
                         Reader(b, 0, 0, false), "All"};
        for (int d = 1; d <= 10; ++d) {
            c.RoomCount[b][d] = 10;
            c.Dept[b][d] = {QString("D%1").arg(d), Reader(b, d, 0, true), "All",
                            Reader(b, d, 0, false), "All"};
            for (int r = 1; r <= 10; ++r)
                c.Room[b][d][r] = {QString("R%1").arg(r), Reader(b, d, r, true), "F1",
                                   Reader(b, d, r, false), "All"};
        }
    }
}

void WriteDays(const QDate& today) {
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (int ago = 0; ago < kDays; ++ago) {
        const QString date = today.addDays(-ago).toString("yyyy-MM-dd");
        QByteArray bytes;
        bytes.reserve(kLinesPerDay * 110);
        for (int i = 0; i < kLinesPerDay; ++i) {
            const int b = 1 + static_cast<int>(next(10)), d = static_cast<int>(next(11)),
                      r = d ? static_cast<int>(next(11)) : 0;
            EventRecord e{"ACC",
                          date,
                          QTime(0, 0).addSecs(i % 86400).toString("HH:mm:ss"),
                          Reader(b, d, r, next(2) == 0),
                          "Granted",
                          QString("%1").arg(1 + next(32767), 8, 10, QChar('0')),
                          "Someone",
                          "Dept",
                          "[Card]",
                          "Close",
                          next(2) ? "F1" : "F2",
                          "by CD"};
            bytes += engine::HistoryLine(e);
        }
        QFile f(engine::DayFilePath(date));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    }
}

// Each file read in 64 KB blocks into one buffer, as the history reader reads it, and its line
// ends counted: the least any reading of the same lines does.
Span PlainRead(const QDate& today, qint64* lines) {
    const Timer timer;
    *lines = 0;
    std::vector<char> block(64 * 1024);
    for (int ago = 0; ago < kDays; ++ago) {
        QFile f(engine::DayFilePath(today.addDays(-ago).toString("yyyy-MM-dd")));
        if (!f.open(QIODevice::ReadOnly)) continue;
        for (qint64 n; (n = f.read(block.data(), static_cast<qint64>(block.size()))) > 0;) {
            const char* p = block.data();
            const char* end = p + n;
            while ((p = static_cast<const char*>(std::memchr(p, '\n', end - p)))) {
                ++*lines;
                ++p;
            }
        }
    }
    return timer.Stop();
}

qint64 PeakRssKb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    qint64 value = 0;
    while (status >> key) {
        if (key == "VmHWM:") {
            status >> value;
            return value;
        }
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

void ResetPeakRss() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Reads `count` bytes from a connected socket on its own thread.
class Sink {
  public:
    explicit Sink(uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ok_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~Sink() {
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
    }
    bool Ok() const { return ok_; }
    int Fd() const { return fd_; }
    void Start(qint64 count) {
        thread_ = std::thread([this, count] {
            std::vector<char> buf(64 * 1024);
            qint64 got = 0;
            while (got < count) {
                const ssize_t n = ::recv(fd_, buf.data(), buf.size(), 0);
                if (n <= 0) break;
                got += n;
            }
            received_ = got;
            done_ = true;
        });
    }
    bool Done() const { return done_; }
    qint64 Received() const { return received_; }

  private:
    int fd_ = -1;
    bool ok_ = false;
    std::thread thread_;
    std::atomic<bool> done_{false};
    std::atomic<qint64> received_{0};
};

void WaitFor(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (done()) loop.quit();
    });
    poll.start(1);
    loop.exec();
}

// The same file's bytes written by a plain blocking socket, from its own thread.
double PlainSend(const QString& path) {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(listener, 1);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    Sink sink(ntohs(a.sin_port));
    const int peer = ::accept(listener, nullptr, nullptr);
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    const qint64 total = f.size();
    const auto start = bench::Clock::now();
    sink.Start(total);
    std::vector<char> buf(64 * 1024);
    for (;;) {
        const qint64 n = f.read(buf.data(), static_cast<qint64>(buf.size()));
        if (n <= 0) break;
        for (qint64 off = 0; off < n;) {
            const ssize_t w = ::send(peer, buf.data() + off, static_cast<size_t>(n - off), 0);
            if (w <= 0) break;
            off += w;
        }
    }
    while (!sink.Done()) std::this_thread::yield();
    const double seconds = bench::Seconds(start);
    ::close(peer);
    ::close(listener);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    // The heap as the program sets it at its start.
    ProcessMemory::KeepFreedMemory();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    EngineWorld world;
    managertest::FixedClock clock;
    const QDate today = clock.now.date();

    // The in/out panel.
    for (int i = 1; i <= 32767; ++i)
        world.AddUser(QString("%1").arg(i, 8, 10, QChar('0')), QString("User %1").arg(i), "Dept");
    FullTree(Mod_UserInOutiniFile::InOut());
    Mod_UserInOutiniFile::fnc_SaveInOutSetup();
    WriteDays(today);
    qint64 lines = 0;
    PlainRead(today, &lines);  // the files in the page cache for all
    // Each round is set against a plain read taken right beside it, before it in one round and
    // after it in the next, so that neither side always finds the caches as the other left them.
    Span plain{1e9, 1e9};
    auto beside_plain = [&](const std::function<Span()>& round) {
        Measured m;
        for (int i = 0; i < kRounds; ++i) {
            Span p, s;
            if (i % 2 == 0) {
                p = PlainRead(today, &lines);
                s = round();
            } else {
                s = round();
                p = PlainRead(today, &lines);
            }
            plain.wall = std::min(plain.wall, p.wall);
            plain.cpu = std::min(plain.cpu, p.cpu);
            m.cpu.Add(s.cpu, p.cpu);
            m.wall.Add(s.wall, p.wall);
        }
        return m;
    };

    int split = 0;
    const Measured split_only = beside_plain([&] {
        const Timer timer;
        for (int ago = 0; ago < kDays; ++ago)
            engine::ReadHistoryDay(today.addDays(-ago), "Granted",
                                   [&split](const engine::HistoryFields&) { ++split; });
        return timer.Stop();
    });
    monitor::InOutReadResult read;
    const Measured core = beside_plain([&] {
        monitor::InOutUsers users;
        users.Reset(32767);
        const Timer timer;
        read = monitor::ReadInOut(users, monitor::InOutReaders(Mod_UserInOutiniFile::InOut()),
                                  today.addDays(-10), today, monitor::HistorySource::DayFiles);
        return timer.Stop();
    });

    F_PanelInOut panel(nullptr, clock);
    panel.show();  // the first Run
    // As after a change of the settings: the state from the last 11 days again, every user listed.
    const Measured run = beside_plain([&] {
        panel.DisplayTree();
        const Timer timer;
        panel.Run();
        return timer.Stop();
    });
    // As when other rows were listed before: every row made anew.
    const Measured new_rows = beside_plain([&] {
        panel.ListViewResult->clear();
        panel.DisplayTree();
        const Timer timer;
        panel.Run();
        return timer.Stop();
    });
    std::printf(
        "baseline: a plain read of the same %d day files in 64 KB blocks, counting their line "
        "ends, taken beside each round, before and after it in turn; the 3x target is on processor "
        "time (the Run's over "
        "the plain read's); times are the best of %d rounds, ratios the median of the rounds'\n",
        kDays, kRounds);
    std::printf(
        "in/out: %lld lines in %d files, %d read; plain read %.3f s wall, %.3f s processor; "
        "lines split alone %.3f s processor (%.2fx)\n",
        static_cast<long long>(lines), kDays, read.events, plain.wall, plain.cpu,
        split_only.cpu.BestMeasured(), split_only.cpu.Ratio());
    std::printf(
        "in/out processor time: history pass %.3f s (%.2fx), Run with the list of %d %.3f s "
        "(%.2fx, lowest %.2f, highest %.2f; target <= 2.7x on Release, 3x on RelWithDebInfo); Run "
        "making every row %.3f s (%.2fx)\n",
        core.cpu.BestMeasured(), core.cpu.Ratio(), panel.ListViewResult->topLevelItemCount(),
        run.cpu.BestMeasured(), run.cpu.Ratio(), run.cpu.LowestRatio(), run.cpu.HighestRatio(),
        new_rows.cpu.BestMeasured(), new_rows.cpu.Ratio());
    std::printf(
        "in/out wall-clock: history pass %.3f s (%.2fx), Run %.3f s (%.2fx), Run making every "
        "row %.3f s (%.2fx)\n",
        core.wall.BestMeasured(), core.wall.Ratio(), run.wall.BestMeasured(), run.wall.Ratio(),
        new_rows.wall.BestMeasured(), new_rows.wall.Ratio());
    panel.hide();

    // The client monitoring server.
    const QString big = engine::DayFilePath("2030-01-01");
    {
        QFile f(big);
        f.open(QIODevice::WriteOnly);
        const QByteArray row =
            "\"ACC,2030-01-01,08:00:00,Gate,Granted,00000001,Someone,Dept,[Card],Close,F1,by "
            "CD\"\r\n";
        QByteArray block;
        while (block.size() < 1024 * 1024) block += row;
        block.truncate(block.lastIndexOf('\n') + 1);
        while (f.size() + block.size() <= kServedBytes) f.write(block);
    }
    const qint64 file_size = QFile(big).size();

    monitor::ClientServerOptions options;
    options.port = 0;
    options.bind = "127.0.0.1";
    monitor::ClientServer server(options);
    WaitFor([&] { return server.Listening(); });
    // One client served the whole file, beside the plain socket's send of it, which goes first
    // in one round and second in the next.
    auto serve = [&](qint64& received) {
        Sink sink(server.Port());
        WaitFor([&] { return server.UsedSlots() == 1; });
        const char request[] = {5, 20, 30, 1, 1};
        const auto start = bench::Clock::now();
        sink.Start(file_size + 9);
        ::send(sink.Fd(), request, sizeof request, 0);
        WaitFor([&] { return sink.Done(); });
        const double seconds = bench::Seconds(start);
        received = sink.Received();
        return seconds;
    };
    bench::Paired served;
    bool complete = true;
    ResetPeakRss();
    const qint64 rss_before = PeakRssKb();
    for (int i = 0; i < kServedRounds; ++i) {
        qint64 received = 0;
        double plain_send = 0, seconds = 0;
        if (i % 2 == 0) {
            plain_send = PlainSend(big);
            seconds = serve(received);
        } else {
            seconds = serve(received);
            plain_send = PlainSend(big);
        }
        complete = complete && received == file_size + 9;
        served.Add(seconds, plain_send);
        WaitFor([&] { return server.UsedSlots() == 0; });
    }
    const qint64 growth_kb = PeakRssKb() - rss_before;
    std::printf(
        "baseline: the same file read in 64 KB blocks and written to a plain blocking loopback "
        "socket, taken beside each serving, before and after it in turn\n");
    std::printf(
        "server: %lld bytes served in %.3f s, plain socket %.3f s (best rounds); ratio %.2f "
        "(median of %d rounds, lowest %.2f, highest %.2f; target <= 2x); grew %.1f MB (target < "
        "16 MB)%s\n",
        static_cast<long long>(file_size + 9), served.BestMeasured(), served.BestBaseline(),
        served.Ratio(), served.Rounds(), served.LowestRatio(), served.HighestRatio(),
        growth_kb / 1024.0, complete ? "" : " INCOMPLETE");
    QFile::remove(big);
    return 0;
}
