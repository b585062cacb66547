// A window left during its device work, then the next windows the operator opens from the main
// window, headless, through the real device control, SDK and link against fake terminals on
// loopback: a silent controller and a healthy one.
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>
#include <functional>
#include <memory>
#include <vector>

#include "config/mod_pingtest.h"
#include "config/setup_config.h"
#include "config/window_thread.h"
#include "controllers/f_setcontroller.h"
#include "controllers/f_setholiday.h"
#include "controllers/f_setsystemmanagement.h"
#include "data/controller_hold.h"
#include "data/mod_database.h"
#include "data/site_tables.h"
#include "data/user_table.h"
#include "data/user_table_db.h"
#include "engine/event_engine.h"
#include "history/f_viewaccess.h"
#include "history/f_wvuserlastevent.h"
#include "platform/pump.h"
#include "testing/engine_world.h"
#include "testing/fake_controllers.h"
#include "testing/program_folder_test.h"
#include "testing/recording_seams.h"
#include "testing/schema_database.h"
#include "transfer/f_usersend.h"
#include "users/f_setuserdatabase.h"
#include "users/f_viewuserlist.h"

namespace {

constexpr uint16_t kRelease = 0x101, kAcquire = 0x102, kReadUserList = 0x109;
constexpr uint32_t kUser = 4711;

class WindowLeave : public managertest::ProgramFolderTest {
  protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        previousEcho = Mod_PingTest::SetIcmpEchoer(&echo);
        ::Setup().ISCommTypeTcpIp = 1;
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("History")));
        ASSERT_TRUE(managertest::MakeSchemaDatabase(dir.path()));
        ASSERT_TRUE(Mod_Database::fnc_DBConnect());
        QSqlQuery q(Mod_Database::MainConnection());
        ASSERT_TRUE(
            q.exec(QStringLiteral("INSERT INTO Holidays (RowOrder, HolidayDate, "
                                  "HolidayName, Used) VALUES (1, '2024-12-25', "
                                  "'Christmas', '1')")));
        const int n = Mod_Database::fnc_AddUserEntry();
        members::UserTable& t = members::Users();
        for (const members::MemberColumn& c : members::kMember)
            (t.*c.field)[n] = QString::fromLatin1(c.when_null ? c.when_null : "");
        t.UserID[n] = QStringLiteral("%1").arg(kUser, 8, 10, QLatin1Char('0'));
        t.CardID[n] = QStringLiteral("0000004711");
        t.DisplayName[n] = QStringLiteral("Ann Lee");
        ASSERT_TRUE(Mod_Database::fnc_WriteUser(0, n, QString()));
        boxes.answer = MsgAnswer::Yes;
        InstallWindowPump();
    }
    void TearDown() override {
        PlatformSetPumpHook(nullptr, nullptr);
        Mod_TQ7000::fnc_DisconnectAll();
        Mod_Database::fnc_DBClose();
        Mod_PingTest::SetIcmpEchoer(previousEcho);
        site::Controllers() = {};
        ProgramFolderTest::TearDown();
    }

    // Controller 1 "Door 1" answers nothing once connected; controller 2 "Door 2" answers all.
    void StartControllers() {
        Mod_TQ7000::fnc_DisconnectAll();
        controllers.clear();
        site::Controllers() = {};
        ASSERT_TRUE(managertest::StartControllers(2, 90, 7, QStringLiteral("Door"), controllers));
        for (uint16_t code : {kRelease, kAcquire, kReadUserList})
            controllers[0]->terminal.SetHandler(code, [](fake::Session&, const fake::Command&) {});
    }
    managertest::FakeController& Healthy() { return *controllers[1]; }

    // What the operator does from the main window once it answers: Holiday Setup's Send, then
    // Enroll User of the one user to the healthy controller.
    void SendToTheHealthyController() {
        F_SetHoliday holiday;
        holiday.TimerDelay1000->setInterval(5);
        holiday.show();
        QTest::mouseClick(holiday.cmdSend, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !holiday.Sending(); }, 30000));
        holiday.reject();

        F_UserSend send(engine, site);
        send.show();
        ASSERT_EQ(send.ListUser->topLevelItemCount(), 1);
        send.ListUser->topLevelItem(0)->setCheckState(0, Qt::Checked);
        send.ListController->topLevelItem(1)->setCheckState(0, Qt::Checked);
        QTest::mouseClick(send.cmdEnrollUser, Qt::LeftButton);
        send.accept();
    }

    managertest::AnsweringEcho echo;
    platform::IcmpEchoer* previousEcho = nullptr;
    std::vector<std::unique_ptr<managertest::FakeController>> controllers;
    managertest::EventLists lists;
    managertest::FixedClock clock;
    EventRecord event;
    QStringList trace;
    managertest::RecordingSiteLink site{trace};
    EventEngine engine{event, lists.view, NoEventPanels(), clock};
};

// View User List is left (Exit, or the title bar's close) while the silent controller keeps its
// read waiting; the operator at once tries the main window's menu, and keeps trying. The menu
// answers only once the read has unwound, so the sends run on their own and reach the healthy
// controller.
TEST_F(WindowLeave, TheNextWindowsReachTheControllersAfterAReadIsLeft) {
    struct Case {
        const char* name;
        std::function<void(F_ViewUserList&)> leave;
    };
    const Case cases[] = {
        {"Exit", [](F_ViewUserList& f) { f.cmdExit->click(); }},
        {"title bar's close", [](F_ViewUserList& f) { f.close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartControllers();
        boxes.shown.clear();

        // The main window's menu entry, reached only through the window system, as a click is.
        QPushButton menu(QStringLiteral("Holiday Setup"));
        menu.resize(200, 40);
        menu.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
        bool readOnStack = false, ranInsideTheRead = false, ran = false;
        QObject::connect(&menu, &QPushButton::clicked, [&] {
            ranInsideTheRead = readOnStack;
            SendToTheHealthyController();
            ran = true;
        });

        F_ViewUserList form(NoSiteLink());
        form.setModal(true);
        form.show();
        form.ListController->topLevelItem(0)->setCheckState(0, Qt::Checked);
        bool shownWhileReading = true;
        QTimer operatorHand;
        operatorHand.setInterval(20);
        QObject::connect(&operatorHand, &QTimer::timeout, [&] {
            if (readOnStack && !form.isVisible()) shownWhileReading = false;
            if (!ran) QTest::mouseClick(menu.windowHandle(), Qt::LeftButton, {}, QPoint(100, 20));
        });
        // Left while the acquire waits for the silent controller.
        QTimer leaveHand;
        leaveHand.setInterval(10);
        QObject::connect(&leaveHand, &QTimer::timeout, [&] {
            if (controllers[0]->Sent(kAcquire) == 0) return;
            leaveHand.stop();
            c.leave(form);
            operatorHand.start();
        });
        leaveHand.start();
        readOnStack = true;
        form.cmdViewUserListTQ7000->click();
        readOnStack = false;

        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.result(), QDialog::Rejected);
        EXPECT_TRUE(shownWhileReading);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ran; }, 60000));
        operatorHand.stop();
        EXPECT_FALSE(ranInsideTheRead);
        EXPECT_EQ(PlatformCancelled(), 0);

        EXPECT_EQ(Healthy().device.Table(1).size(), 1024u) << "the holidays reached it";
        EXPECT_TRUE(Healthy().device.HasUser(kUser));
        EXPECT_TRUE(Healthy().device.Enabled());
    }
}

// The idle-user window's deletion waits for the silent controller while the operator tries its
// Cancel, Esc and the title bar's close, then the main window's menu, and keeps trying: the
// window stays until the deletion has failed, and only then do the sends run, reaching the
// healthy controller.
TEST_F(WindowLeave, TheIdleUserWindowStaysThroughItsDeletion) {
    StartControllers();
    QPushButton menu(QStringLiteral("Holiday Setup"));
    menu.resize(200, 40);
    menu.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    bool deleting = false, ranInsideTheDeletion = false, ran = false;
    QObject::connect(&menu, &QPushButton::clicked, [&] {
        ranInsideTheDeletion = deleting;
        SendToTheHealthyController();
        ran = true;
    });

    F_WVUserLastEvent form(event, [] {});
    form.setModal(true);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.cmdOK->click();
    ASSERT_EQ(form.ListViewResult->topLevelItemCount(), 1);
    form.ListViewResult->topLevelItem(0)->setCheckState(0, Qt::Checked);
    const std::vector<std::pair<const char*, std::function<void()>>> leaves = {
        {"Cancel", [&] { QTest::mouseClick(form.cmdCancel, Qt::LeftButton); }},
        {"Esc", [&] { QTest::keyClick(&form, Qt::Key_Escape); }},
        {"the title bar's close",
         [&] {
             QCloseEvent close;
             QCoreApplication::sendEvent(form.windowHandle(), &close);
         }},
    };
    size_t tried = 0;
    QStringList leftBy;
    QTimer operatorHand;
    operatorHand.setInterval(20);
    QObject::connect(&operatorHand, &QTimer::timeout, [&] {
        if (deleting && tried < leaves.size()) {
            if (controllers[0]->Sent(kAcquire) == 0) return;
            leaves[tried].second();
            if (!form.isVisible()) leftBy << leaves[tried].first;
            ++tried;
            return;
        }
        if (!ran) QTest::mouseClick(menu.windowHandle(), Qt::LeftButton, {}, QPoint(100, 20));
    });
    operatorHand.start();
    deleting = true;
    form.cmdDelete->click();
    deleting = false;

    EXPECT_EQ(tried, leaves.size()) << "the deletion ended before the leaves were tried";
    EXPECT_TRUE(leftBy.isEmpty()) << leftBy.join(u',').toStdString();
    EXPECT_TRUE(form.isVisible());
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_TRUE(boxes.shown[1].text.startsWith(QString::fromUtf8("통신실패 : Door 1")))
        << boxes.shown[1].text.toStdString();
    form.reject();
    EXPECT_FALSE(form.isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran; }, 60000));
    operatorHand.stop();
    EXPECT_FALSE(ranInsideTheDeletion);
    EXPECT_EQ(Healthy().device.Table(1).size(), 1024u) << "the holidays reached it";
    EXPECT_TRUE(Healthy().device.HasUser(kUser));
}

// Each window with device work on the window's thread, left by its way out or the title bar's
// close while a controller is slow to answer: the window stays through the work's wait and the
// leave is refused, so the operator's click on the main window is not run inside the work; it
// runs once the window is left after it.
TEST_F(WindowLeave, NoWindowIsLeftInsideItsDeviceWork) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<QDialog>()> open;
        std::function<void(QDialog&)> work;
        std::function<void(QDialog&)> leave;
    };
    const auto holiday = [] { return std::make_unique<F_SetHoliday>(); };
    const auto sendHolidays = [](QDialog& d) {
        auto& f = static_cast<F_SetHoliday&>(d);
        f.TimerDelay1000->setInterval(5);
        f.cmdSend->click();
        EXPECT_TRUE(QTest::qWaitFor([&f] { return !f.Sending(); }, 10000));
    };
    const auto userSend = [this] { return std::make_unique<F_UserSend>(engine, site); };
    const auto enroll = [](QDialog& d) {
        auto& f = static_cast<F_UserSend&>(d);
        f.ListUser->topLevelItem(0)->setCheckState(0, Qt::Checked);
        f.ListController->topLevelItem(0)->setCheckState(0, Qt::Checked);
        f.cmdEnrollUser->click();
    };
    const auto doorControl = [] { return std::make_unique<F_SetSystemManagement>(); };
    const auto readClock = [](QDialog& d) {
        auto& f = static_cast<F_SetSystemManagement&>(d);
        f.Combo3->setCurrentIndex(1);
        f.Combo2->setCurrentIndex(
            f.Combo2->findText(QStringLiteral("DeviceTime"), Qt::MatchContains));
        f.cmdMode2->click();
    };
    const auto service = [] { return std::make_unique<F_SetController>(); };
    const auto fireClear = [](QDialog& d) {
        static_cast<F_SetController&>(d).cmdFireClear->click();
    };
    const auto editor = [this] {
        ::Setup().AutoTransferFromDB = 1;
        UserEditing::EditorLinks links;
        links.event = &event;
        return std::make_unique<F_SetUserDatabase>(links);
    };
    int newUser = 41;
    const auto saveNewUser = [&newUser](QDialog& d) {
        auto& f = static_cast<F_SetUserDatabase&>(d);
        f.cmdNew->click();
        f.MaskEdUserID->setText(QString::number(++newUser));
        f.TextFirstName->setText(QStringLiteral("Bo"));
        f.TextFacility->setText(QStringLiteral("1"));
        f.cmdOK->click();
    };
    const auto accessLog = [] { return std::make_unique<F_ViewAccess>(); };
    const auto readLog = [](QDialog& d) {
        auto& f = static_cast<F_ViewAccess&>(d);
        f.ListController->topLevelItem(0)->setCheckState(0, Qt::Checked);
        f.cmdViewAccessList->click();
    };
    const auto close = [](QDialog& d) { d.close(); };
    const auto reject = [](QDialog& d) { d.reject(); };
    const Case cases[] = {
        {"Holiday Send, closed", holiday, sendHolidays, close},
        {"Holiday Send, rejected", holiday, sendHolidays, reject},
        {"Enroll User, closed", userSend, enroll, close},
        {"Enroll User, rejected", userSend, enroll, reject},
        {"Door Control's Get, closed", doorControl, readClock, close},
        {"Door Control's Get, Exit", doorControl, readClock, reject},
        {"All Fire Clear, closed", service, fireClear, close},
        {"All Fire Clear, Exit", service, fireClear, reject},
        {"a controller's access log read, closed", accessLog, readLog, close},
        {"a user saved to the controllers, closed", editor, saveNewUser, close},
        {"a user saved to the controllers, Exit", editor, saveNewUser, reject},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mod_TQ7000::fnc_DisconnectAll();
        controllers.clear();
        site::Controllers() = {};
        ASSERT_TRUE(managertest::StartControllers(1, 90, 7, QStringLiteral("Door"), controllers));
        managertest::FakeController& slow = *controllers[0];
        boxes.shown.clear();

        QPushButton menu(QStringLiteral("Menu"));
        menu.resize(200, 40);
        menu.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
        bool workOnStack = false, ranInsideTheWork = false, ran = false;
        QObject::connect(&menu, &QPushButton::clicked, [&] {
            ranInsideTheWork = workOnStack;
            ran = true;
        });

        std::unique_ptr<QDialog> window = c.open();
        window->setModal(true);
        window->show();
        bool shownThroughTheWork = true, left = false;
        QTimer hand;
        hand.setInterval(10);
        const size_t before = slow.Commands().size();
        QObject::connect(&hand, &QTimer::timeout, [&] {
            if (workOnStack && !window->isVisible()) shownThroughTheWork = false;
            if (!left && slow.Commands().size() > before) {
                left = true;
                c.leave(*window);
            }
            if (left && !ran)
                QTest::mouseClick(menu.windowHandle(), Qt::LeftButton, {}, QPoint(100, 20));
        });
        hand.start();
        // The terminal's next answer comes late, long enough for a busy machine's timer to see the
        // command in: the work waits for it, running window events.
        slow.terminal.InjectFault({fake::Fault::Delay, 2000});
        workOnStack = true;
        c.work(*window);
        workOnStack = false;

        EXPECT_TRUE(left);
        EXPECT_TRUE(shownThroughTheWork);
        EXPECT_TRUE(window->isVisible()) << "a leave during the work is refused";
        EXPECT_EQ(PlatformCancelled(), 0);
        window->reject();
        EXPECT_FALSE(window->isVisible());
        ASSERT_TRUE(QTest::qWaitFor([&] { return ran; }, 10000));
        hand.stop();
        EXPECT_FALSE(ranInsideTheWork);
    }
}

}  // namespace
