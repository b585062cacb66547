// Every window that reaches a controller, found in the program's sources, left by every way out
// while a device call begun from it waits for a terminal that holds its answer: the window
// stays, its controls and the main window's take no input, and the call's end frees them.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCloseEvent>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMainWindow>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "config/device_wait.h"
#include "config/mod_alarmsound.h"
#include "config/mod_pingtest.h"
#include "config/setup_config.h"
#include "config/window_thread.h"
#include "controllers/f_setcommunication.h"
#include "controllers/f_setcontroller.h"
#include "controllers/f_setholiday.h"
#include "controllers/f_setspecialfunction.h"
#include "controllers/f_setsystemmanagement.h"
#include "controllers/f_settimezone.h"
#include "data/controller_hold.h"
#include "data/mod_database.h"
#include "data/site_tables.h"
#include "engine/event_engine.h"
#include "history/f_viewaccess.h"
#include "history/f_wvuserlastevent.h"
#include "integration/form_kiosk.h"
#include "mainscreen/f_panelstate.h"
#include "monitor/f_panelalarm.h"
#include "platform/pump.h"
#include "shell/f_setconfig.h"
#include "testing/engine_world.h"
#include "testing/fake_controllers.h"
#include "testing/program_folder_test.h"
#include "testing/recording_seams.h"
#include "testing/schema_database.h"
#include "transfer/f_usersend.h"
#include "users/f_setuserdatabase.h"
#include "users/f_viewuserlist.h"

namespace {

constexpr uint16_t kAcquire = 0x102;

// The window classes whose own code reaches a controller, read from the sources: a class of a
// window header whose implementation calls the device layer, or includes a module whose own
// implementation does, or which is built on DeviceWindow.
std::set<QString> WindowsThatReachAController(const QString& root) {
    std::map<QString, QString> text;  // path under root -> contents
    QDirIterator it(root, {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(root).relativeFilePath(path);
        if (rel.contains(QLatin1String("tests/")) || rel.startsWith(QLatin1String("testing/")))
            continue;
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) text[rel] = QString::fromUtf8(f.readAll());
    }
    const QRegularExpression calls(QStringLiteral(
        R"(Mod_TQ7000::|HeldController|\.element->|->element->|DeviceControls\(\)|fnc_EnableDevice)"));
    const QRegularExpression includes(QStringLiteral(R"re(#include "([^"]+)")re"));
    const QRegularExpression window(
        QStringLiteral(R"(class (\w+) : public (DeviceWindow|QDialog|QWidget|QMainWindow)\b)"));
    const auto calls_device = [&](const QString& path) {
        const auto t = text.find(path);
        return t != text.end() && calls.match(t->second).hasMatch();
    };
    // Modules whose own implementation calls the device layer.
    std::set<QString> device_modules;
    for (const auto& [path, body] : text)
        if (path.endsWith(QLatin1String(".h")) && calls_device(path.chopped(2) + ".cpp"))
            device_modules.insert(path);
    std::set<QString> found;
    for (const auto& [path, body] : text) {
        if (!path.endsWith(QLatin1String(".h"))) continue;
        const QString stem = path.chopped(2);
        bool reaches = false;
        for (const auto& [impl, code] : text) {
            if (!impl.endsWith(QLatin1String(".cpp")) ||
                !(impl == stem + ".cpp" || impl.startsWith(stem + "_")))
                continue;
            if (calls.match(code).hasMatch()) reaches = true;
            for (auto m = includes.globalMatch(code); m.hasNext();) {
                const QString header = m.next().captured(1);
                if (header != path && device_modules.count(header)) reaches = true;
            }
        }
        for (auto m = window.globalMatch(body); m.hasNext();) {
            const QRegularExpressionMatch w = m.next();
            if (reaches || w.captured(2) == QLatin1String("DeviceWindow"))
                found.insert(w.captured(1));
        }
    }
    return found;
}

// The program's own frame: the start-up window and the main window lie under every other one.
// Their leave is the program's close request, which the main window's stand-in below covers.
const std::set<QString> kShellWindows = {QStringLiteral("F_MainScreen"),
                                         QStringLiteral("F_MainProgramStart")};

// The terminal keeps its answer to the acquire until let go, then grants it.
class HeldAcquire {
  public:
    fake::Handler Handler() {
        return [this](fake::Session& s, const fake::Command&) {
            {
                std::unique_lock lock(m_);
                ++arrived_;
                // Bounded, so that a broken test ends; the walk lets go long before.
                go_.wait_for(lock, std::chrono::seconds(60), [this] { return let_go_; });
            }
            if (s.Ack()) s.Exe(1, 0);
        };
    }
    int Arrived() {
        std::lock_guard lock(m_);
        return arrived_;
    }
    void Hold() {
        std::lock_guard lock(m_);
        let_go_ = false;
    }
    void LetGo() {
        {
            std::lock_guard lock(m_);
            let_go_ = true;
        }
        go_.notify_all();
    }

  private:
    std::mutex m_;
    std::condition_variable go_;
    int arrived_ = 0;
    bool let_go_ = true;
};

class SilentPlayer : public AlarmPlayer {
  public:
    void Start(const QString&) override {}
    void Close() override {}
};

class DeviceWaits : public managertest::ProgramFolderTest {
  protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        previousEcho = Mod_PingTest::SetIcmpEchoer(&echo);
        ::Setup().ISCommTypeTcpIp = 1;
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("History")));
        ASSERT_TRUE(managertest::MakeSchemaDatabase(dir.path()));
        ASSERT_TRUE(Mod_Database::fnc_DBConnect());
        boxes.answer = MsgAnswer::No;
        InstallWindowPump();
        site::Controllers() = {};
        ASSERT_TRUE(managertest::StartControllers(1, 90, 7, QStringLiteral("Door"), controllers));
        controllers[0]->terminal.SetHandler(kAcquire, held.Handler());
    }
    void TearDown() override {
        held.LetGo();
        PlatformSetPumpHook(nullptr, nullptr);
        Mod_TQ7000::fnc_DisconnectAll();
        controllers.clear();
        Mod_Database::fnc_DBClose();
        Mod_PingTest::SetIcmpEchoer(previousEcho);
        site::Controllers() = {};
        ProgramFolderTest::TearDown();
    }

    // Begins a device call from `window` (an event of the window's, as its own handlers are),
    // runs `inside` once the terminal holds the call, then lets the terminal answer. False when
    // the call never came to wait.
    bool WhileAHeldCallWaits(QWidget& window, const std::function<void()>& inside) {
        held.Hold();
        const int before = held.Arrived();
        bool ran = false, ended = false;
        QTimer hand;
        hand.setInterval(5);
        QObject::connect(&hand, &QTimer::timeout, [&] {
            if (ran || held.Arrived() == before) return;
            ran = true;
            EXPECT_TRUE(device_wait::Running()) << "the hand runs inside the call's wait";
            inside();
            held.LetGo();
        });
        hand.start();
        QTimer::singleShot(0, &window, [&ended] {
            Mod_TQ7000::HeldController controller(1, Mod_TQ7000::Acquisition::Now);
            ended = true;
        });
        const bool done = QTest::qWaitFor([&] { return ended; }, 60000);
        held.LetGo();
        return done && ran;
    }

    managertest::AnsweringEcho echo;
    platform::IcmpEchoer* previousEcho = nullptr;
    std::vector<std::unique_ptr<managertest::FakeController>> controllers;
    HeldAcquire held;
    managertest::EventLists lists;
    managertest::FixedClock clock;
    EventRecord event;
    QStringList trace;
    managertest::RecordingSiteLink site{trace};
    EventEngine engine{event, lists.view, NoEventPanels(), clock};
    int16_t fireLatched = 0;
};

TEST_F(DeviceWaits, NoWindowThatReachesAControllerLetsGoInsideADeviceCall) {
    using Open = std::function<std::unique_ptr<QWidget>()>;
    const std::map<QString, Open> open = {
        {"F_SetCommunication", [] { return std::make_unique<F_SetCommunication>([] {}); }},
        {"F_SetController", [] { return std::make_unique<F_SetController>(); }},
        {"F_SetHoliday", [] { return std::make_unique<F_SetHoliday>(); }},
        {"F_SetSpecialFunction", [] { return std::make_unique<F_SetSpecialFunction>(); }},
        {"F_SetSystemManagement", [] { return std::make_unique<F_SetSystemManagement>(); }},
        {"F_SetTimezone", [] { return std::make_unique<F_SetTimezone>(); }},
        {"F_ViewAccess", [] { return std::make_unique<F_ViewAccess>(); }},
        {"F_ViewUserList", [] { return std::make_unique<F_ViewUserList>(NoSiteLink()); }},
        {"F_WVUserLastEvent", [this] { return std::make_unique<F_WVUserLastEvent>(event, [] {}); }},
        {"F_SetUserDatabase",
         [this] {
             UserEditing::EditorLinks links;
             links.event = &event;
             return std::make_unique<F_SetUserDatabase>(links);
         }},
        {"F_UserSend", [this] { return std::make_unique<F_UserSend>(engine, site); }},
        {"F_SetConfig", [] { return std::make_unique<F_SetConfig>(); }},
        {"F_PanelState",
         [] {
             auto panel = std::make_unique<F_PanelState>();
             // It hides itself on its timer once loaded: its own end, not a leave.
             for (QTimer* t : panel->findChildren<QTimer*>()) t->disconnect(panel.get());
             return panel;
         }},
        {"F_PanelAlarm",
         [this] {
             return std::make_unique<F_PanelAlarm>(event, fireLatched,
                                                   std::make_unique<SilentPlayer>());
         }},
        {"form_kiosk",
         [this] {
             KioskOptions options;
             options.database_path = dir.filePath(QStringLiteral("dooropen.mdb"));
             options.port_text = QStringLiteral("0");
             options.bind = QStringLiteral("127.0.0.1");
             return std::make_unique<form_kiosk>(engine, options);
         }},
    };
    struct Way {
        const char* name;
        std::function<void(QWidget&)> leave;
        bool dialogs_only = false;
    };
    const Way ways[] = {
        {"every control clicked (Cancel, Exit and the rest)",
         [](QWidget& w) {
             for (QAbstractButton* b : w.findChildren<QAbstractButton*>())
                 if (b->isVisible() && b->isEnabled()) QTest::mouseClick(b, Qt::LeftButton);
         }},
        {"Esc",
         [](QWidget& w) {
             QTest::keyClick(w.focusWidget() ? w.focusWidget() : &w, Qt::Key_Escape);
             QTest::keyClick(&w, Qt::Key_Escape);
         }},
        {"the title bar's close",
         [](QWidget& w) {
             QCloseEvent close;
             QCoreApplication::sendEvent(w.windowHandle(), &close);
         }},
        {"close()", [](QWidget& w) { w.close(); }},
        {"reject()", [](QWidget& w) { static_cast<QDialog&>(w).reject(); }, true},
        {"done(Accepted)", [](QWidget& w) { static_cast<QDialog&>(w).done(QDialog::Accepted); },
         true},
        {"hide()", [](QWidget& w) { w.hide(); }},
    };

    // The main window's stand-in: its menu is reached through the window system only.
    QMainWindow main;
    auto* menu = new QPushButton(QStringLiteral("Menu"), &main);
    main.setCentralWidget(menu);
    main.resize(200, 60);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    int menuRuns = 0;
    QObject::connect(menu, &QPushButton::clicked, [&menuRuns] { ++menuRuns; });

    const std::set<QString> found = WindowsThatReachAController(PORTORA_MANAGER_SOURCE);
    ASSERT_GE(found.size(), 10u) << "the sources were not read";
    QStringList walked;
    for (const QString& name : found) {
        if (kShellWindows.count(name)) continue;
        SCOPED_TRACE(name.toStdString());
        const auto o = open.find(name);
        if (o == open.end()) {
            ADD_FAILURE() << name.toStdString()
                          << " reaches a controller, and the walk does not know how to open it";
            continue;
        }
        walked << name;
        // Shown without modality, so that only the rule keeps the main window's clicks out.
        std::unique_ptr<QWidget> window = o->second();
        auto* dialog = qobject_cast<QDialog*>(window.get());
        for (const Way& way : ways) {
            if (way.dialogs_only && !dialog) continue;
            SCOPED_TRACE(way.name);
            if (!window->isVisible()) window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
            // Controls that start work: none may be pressed during the wait. A control kept live
            // to cut its window's own work may.
            int pressed = 0;
            std::vector<QMetaObject::Connection> watched;
            for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
                if (!b->property("portoraLiveInDeviceWait").toBool())
                    watched.push_back(
                        QObject::connect(b, &QAbstractButton::pressed, [&pressed] { ++pressed; }));
            const int menuBefore = menuRuns;
            bool stayed = false, mainStayed = false;
            ASSERT_TRUE(WhileAHeldCallWaits(*window, [&] {
                way.leave(*window);
                stayed = window->isVisible();
                QTest::mouseClick(main.windowHandle(), Qt::LeftButton, {}, QPoint(100, 30));
                main.close();
                mainStayed = main.isVisible();
            }));
            for (const QMetaObject::Connection& c : watched) QObject::disconnect(c);
            EXPECT_TRUE(stayed) << "left during the call";
            EXPECT_TRUE(window->isVisible()) << "left when the call ended";
            EXPECT_EQ(pressed, 0) << "a control took input during the call";
            EXPECT_EQ(menuRuns, menuBefore) << "the main window's click ran inside the call";
            EXPECT_TRUE(mainStayed);
            if (!main.isVisible()) main.show();
        }
        // Out of the wait the window leaves as before.
        window->hide();
        EXPECT_FALSE(window->isVisible());
    }
    std::cout << "windows walked (" << walked.size()
              << "): " << walked.join(QStringLiteral(", ")).toStdString() << std::endl;
    RecordProperty("walked", walked.join(QStringLiteral(", ")).toStdString());
    EXPECT_FALSE(walked.isEmpty());

    // Once the call has ended the main window answers again.
    QTest::mouseClick(main.windowHandle(), Qt::LeftButton, {}, QPoint(100, 30));
    EXPECT_TRUE(QTest::qWaitFor([&] { return menuRuns > 0; }, 10000));
}

}  // namespace
