// The alarm list's speed, printed as a ratio: 1000 alarms added to a list already holding
// 99000 rows against 1000 added to one of 100 (a silent player, no fire step), with the panel
// shown and its list drawn after each alarm (target: at most 2 times).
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

double AddAlarms(managertest::EngineWorld& world, int already) {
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
        panel.ListViewAlarm->viewport()->repaint();
        QApplication::processEvents();
    }
    const double seconds = bench::Seconds(start);
    if (panel.List().rowCount() != std::min(already + kAlarms, 99999))
        std::printf("unexpected row count %d\n", panel.List().rowCount());
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    managertest::EngineWorld world;
    AddAlarms(world, 100);  // warm up
    const double small = AddAlarms(world, 100);
    const double full = AddAlarms(world, 99000);
    std::printf(
        "alarm list: %d alarms onto 100 rows %.3f s, onto 99000 rows %.3f s (%.2fx, target <= "
        "2x)\n",
        kAlarms, small, full, full / small);
    return 0;
}
