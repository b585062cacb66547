// The event engine's speed, printed as ratios:
//   10000 queued access records on one fake controller with 32767 users loaded: events per
//   second from pass start to the last history line, against writing the same lines to a file
//   with no decoding, buffered and line by line (target: the engine at most 50 times slower);
//   the same records and users through the main window shown offscreen with its event lists
//   visible, against the plain lists above (targets: at least 10000 events per second, at most
//   3 times the plain lists' time);
//   one pass over 400 idle fake controllers with the mandated waits taken out: the time per
//   controller (target: at most 5 ms).
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTreeWidget>
#include <cstdio>
#include <memory>
#include <vector>

#include "config/mod_pingtest.h"
#include "data/controller_hold.h"
#include "data/device_controls.h"
#include "data/polling.h"
#include "engine/polling_loop.h"
#include "mainscreen/f_panelstate.h"
#include "mainscreen/main_controls.h"
#include "shell/f_mainscreen.h"
#include "shell/program_seams.h"
#include "testing/engine_world.h"
#include "testing/fake_controllers.h"

namespace {

using managertest::EngineWorld;

// Connects controllers 1..n (fake terminals on 127.0.<1|2>.x) through the state panel.
std::vector<std::unique_ptr<managertest::FakeController>> Connect(EngineWorld& world, int n) {
    std::vector<std::unique_ptr<managertest::FakeController>> fakes;
    site::ControllerTable& t = site::Controllers();
    for (int k = 1; k <= n; ++k) {
        const std::string address =
            "127.0." + std::to_string(1 + k / 250) + "." + std::to_string(1 + k % 250);
        fakes.push_back(std::make_unique<managertest::FakeController>(k, address));
        world.AddController(k, QString("Gate %1").arg(k));
        t.Address[k] = QString::fromStdString(address);
        t.Port[k] = QString::number(fakes.back()->port);
        t.Password[k] = "0";
        site::Status().TimeSyncCounter[k] = 1;  // no clock setting in the measured passes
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
    managertest::FakeController fake(1, "127.0.1.2");
    world.AddController(1, "Gate 1");
    site::ControllerTable& t = site::Controllers();
    t.Address[1] = "127.0.1.2";
    t.Port[1] = QString::number(fake.port);
    t.Password[1] = "0";
    site::Status().TimeSyncCounter[1] = 1;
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
            shell::PollingEnabled() = 1;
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
    shell::PollingEnabled() = 0;
    return rate;
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    managertest::AnsweringEcho echo;
    Mod_PingTest::SetIcmpEchoer(&echo);

    double engineRate = 0, fileRate = 0, flushedRate = 0, perController = 0;
    {
        EngineWorld world;
        Setup().ISCommTypeTcpIp = 1;
        AddUsers(world);
        auto fakes = Connect(world, 1);
        AddRecords(*fakes[0]);
        shell::PollingEnabled() = 1;
        PollingLoop loop{world.engine, nullptr};
        loop.Wait = [](int) {};
        loop.PassWaitMs = -1;  // timed until every record is stored
        QElapsedTimer timer;
        timer.start();
        loop.RunPass();
        engineRate = 10000.0 / (timer.nsecsElapsed() / 1e9);

        // The same lines, written with no decoding.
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
            (perLine ? flushedRate : fileRate) = lines.size() / (timer.nsecsElapsed() / 1e9);
        }
        if (lines.size() < 10000) std::fprintf(stderr, "only %lld lines\n", lines.size() * 1LL);
        Mod_TQ7000::fnc_DisconnectAll();
    }
    const double windowRate = ThroughMainWindow();
    {
        EngineWorld world;
        Setup().ISCommTypeTcpIp = 1;
        auto fakes = Connect(world, 400);
        shell::PollingEnabled() = 1;
        PollingLoop loop{world.engine, nullptr};
        loop.Wait = [](int) {};
        loop.PassWaitMs = -1;  // timed until every visit has ended
        loop.RunPass();        // every controller's first visit
        QElapsedTimer timer;
        timer.start();
        loop.RunPass();
        perController = timer.nsecsElapsed() / 1e6 / 400;
        Mod_TQ7000::fnc_DisconnectAll();
    }
    std::printf(
        "events      engine %.0f events/s; plain writes %.0f lines/s buffered (engine "
        "%.1f times slower), %.0f lines/s line by line (engine %.1f times slower); "
        "target <= 50\n",
        engineRate, fileRate, fileRate / engineRate, flushedRate, flushedRate / engineRate);
    std::printf(
        "main window %.0f events/s through the shown window (target >= 10000), %.2f times the "
        "plain lists' time (target <= 3)\n",
        windowRate, windowRate > 0 ? engineRate / windowRate : 0.0);
    std::printf("idle pass   %.2f ms per controller beyond the mandated waits (target <= 5)\n",
                perController);
    return 0;
}
