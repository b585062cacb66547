// Enroll User against a controller that takes the connection and then stops answering: the
// window's events keep running, each user costs at most one exchange's whole deadline, a user
// not sent is not counted as sent, and a close request ends the run after the user in
// progress.
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "config/window_thread.h"
#include "data/polling.h"
#include "platform/pump.h"
#include "user_send_fixture.h"

namespace {

using namespace transfer_test;

// Twice the link's 5 s idle time-out, and room for a loaded machine.
constexpr qint64 kWholeDeadlineMs = 10000;
constexpr qint64 kSlackMs = 4000;
// The window needs its events every 100 ms; the link looks every 20 ms. Twice that leaves
// room for a loaded machine, and a frozen window shows as seconds.
constexpr qint64 kWindowGapMs = 200;

class SlowUserSend : public UserSendTest {
  protected:
    void SetUp() override {
        UserSendTest::SetUp();
        InstallWindowPump();
        StartControllers(1);
        AddUser("00000001", {{"UserClass", "0"}});
        AddUser("00000002", {{"UserClass", "0"}});
        // Acquired once, then silent: no acknowledgement, no result, for every command.
        auto acquired = std::make_shared<bool>(false);
        for (uint16_t code : {kAcquire, kRelease, kSetEnroll, kSetInfo})
            At(1).terminal.SetHandler(code,
                                      [acquired, code](fake::Session& s, const fake::Command&) {
                                          if (code == kAcquire && !*acquired) {
                                              *acquired = true;
                                              if (s.Ack()) s.Exe(1, 0);
                                          }
                                      });
        ticker.callOnTimeout([this] {
            if (since_tick.isValid()) longest_gap = std::max(longest_gap, since_tick.elapsed());
            since_tick.start();
        });
    }
    void TearDown() override {
        PlatformSetPumpHook(nullptr, nullptr);
        UserSendTest::TearDown();
    }
    // Clicks Enroll User for the ticked users; how long the click took.
    qint64 Enroll(const QStringList& ids) {
        F_UserSend& f = Open();
        TickControllers({1});
        TickUsers(ids);
        ticker.start(10);
        QElapsedTimer clock;
        clock.start();
        f.cmdEnrollUser->click();
        ticker.stop();
        return clock.elapsed();
    }

    QTimer ticker;
    QElapsedTimer since_tick;
    qint64 longest_gap = 0;
};

TEST_F(SlowUserSend, AUserCostsOneDeadlineAndIsNotCountedAsSent) {
    const qint64 took = Enroll({"00000001"});
    // The user's record, then the release of the hold: one deadline each.
    EXPECT_LT(took, 2 * kWholeDeadlineMs + kSlackMs);
    EXPECT_LT(longest_gap, kWindowGapMs) << "window events waited";
    EXPECT_FALSE(Device(1).HasUser(1));
    EXPECT_TRUE(form->LabelStatus->text().startsWith("Send : 0 / 1"))
        << form->LabelStatus->text().toStdString();
    EXPECT_TRUE(ControllerTicked(1));
    EXPECT_EQ(UserColumn(1), "0 / 1");
    EXPECT_EQ(Events().filter("|Enroll User|").size(), 0);
}

TEST_F(SlowUserSend, ACloseRequestEndsTheRunAfterTheUserInProgress) {
    QElapsedTimer since_request;
    QTimer::singleShot(1000, [&] {
        // What the main window does on a close request.
        switches::CloseRequested() = true;
        PlatformSetCancel(1);
        since_request.start();
    });
    Enroll({"00000001", "00000002"});
    ASSERT_TRUE(since_request.isValid());
    EXPECT_LT(since_request.elapsed(), 2000);
    EXPECT_EQ(switches::RunsInProgress(), 0);
    EXPECT_FALSE(Device(1).HasUser(1));
    EXPECT_FALSE(Device(1).HasUser(2));
    EXPECT_FALSE(form->LabelStatus->text().contains("Send : 1"))
        << form->LabelStatus->text().toStdString();
    EXPECT_FALSE(BoxTexts().contains("Enroll User Complete"));
    // The second user was never tried: the first user's is the only acquisition.
    const std::vector<uint16_t> commands = At(1).Commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), kAcquire), 1);
}

}  // namespace
