// The user transfer screen's runs against fake controllers on loopback: Enroll User of 1000
// two-finger users to three controllers, Receive User of them from one. The screen pings each
// controller at every acquisition through the program's own ICMP echo, answered by the system
// on loopback.
// Enroll User is set against the same device calls made straight through the device control
// (per user: acquire, record, info; per controller: release), the job's own wire work without
// the screen, the template files or the event log. The two are timed in turn, three rounds, and
// the median of the rounds' ratios is kept: this machine's speed drifts from minute to minute,
// and a baseline taken once, before the runs, can come from a faster or a slower spell than the
// run itself.
// Receive User is set against a floor made of the link's own costs on the same fake: r, the
// median round trip of a probe command, and b, the bytes per second of bulk sends of 2864-byte
// records: 1000 x (3r + 5 ms + 2872/b) + r. It is measured right after each round's run, and
// the median of the rounds' ratios is kept, as for Enroll User.
// Target: each run at most 1.5 times its baseline, with the program folder where the program
// keeps it: a temporary folder beside this program, on the build's disk, where every template
// file received is flushed to the disk before it replaces the old one, and its folder after. The
// same runs with the folder in memory (/dev/shm, when the machine has it) are printed too, each
// round beside the same baselines: the difference is the disk's. The fakes stay awake for the next
// command a little while, as a terminal of its own does. The screen is shown and the device calls
// run window events, as in the program.
// Last, Receive User of 300 of them with each fdatasync of the program made 50 ms slower (a slow
// disk): the longest time the window goes without an event, over the run and at its end.
#include <sys/syscall.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "config/message_box.h"
#include "config/program_folder.h"
#include "config/setup_config.h"
#include "config/window_thread.h"
#include "data/controller_hold.h"
#include "data/device_controls.h"
#include "data/site_link.h"
#include "data/site_tables.h"
#include "data/user_table.h"
#include "engine/event_engine.h"
#include "mainscreen/status_cells.h"
#include "mainscreen/tree_event_view.h"
#include "templates/template_file.h"
#include "testing/fake_controllers.h"
#include "testing/recorded_boxes.h"
#include "timing.h"
#include "transfer/f_usersend.h"
#include "trv9qcom.h"

namespace {

using bench::Clock;
using bench::Seconds;
constexpr int kUsers = 1000;
constexpr int kControllers = 3;
constexpr int kProbes = 301;
constexpr int kRounds = 3;
constexpr uint16_t kProbe = 0x51, kBulk = 0x7C;
constexpr double kRecordBytes = 2872;  // the record and its frame
constexpr double kReceiveWait = 0.005;
// A terminal is awake for the next command. The fakes watch for it for longer than the screen
// works between two users, so that this work is not charged the fake thread's wake-up too.
constexpr std::chrono::microseconds kAwake{200};
constexpr int kSlowUsers = 300;
constexpr int kSlowFlushMs = 50;

void TickAll(QTreeWidget* list) {
    for (int r = 0; r < list->topLevelItemCount(); ++r)
        list->topLevelItem(r)->setCheckState(0, Qt::Checked);
}

// Both template files of every user in the table, under the program folder `folder`.
void WriteTemplates(const QString& folder) {
    const members::UserTable& u = members::Users();
    std::vector<uint8_t> raw(1404);
    TemplateFile::TemplateBatch files;
    for (int i = 1; i <= u.UserTableCount; ++i) {
        for (size_t b = 0; b < raw.size(); ++b) raw[b] = static_cast<uint8_t>(i + b);
        const auto record =
            TemplateFile::BuildTemplateRecord(std::span<const uint8_t, 1404>(raw.data(), 1404));
        for (auto finger : {TemplateFile::Finger::First, TemplateFile::Finger::Second})
            files.Add(*TemplateFile::TemplateFilePath(folder.toStdString(), finger,
                                                      u.UserID[i].toStdString()),
                      record);
    }
    files.Flush();
}

// The screen as an operator has it, with the program folder a new temporary folder under
// `base` holding both template files of every user: the folder is not valid when it cannot be
// made.
struct Screen {
    explicit Screen(const QString& base) : folder(base + "/portora-XXXXXX") {
        if (!folder.isValid()) return;
        ProgramFolder::Set(folder.path());
        for (const char* sub : {"FingerTemplete", "FingerTemplete1", "History", "SystemSetup"})
            QDir(folder.path()).mkpath(sub);
        WriteTemplates(folder.path());
        form.show();  // as an operator runs it: its painting is part of the run
        TickAll(form.ListController);
    }
    ~Screen() { ProgramFolder::Set({}); }
    // Only controller k ticked.
    void TickController(int k) {
        for (int r = 1; r <= kControllers; ++r)
            form.ListController->topLevelItem(r - 1)->setCheckState(
                0, r == k ? Qt::Checked : Qt::Unchecked);
    }

    QTemporaryDir folder;
    QTreeWidget access, system;
    StatusCells cells;
    EventWidgets widgets{&access, &system, &cells};
    TreeEventView view{widgets};
    EventRecord event;
    EventEngine engine{event, view};
    F_UserSend form{engine, NoSiteLink()};
};

// What one run of both buttons took, in seconds.
struct ScreenRun {
    double send = 0;
    double receive = 0;
};

// Enroll User and then Receive User through the screen, with the program folder a new
// temporary folder under `base`; nothing when the folder cannot be made or a user is missing.
std::optional<ScreenRun> RunScreen(
    const QString& base, std::vector<std::unique_ptr<managertest::FakeController>>& fakes) {
    Screen screen(base);
    if (!screen.folder.isValid()) return std::nullopt;
    F_UserSend& form = screen.form;
    TickAll(form.ListUser);
    // The operator presses the button on a window that is already painted.
    QCoreApplication::processEvents();
    ScreenRun run;
    auto start = Clock::now();
    form.cmdEnrollUser->click();
    run.send = Seconds(start);
    for (const auto& f : fakes)
        if (f->device.UserCount() != static_cast<size_t>(kUsers)) {
            std::fprintf(stderr, "only %zu users arrived\n", f->device.UserCount());
            return std::nullopt;
        }

    screen.TickController(1);
    start = Clock::now();
    form.cmdGetUser->click();
    run.receive = Seconds(start);
    return run;
}

// Milliseconds each fdatasync of this program waits before it flushes: a slow disk.
std::atomic<int> slow_flush_ms{0};

// Receive User of kSlowUsers users from the first controller, with every fdatasync kSlowFlushMs
// slower; the window's events are watched every 5 ms.
struct SlowDiskRun {
    double seconds = 0;
    double longest_gap = 0;  // without a window event, in seconds
    double end_gap = 0;      // from the last window event to the end of the run
};

std::optional<SlowDiskRun> SlowDiskReceive(const QString& base) {
    Screen screen(base);
    if (!screen.folder.isValid()) return std::nullopt;
    F_UserSend& form = screen.form;
    screen.TickController(1);
    for (int r = 0; r < kSlowUsers; ++r)
        form.ListUser->topLevelItem(r)->setCheckState(0, Qt::Checked);
    QCoreApplication::processEvents();
    SlowDiskRun run;
    Clock::time_point last = Clock::now();
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.callOnTimeout([&] {
        const Clock::time_point now = Clock::now();
        run.longest_gap =
            std::max(run.longest_gap, std::chrono::duration<double>(now - last).count());
        last = now;
    });
    ticker.start(5);
    slow_flush_ms = kSlowFlushMs;
    const Clock::time_point start = Clock::now();
    form.cmdGetUser->click();  // the completion box is answered at once
    run.seconds = Seconds(start);
    run.end_gap = Seconds(last);
    run.longest_gap = std::max(run.longest_gap, run.end_gap);
    slow_flush_ms = 0;
    if (!form.LabelStatus->text().contains(QStringLiteral("%1 / %1").arg(kSlowUsers))) {
        std::fprintf(stderr, "slow disk: %s\n", qPrintable(form.LabelStatus->text()));
        return std::nullopt;
    }
    return run;
}

// The device calls of Enroll User alone, on every controller, in seconds; nothing when one
// fails.
std::optional<double> BareSend() {
    std::vector<int32_t> record(device::kEnrollInts, 0);
    std::vector<int32_t> info{1, 2, 0, 0};
    const auto start = Clock::now();
    for (int k = 1; k <= kControllers; ++k) {
        device::TRV9QPC* element = device::TRV9QPC1().Element(k);
        const int32_t machine = site::MachineNumber(k);
        for (int i = 1; i <= kUsers; ++i)
            if (!element->EnableDevice(machine, device::False) ||
                !element->SetEnrollData(machine, i, record.data()) ||
                !element->SetUserInfo(machine, i, info.data()))
                return std::nullopt;
        if (!element->EnableDevice(machine, device::True)) return std::nullopt;
    }
    return Seconds(start);
}

// The link's floor for Receive User on the first controller's connection.
struct Floor {
    double r = 0;        // the median round trip of a probe, in seconds
    double b = 0;        // bytes per second of bulk sends
    double seconds = 0;  // 1000 x (3r + 5 ms + 2872/b) + r
};

std::optional<Floor> ReceiveFloor() {
    SetMachineIDX(81);
    std::vector<double> trips;
    for (int i = 0; i < kProbes; ++i) {
        const auto start = Clock::now();
        if (SendCommandX(kProbe, 0, 0) != 1) return std::nullopt;
        trips.push_back(Seconds(start));
    }
    Floor f;
    f.r = bench::Median(trips);
    std::vector<uint8_t> record(2864, 0x5A);
    const auto start = Clock::now();
    if (SendCommandX(kBulk, 0, kUsers) != 1) return std::nullopt;
    for (int i = 0; i < kUsers; ++i)
        if (SendBigDataX(record.data(), 2864) != 1) return std::nullopt;
    f.b = kUsers * 2864.0 / Seconds(start);
    f.seconds = kUsers * (3 * f.r + kReceiveWait + kRecordBytes / f.b) + f.r;
    return f;
}

}  // namespace

// The program's own fdatasync calls come here before the C library's.
extern "C" int fdatasync(int fd) {
    if (const int ms = slow_flush_ms.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return static_cast<int>(syscall(SYS_fdatasync, fd));
}

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InstallWindowPump();
    managertest::RecordedBoxes boxes;
    boxes.answer = MsgAnswer::Yes;
    SetMessageBoxes(&boxes);
    Setup().ISCommTypeTcpIp = 1;
    for (int level : {3, 4}) Setup().EventLevelDisplay[level] = Setup().EventLevelSave[level] = 1;

    std::vector<std::unique_ptr<managertest::FakeController>> fakes;
    if (!managertest::StartControllers(kControllers, 80, 0, "Door", fakes)) return 1;
    for (const auto& f : fakes) f->terminal.SetAwake(kAwake);
    fakes[0]->terminal.SetHandler(kBulk, [](fake::Session& s, const fake::Command& c) {
        if (!s.Ack()) return;
        for (uint32_t i = 0; i < c.p32; ++i)
            if (!s.RecvBig(2864)) return;
    });

    members::UserTable& u = members::Users();
    u.Reserve(kUsers);
    for (int i = 1; i <= kUsers; ++i) {
        const QString id = QString("%1").arg(i, 8, 10, QChar('0'));
        u.UserID[i] = id;
        u.DisplayName[i] = "User " + QString::number(i);
        u.UserClass[i] = "0";
        u.UserMode[i] = "0";
        u.TimeZoneNo1[i] = "1";
        u.TimeZoneNo2[i] = "2";
        u.CardType[i] = "0";
    }
    u.UserTableCount = kUsers;

    // The screen's send and the same device calls without it, in turn, and the screen's
    // receive with the link's floor measured right after it; the folder the program would use
    // first, so that it is not the one timed on warm caches.
    const QString diskBase = QCoreApplication::applicationDirPath();
    bench::Paired enroll, receive, memory_enroll, memory_receive;
    const bool memory = QDir("/dev/shm").exists();
    std::optional<Floor> floor;
    for (int round = 0; round < kRounds; ++round) {
        const std::optional<double> bare = BareSend();
        if (!bare) return 1;
        const std::optional<ScreenRun> run = RunScreen(diskBase, fakes);
        if (!run) return 1;
        const std::optional<Floor> f = ReceiveFloor();
        if (!f) return 1;
        enroll.Add(run->send, *bare);
        receive.Add(run->receive, f->seconds);
        if (!floor || f->seconds < floor->seconds) floor = f;
        if (!memory) continue;
        const std::optional<ScreenRun> in_memory = RunScreen(QStringLiteral("/dev/shm"), fakes);
        if (!in_memory) return 1;
        memory_enroll.Add(in_memory->send, *bare);
        memory_receive.Add(in_memory->receive, f->seconds);
    }
    const std::optional<SlowDiskRun> slow = SlowDiskReceive(diskBase);
    if (!slow) return 1;
    Mod_TQ7000::fnc_DisconnectAll();

    std::printf(
        "enroll baseline: the same device calls straight through the device control (acquire, "
        "record, info per user; release per controller), no screen, no ping, no files, no event "
        "log, taken in turn with the screen's runs; the screen pings at every acquisition "
        "through the program's own ICMP echo, answered by the system on loopback\n");
    std::printf(
        "receive baseline: the link alone on the same fake, no screen, no files: probe round "
        "trip r %.3f ms (median of %d), bulk sends of 2864-byte records %.1f MB/s (the round "
        "with the lowest floor), taken right after each of the screen's runs\n",
        floor->r * 1e3, kProbes, floor->b / 1e6);
    std::printf("program folder on the build's disk under %s\n", qPrintable(diskBase));
    std::printf(
        "enroll 1000 users x 3 controllers  %.1f ms, baseline %.1f ms (best rounds), ratio %.2f "
        "(median of %d rounds; target <= 1.5)\n",
        enroll.BestMeasured() * 1e3, enroll.BestBaseline() * 1e3, enroll.Ratio(), enroll.Rounds());
    std::printf(
        "receive 1000 users from 1          %.1f ms, floor %.1f ms (best rounds), ratio %.2f "
        "(median of %d rounds; target <= 1.5)\n",
        receive.BestMeasured() * 1e3, receive.BestBaseline() * 1e3, receive.Ratio(),
        receive.Rounds());
    std::printf(
        "receive %d users from 1 with each fdatasync %d ms slower (a slow disk): %.1f ms, "
        "longest gap without a window event %.0f ms, %.0f ms at its end\n",
        kSlowUsers, kSlowFlushMs, slow->seconds * 1e3, slow->longest_gap * 1e3,
        slow->end_gap * 1e3);
    if (memory) {
        std::printf(
            "program folder in memory (/dev/shm), for comparison, each round beside the same "
            "baselines\n");
        std::printf(
            "enroll 1000 users x 3 controllers  %.1f ms, ratio %.2f (median of %d rounds)\n",
            memory_enroll.BestMeasured() * 1e3, memory_enroll.Ratio(), memory_enroll.Rounds());
        std::printf(
            "receive 1000 users from 1          %.1f ms, ratio %.2f (median of %d rounds)\n",
            memory_receive.BestMeasured() * 1e3, memory_receive.Ratio(), memory_receive.Rounds());
    }
    return 0;
}
