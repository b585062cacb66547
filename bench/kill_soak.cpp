// Kills the management program while its terminals report, and sets what the terminals took
// as acknowledged against what the history holds:
//   4 fake terminals on loopback, each adding access records at 200 a second (a record's user
//   number is its terminal * 1,000,000 + its sequence, its time 2019-09-27 00:00:00 plus the
//   sequence in seconds), polled by the program itself (Portora_DUZE, offscreen, as a site runs
//   it) on a program folder made here on the disk; 40 SIGKILLs at seeded random moments of five
//   kinds (a random time after the start, a terminal's log read under way, the instant a
//   terminal has taken an acknowledgement, a change in the journal folder, a day-file write),
//   the program started again after each; then a run that reads every terminal empty, and a
//   close by SIGTERM.
//   Printed: records acknowledged, stored, lost (acknowledged and in no day file nor the error
//   log), doubled; a doubled record that lies in what a terminal still held after a kill (a
//   read journalled, the kill before its acknowledgement reached the terminal, and the read sent
//   again) is named apart. Exit code 1 when a record was lost or doubled, or the run could not
//   finish.
//   With --moment NAME (random, read, acknowledgement, journal, day-file, spool): every kill at
//   that kind of moment. "spool": the day files cannot be written (made immutable) from the
//   start of that run, and the kill comes once the spools of waiting records have grown by a
//   random 1 KB to 2 MB; or, half the time when spools hold records already, the day files can
//   be written and the kill comes once a random part of what waited is stored. Before the last
//   run they can be written.
//   With --damage (and spool kills): after each such kill the largest spool is damaged as a disk
//   or a person might (a torn block of zeros, zeros in its first event, a record that is no
//   event, garbage, zeros over its header, a cut inside its header, in turn); the records in the
//   damaged bytes are set apart from the others: lost there and named in the error log is what
//   is asked, as is every intact record of a damaged spool stored once.
//   With --outage SECONDS: no kills; the day files of the records cannot be written (folders
//   in their place) for that long while the terminals report, the program's memory (RSS), the
//   journal's entries and spools printed every --every seconds (10); then they can again, and a
//   new start stores what waits. --spool-blocked AT:SECONDS makes the spools immutable from AT
//   seconds for SECONDS; --history-disk MB puts History on a file system of its own of that
//   size (a tmpfs, mounted and unmounted here: root only), which the spool fills; --free-at
//   AT:MB frees that much of it at AT seconds (a file put there at the start), and the outage's
//   end gives it room to store what waits.
// Usage: kill_soak [--seed N] [--kills N] [--moment NAME] [--damage] [--outage SECONDS]
//                  [--every SECONDS] [--spool-blocked AT:SECONDS] [--history-disk MB]
//                  [--free-at AT:MB] [--folder PATH] [--keep]
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <array>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "testing/fake_controllers.h"
#include "testing/fake_device.h"
#include "testing/schema_database.h"
#include "testing/special_file.h"
#include "timing.h"

extern char** environ;

namespace {

using bench::Clock;
using std::chrono::milliseconds;

constexpr int kTerminals = 4;
constexpr int kRatePerSecond = 200;
// A bound on what the run makes: 12 minutes' worth at each terminal.
constexpr uint32_t kMaxRecords = kRatePerSecond * 720;
constexpr uint32_t kUserBase = 1000000;
constexpr uint32_t kDayStart = 622857600u;  // 2019-09-27 00:00:00 at the terminal
constexpr int kFirstMachine = 60;
constexpr int kFirstAddress = 201;                // 127.0.0.201 ...
constexpr auto kEventWait = milliseconds(10000);  // an awaited moment that never comes
constexpr auto kDrainWait = milliseconds(180000);
constexpr auto kStopWait = milliseconds(60000);
constexpr auto kHangUpWait = milliseconds(5000);
constexpr auto kSpoolWait = milliseconds(60000);

enum class Moment { Random, Read, Acknowledgement, Journal, DayFile, Spool };
constexpr int kMoments = 6;
constexpr const char* kMomentNames[] = {"random time",    "log read",       "acknowledgement",
                                        "journal change", "day-file write", "spool"};
constexpr const char* kMomentArgs[] = {"random",  "read",     "acknowledgement",
                                       "journal", "day-file", "spool"};

std::string Arg(int argc, char** argv, const char* name, const std::string& fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return argv[i + 1];
    return fallback;
}

bool Flag(int argc, char** argv, const char* name) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return true;
    return false;
}

// Who is killed, and when: one program at a time, killed only while it is this run's
// unreaped child, so that no other process can ever get the signal.
class Killer {
  public:
    void Start(pid_t pid) {
        std::lock_guard lock(mu_);
        pid_ = pid;
        fired_ = false;
        polling_ = false;
        what_.clear();
    }
    // A terminal took an acknowledgement: this run polls.
    void Acknowledged() {
        std::lock_guard lock(mu_);
        polling_ = true;
    }
    bool Polling() const {
        std::lock_guard lock(mu_);
        return polling_;
    }
    void Arm(Moment moment, int terminal, int countdown) {
        std::lock_guard lock(mu_);
        armed_ = true;
        moment_ = moment;
        terminal_ = terminal;
        countdown_ = countdown;
    }
    // The armed moment has come once more at terminal (-1: any); kills at the last of them.
    void Seen(Moment moment, int terminal, const std::string& what) {
        std::lock_guard lock(mu_);
        if (!armed_ || moment_ != moment || (terminal_ >= 0 && terminal != terminal_)) return;
        if (--countdown_ > 0) return;
        FireLocked(what);
    }
    bool Fire(const std::string& what) {
        std::lock_guard lock(mu_);
        return FireLocked(what);
    }
    bool Fired() const {
        std::lock_guard lock(mu_);
        return fired_;
    }
    std::string What() const {
        std::lock_guard lock(mu_);
        return what_;
    }
    Clock::time_point FiredAt() const {
        std::lock_guard lock(mu_);
        return firedAt_;
    }
    // A signal to the child unless it is gone.
    bool Signal(int sig) {
        std::lock_guard lock(mu_);
        return pid_ > 0 && ::kill(pid_, sig) == 0;
    }
    // Reaps the child if it has ended (or waits for it); its status, or -1 while it runs.
    int Reap(bool wait) {
        std::lock_guard lock(mu_);
        if (pid_ <= 0) return -1;
        int status = 0;
        const pid_t r = ::waitpid(pid_, &status, wait ? 0 : WNOHANG);
        if (r != pid_) return -1;
        pid_ = 0;
        armed_ = false;
        return status;
    }

  private:
    bool FireLocked(const std::string& what) {
        if (pid_ <= 0 || fired_) return false;
        ::kill(pid_, SIGKILL);
        fired_ = true;
        armed_ = false;
        what_ = what;
        firedAt_ = Clock::now();
        return true;
    }

    mutable std::mutex mu_;
    pid_t pid_ = 0;
    bool armed_ = false, fired_ = false, polling_ = false;
    Moment moment_ = Moment::Random;
    int terminal_ = -1, countdown_ = 0;
    std::string what_;
    Clock::time_point firedAt_;
};

// The terminals and what was added at each.
struct Terminals {
    Terminals() {
        for (int t = 0; t < kTerminals; ++t)
            fakes.push_back(std::make_unique<managertest::FakeController>(
                kFirstMachine + t + 1, "127.0.0." + std::to_string(kFirstAddress + t)));
    }
    static fake::Bytes Record(int t, uint32_t seq) {
        // Result 1 | 1 << 1: granted, by card.
        return managertest::AccessRecord(kDayStart + seq, (t + 1) * kUserBase + seq, 3);
    }
    // Records added at 200 a second at each terminal until stopped or the bound is reached.
    void Produce(const std::atomic<bool>& stop) {
        const auto start = Clock::now();
        while (!stop) {
            const auto due = static_cast<uint32_t>(
                std::min<double>(kMaxRecords, kRatePerSecond * bench::Seconds(start)));
            bool all = true;
            {
                std::lock_guard lock(mu);
                for (int t = 0; t < kTerminals; ++t) {
                    for (; added[t] < due; ++added[t])
                        fakes[t]->device.AddAccessRecord(Record(t, added[t]));
                    all = all && added[t] >= kMaxRecords;
                }
            }
            if (all) return;
            std::this_thread::sleep_for(milliseconds(5));
        }
    }
    // Each terminal's records not yet acknowledged: [first, end) of its sequence.
    std::array<std::pair<uint32_t, uint32_t>, kTerminals> Held() {
        std::lock_guard lock(mu);
        std::array<std::pair<uint32_t, uint32_t>, kTerminals> held;
        for (int t = 0; t < kTerminals; ++t) {
            const auto unread = static_cast<uint32_t>(fakes[t]->device.UnreadAccess());
            held[t] = {added[t] - unread, added[t]};
        }
        return held;
    }
    // Every connection the program made has been closed at its terminal, so that whatever it
    // sent before its end has been taken.
    bool HungUp() {
        for (auto& f : fakes) {
            const bool ok = f->terminal.WaitFor(
                [](const std::vector<fake::Event>& events) {
                    int open = 0;
                    for (const fake::Event& e : events)
                        open += e.kind == fake::Event::Connected      ? 1
                                : e.kind == fake::Event::Disconnected ? -1
                                                                      : 0;
                    return open <= 0;
                },
                kHangUpWait);
            if (!ok) return false;
        }
        return true;
    }

    std::vector<std::unique_ptr<managertest::FakeController>> fakes;
    std::mutex mu;  // an added record and its count go together
    std::array<uint32_t, kTerminals> added{};
};

// Watches the journal folder and the day files, and tells the killer.
class Watch {
  public:
    Watch(const QString& history, Killer& killer) : killer_(killer) {
        fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        const QByteArray h = QFile::encodeName(history);
        const QByteArray j = QFile::encodeName(history + "/Journal");
        history_ = ::inotify_add_watch(fd_, h.constData(), IN_MODIFY);
        journal_ = ::inotify_add_watch(
            fd_, j.constData(), IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE);
        thread_ = std::thread([this] { Run(); });
    }
    ~Watch() {
        stop_ = true;
        thread_.join();
        ::close(fd_);
    }
    bool Ok() const { return fd_ >= 0 && history_ >= 0 && journal_ >= 0; }

  private:
    void Run() {
        static const QRegularExpression day_file(QStringLiteral("^H\\d{4}-\\d\\d-\\d\\d\\.TXT$"));
        alignas(inotify_event) char buffer[16384];
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                const QString name = e->len ? QString::fromLocal8Bit(e->name) : QString();
                if (e->wd == journal_) {
                    const char* what = e->mask & IN_CREATE        ? "made"
                                       : e->mask & IN_MOVED_TO    ? "renamed in"
                                       : e->mask & IN_CLOSE_WRITE ? "closed"
                                       : e->mask & IN_DELETE      ? "removed"
                                                                  : "written";
                    killer_.Seen(Moment::Journal, -1,
                                 "journal entry " + name.toStdString() + " " + what);
                } else if (e->wd == history_ && day_file.match(name).hasMatch()) {
                    killer_.Seen(Moment::DayFile, -1,
                                 "day file " + name.toStdString() + " written");
                }
            }
        }
    }

    Killer& killer_;
    int fd_ = -1, history_ = -1, journal_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

pid_t StartProgram(const std::string& folder, const std::string& output) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0) env.emplace_back(*e);
    env.emplace_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (std::string& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string program = PORTORA_DUZE, option = "--folder", where = folder;
    char* argv[] = {program.data(), option.data(), where.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int r = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return r == 0 ? pid : -1;
}

std::string Ended(int status) {
    if (WIFSIGNALED(status)) return "by signal " + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status)) return "with exit code " + std::to_string(WEXITSTATUS(status));
    return "in another way";
}

bool MakeFolder(const QString& folder, const std::vector<uint16_t>& ports) {
    if (!QDir().mkpath(folder + "/History/Journal") || !QDir().mkpath(folder + "/SystemSetup") ||
        !QDir().mkpath(folder + "/MultiLanguage"))
        return false;
    QStringList rows;
    for (int t = 0; t < kTerminals; ++t)
        rows << QStringLiteral(
                    "INSERT INTO SetupTcpip (RowOrder, ControllerName, ID, Address, Port, "
                    "Password, Fire) VALUES (%1, 'Gate %1', '%2', '127.0.0.%3', '%4', '0', '0')")
                    .arg(t + 1)
                    .arg(kFirstMachine + t + 1)
                    .arg(kFirstAddress + t)
                    .arg(ports[t]);
    const auto made = managertest::MakeSchemaDatabase(folder, rows);
    if (!made) {
        std::printf("no database: %s\n", made.message());
        return false;
    }
    QFile setup(folder + "/SystemSetup/Setup.INI");
    QFile language(folder + "/MultiLanguage/LANGUAGE_ENG.TXT");
    return setup.open(QIODevice::WriteOnly) &&
           setup.write("[COMMUNICATION]\r\nISCommTypeTcpIp=1\r\n") > 0 &&
           language.open(QIODevice::WriteOnly);
}

int JournalEntries(const QString& folder) {
    return static_cast<int>(
        QDir(folder + "/History/Journal").entryList({"*.jnl"}, QDir::Files | QDir::System).size());
}

// Every file of the journal folder: its entries and the spools of waiting days (not what was set
// aside as unreadable).
int JournalFiles(const QString& folder) {
    int files = 0;
    for (const QString& name :
         QDir(folder + "/History/Journal").entryList(QDir::Files | QDir::System))
        files += name.endsWith(".unreadable") ? 0 : 1;
    return files;
}

// The resident memory of a process, in KiB; 0 when it cannot be read.
long ResidentKb(pid_t pid) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// What the history holds of each record.
struct Stored {
    std::array<std::vector<int>, kTerminals> lines, errorLog;
    int64_t otherLines = 0, cutLines = 0, dayFiles = 0;
    int historyErrors = 0, historyRestored = 0;  // the outages told

    void Add(std::array<std::vector<int>, kTerminals>& into, const QByteArray& user) {
        bool ok = false;
        const qint64 id = user.toLongLong(&ok);
        const qint64 t = id / kUserBase - 1, seq = id % kUserBase;
        if (ok && t >= 0 && t < kTerminals && seq < static_cast<qint64>(into[t].size()))
            ++into[t][seq];
        else
            ++otherLines;
    }
    void Read(const QString& folder, const std::array<uint32_t, kTerminals>& added) {
        for (int t = 0; t < kTerminals; ++t) {
            lines[t].assign(added[t], 0);
            errorLog[t].assign(added[t], 0);
        }
        static const QRegularExpression day_file(QStringLiteral("^H\\d{4}-\\d\\d-\\d\\d\\.TXT$"));
        const QDir history(folder + "/History");
        for (const QString& name : history.entryList(QDir::Files)) {
            if (!day_file.match(name).hasMatch()) continue;
            ++dayFiles;
            QFile f(history.filePath(name));
            if (!f.open(QIODevice::ReadOnly)) continue;
            for (const QByteArray& line : f.readAll().split('\n')) {
                if (line.isEmpty()) continue;
                const QList<QByteArray> fields = line.split(',');
                if (!line.endsWith("\"\r") || fields.size() != 12) {
                    ++cutLines;
                    continue;
                }
                if (fields[0] == "\"SYS") {
                    ++otherLines;
                    historyErrors += fields[4] == "History Error";
                    historyRestored += fields[4] == "History Restored";
                    continue;
                }
                Add(lines, fields[5]);
            }
        }
        // Records the history would not take are logged, their line after the reason.
        for (const QString& name : QDir(folder).entryList({"err_*.txt"}, QDir::Files)) {
            QFile f(folder + "/" + name);
            if (!f.open(QIODevice::ReadOnly)) continue;
            for (const QByteArray& line : f.readAll().split('\n')) {
                const int at = line.indexOf("not stored in the history");
                if (at < 0) continue;
                const int quote = line.indexOf('"', at);
                const QList<QByteArray> fields = line.mid(quote).split(',');
                if (quote >= 0 && fields.size() >= 12) Add(errorLog, fields[5]);
            }
        }
    }
};

struct KillWindow {
    int kill;
    std::array<std::pair<uint32_t, uint32_t>, kTerminals> held;
};

// The records' day files and today's made immutable (what even root cannot write through), an
// empty one made first where there is none yet, or writable again.
class DayBlock {
  public:
    explicit DayBlock(const QString& history) : history_(history) {}
    bool Set(bool on) {
        if (on == on_) return true;
        bool ok = true;
        for (const QString& name :
             {QStringLiteral("H2019-09-27.TXT"), QStringLiteral("H2019-09-28.TXT"),
              QStringLiteral("H2019-09-29.TXT"),
              u'H' + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) +
                  QStringLiteral(".TXT")}) {
            const QString path = history_ + u'/' + name;
            if (on && !QFile::exists(path)) {
                QFile f(path);
                ok = f.open(QIODevice::WriteOnly) && ok;
            }
            ok = managertest::SetImmutable(path, on) && ok;
        }
        on_ = on;
        return ok;
    }
    bool On() const { return on_; }

  private:
    QString history_;
    bool on_ = false;
};

// The spools of waiting days in the journal folder.
QStringList Spools(const QString& folder) {
    QStringList paths;
    const QDir dir(folder + "/History/Journal");
    for (const QString& name : dir.entryList({"H*.wait"}, QDir::Files)) paths << dir.filePath(name);
    return paths;
}

int64_t SpoolBytes(const QString& folder) {
    int64_t bytes = 0;
    for (const QString& path : Spools(folder))
        bytes += std::max<int64_t>(0, QFileInfo(path).size() - 32);
    return bytes;
}

// A record as a spool event holds it: which terminal and sequence (terminal -1: no record of a
// terminal, such as the program's own events), and the event's bytes.
struct SpoolEvent {
    int64_t from = 0, to = 0;
    int terminal = -1;
    uint32_t seq = 0;
};

uint32_t BigEndian(const char* p) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(p[i]);
    return v;
}

// A spool's events as its format lays them down: a header of eight little-endian words (the
// second and third: where the first event not yet stored is), then each event its length and a
// data stream's texts (big-endian lengths, UTF-16BE): the name of its journal entry, its index,
// then the twelve texts of the event, the sixth the user.
std::vector<SpoolEvent> ReadSpool(const QByteArray& b, int64_t* done) {
    std::vector<SpoolEvent> events;
    *done = 32;
    if (b.size() < 32) return events;
    int32_t word = 0;
    std::memcpy(&word, b.constData() + 4, 4);
    *done = word;
    for (int64_t at = 32; at + 4 <= b.size();) {
        int32_t size = 0;
        std::memcpy(&size, b.constData() + at, 4);
        if (size <= 0 || at + 4 + size > b.size()) break;
        SpoolEvent e{at, at + 4 + size};
        int64_t i = at + 4;
        QString user;
        for (int field = 0; field < 14 && i + 4 <= e.to; ++field) {
            const uint32_t n = field == 1 ? 0 : BigEndian(b.constData() + i);
            i += 4;
            if (field == 1 || n == 0xFFFFFFFF) continue;
            if (i + n > e.to) break;
            if (field == 7)
                for (uint32_t c = 0; c + 1 < n; c += 2) {
                    const auto* u = reinterpret_cast<const uint8_t*>(b.constData() + i + c);
                    user += QChar(static_cast<char16_t>((u[0] << 8) | u[1]));
                }
            i += n;
        }
        bool ok = false;
        const qint64 id = user.toLongLong(&ok);
        if (ok && id / kUserBase >= 1 && id / kUserBase <= kTerminals) {
            e.terminal = static_cast<int>(id / kUserBase - 1);
            e.seq = static_cast<uint32_t>(id % kUserBase);
        }
        events.push_back(e);
        at = e.to;
    }
    return events;
}

constexpr const char* kDamageNames[] = {"a torn block in the middle", "zeros in the first event",
                                        "a record that is no event",  "garbage",
                                        "zeros over the header",      "a cut inside the header"};
constexpr int kDamages = 6;

// One damage done to a spool, and the records of terminals it held: in the damaged bytes, the
// others, and those it had stored already (a damaged header may store them again).
struct Injection {
    int kind = 0;
    QString path;
    std::vector<std::pair<int, uint32_t>> damaged, intact, stored;
};

// The spool damaged as the kind says, at a place the random source picks; false when it is too
// short for that kind.
bool Damage(const QString& path, int kind, std::mt19937_64& random, Injection* injection) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    QByteArray b = f.readAll();
    f.close();
    int64_t done = 32;
    const std::vector<SpoolEvent> events = ReadSpool(b, &done);
    if (events.size() < 4) return false;
    const auto pick = [&](int64_t low, int64_t high) {
        return std::uniform_int_distribution<int64_t>(low, high)(random);
    };
    int64_t from = 0, to = 0;
    switch (kind) {
        case 0:
            if (b.size() < 2048) return false;
            from = pick(1, b.size() / 512 - 2) * 512;
            to = from + 512;
            b.replace(from, 512, QByteArray(512, '\0'));
            break;
        case 1:
            from = events[0].from + 10;
            to = from + 64;
            b.replace(from, 64, QByteArray(64, '\0'));
            break;
        case 2:
            from = to = events[pick(0, static_cast<int64_t>(events.size()) - 2)].to;
            b.insert(from, QByteArray("\x08\0\0\0notevent", 12));
            break;
        case 3:
            from = pick(32, b.size() - 301);
            to = from + 300;
            b.replace(from, 300, QByteArray(300, static_cast<char>(0xAB)));
            break;
        case 4:
            from = 0;
            to = std::min<int64_t>(512, b.size());
            b.replace(0, to, QByteArray(to, '\0'));
            break;
        case 5:
            from = 0;
            to = b.size();
            b.truncate(20);
            break;
    }
    injection->kind = kind;
    injection->path = path;
    for (const SpoolEvent& e : events) {
        if (e.terminal < 0) continue;
        const std::pair<int, uint32_t> record{e.terminal, e.seq};
        if (e.to <= done) {
            // Stored before the damage: only a damaged header can store it again.
            if (kind == 4) injection->stored.push_back(record);
        } else if (e.to > from && e.from < to) {
            injection->damaged.push_back(record);
        } else {
            injection->intact.push_back(record);
        }
    }
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    return f.write(b) == b.size();
}

// The error log's lines that name damage in a spool of that path.
int DamageNamed(const QString& folder, const QString& path) {
    int named = 0;
    const QString name = QFileInfo(path).fileName();
    for (const QString& log : QDir(folder).entryList({"err_*.txt"}, QDir::Files)) {
        QFile f(folder + "/" + log);
        if (!f.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.contains(name.toUtf8()) &&
                (line.contains("are no events") || line.contains("cannot be read") ||
                 line.contains("header is damaged")))
                ++named;
    }
    return named;
}

}  // namespace

int main(int argc, char** argv) {
    const uint64_t seed =
        std::stoull(Arg(argc, argv, "--seed", std::to_string(std::random_device{}())));
    const int outage = std::stoi(Arg(argc, argv, "--outage", "0"));
    const int kills = outage > 0 ? 0 : std::stoi(Arg(argc, argv, "--kills", "40"));
    const QString folder = QDir(QString::fromStdString(Arg(argc, argv, "--folder",
                                                           "kill_soak-" + std::to_string(seed))))
                               .absolutePath();
    const bool keep = Flag(argc, argv, "--keep");
    const bool damage = Flag(argc, argv, "--damage");
    const int every = std::max(1, std::stoi(Arg(argc, argv, "--every", "10")));
    // AT:N pairs, -1 when not given.
    const auto pair = [&](const char* name) {
        const std::string text = Arg(argc, argv, name, "");
        const size_t colon = text.find(':');
        if (colon == std::string::npos) return std::pair<int, int>{-1, -1};
        return std::pair<int, int>{std::stoi(text.substr(0, colon)),
                                   std::stoi(text.substr(colon + 1))};
    };
    const auto [spool_blocked_at, spool_blocked_for] = pair("--spool-blocked");
    const auto [free_at, free_mb] = pair("--free-at");
    const int history_disk_mb = std::stoi(Arg(argc, argv, "--history-disk", "0"));
    const std::string only = Arg(argc, argv, "--moment", "");
    int only_moment = -1;
    for (int m = 0; m < kMoments; ++m)
        if (only == kMomentNames[m] || only == kMomentArgs[m]) only_moment = m;
    if (!only.empty() && only_moment < 0) {
        std::printf("no such moment: %s\n", only.c_str());
        return 2;
    }
    QCoreApplication app(argc, argv);
    std::printf("kill soak: seed %" PRIu64 ", %d kills, %d terminals x %d records/s, folder %s\n",
                seed, kills, kTerminals, kRatePerSecond, qPrintable(folder));
    std::fflush(stdout);
    if (QDir(folder).exists()) {
        std::printf("the folder is there already: give another --folder\n");
        return 2;
    }

    // Before the terminals, whose threads call it until they end.
    Killer killer;
    Terminals terminals;
    std::vector<uint16_t> ports;
    for (auto& f : terminals.fakes) {
        if (f->port == 0) {
            std::printf("a terminal could not listen\n");
            return 2;
        }
        ports.push_back(f->port);
    }
    if (!MakeFolder(folder, ports)) {
        std::printf("the program folder could not be made\n");
        return 2;
    }
    const std::string output = (folder + ".out").toStdString();
    const QString history = folder + "/History";
    // History on a file system of its own, unmounted when the soak ends.
    std::optional<managertest::SmallFileSystem> disk;
    if (history_disk_mb > 0) {
        disk.emplace(history, (std::to_string(history_disk_mb) + "m").c_str());
        if (!disk->Mounted() || !QDir().mkpath(history + "/Journal")) {
            std::printf("no file system of its own for History: %s\n", qPrintable(disk->Error()));
            return 2;
        }
        if (free_mb > 0) {
            QFile reserve(history + "/reserve");
            if (!reserve.open(QIODevice::WriteOnly) ||
                reserve.write(QByteArray(free_mb << 20, 'r')) != (free_mb << 20)) {
                std::printf("no room for the %d MB to free\n", free_mb);
                return 2;
            }
        }
    }

    for (int t = 0; t < kTerminals; ++t)
        terminals.fakes[t]->device.OnAcknowledgement([&killer, t](uint32_t count) {
            killer.Acknowledged();
            if (count > 0)
                killer.Seen(Moment::Acknowledgement, t,
                            "terminal " + std::to_string(t + 1) + " took an acknowledgement of " +
                                std::to_string(count));
        });
    Watch watch(folder + "/History", killer);
    if (!watch.Ok()) {
        std::printf("cannot watch the history folder\n");
        return 2;
    }

    std::mt19937_64 random(seed);
    const auto uniform = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    std::atomic<bool> stop_producing{false};
    const auto start = Clock::now();
    std::thread producer([&] { terminals.Produce(stop_producing); });

    std::vector<KillWindow> windows;
    std::array<int, kMoments> by_moment{};
    int fallbacks = 0, ended_alone = 0;
    bool failed = false;
    long most_kb = 0, start_kb = 0;
    int most_files = 0;
    DayBlock blocked(history);
    std::vector<Injection> injections;
    std::map<QString, int> named_before;  // a spool's damage lines when it was last damaged
    if (outage > 0) {
        const QStringList days = {history + "/H2019-09-27.TXT", history + "/H2019-09-28.TXT"};
        for (const QString& day : days) QDir().mkpath(day);
        const pid_t pid = StartProgram(folder.toStdString(), output);
        killer.Start(pid);
        const auto began = Clock::now();
        QStringList immutable;
        for (int at = 1; at <= outage && killer.Reap(false) < 0; ++at) {
            std::this_thread::sleep_until(began + std::chrono::seconds(at));
            const char* what = "";
            if (at == spool_blocked_at) {
                immutable = Spools(folder);
                for (const QString& spool : immutable) managertest::SetImmutable(spool, true);
                what = ", the spools made immutable";
            } else if (spool_blocked_at >= 0 && at == spool_blocked_at + spool_blocked_for) {
                for (const QString& spool : immutable) managertest::SetImmutable(spool, false);
                what = ", the spools writable again";
            }
            if (at == free_at) {
                QFile::remove(history + "/reserve");
                what = ", room freed on the History disk";
            }
            if (at % every != 0 && !*what) continue;
            const long kb = ResidentKb(pid);
            const int files = JournalFiles(folder);
            if (start_kb == 0) start_kb = kb;
            most_kb = std::max(most_kb, kb);
            most_files = std::max(most_files, files);
            int64_t made_now = 0;
            {
                std::lock_guard lock(terminals.mu);
                for (const uint32_t a : terminals.added) made_now += a;
            }
            std::printf("outage %4d s: %" PRId64
                        " records made, memory %ld KiB, journal files %d (%d entries, spools "
                        "%.1f MB)%s\n",
                        at, made_now, kb, files, JournalEntries(folder),
                        static_cast<double>(SpoolBytes(folder)) / (1 << 20), what);
            std::fflush(stdout);
        }
        for (const QString& spool : immutable) managertest::SetImmutable(spool, false);
        for (const QString& day : days) QDir().rmdir(day);
        // Room to store what waits.
        if (disk)
            ::mount("tmpfs", QFile::encodeName(history).constData(), "tmpfs", MS_REMOUNT,
                    "size=4g");
        killer.Signal(SIGTERM);
        const int status = killer.Reap(true);
        std::printf(
            "outage over: the program closed %s; most memory %ld KiB (%ld at the first "
            "sample), most journal files %d\n",
            Ended(status).c_str(), most_kb, start_kb, most_files);
        if (!terminals.HungUp()) failed = true;
    }
    for (int k = 1; k <= kills && !failed; ++k) {
        for (auto& f : terminals.fakes) f->terminal.ClearEvents();
        const auto moment = static_cast<Moment>(only_moment >= 0 ? only_moment : uniform(0, 4));
        // A spool kill: while records go into spools (the day files unwritable from the start of
        // the run), or, half the time when spools hold records already, while they are stored.
        const int64_t spooled = SpoolBytes(folder);
        const bool draining = moment == Moment::Spool && spooled > 0 && uniform(0, 1) == 0;
        if (moment == Moment::Spool && !blocked.Set(!draining)) {
            std::printf("the day files cannot be made immutable here\n");
            failed = true;
            break;
        }
        const pid_t pid = StartProgram(folder.toStdString(), output);
        if (pid <= 0) {
            std::printf("the program could not be started\n");
            failed = true;
            break;
        }
        const auto started = Clock::now();
        killer.Start(pid);
        const int terminal = uniform(0, kTerminals - 1);
        // A random time covers the start and its replay too; the other moments are awaited
        // once the program has polled a while.
        if (moment == Moment::Random) {
            std::this_thread::sleep_until(started + milliseconds(uniform(100, 6000)));
        } else {
            const auto until = Clock::now() + kEventWait;
            while (!killer.Polling() && Clock::now() < until)
                std::this_thread::sleep_for(milliseconds(2));
            std::this_thread::sleep_for(milliseconds(uniform(0, 2500)));
        }
        if (moment == Moment::Random) {
            killer.Fire("a random time");
        } else if (moment == Moment::Spool) {
            const int64_t more = int64_t{uniform(1, 2000)} << 10;
            const int64_t left = spooled * uniform(0, 90) / 100;
            const auto until = Clock::now() + kSpoolWait;
            int64_t bytes = 0;
            const auto due = [&] {
                bytes = SpoolBytes(folder);
                return draining ? bytes <= left : bytes >= spooled + more;
            };
            while (!due() && Clock::now() < until) std::this_thread::sleep_for(milliseconds(5));
            if (due())
                killer.Fire(std::string(draining ? "records being stored from spools, "
                                                 : "records waiting in spools, ") +
                            std::to_string(bytes >> 10) + " KB left");
        } else if (moment == Moment::Read) {
            auto& t = terminals.fakes[terminal]->terminal;
            const size_t seen = t.Events().size();
            const bool came = t.WaitFor(
                [seen](const std::vector<fake::Event>& events) {
                    for (size_t i = seen; i < events.size(); ++i)
                        if (events[i].kind == fake::Event::CommandReceived &&
                            events[i].cmd.code == fake::Code(fake::DeviceCommand::ReadAccessLog))
                            return true;
                    return false;
                },
                kEventWait);
            if (came) {
                // Somewhere in the exchange: the records on their way, or the acknowledgement.
                const auto until = Clock::now() + std::chrono::microseconds(uniform(0, 2000));
                while (Clock::now() < until) {
                }
                killer.Fire("terminal " + std::to_string(terminal + 1) + " in a log read");
            }
        } else {
            // The n-th such moment from now: acknowledgements come a few a second at a terminal,
            // journal changes a few per read, day-file writes one per record.
            const int countdown = moment == Moment::Acknowledgement ? uniform(1, 3)
                                  : moment == Moment::Journal       ? uniform(1, 12)
                                                                    : uniform(1, 400);
            killer.Arm(moment, moment == Moment::Acknowledgement ? terminal : -1, countdown);
            const auto until = Clock::now() + kEventWait;
            while (!killer.Fired() && Clock::now() < until)
                std::this_thread::sleep_for(milliseconds(2));
        }
        if (!killer.Fired()) {
            ++fallbacks;
            killer.Fire("fallback: the awaited moment did not come");
        }
        ++by_moment[static_cast<int>(moment)];
        const int status = killer.Reap(true);
        if (!(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)) {
            ++ended_alone;
            std::printf("kill %d: the program had ended %s before it\n", k, Ended(status).c_str());
        }
        if (!terminals.HungUp()) {
            std::printf("kill %d: a terminal still holds the dead program's connection\n", k);
            failed = true;
        }
        KillWindow w{k, terminals.Held()};
        windows.push_back(w);
        std::printf("kill %2d  %-15s %5.2f s after the start: %s; held", k,
                    kMomentNames[static_cast<int>(moment)],
                    std::chrono::duration<double>(killer.FiredAt() - started).count(),
                    killer.What().c_str());
        for (const auto& [first, end] : w.held) std::printf(" %u", end - first);
        std::printf(", journal entries %d, spools %.1f MB\n", JournalEntries(folder),
                    static_cast<double>(SpoolBytes(folder)) / (1 << 20));
        if (moment == Moment::Spool && damage) {
            // The largest spool of the terminals' records, unless the damage done to it last
            // is not named yet.
            QString largest;
            for (const QString& spool : Spools(folder))
                if (QFileInfo(spool).fileName().startsWith("H2019-") &&
                    (largest.isEmpty() || QFileInfo(spool).size() > QFileInfo(largest).size()))
                    largest = spool;
            const auto before = named_before.find(largest);
            Injection injection;
            const int kind = static_cast<int>(injections.size()) % kDamages;
            if (!largest.isEmpty() &&
                (before == named_before.end() || DamageNamed(folder, largest) > before->second) &&
                Damage(largest, kind, random, &injection)) {
                named_before[largest] = DamageNamed(folder, largest);
                std::printf("kill %2d: %s in %s: %zu records in the damaged bytes, %zu intact\n", k,
                            kDamageNames[kind], qPrintable(QFileInfo(largest).fileName()),
                            injection.damaged.size(), injection.intact.size());
                injections.push_back(std::move(injection));
            }
        }
        std::fflush(stdout);
    }
    blocked.Set(false);
    const double kill_phase = bench::Seconds(start);
    stop_producing = true;
    producer.join();

    // The last run: every terminal read empty, the journal emptied, then a close as an
    // operator's, by the termination signal.
    bool drained = false, stopped = false;
    if (!failed) {
        for (auto& f : terminals.fakes) f->terminal.ClearEvents();
        const pid_t pid = StartProgram(folder.toStdString(), output);
        killer.Start(pid);
        const auto until = Clock::now() + kDrainWait;
        long drain_kb = 0;
        const auto drain_start = Clock::now();
        double drain_s = 0;
        while (pid > 0 && Clock::now() < until) {
            drain_kb = std::max(drain_kb, ResidentKb(pid));
            bool empty = JournalFiles(folder) == 0;
            for (auto& f : terminals.fakes) empty = empty && f->device.UnreadAccess() == 0;
            if (empty) {
                drained = true;
                drain_s = bench::Seconds(drain_start);
                break;
            }
            if (killer.Reap(false) >= 0) break;
            std::this_thread::sleep_for(milliseconds(50));
        }
        killer.Signal(SIGTERM);
        const auto stop_until = Clock::now() + kStopWait;
        int status = -1;
        while ((status = killer.Reap(false)) < 0 && Clock::now() < stop_until)
            std::this_thread::sleep_for(milliseconds(20));
        if (status < 0) {
            killer.Signal(SIGKILL);
            status = killer.Reap(true);
            std::printf("the close took more than %lld s: killed\n",
                        static_cast<long long>(kStopWait.count() / 1000));
        }
        stopped = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        std::printf("last run: %s in %.1f s, closed %s; most memory %ld KiB\n",
                    drained ? "every terminal read empty" : "NOT drained", drain_s,
                    Ended(status).c_str(), drain_kb);
        if (!terminals.HungUp()) std::printf("a terminal still holds the last run's connection\n");
    }
    const double duration = bench::Seconds(start);

    // The count.
    std::array<uint32_t, kTerminals> acknowledged{};
    const auto held = terminals.Held();
    int64_t acknowledged_total = 0, made = 0, acks_total = 0;
    for (int t = 0; t < kTerminals; ++t) {
        acknowledged[t] = held[t].first;
        acknowledged_total += acknowledged[t];
        made += terminals.added[t];
        for (const uint32_t a : terminals.fakes[t]->device.Acknowledgements()) acks_total += a;
    }
    Stored stored;
    stored.Read(folder, terminals.added);
    // What damage to a spool may lose (the records in its damaged bytes) or store again (what a
    // spool whose header was damaged had stored before).
    std::array<std::vector<bool>, kTerminals> in_damage, may_double;
    for (int t = 0; t < kTerminals; ++t) {
        in_damage[t].assign(terminals.added[t], false);
        may_double[t].assign(terminals.added[t], false);
    }
    for (const Injection& i : injections) {
        for (const auto& [t, seq] : i.damaged) in_damage[t][seq] = true;
        for (const auto& [t, seq] : i.stored) may_double[t][seq] = true;
    }
    int64_t lost = 0, stored_lines = 0, stored_records = 0, in_error_log = 0, unacknowledged = 0;
    int64_t lost_in_damage = 0, doubled_after_damage = 0;
    int64_t doubled = 0, resent = 0, other_doubled = 0, extra_copies = 0;
    std::vector<int64_t> resent_in_window(windows.size(), 0);
    std::vector<bool> window_prefix(windows.size(), true);
    std::vector<std::string> faults;
    for (int t = 0; t < kTerminals; ++t) {
        for (uint32_t seq = 0; seq < terminals.added[t]; ++seq) {
            const int copies = stored.lines[t][seq] + stored.errorLog[t][seq];
            stored_lines += copies;
            in_error_log += stored.errorLog[t][seq];
            if (copies > 0) ++stored_records;
            if (seq < acknowledged[t] && copies == 0 && in_damage[t][seq]) {
                ++lost_in_damage;
            } else if (seq < acknowledged[t] && copies == 0) {
                ++lost;
                if (faults.size() < 20)
                    faults.push_back("lost " + std::to_string((t + 1) * kUserBase + seq));
            }
            if (seq >= acknowledged[t] && copies > 0) ++unacknowledged;
            if (copies <= 1) continue;
            if (may_double[t][seq] && copies == 2) {
                ++doubled_after_damage;
                continue;
            }
            ++doubled;
            extra_copies += copies - 1;
            // The kills after which the terminal still held it.
            int covering = 0;
            for (size_t w = 0; w < windows.size(); ++w) {
                const auto& [first, end] = windows[w].held[t];
                if (seq >= first && seq < end && covering < copies - 1) {
                    ++covering;
                    ++resent_in_window[w];
                }
            }
            if (copies - 1 <= covering) {
                ++resent;
            } else {
                ++other_doubled;
                if (faults.size() < 40)
                    faults.push_back("stored " + std::to_string(copies) +
                                     " times: " + std::to_string((t + 1) * kUserBase + seq));
            }
        }
    }
    // Was what a kill left to be sent again a run from the first record the terminal held,
    // as a read is, or records here and there?
    int resending_kills = 0;
    for (size_t w = 0; w < windows.size(); ++w) {
        if (resent_in_window[w] == 0) continue;
        ++resending_kills;
        std::printf("kill %2d: a read sent again:", windows[w].kill);
        for (int t = 0; t < kTerminals; ++t) {
            const auto& [first, end] = windows[w].held[t];
            uint32_t run = 0, scattered = 0;
            while (first + run < end && stored.lines[t][first + run] > 1) ++run;
            for (uint32_t seq = first + run; seq < end; ++seq)
                scattered += stored.lines[t][seq] > 1;
            if (run || scattered)
                std::printf(" terminal %d: %u records from its first held%s", t + 1, run,
                            scattered
                                ? (", and " + std::to_string(scattered) + " more apart").c_str()
                                : "");
        }
        std::printf("\n");
    }
    for (const std::string& f : faults) std::printf("  %s\n", f.c_str());

    std::printf("records made: %" PRId64 " (%.0f a second at each terminal over the kills)\n", made,
                static_cast<double>(made) / kTerminals / kill_phase);
    std::printf("acknowledged: %" PRId64
                " (the terminals' acknowledgement counts add up to %" PRId64 ")\n",
                acknowledged_total, acks_total);
    std::printf("stored: %" PRId64 " records in %" PRId64 " lines of %" PRId64
                " day files (%" PRId64 " in the error log), %" PRId64 " cut lines, %" PRId64
                " other lines\n",
                stored_records, stored_lines - in_error_log, stored.dayFiles, in_error_log,
                stored.cutLines, stored.otherLines);
    std::printf("stored but never acknowledged: %" PRId64 "\n", unacknowledged);
    std::printf("outages told: %d \"History Error\", %d \"History Restored\"\n",
                stored.historyErrors, stored.historyRestored);
    std::printf("journal entries left: %d\n", JournalEntries(folder));
    // Each damage: what became of the records in its bytes and of the others of its spool.
    bool all_named = true;
    if (!injections.empty()) {
        std::map<QString, int> per_spool;
        for (const Injection& i : injections) ++per_spool[i.path];
        int named_lines = 0;
        for (const auto& [path, count] : per_spool) {
            const int named = DamageNamed(folder, path);
            named_lines += named;
            all_named = all_named && named >= count;
        }
        std::printf("spool damage: %zu, named in %d lines of the error log%s\n", injections.size(),
                    named_lines, all_named ? "" : " (NOT each damage)");
        for (int kind = 0; kind < kDamages; ++kind) {
            int count = 0;
            int64_t damaged = 0, damaged_stored = 0, intact = 0, intact_stored = 0, again = 0;
            const auto copies = [&](const std::pair<int, uint32_t>& r) {
                return stored.lines[r.first][r.second] + stored.errorLog[r.first][r.second];
            };
            for (const Injection& i : injections) {
                if (i.kind != kind) continue;
                ++count;
                damaged += static_cast<int64_t>(i.damaged.size());
                intact += static_cast<int64_t>(i.intact.size());
                for (const auto& r : i.damaged) damaged_stored += copies(r) > 0;
                for (const auto& r : i.intact) intact_stored += copies(r) > 0;
                for (const auto& r : i.stored) again += copies(r) > 1;
            }
            if (count == 0) continue;
            std::printf("  %-27s x%d: intact records %" PRId64 ", stored %" PRId64
                        "; in the damaged bytes %" PRId64 ", named lost %" PRId64
                        " (stored from their journal entries %" PRId64 ")",
                        kDamageNames[kind], count, intact, intact_stored, damaged,
                        damaged - damaged_stored, damaged_stored);
            if (kind == 4) std::printf("; stored before and again %" PRId64, again);
            std::printf("\n");
            all_named = all_named && intact_stored == intact;
        }
    }
    std::printf("kills: %zu (", windows.size());
    for (int m = 0; m < kMoments; ++m)
        std::printf("%s%s %d", m ? ", " : "", kMomentNames[m], by_moment[m]);
    std::printf("; %d by the fallback), the program ended by itself %d times\n", fallbacks,
                ended_alone);
    std::printf("duration: %.1f s (kills %.1f s)\n", duration, kill_phase);
    std::printf("LOST: %" PRId64 " (and %" PRId64
                " in the damaged bytes of spools, named in the error log)\n",
                lost, lost_in_damage);
    std::printf("DOUBLED: %" PRId64 " (%" PRId64 " extra lines): %" PRId64
                " in a read sent again after %d kills before its acknowledgement reached "
                "the terminal, %" PRId64 " otherwise\n",
                doubled, extra_copies, resent, resending_kills, other_doubled);
    if (doubled_after_damage > 0)
        std::printf("stored again after a spool's header was damaged (named): %" PRId64 "\n",
                    doubled_after_damage);

    const bool ok = !failed && drained && stopped && lost == 0 && doubled == 0 && all_named &&
                    ended_alone == 0 && unacknowledged == 0;
    std::printf("%s\n", ok ? "PASS" : "FAIL");
    disk.reset();
    if (ok && !keep) {
        QDir(folder).removeRecursively();
        QFile::remove(QString::fromStdString(output));
    } else {
        std::printf("kept: %s and %s\n", qPrintable(folder), output.c_str());
    }
    for (auto& f : terminals.fakes) f->device.OnAcknowledgement({});
    return ok ? 0 : 1;
}
