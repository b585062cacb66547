// The alarm list's speed, printed as ratios: 1000 alarms added to a list already holding
// 99000 rows against 1000 added to one of 100 (a silent player, no fire step), the panel shown.
// Once as a burst drawn after the last alarm (target: at most 2 times), once drawn after each
// alarm (the view then lays out every row it holds, so this one grows with the list). Paired
// rounds; the ratio is their median.
#include <QApplication>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "monitor/f_panelalarm.h"
#include "testing/engine_world.h"
#include "timing.h"

namespace {

class SilentPlayer : public AlarmPlayer {
  public:
    void Start(const QString&) override {}
    void Close() override {}
};

constexpr int kAlarms = 1000;

double AddAlarms(managertest::EngineWorld& world, int already, bool draw_each) {
    int16_t latched = 0;
    F_PanelAlarm panel(world.event, latched, std::make_unique<SilentPlayer>());
    panel.show();
    monitor::AlarmRow row;
    row.texts = {QString(20, u' '), "2024-03-06 10:20:30", "1,Gate", "Alarm", "ALARM (BELL)"};
    for (int i = 0; i < already; ++i) panel.List().InsertTop(row);
    QApplication::processEvents();
    world.event.EventDate = "2024-03-06";
    world.event.EventTime = "10:20:30";
    world.event.EventName = "Alarm";
    world.event.EventDesc = "ALARM (INVASION)";
    const auto start = bench::Clock::now();
    for (int i = 0; i < kAlarms; ++i) {
        panel.AlarmInsert();
        if (draw_each) {
            QApplication::processEvents();
            panel.ListViewAlarm->viewport()->repaint();
        }
    }
    QApplication::processEvents();
    panel.ListViewAlarm->viewport()->repaint();
    const double seconds = bench::Seconds(start);
    if (panel.List().rowCount() != std::min(already + kAlarms, monitor::AlarmListModel::kMaxRows))
        std::printf("unexpected row count %d\n", panel.List().rowCount());
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    managertest::EngineWorld world;
    AddAlarms(world, 100, false);  // warm up
    std::printf("baseline: the same 1000 alarms added to a list of 100 rows, the panel shown\n");
    for (bool draw_each : {false, true}) {
        // A burst takes milliseconds: its rounds are many, each full list beside a small one.
        const int rounds = draw_each ? 5 : 15;
        const bench::Paired p = bench::RunPaired(
            rounds, [&] { return AddAlarms(world, 99000, draw_each); },
            [&] { return AddAlarms(world, 100, draw_each); });
        std::printf(
            "alarm list, %s: %d alarms onto 100 rows %.3f s, onto 99000 rows %.3f s "
            "(best rounds); ",
            draw_each ? "drawn after each" : "one burst", kAlarms, p.BestBaseline(),
            p.BestMeasured());
        bench::PrintRatio(p);
        std::printf("%s)\n", draw_each ? "" : "; target <= 2x");
    }
    return 0;
}
