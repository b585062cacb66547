// The map panel, headless: events and door readings as the event engine hands them over, the
// tips' timer, dragging, the lock and the settings screen.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>
#include <spawn.h>

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QFile>
#include <QFrame>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "config/mod_setup.h"
#include "data/polling.h"
#include "large_png.h"
#include "monitor/f_panelmap.h"
#include "monitor/f_panelmapset.h"
#include "monitor/map_drawing.h"
#include "monitor/map_jobs.h"
#include "platform/bounded_child.h"
#include "polygons_wmf.h"
#include "scribble_emf.h"
#include "testing/engine_world.h"
#include "testing/thread_refusal.h"
#include "window_gaps.h"

namespace {

// Every child this process starts, forked or spawned, by whoever starts it.
std::atomic<int> children{0};
const int counting_forks = pthread_atfork(
    nullptr, [] { ++children; }, nullptr);

// The spawned children not yet reaped, and the most there were at once.
std::mutex spawned_lock;
// Never destroyed: a job's thread may still start or reap a child while the program exits.
std::set<pid_t>& spawned = *new std::set<pid_t>;
size_t most_spawned = 0;

size_t SpawnedNow() {
    const std::lock_guard<std::mutex> hold(spawned_lock);
    return spawned.size();
}

}  // namespace

extern "C" int posix_spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                           const posix_spawnattr_t* attributes, char* const argv[],
                           char* const envp[]) {
    ++children;
    static const auto next =
        reinterpret_cast<decltype(&posix_spawn)>(::dlsym(RTLD_NEXT, "posix_spawn"));
    const int error = next(pid, path, actions, attributes, argv, envp);
    if (error == 0 && pid) {
        const std::lock_guard<std::mutex> hold(spawned_lock);
        spawned.insert(*pid);
        most_spawned = std::max(most_spawned, spawned.size());
    }
    return error;
}

extern "C" pid_t waitpid(pid_t pid, int* status, int options) {
    static const auto next = reinterpret_cast<decltype(&waitpid)>(::dlsym(RTLD_NEXT, "waitpid"));
    const pid_t reaped = next(pid, status, options);
    if (reaped > 0) {
        const std::lock_guard<std::mutex> hold(spawned_lock);
        spawned.erase(reaped);
    }
    return reaped;
}

namespace {

// The longest a drawing child can live: a picture's time, stretched on a busy machine by what
// it waited for a processor up to the wall's bound, and a margin for its start.
constexpr int kChildLivesAtMostMs = map_drawing::kPictureTimeMs * platform::kWallTimesOwn + 10000;

// Until the panel has no map drawing under way (a child, or one about to start).
bool DrawingEnds(F_PanelMap& p) {
    return QTest::qWaitFor([&] { return !p.Drawing(); }, kChildLivesAtMostMs);
}

// A picture that takes its decoder far longer than a map may (an SVG named .jpg, 2000 shapes
// over 6000 x 5000 pixels): its decoding is given up at its time (6 s).
bool WriteSlowPicture(const QString& path) {
    QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='6000' height='5000'>";
    for (int i = 0; i < 2000; ++i)
        svg += QStringLiteral(
                   "<rect x='%1' y='%1' width='5990' height='4990' fill='#%2' "
                   "fill-opacity='0.5' transform='rotate(%3 3000 2500)'/>")
                   .arg(i % 10)
                   .arg(i * 4099 % 0xFFFFFF, 6, 16, QChar('0'))
                   .arg(i % 90)
                   .toLatin1();
    svg += "</svg>";
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(svg) == svg.size();
}

class PanelMap : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int k = 1; k <= 6; ++k)
            world.AddController(k, QStringLiteral("Gate-%1").arg(QChar('A' + k - 1)));
        QDir(world.folder.path()).mkpath("MapScreen");
        picture = world.folder.path() + "/MapScreen/floor.png";
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(QColor(230, 230, 210));
        ASSERT_TRUE(image.save(picture, "PNG"));
        world.AddUser("00000001", "Kim Lee", "Sales");
        members::Users().Sex[1] = "1";
        members::Users().CompanyID[1] = "C7";
        members::Users().Photo[1] = picture;
    }
    void TearDown() override {
        if (panel) {
            panel->cmdCancel->setEnabled(true);
            panel->close();
        }
    }
    void Enable(int m, const QString& name, const QString& file = {}) {
        SetupConfig& s = ::Setup();
        s.MapEnabled[m] = 1;
        s.MapName[m] = name;
        s.MapPicture[m] = file.isEmpty() ? picture : file;
    }
    void Place(int m, int d, int k, int x, int y, int on = 0) {
        SetupConfig& s = ::Setup();
        s.MapDoorController[m][d] = k;
        s.MapDoorControllerText[m][d] = site::Controllers().ControllerName[k];
        s.MapDoorX[m][d] = x;
        s.MapDoorY[m][d] = y;
        s.MapDoorMap[m][d] = on == 0 ? m : on;
    }
    F_PanelMap& Open() {
        panel = new F_PanelMap(world.event, [this](QWidget*) {
            ++logins;
            return login_ok;
        });
        panel->show();
        return *panel;
    }
    void Event(int k, const char* name, int user = 0, const char* desc = "None") {
        EventRecord& e = world.event;
        e = EventRecord{};
        e.EventTime = QStringLiteral("09:08:07");
        e.EventPlace = site::Controllers().ControllerName[k];
        e.EventName = QLatin1String(name);
        e.EventDesc = QLatin1String(desc);
        e.UserIndex = user;
        e.EventUserID = user == 1 ? "00000001" : "None";
        e.EventUserName = user == 1 ? "Kim Lee" : "None";
        e.EventUserDept = user == 1 ? "Sales" : "None";
        panel->RedrawAllByEvent(k);
    }
    // At the size the map tests use, laid out, with the drawing that started ended.
    static bool LaidOutAndDrawn(F_PanelMap& p) {
        p.resize(1100, 700);
        QApplication::processEvents();
        return DrawingEnds(p);
    }
    bool TipShown(int d) { return panel->SSPanelTip[static_cast<size_t>(d - 1)]->isVisible(); }

    managertest::EngineWorld world;
    QString picture;
    QPointer<F_PanelMap> panel;
    int logins = 0;
    bool login_ok = true;
};

TEST_F(PanelMap, EventsSwitchToTheMapOfTheirDoor) {
    Enable(1, "Ground");
    Enable(3, "Third");
    Place(1, 1, 1, 400, 200);
    Place(3, 4, 2, 500, 100);
    Place(2, 1, 3, 450, 150);
    Place(5, 2, 3, 450, 150);
    Place(5, 3, 4, 450, 250);
    struct Case {
        int controller;
        int map, entry, tip_slot;
    };
    const auto run = [&](std::initializer_list<Case> cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.controller);
            Event(c.controller, "Operating", 0, "Door Open");
            EXPECT_EQ(panel->CurrentMap(), c.map);
            EXPECT_EQ(panel->ComboMap->currentIndex(), c.entry);
            if (c.tip_slot != 0) {
                EXPECT_TRUE(TipShown(c.tip_slot));
            }
        }
    };
    F_PanelMap& p = Open();
    EXPECT_EQ(p.MapPanelOpen(), 1);
    ASSERT_EQ(p.ComboMap->count(), 2);
    EXPECT_EQ(p.CurrentMap(), 1);
    EXPECT_EQ(p.windowTitle(), "MAP Panel");
    run({
        {2, 3, 1, 4},  // maps 1 and 3 offered: the second entry
        {1, 1, 0, 1},
        {3, 1, 0, 0},  // its maps are not offered: the display stays
        {6, 1, 0, 0},  // no slot anywhere: nothing changes
    });
    EXPECT_EQ(p.ListViewEvent->topLevelItemCount(), 0);  // management events are not listed
    EXPECT_EQ(p.TextEventDesc[0]->text(), "Door Open");
    EXPECT_EQ(p.TextEventString[0]->text(), "Operating");
    EXPECT_EQ(p.SSPanelEventName->text(), "No Event");

    p.close();
    Enable(2, "Second");
    Enable(5, "Fifth");
    Open();
    run({
        {3, 2, 1, 1},  // slots on maps 2 and 5: map 2
        {4, 5, 3, 3},
        {3, 2, 1, 1},
    });
}

TEST_F(PanelMap, AccessEventsFillTheListTipAndUserCard) {
    Enable(1, "Ground");
    Place(1, 1, 1, 400, 200);
    F_PanelMap& p = Open();
    Event(1, "Granted", 1);
    ASSERT_EQ(p.ListViewEvent->topLevelItemCount(), 1);
    const QTreeWidgetItem* row = p.ListViewEvent->topLevelItem(0);
    EXPECT_EQ(row->text(0), "1");
    EXPECT_EQ(row->text(1), "09:08:07");
    EXPECT_EQ(row->text(2), "Gate-A / Granted (Kim Lee)");
    EXPECT_EQ(p.TextEventDesc[0]->text(), "Kim Lee");
    EXPECT_EQ(p.SSPanelEventName->text(), "Granted");
    EXPECT_EQ(p.SSPanelTime->text(), "09:08:07");
    EXPECT_EQ(p.LabelControllerName->text(), "Gate-A");
    EXPECT_EQ(p.LabelUserName->text(), "Kim Lee");
    EXPECT_EQ(p.LabelSex->text(), "Female");
    EXPECT_EQ(p.LabelCompanyID->text(), "C7");
    EXPECT_TRUE(p.ImagePhoto->isVisible());

    Event(1, "Denied", 0);
    EXPECT_EQ(p.ListViewEvent->topLevelItem(0)->text(2), "Gate-A / Denied (None)");
    EXPECT_EQ(p.LabelUserName->text(), "None");
    EXPECT_EQ(p.LabelSex->text(), "None");
    EXPECT_FALSE(p.ImagePhoto->isVisible());

    // The list keeps about 100 rows: at 101 the next event drops the two oldest.
    while (p.ListViewEvent->topLevelItemCount() < 100) Event(1, "Granted", 1);
    Event(1, "Granted", 1);
    EXPECT_EQ(p.ListViewEvent->topLevelItemCount(), 101);
    Event(1, "Granted", 1);
    EXPECT_EQ(p.ListViewEvent->topLevelItemCount(), 100);
}

TEST_F(PanelMap, TipsAgeAndHideWhilePollingStaysAsItWas) {
    Enable(1, "Ground");
    Place(1, 1, 1, 400, 200);
    F_PanelMap& p = Open();
    EXPECT_EQ(p.SSPanelTip[0]->pos(), QPoint(335, 234));
    EXPECT_EQ(p.ImageDoorClose[0]->pos(), QPoint(400, 200));
    EXPECT_EQ(p.ComboDTime->count(), 116);
    EXPECT_EQ(p.ComboDTime->currentText(), "10 Sec");
    Event(1, "Granted", 1);
    EXPECT_EQ(p.TextEventDtime[0]->text(), "0");
    switches::PollingEnabled() = 0;  // the operator pressed STOP
    for (int t = 1; t <= 10; ++t) {
        p.TimerDelay1000_Timer();
        EXPECT_EQ(p.TipAge(0), t);
        EXPECT_TRUE(TipShown(1));
    }
    EXPECT_EQ(p.TextEventDtime[0]->text(), "10");
    p.TimerDelay1000_Timer();
    EXPECT_FALSE(TipShown(1));
    for (int t = 0; t < 5; ++t) p.TimerDelay1000_Timer();
    EXPECT_EQ(switches::PollingEnabled(), 0);
}

TEST_F(PanelMap, DoorIconsFollowTheSensor) {
    Enable(1, "Ground");
    Place(1, 1, 2, 400, 200);
    Place(1, 7, 2, 500, 200);
    Place(1, 2, 1, 600, 200);
    F_PanelMap& p = Open();
    const struct {
        int32_t sensor;
        bool open;
    } cases[] = {{1, true}, {0, false}, {-1, true}, {4, true}};
    for (const auto& c : cases) {
        site::Status()[2].DoorSensorValue = c.sensor;
        p.RedrawAllByDoor(2);
        for (size_t i : {0u, 6u}) {
            EXPECT_EQ(p.ImageDoorOpen[i]->isVisible(), c.open) << c.sensor;
            EXPECT_EQ(p.ImageDoorClose[i]->isVisible(), !c.open) << c.sensor;
        }
        EXPECT_TRUE(p.ImageDoorClose[1]->isVisible());
    }
}

TEST_F(PanelMap, BadBindingsAndPicturesAreIgnored) {
    const QString corrupt = world.folder.path() + "/MapScreen/broken.emf";
    QFile f(corrupt);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\x01\x00\x00\x00 no picture");
    f.close();
    Enable(1, "Ground");
    Enable(2, "Broken", corrupt);
    Place(1, 1, 1, 400, 200, 0);
    ::Setup().MapDoorMap[1][1] = 0;  // no map number: ignored
    Place(1, 2, 2, 400, 260, 120);
    Place(1, 3, 9, 400, 320);  // controller 9 of 6
    Place(1, 4, 3, 400, 380);
    F_PanelMap& p = Open();
    for (size_t i : {0u, 1u, 2u}) EXPECT_FALSE(p.ImageDoorClose[i]->isVisible()) << i;
    EXPECT_TRUE(p.ImageDoorClose[3]->isVisible());
    Event(1, "Operating");
    Event(2, "Operating");
    EXPECT_FALSE(TipShown(1) || TipShown(2));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        p.ComboMap->setCurrentIndex(1);
        p.ComboMap_Click();
        ASSERT_TRUE(DrawingEnds(p));
        EXPECT_EQ(p.CurrentMap(), 0);
        EXPECT_FALSE(p.ImageMap->isVisible());
        Event(3, "Operating");
        EXPECT_FALSE(TipShown(4));
    }
    const QString log = world.ErrorLog();
    EXPECT_EQ(log.count(QStringLiteral("The map picture cannot be drawn: ")), 1)
        << log.toStdString();
    EXPECT_TRUE(log.contains(corrupt)) << log.toStdString();
}

// The ID column fits its title, the time takes 24 % of the list and the event the rest, so the
// event text shows whole.
TEST_F(PanelMap, TheEventListGivesTheEventMostOfItsWidth) {
    Enable(1, "Ground");
    Place(1, 1, 1, 400, 200);
    F_PanelMap& p = Open();
    p.resize(1200, 800);
    QApplication::processEvents();
    Event(1, "Granted", 1);
    QTreeWidget* list = p.ListViewEvent;
    const int width = list->viewport()->width();
    ASSERT_GT(width, 200);
    const QString title = list->headerItem()->text(0);
    EXPECT_EQ(title, "ID");
    EXPECT_GT(list->columnWidth(0), list->header()->fontMetrics().horizontalAdvance(title));
    EXPECT_GT(list->columnWidth(0), list->header()->sectionSizeHint(0));
    EXPECT_LT(list->columnWidth(0), width / 8);
    EXPECT_NEAR(list->columnWidth(1), width * 24 / 100, 2);
    EXPECT_NEAR(list->columnWidth(2), width - list->columnWidth(0) - list->columnWidth(1), 2);
    EXPECT_GT(list->columnWidth(2),
              list->fontMetrics().horizontalAdvance(list->topLevelItem(0)->text(2)));
}

void CopyFixture(const char* name, const QString& folder) {
    const QString copy = folder + "/MapScreen/" + QLatin1String(name);
    QFile::remove(copy);
    EXPECT_TRUE(QFile::copy(QStringLiteral(MAPS_DIR "/%1").arg(QLatin1String(name)), copy));
}

// The fixtures are white with a red top-left and a blue bottom-right quarter (maps/make_maps.py).
TEST_F(PanelMap, MetafileMapsAreDrawnStretchedToTheBox) {
    struct Case {
        const char* file;
        bool shown;
    };
    const Case cases[] = {{"quarters.wmf", true},
                          {"quarters.emf", true},
                          {"truncated.wmf", false},
                          {"truncated.emf", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        CopyFixture(c.file, world.folder.path());
        Enable(1, "Ground", world.folder.path() + "/MapScreen/" + QLatin1String(c.file));
        Place(1, 1, 1, 400, 200);
        F_PanelMap& p = Open();
        ASSERT_TRUE(LaidOutAndDrawn(p));
        EXPECT_EQ(p.CurrentMap(), c.shown ? 1 : 0);
        EXPECT_EQ(p.ImageMap->isVisible(), c.shown);
        EXPECT_EQ(p.ImageDoorClose[0]->isVisible(), c.shown);
        Event(1, "Operating", 0, "Door Open");
        EXPECT_EQ(TipShown(1), c.shown);
        if (c.shown) {
            // Drawn again at the box's size, not stretched from a smaller drawing.
            const QRect box = p.ImageMap->contentsRect();
            EXPECT_EQ(p.ImageMap->pixmap().size(), box.size());
            const QImage shown = p.ImageMap->grab(box).toImage();
            const int w = shown.width(), h = shown.height();
            struct Probe {
                QPoint at;
                QColor colour;
            };
            for (const Probe& probe :
                 {Probe{{w / 4, h / 4}, Qt::red}, Probe{{3 * w / 4, h / 4}, Qt::white},
                  Probe{{w / 4, 3 * h / 4}, Qt::white}, Probe{{3 * w / 4, 3 * h / 4}, Qt::blue}}) {
                SCOPED_TRACE(probe.colour.name().toStdString());
                EXPECT_EQ(shown.pixelColor(probe.at).rgb(), probe.colour.rgb());
            }
            // A larger window draws the map again at the larger box.
            p.resize(1300, 850);
            QApplication::processEvents();
            ASSERT_TRUE(DrawingEnds(p));
            EXPECT_EQ(p.ImageMap->pixmap().size(), p.ImageMap->contentsRect().size());
        }
        if (const QString shots = qEnvironmentVariable("PORTORA_SCREENSHOTS");
            !shots.isEmpty() && c.shown) {
            Event(1, "Granted", 1);
            Event(1, "Denied", 0);
            p.grab().save(shots + "/map_panel_" + QString(QLatin1String(c.file)).replace('.', '_') +
                          ".png");
            p.ListViewEvent->grab().save(shots + "/map_panel_events.png");
        }
        panel->close();
        delete panel.data();
    }
}

// A crafted EMF (its header description runs past the file, which made libemf2svg read past
// its buffer) is a missing map, refused before any child parses it and said once in the error
// log however often it is chosen.
TEST_F(PanelMap, AnUnreadableMetafileIsAMissingMapLoggedOnce) {
    const QString crafted = world.folder.path() + "/MapScreen/crafted.emf";
    {
        QFile f(crafted);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::fromHex(
            "01000000580000000000000000000000c700000063000000000000000000000069180000340c0000"
            "20454d4600000100500100000f000000020000000000000064000000280000000c00000001000000"
            "0e00000014000000000000001000000014000000"));
    }
    CopyFixture("quarters.emf", world.folder.path());
    Enable(1, "Crafted", crafted);
    Enable(2, "Good", world.folder.path() + "/MapScreen/quarters.emf");
    Place(1, 1, 1, 400, 200);
    Place(2, 1, 2, 400, 200);
    children = 0;
    F_PanelMap& p = Open();
    ASSERT_TRUE(LaidOutAndDrawn(p));
    EXPECT_EQ(p.CurrentMap(), 0);
    EXPECT_FALSE(p.ImageMap->isVisible());
    for (int entry : {1, 0, 1, 0}) {
        p.ComboMap->setCurrentIndex(entry);
        p.ComboMap_Click();
        ASSERT_TRUE(DrawingEnds(p));
        EXPECT_EQ(p.CurrentMap(), entry == 1 ? 2 : 0);
        EXPECT_EQ(p.ImageMap->isVisible(), entry == 1);
    }
    EXPECT_EQ(children, 1);  // the good map's one drawing
    const QString log = world.ErrorLog();
    EXPECT_EQ(log.count(QStringLiteral("Err Date")), 1) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral(
        "The map picture cannot be drawn: its records run past the end of the file")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(crafted)) << log.toStdString();
}

// Two metafile maps bound to two controllers, events alternating: each map is drawn once at
// the box's size, and every later switch shows its pixels at once, until its file is written.
TEST_F(PanelMap, AMapDrawnOnceAtASizeIsNotDrawnAgain) {
    ASSERT_EQ(counting_forks, 0);
    CopyFixture("quarters.emf", world.folder.path());
    CopyFixture("quarters.wmf", world.folder.path());
    Enable(1, "Ground", world.folder.path() + "/MapScreen/quarters.emf");
    Enable(2, "First", world.folder.path() + "/MapScreen/quarters.wmf");
    Place(1, 1, 1, 400, 200);
    Place(2, 1, 2, 400, 200);
    F_PanelMap& p = Open();
    ASSERT_TRUE(LaidOutAndDrawn(p));
    const QSize box = p.ImageMap->contentsRect().size();
    ASSERT_EQ(p.ImageMap->pixmap().size(), box);
    children = 0;
    for (int round = 0; round < 4; ++round) {
        for (const int k : {2, 1}) {
            SCOPED_TRACE(QStringLiteral("round %1, controller %2").arg(round).arg(k).toStdString());
            Event(k, "Operating", 0, "Door Open");
            ASSERT_EQ(p.CurrentMap(), k);
            if (round == 0 && k == 2) {
                ASSERT_TRUE(DrawingEnds(p));  // its first drawing
            }
            EXPECT_FALSE(p.Drawing());
            const QImage shown = p.ImageMap->pixmap().toImage();
            ASSERT_EQ(shown.size(), box);
            EXPECT_EQ(shown.pixelColor(box.width() / 4, box.height() / 4).rgb(),
                      QColor(Qt::red).rgb());
            EXPECT_EQ(shown.pixelColor(3 * box.width() / 4, 3 * box.height() / 4).rgb(),
                      QColor(Qt::blue).rgb());
        }
    }
    EXPECT_EQ(children, 1);  // the second map's one drawing

    // The second map's file written again, as large as before with its red and blue brushes
    // swapped: the next event draws it afresh, once.
    const QString wmf = world.folder.path() + "/MapScreen/quarters.wmf";
    QFile f(wmf);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray data = f.readAll();
    const QByteArray red = QByteArray::fromHex("fc020000ff000000"),
                     blue = QByteArray::fromHex("fc0200000000ff00");
    const qsizetype red_at = data.indexOf(red), blue_at = data.indexOf(blue);
    ASSERT_TRUE(red_at > 0 && blue_at > 0);
    data.replace(red_at, red.size(), blue).replace(blue_at, blue.size(), red);
    ASSERT_TRUE(f.seek(0));
    ASSERT_EQ(f.write(data), data.size());
    f.close();
    for (const int k : {2, 1, 2}) {
        SCOPED_TRACE(QStringLiteral("after the write, controller %1").arg(k).toStdString());
        Event(k, "Operating", 0, "Door Open");
        ASSERT_TRUE(DrawingEnds(p));
        const QImage shown = p.ImageMap->pixmap().toImage();
        ASSERT_EQ(shown.size(), box);
        EXPECT_EQ(shown.pixelColor(box.width() / 4, box.height() / 4).rgb(),
                  QColor(k == 2 ? Qt::blue : Qt::red).rgb());
    }
    EXPECT_EQ(children, 2);
}

// Two picture maps bound to two controllers, events alternating: each picture is decoded once,
// at the box's size, by a child, and every later switch shows its pixels at once.
TEST_F(PanelMap, APictureDecodedOnceAtASizeIsNotDecodedAgain) {
    const QColor colours[] = {Qt::red, Qt::blue};
    for (int m = 1; m <= 2; ++m) {
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter(&image).fillRect(0, 0, 200, 150, colours[m - 1]);
        const QString file = world.folder.path() + QStringLiteral("/MapScreen/map%1.png").arg(m);
        ASSERT_TRUE(image.save(file, "PNG"));
        Enable(m, QStringLiteral("Map %1").arg(m), file);
        Place(m, 1, m, 400, 200);
    }
    F_PanelMap& p = Open();
    EXPECT_EQ(p.CurrentMap(), 1);  // a blank at once
    EXPECT_TRUE(p.ImageDoorClose[0]->isVisible());
    ASSERT_TRUE(LaidOutAndDrawn(p));
    const QSize box = p.ImageMap->contentsRect().size();
    children = 0;
    for (int round = 0; round < 3; ++round) {
        for (const int k : {2, 1}) {
            SCOPED_TRACE(QStringLiteral("round %1, controller %2").arg(round).arg(k).toStdString());
            Event(k, "Operating", 0, "Door Open");
            ASSERT_EQ(p.CurrentMap(), k);
            EXPECT_TRUE(TipShown(1));
            if (round == 0 && k == 2) {
                EXPECT_TRUE(p.Drawing());  // its first decoding
                ASSERT_TRUE(DrawingEnds(p));
            }
            EXPECT_FALSE(p.Drawing());
            const QImage shown = p.ImageMap->pixmap().toImage();
            ASSERT_EQ(shown.size(), box);
            EXPECT_EQ(shown.pixelColor(box.width() / 4, box.height() / 4).rgb(),
                      colours[k - 1].rgb());
            EXPECT_EQ(shown.pixelColor(3 * box.width() / 4, 3 * box.height() / 4).rgb(),
                      QColor(Qt::white).rgb());
        }
    }
    EXPECT_EQ(children, 1);  // the second picture's one decoding, in its child
}

// Maps that take the child all its time to draw, one small and one of 48 MB, and a large
// picture: the window answers throughout (its timers keep firing) while the file is read,
// checked and drawn or decoded; the metafiles are given up as unreadable.
TEST_F(PanelMap, TheWindowKeepsAnsweringWhileAMapIsDrawn) {
    struct Case {
        const char* file;
        QByteArray data;
        bool shown;
    };
    const Case cases[] = {{"scribble.emf", monitortest::ScribbleEmf(10000), false},
                          {"polygons.wmf", monitortest::PolygonsWmf(2000000), false},
                          {"large.png", monitortest::LargePng(), true}};
    int given_up = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QString slow = world.folder.path() + "/MapScreen/" + QLatin1String(c.file);
        {
            QFile f(slow);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            ASSERT_EQ(f.write(c.data), c.data.size());
        }
        Enable(1, "Ground");
        Enable(2, "Slow", slow);
        Place(1, 1, 1, 400, 200);
        Place(2, 1, 2, 400, 200);
        F_PanelMap& p = Open();
        ASSERT_TRUE(LaidOutAndDrawn(p));

        const monitortest::WindowGaps gaps = monitortest::WatchWindow(
            [&] {
                Event(2, "Operating", 0, "Door Open");  // the window's own work is measured too
                EXPECT_TRUE(p.Drawing());
            },
            [&](qint64) { return !p.Drawing(); }, 10, 60000);
        EXPECT_FALSE(p.Drawing());
        // The window pays for the job's start alone, never for reading, checking or drawing the
        // file (which takes the child all its 3 s; reading and checking the large one on the
        // window's thread held it about a second in a sanitized build). The bound leaves room
        // for a sanitized process on a busy machine; the speed target is map_bench's.
        EXPECT_LT(gaps.longest_ms, 400);
        const QString log = world.ErrorLog();
        if (c.shown) {
            EXPECT_EQ(p.CurrentMap(), 2);
            EXPECT_EQ(p.ImageMap->pixmap().size(), p.ImageMap->contentsRect().size());
        } else {
            ++given_up;
            EXPECT_GT(gaps.last_ms, 2000);  // the child was given its time
            EXPECT_EQ(p.CurrentMap(), 0);
            EXPECT_TRUE(log.contains(slow)) << log.toStdString();
        }
        EXPECT_EQ(log.count(QStringLiteral("The map picture cannot be drawn: the reader took "
                                           "too long")),
                  given_up)
            << log.toStdString();
        panel->close();
        delete panel.data();
    }
}

// Map files larger than the bound the panel reads: a sparse EMF of a little over 2 GiB (its
// header says so), and a file that grows while it is read. Each is refused without a child and
// logged once however often it is chosen, and a good map beside it still shows.
TEST_F(PanelMap, AMapFileLargerThanTheBoundIsRefusedAndLoggedOnce) {
    constexpr qint64 kTwoGiB = qint64{1} << 31;
    const QString sparse = world.folder.path() + "/MapScreen/sparse.emf";
    {
        QFile f(sparse);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QFile fixture(QStringLiteral(MAPS_DIR "/quarters.emf"));
        ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
        QByteArray head = fixture.read(88);
        qToLittleEndian<quint32>(static_cast<quint32>(kTwoGiB + 4096), head.data() + 48);
        f.write(head);
        ASSERT_TRUE(f.resize(kTwoGiB + 4096));
    }
    const QString growing = world.folder.path() + "/MapScreen/growing.png";
    {
        QFile f(growing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\x89PNG\r\n\x1a\n", 8);
    }
    Enable(1, "Sparse", sparse);
    Enable(2, "Growing", growing);
    Enable(3, "Good");
    for (int m = 1; m <= 3; ++m) Place(m, 1, m, 400, 200);
    // The file grows in pieces until it is well past the bound: a read follows it no further.
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        QFile f(growing);
        if (!f.open(QIODevice::Append)) return;
        const QByteArray piece(1 << 20, '\x5A');
        for (qint64 written = 0; written < MapJobs::kMapFileBytes + (64 << 20) && !stop;
             written += piece.size())
            f.write(piece);
    });
    children = 0;
    F_PanelMap& p = Open();
    ASSERT_TRUE(LaidOutAndDrawn(p));
    for (int round = 0; round < 2; ++round) {
        for (int entry : {1, 0}) {
            SCOPED_TRACE(QStringLiteral("round %1, entry %2").arg(round).arg(entry).toStdString());
            p.ComboMap->setCurrentIndex(entry);
            p.ComboMap_Click();
            ASSERT_TRUE(DrawingEnds(p));
            EXPECT_EQ(p.CurrentMap(), 0);
            EXPECT_FALSE(p.ImageMap->isVisible());
        }
    }
    stop = true;
    writer.join();
    EXPECT_EQ(children, 0);
    p.ComboMap->setCurrentIndex(2);
    p.ComboMap_Click();
    ASSERT_TRUE(DrawingEnds(p));
    EXPECT_EQ(p.CurrentMap(), 3);
    EXPECT_EQ(p.ImageMap->pixmap().size(), p.ImageMap->contentsRect().size());
    const QString log = world.ErrorLog();
    EXPECT_EQ(log.count(sparse), 1) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("The map picture cannot be drawn: the file is larger than "
                                       "128 MB")),
              log.count(growing) + 1)
        << log.toStdString();
    EXPECT_GE(log.count(growing), 1) << log.toStdString();
}

// A slow picture beside a PNG map: the PNG shows while the slow one is still decoded, and its
// decoding is given up at its time.
TEST_F(PanelMap, ASlowPictureHoldsBackNoOtherMap) {
    const QString slow = world.folder.path() + "/MapScreen/plan.jpg";
    ASSERT_TRUE(WriteSlowPicture(slow));
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter(&image).fillRect(0, 0, 200, 150, Qt::red);
    const QString png = world.folder.path() + "/MapScreen/good.png";
    ASSERT_TRUE(image.save(png, "PNG"));
    Enable(1, "Slow", slow);
    Enable(2, "Good", png);
    Place(1, 1, 1, 400, 200);
    Place(2, 1, 2, 400, 200);
    F_PanelMap& p = Open();
    p.resize(1100, 700);
    QApplication::processEvents();
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.Drawing(); }, 5000));
    Event(2, "Operating", 0, "Door Open");
    ASSERT_EQ(p.CurrentMap(), 2);
    const auto red_shown = [&] {
        const QImage shown = p.ImageMap->pixmap().toImage();
        return shown.size() == p.ImageMap->contentsRect().size() &&
               shown.pixelColor(shown.width() / 4, shown.height() / 4) == QColor(Qt::red);
    };
    EXPECT_TRUE(QTest::qWaitFor(red_shown, 10000));
    EXPECT_TRUE(p.Drawing()) << "the SVG was decoded before the PNG was shown";
    ASSERT_TRUE(DrawingEnds(p));
    EXPECT_EQ(p.CurrentMap(), 2);
    EXPECT_TRUE(red_shown());
    // Chosen again, the SVG is a missing map, logged as one (at a size it was not tried at
    // yet, after its time once more).
    p.ComboMap->setCurrentIndex(0);
    p.ComboMap_Click();
    ASSERT_TRUE(DrawingEnds(p));
    EXPECT_EQ(p.CurrentMap(), 0);
    const QString log = world.ErrorLog();
    // Ended at its time on the wall clock, or at as much processor time (the decoder may paint
    // on several threads).
    EXPECT_TRUE(log.contains(QStringLiteral("The map picture cannot be drawn: the reader ")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(slow)) << log.toStdString();
    p.ComboMap->setCurrentIndex(1);
    p.ComboMap_Click();
    EXPECT_EQ(p.CurrentMap(), 2);
    EXPECT_TRUE(red_shown());
}

// The panel closed and opened again and again while its slow maps are drawn: the drawing
// children are bounded in the program, not per panel, and none outlives its time once the last
// panel has closed.
TEST_F(PanelMap, ReopeningThePanelKeepsTheProgramsDrawingChildrenBounded) {
    constexpr int kMaps = 4;
    constexpr int kOpenings = 12;
    constexpr size_t kMostChildren = 3;
    for (int m = 1; m <= kMaps; ++m) {
        const QString slow = world.folder.path() + QStringLiteral("/MapScreen/slow%1.jpg").arg(m);
        ASSERT_TRUE(WriteSlowPicture(slow));
        Enable(m, QStringLiteral("Slow %1").arg(m), slow);
        Place(m, 1, m, 400, 200);
    }
    ASSERT_TRUE(QTest::qWaitFor([] { return SpawnedNow() == 0; }, kChildLivesAtMostMs));
    {
        const std::lock_guard<std::mutex> hold(spawned_lock);
        most_spawned = 0;
    }
    for (int opening = 0; opening < kOpenings; ++opening) {
        SCOPED_TRACE(opening);
        F_PanelMap& p = Open();
        p.resize(1100, 700);
        QApplication::processEvents();
        p.ComboMap->setCurrentIndex(opening % kMaps);
        p.ComboMap_Click();
        // Its drawing asked for.
        QApplication::processEvents();
        p.close();
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel.isNull(); }, 30000));
    }
    EXPECT_TRUE(QTest::qWaitFor([] { return SpawnedNow() == 0; }, kChildLivesAtMostMs))
        << SpawnedNow() << " drawing children outlived their time after the last close";
    // The jobs left behind end without a child of their own.
    EXPECT_TRUE(QTest::qWaitFor([] { return MapJobs::AtWorkInProgram() == 0; }, 30000));
    EXPECT_EQ(SpawnedNow(), 0u);
    const std::lock_guard<std::mutex> hold(spawned_lock);
    RecordProperty("most_drawing_children", static_cast<int>(most_spawned));
    EXPECT_LE(most_spawned, kMostChildren);
    EXPECT_GE(most_spawned, 1u) << "no map was drawn";
}

// Without a thread to draw with, a map is a missing one, logged with why.
TEST_F(PanelMap, WithoutAThreadToDrawWithTheMapIsMissing) {
    Enable(1, "Ground");
    Place(1, 1, 1, 400, 200);
    managertest::GrantThreads(0);
    F_PanelMap& p = Open();
    const bool drawn = LaidOutAndDrawn(p);
    const long refused = managertest::RefusedThreads();
    managertest::GrantThreads(-1);
    ASSERT_TRUE(drawn);
    EXPECT_GE(refused, 1);
    EXPECT_EQ(p.CurrentMap(), 0);
    const QString log = world.ErrorLog();
    EXPECT_TRUE(log.contains(
        QStringLiteral("The map picture cannot be drawn: not enough memory to draw the map")))
        << log.toStdString();
}

TEST_F(PanelMap, DraggingHoldsTheIconInTheMapBoxAndSaves) {
    Enable(1, "Ground");
    Place(1, 1, 1, 400, 200);
    F_PanelMap& p = Open();
    const QRect box = p.MapBox();
    struct Case {
        QPoint press, to, expected;
    } cases[] = {
        {{5, 5}, {15, 25}, {410, 220}},
        {{5, 5}, {-500, -500}, {box.left(), box.top()}},
        {{5, 5}, {5000, 5000}, {box.left() + box.width(), box.top() + box.height()}},
    };
    for (const Case& c : cases) {
        p.DoorMouseDown(0, c.press);
        p.DoorMouseMove(0, c.to);
        EXPECT_EQ(p.ImageDoorClose[0]->pos(), c.expected);
        EXPECT_EQ(::Setup().MapDoorX[1][1], c.expected.x());
        EXPECT_EQ(::Setup().MapDoorY[1][1], c.expected.y());
        p.DoorMouseUp(0);
        EXPECT_EQ(p.SSPanelTip[0]->pos(), c.expected + QPoint(-65, 34));
        Place(1, 1, 1, 400, 200);
        p.DisplayEnableAndPosition();
    }
    p.DoorMouseMove(0, {0, 0});
    EXPECT_EQ(p.ComboDoor->text(), "1  (Gate-A)");
    EXPECT_EQ(p.LabelDoorPosition->text(), "  X: 0400  Y: 0200");
    p.DoorMouseDown(0, {3, 3});
    p.DoorMouseUp(0);  // a click alone saves too
    EXPECT_TRUE(world.File("SystemSetup/Setup.INI").contains("1001=1,Gate-A,400,200,1,"));
}

TEST_F(PanelMap, LockRefusesClosingAndACancelledLoginChangesNothing) {
    Enable(1, "Ground");
    F_PanelMap& p = Open();
    login_ok = false;
    p.cmdLock_Click();
    EXPECT_EQ(logins, 1);
    EXPECT_FALSE(p.Locked());
    login_ok = true;
    p.cmdLock_Click();
    EXPECT_TRUE(p.Locked());
    EXPECT_EQ(p.cmdLock->text(), "Screen Unlock");
    EXPECT_FALSE(p.cmdSetting->isEnabled());
    EXPECT_FALSE(p.close());
    EXPECT_EQ(p.MapPanelOpen(), 1);
    login_ok = false;
    p.cmdLock_Click();
    EXPECT_TRUE(p.Locked());
    login_ok = true;
    p.cmdLock_Click();
    EXPECT_FALSE(p.Locked());
    EXPECT_EQ(p.cmdLock->text(), "Screen Lock");
    EXPECT_TRUE(p.close());
    EXPECT_EQ(p.MapPanelOpen(), 0);
}

TEST_F(PanelMap, ClosingTheSettingsKeepsFollowingEvents) {
    Enable(1, "Ground");
    Place(1, 1, 1, 400, 200);
    F_PanelMap& p = Open();
    Event(1, "Granted", 1);
    QTimer::singleShot(0, [this] {
        auto* form = qobject_cast<F_PanelMapSet*>(QApplication::activeModalWidget());
        ASSERT_NE(form, nullptr);
        Enable(2, "Second");
        Place(2, 1, 2, 420, 220);
        form->reject();
    });
    p.cmdSetting_Click();
    EXPECT_EQ(p.MapPanelOpen(), 1);
    EXPECT_EQ(p.ComboMap->count(), 2);
    EXPECT_EQ(p.CurrentMap(), 1);
    EXPECT_FALSE(TipShown(1));  // displayed afresh
    Event(2, "Granted", 1);
    EXPECT_EQ(p.CurrentMap(), 2);
    EXPECT_TRUE(TipShown(1));
    if (const QString shots = qEnvironmentVariable("PORTORA_SCREENSHOTS"); !shots.isEmpty()) {
        Place(2, 2, 3, 600, 300);
        Place(2, 3, 4, 700, 150);
        p.DisplayEnableAndPosition();
        Event(2, "Granted", 1);
        Event(3, "Denied", 0);
        Event(4, "Alarm", 0, "ALARM (FORCED_OPEN)");
        site::Status()[4].DoorSensorValue = 1;
        p.RedrawAllByDoor(4);
        p.resize(1400, 850);
        QApplication::processEvents();
        ASSERT_TRUE(DrawingEnds(p));
        p.grab().save(shots + "/map_panel.png");
    }
}

}  // namespace
