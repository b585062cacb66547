// Idle users: the last granted access of each user over a period read from each home of the
// history, the tick rule, and the removal of an idle user from three fake controllers and from
// Member.
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "config/window_thread.h"
#include "controllers_fixture.h"
#include "data/user_password.h"
#include "data/user_table_db.h"
#include "engine/event_history.h"
#include "history/f_wvuserlastevent.h"
#include "history/idle_users.h"
#include "platform/pump.h"
#include "testing/fake_terminal.h"

namespace {

using historytest::Home;

// The result text of an idle user's row. Tests also compare with it after a failed removal, when
// the row must still read as idle.
const QString kIdle = QString::fromUtf16(history::kIdleResult);

// Sets up four users, in the table in memory and in Member alike, so that a test can see whether a
// removal reached both. The window gets the fixture's event and a route that records it; Rows and
// Row read its list back.
class IdleUsers : public historytest::ControllersTest {
  protected:
    void SetUp() override {
        ControllersTest::SetUp();
        if (IsSkipped()) return;
        // The user table is shared by the whole program, so it is emptied first. The entries then
        // count from 1 in the order added: 41 is entry 1, 42 is entry 2.
        members::Users() = {};
        // Member can outlast a test, so the four IDs are deleted before they are added again.
        QSqlQuery(Mod_Database::MainConnection())
            .exec(
                "DELETE FROM Member WHERE UserID IN ('00000041', '00000042', '00000043', "
                "'00000044')");
        AddUser("00000041", "Ann", "Dev");
        AddUser("00000042", "Kim Lee", "Dev");
        AddUser("00000043", "Bo", "Ops");
        AddUser("00000044", "Cy", "Ops");
    }
    void AddUser(const QString& id, const QString& name, const QString& dept) {
        const int n = Mod_Database::fnc_AddUserEntry();
        members::UserTable& t = members::Users();
        // Fills every Member column with its text for null, or with an empty one. This must come
        // before the named fields are set, or it would overwrite them.
        for (const members::MemberColumn& c : members::kMember)
            (t.*c.field)[n] = QString::fromLatin1(c.when_null ? c.when_null : "");
        t.UserID[n] = id;
        t.FirstName[n] = name;
        t.DisplayName[n] = name;
        t.Department[n] = dept;
        ASSERT_TRUE(Mod_Database::fnc_WriteUser(0, n, QString()));
    }
    int MemberRows(const QString& id) {
        QSqlQuery q(Mod_Database::MainConnection());
        q.prepare("SELECT count(*) FROM Member WHERE UserID = ?");
        q.addBindValue(id);
        // A failed query gives -1, so it cannot pass for a user who is gone, which is 0.
        return q.exec() && q.next() ? q.value(0).toInt() : -1;
    }
    // Days are counted back from today because the window's period ends today; fixed dates would
    // drift out of it.
    static QString Day(int ago) {
        return QDate::currentDate().addDays(-ago).toString("yyyy-MM-dd");
    }
    // User 41 passed 30 days ago, 43 only 31 days ago, 44 was only denied; 99 is nobody.
    void WriteHistory() {
        // User 41 has two passages on the same day, at 07:00 through Door 2 and at 08:00 through
        // Door 1, so the later time and its door must win. Today's denied event and the unknown
        // user must not make anybody active.
        const QString d30 = Day(30), d31 = Day(31), d0 = Day(0);
        Write({historytest::Event("ACC", qPrintable(d31), "08:00:00", "Door 1", "Granted",
                                  "00000043", "Bo", "Ops"),
               historytest::Event("ACC", qPrintable(d30), "07:00:00", "Door 2", "Granted",
                                  "00000041", "Ann", "Dev"),
               historytest::Event("ACC", qPrintable(d30), "08:00:00", "Door 1", "Granted",
                                  "00000041", "Ann", "Dev"),
               historytest::Event("ACC", qPrintable(d0), "09:00:00", "Door 1", "Denied", "00000044",
                                  "Cy", "Ops"),
               historytest::Event("ACC", qPrintable(d0), "09:30:00", "Door 1", "Granted",
                                  "00000099", "X", "Y")});
    }
    QStringList Rows(const F_WVUserLastEvent& form) const {
        QStringList rows;
        for (int i = 0; i < form.ListViewResult->topLevelItemCount(); ++i) {
            QStringList row;
            for (int c = 0; c < 6; ++c) row << form.ListViewResult->topLevelItem(i)->text(c);
            rows << row.join(u'|');
        }
        return rows;
    }
    // Finds a row by user ID, or gives nullptr if it is not listed. A search makes the rows anew,
    // so look the row up again after one instead of keeping the pointer.
    QTreeWidgetItem* Row(F_WVUserLastEvent& form, const QString& id) {
        for (int i = 0; i < form.ListViewResult->topLevelItemCount(); ++i)
            if (form.ListViewResult->topLevelItem(i)->text(0) == id)
                return form.ListViewResult->topLevelItem(i);
        return nullptr;
    }
    EventRecord event;
    std::vector<EventRecord> routed;
    // Stores a copy of the event at each call, so a later change to the shared event does not
    // alter those already recorded. Both belong to the fixture and so outlive the window in a
    // test.
    std::function<void()> Route() {
        return [this] { routed.push_back(event); };
    }
};

TEST_P(IdleUsers, LastGrantedAccessOfThePeriod) {
    WriteHistory();
    F_WVUserLastEvent form(event, Route());
    EXPECT_EQ(form.CbPeriod->count(), 71);
    EXPECT_EQ(form.CbPeriod->currentText(), QString::fromUtf8("60일"));
    EXPECT_TRUE(form.OptOutPeriod->isChecked());
    EXPECT_FALSE(form.cmdDelete->isEnabled());
    form.CbPeriod->setCurrentIndex(0);  // 30 days: today and the 30 before it
    form.cmdOK->click();
    const QString none = "-----|----- -----|" + kIdle;
    // User 41 is left out because day 30 still belongs to the period. User 43 passed on day 31,
    // just outside it, and a denied event does not count for user 44.
    EXPECT_EQ(Rows(form), (QStringList{"00000042|Kim Lee|Dev|" + none, "00000043|Bo|Ops|" + none,
                                       "00000044|Cy|Ops|" + none}));
    form.OptAll->setChecked(true);
    form.cmdOK->click();
    // With all users shown, an active one has the door and time of the last access and an empty
    // result, where an idle one has dashes and the idle text.
    EXPECT_EQ(Rows(form).first(), "00000041|Ann|Dev|Door 1|" + Day(30) + " 08:00:00|");
    EXPECT_EQ(Rows(form).size(), 4);

    const history::LastAccessRead read = history::ReadLastAccess(30, QDate::currentDate());
    EXPECT_TRUE(read.ok);
    if (GetParam() == Home::DayFiles) {
        // Of the three day files written, those of today and of day 30 are read.
        EXPECT_EQ(read.days_read, 2) << "31 days back is not read";
    }
}

TEST_P(IdleUsers, OnlyOneIdleRowIsTicked) {
    WriteHistory();
    F_WVUserLastEvent form(event, Route());
    form.CbPeriod->setCurrentIndex(0);
    form.OptAll->setChecked(true);
    form.cmdOK->click();
    // Ticking an active user is undone with a message, and the delete button stays off.
    Row(form, "00000041")->setCheckState(0, Qt::Checked);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text,
              QString::fromUtf8("기간미사용자가 아니므로 선택할 수 없습니다."));
    EXPECT_EQ(Row(form, "00000041")->checkState(0), Qt::Unchecked);
    EXPECT_FALSE(form.cmdDelete->isEnabled());
    Row(form, "00000042")->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(form.cmdDelete->isEnabled());
    // Ticking a second idle user moves the tick instead of adding one, so a removal concerns one
    // user at a time.
    Row(form, "00000043")->setCheckState(0, Qt::Checked);
    EXPECT_EQ(Row(form, "00000042")->checkState(0), Qt::Unchecked);
    EXPECT_TRUE(form.cmdDelete->isEnabled());
}

// Active users must never be offered for removal on a history read in part.
TEST_P(IdleUsers, AHistoryReadInPartListsNobody) {
    WriteHistory();
    if (GetParam() == Home::DayFiles) {
        // Day 5 lies well inside the 30 days, so the read must meet it. The files around it stay
        // readable, which makes this a partial read; in the other homes the whole table goes.
        ASSERT_TRUE(QDir().mkpath(engine::DayFilePath(Day(5))));  // a folder: cannot be read
    } else {
        ASSERT_TRUE(QSqlQuery(Mod_Database::MainConnection()).exec("DROP TABLE History"));
    }
    F_WVUserLastEvent form(event, Route());
    form.CbPeriod->setCurrentIndex(0);
    // All users are asked for, so an empty list can only come from the failed read and not from
    // the idle filter.
    form.OptAll->setChecked(true);
    form.cmdOK->click();
    EXPECT_EQ(form.ListViewResult->topLevelItemCount(), 0);
    EXPECT_EQ(form.LabelUserTotal->text(), "0");
    EXPECT_FALSE(form.cmdDelete->isEnabled());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].text.startsWith("[ERROR] History DataBase error message:"))
        << boxes.shown[0].text.toStdString();
    EXPECT_FALSE(history::ReadLastAccess(30, QDate::currentDate()).ok);
}

TEST_P(IdleUsers, RemovedFromEveryControllerThenFromMember) {
    StartControllers(3);
    // Controllers 1 and 3 hold the user and controller 2 does not. The removal must pass over 2
    // without failing and go on to 3.
    Device(1).PutUser(42, fake::Bytes(fake::kEnrollRecordSize, 0));
    Device(3).PutUser(42, fake::Bytes(fake::kEnrollRecordSize, 0));
    F_WVUserLastEvent form(event, Route());
    // No history is written, so all four users are idle whatever the period.
    form.cmdOK->click();
    Row(form, "00000042")->setCheckState(0, Qt::Checked);
    // The answer must be set before the click, because the question is asked and the deletion done
    // inside it.
    boxes.answer = MsgAnswer::Yes;
    form.cmdDelete->click();
    ASSERT_EQ(boxes.shown.size(), 1u) << "only the question";
    EXPECT_EQ(boxes.shown[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(
        boxes.shown[0].text,
        QString::fromUtf8("사용자 1명(00000042)을 단말기와 DB에서 삭제합니다. 삭제하시겠습니까?"));
    ASSERT_EQ(routed.size(), 2u) << "controller 2 did not hold him: no event";
    EXPECT_EQ(routed[0].EventPlace, "Door 1");
    EXPECT_EQ(routed[1].EventPlace, "Door 3");
    const EventRecord& e = routed[1];
    EXPECT_EQ(e.EventType, "SYS");
    EXPECT_EQ(e.EventName, "UserDelete");
    EXPECT_EQ(e.EventUserID, "00000042");
    EXPECT_EQ(e.EventUserName, "Kim Lee");
    EXPECT_EQ(e.EventUserDept, "Dev");
    EXPECT_EQ(e.EventDesc, "by PC (00000042,Kim Lee)");
    EXPECT_EQ(e.EventDoorMode, "None");
    EXPECT_FALSE(Device(1).HasUser(42));
    EXPECT_FALSE(Device(3).HasUser(42));
    EXPECT_EQ(MemberRows("00000042"), 0);
    EXPECT_EQ(members::Users().UserTableCount, 3);
    EXPECT_EQ(Row(form, "00000042")->text(5), QString::fromUtf8("삭제됨(단말기 및 DB)"));
    EXPECT_EQ(Row(form, "00000042")->checkState(0), Qt::Unchecked);
    // Also holds for controller 2, which had nothing to delete: each acquire has its release and
    // the terminal is left enabled.
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(At(k).Sent(historytest::kAcquire), At(k).Sent(historytest::kRelease)) << k;
        EXPECT_TRUE(Device(k).Enabled()) << k;
    }
}

TEST_P(IdleUsers, ARefusingControllerStopsTheRemoval) {
    StartControllers(3);
    for (int k = 1; k <= 3; ++k) Device(k).PutUser(42, fake::Bytes(fake::kEnrollRecordSize, 0));
    // Only the deletion is answered otherwise; controller 2 can still be acquired, so each attempt
    // gets as far as the delete command.
    At(2).terminal.SetHandler(historytest::kDelete, fake::Scripted(fake::Script{0, {}}));
    F_WVUserLastEvent form(event, Route());
    form.cmdOK->click();
    Row(form, "00000042")->setCheckState(0, Qt::Checked);
    boxes.answer = MsgAnswer::Yes;
    form.cmdDelete->click();
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_EQ(boxes.shown[1].text,
              QString::fromUtf8("통신실패 : Door 2 와 통신불가 합니다. 다시시도하십시요"));
    EXPECT_EQ(At(2).Sent(historytest::kAcquire), 4u) << "four attempts";
    EXPECT_EQ(At(2).Sent(historytest::kRelease), 4u) << "given back after each";
    EXPECT_EQ(routed.size(), 1u);
    EXPECT_FALSE(Device(1).HasUser(42)) << "earlier deletions stay";
    EXPECT_TRUE(Device(3).HasUser(42)) << "not visited";
    // Member is deleted from only after every controller has done its part. A refusal therefore
    // leaves the user in the database, in memory and in the list as idle, so the removal can be
    // tried again.
    EXPECT_EQ(MemberRows("00000042"), 1);
    EXPECT_EQ(members::Users().UserTableCount, 4);
    EXPECT_EQ(Row(form, "00000042")->text(5), kIdle);
    EXPECT_TRUE(ErrorLog().contains("deleted before on: Door 1")) << ErrorLog().toStdString();
}

// A terminal that keeps its answer to the deletion until let go (or the time's bound passes),
// then refuses or accepts it.
class HeldDeletion {
  public:
    // Makes the handler for the delete command. It keeps a pointer to this object, so the object
    // must outlive the fake terminal that uses it.
    fake::Handler Handler(bool accepts) {
        return [this, accepts](fake::Session& s, const fake::Command&) {
            {
                std::unique_lock lock(m_);
                ++arrived_;
                // The condition is checked before waiting and after each wake, so a LetGo that
                // comes first is not missed. The inner block ends before the answer is sent, so
                // the lock is not held meanwhile.
                go_.wait_for(lock, std::chrono::seconds(60), [this] { return let_go_; });
            }
            if (!accepts) {
                s.Ack(0);
                return;
            }
            if (s.Ack()) s.Exe(1, 0);
        };
    }
    // Tells the test that the delete command has reached the terminal. The count is read under the
    // lock because the handler may run on another thread.
    bool Arrived() {
        std::lock_guard lock(m_);
        return arrived_ > 0;
    }
    void LetGo() {
        {
            std::lock_guard lock(m_);
            let_go_ = true;
        }
        go_.notify_all();
    }
    // A test that ends early still lets a waiting handler go, rather than keeping it for the full
    // sixty seconds.
    ~HeldDeletion() { LetGo(); }

  private:
    std::mutex m_;
    std::condition_variable go_;
    int arrived_ = 0;
    bool let_go_ = false;
};

// Search pressed while a controller holds the deletion rebuilds the list under it: the deletion
// goes on with the user's ID, failing at the silent controller or done on every controller.
TEST_P(IdleUsers, ASearchDuringTheDeletionLeavesItWhole) {
    struct Case {
        const char* name;
        bool accepts;
        QString result;
        int member_rows;
    };
    // The order matters: the refused case leaves user 42 in Member for the second one, which
    // removes him.
    const Case cases[] = {
        {"refused after the search", false, kIdle, 1},
        {"done after the search", true, QString::fromUtf8("삭제됨(단말기 및 DB)"), 0},
    };
    // Lets the window's events, and so the timer below, run while the deletion waits for the
    // terminal.
    InstallWindowPump();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new fake controller, so neither the handler nor the user held by the
        // last one carries over. The links are closed before the fakes are destroyed.
        Mod_TQ7000::fnc_DisconnectAll();
        controllers.clear();
        StartControllers(1);
        Device(1).PutUser(42, fake::Bytes(fake::kEnrollRecordSize, 0));
        HeldDeletion held;
        At(1).terminal.SetHandler(historytest::kDelete, held.Handler(c.accepts));
        boxes.shown.clear();
        F_WVUserLastEvent form(event, Route());
        form.cmdOK->click();
        Row(form, "00000042")->setCheckState(0, Qt::Checked);
        boxes.answer = MsgAnswer::Yes;
        bool searched = false;
        QTimer hand;
        hand.setInterval(5);
        QObject::connect(&hand, &QTimer::timeout, [&] {
            // Checked every 5 ms; acts once, and only when the terminal is known to hold the
            // command.
            if (searched || !held.Arrived()) return;
            searched = true;
            // The search comes before the release. The other way round, the deletion could finish
            // first and the two would not overlap.
            form.cmdOK->click();  // the list's rows are made anew
            held.LetGo();
        });
        hand.start();
        // Returns only when the deletion is over; the timer fires from within this call.
        form.cmdDelete->click();
        hand.stop();
        // Without this check the case could pass although no search fell into the deletion.
        EXPECT_TRUE(searched);
        EXPECT_EQ(MemberRows("00000042"), c.member_rows);
        ASSERT_NE(Row(form, "00000042"), nullptr);
        // The row ticked at the start is gone after the search, so the result must be found on the
        // new row with the same ID.
        EXPECT_EQ(Row(form, "00000042")->text(5), c.result);
        if (!c.accepts) {
            ASSERT_EQ(boxes.shown.size(), 2u);
            EXPECT_EQ(boxes.shown[1].text,
                      QString::fromUtf8("통신실패 : Door 1 와 통신불가 합니다. 다시시도하십시요"));
        }
        // The fakes go before held does at the end of the pass, since their handler uses its lock
        // and flag.
        Mod_TQ7000::fnc_DisconnectAll();
        controllers.clear();
    }
    // The hook is for the whole program, so it is taken out again for the tests that follow.
    PlatformSetPumpHook(nullptr, nullptr);
}

TEST_P(IdleUsers, NothingIsDeletedUnasked) {
    StartControllers(1);
    Device(1).PutUser(42, fake::Bytes(fake::kEnrollRecordSize, 0));
    F_WVUserLastEvent form(event, Route());
    form.cmdOK->click();
    Row(form, "00000042")->setCheckState(0, Qt::Checked);
    boxes.answer = MsgAnswer::No;
    form.cmdDelete->click();
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(Device(1).HasUser(42));
    EXPECT_EQ(MemberRows("00000042"), 1);
    // The refusal must come before any controller is touched: not even an acquire was sent.
    EXPECT_EQ(At(1).Sent(historytest::kAcquire), 0u);
}

// A master without access events is listed as idle, but the last one who can log in stays:
// without a master everybody logs in as Master.
TEST_P(IdleUsers, TheLastMasterWhoCanLogInStays) {
    StartControllers(1);
    Device(1).PutUser(42, fake::Bytes(fake::kEnrollRecordSize, 0));
    members::UserTable& t = members::Users();
    // Makes entry i a master who can log in, which takes the class, a login ID and a password
    // hash.
    const auto make_master = [&t](int i) {
        t.UserClass[i] = "128";
        t.ID[i] = t.UserID[i];
        t.Password[i] = UserPassword::Hash("secret");
    };
    make_master(2);          // 00000042
    // User 41 gets the class alone, without the ID and password that make_master sets, so user 42
    // is still the last one who can log in.
    t.UserClass[1] = "128";  // a master who cannot log in does not count
    F_WVUserLastEvent form(event, Route());
    form.cmdOK->click();
    Row(form, "00000042")->setCheckState(0, Qt::Checked);
    boxes.answer = MsgAnswer::Yes;
    form.cmdDelete->click();
    ASSERT_EQ(boxes.shown.size(), 1u) << "refused before the question";
    EXPECT_EQ(boxes.shown[0].title, "ERROR");
    EXPECT_TRUE(boxes.shown[0].text.contains("last master")) << boxes.shown[0].text.toStdString();
    EXPECT_TRUE(Device(1).HasUser(42));
    EXPECT_EQ(MemberRows("00000042"), 1);
    EXPECT_EQ(At(1).Sent(historytest::kAcquire), 0u);

    make_master(3);  // a second master: the first may go
    boxes.shown.clear();
    Row(form, "00000042")->setCheckState(0, Qt::Checked);
    form.cmdDelete->click();
    // Now the question is the only box, so the removal is no longer refused and runs to its end.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].buttons, MsgButtons::YesNo);
    EXPECT_FALSE(Device(1).HasUser(42));
    EXPECT_EQ(MemberRows("00000042"), 0);
}

TEST_P(IdleUsers, DeletedShownOnlyWhenTheDatabaseDeleted) {
    // The shared server's Member is not renamed under other tests.
    if (GetParam() == Home::Postgres) GTEST_SKIP();
    StartControllers(1);
    F_WVUserLastEvent form(event, Route());
    form.cmdOK->click();
    // Renamed only after the list is filled, so the failure falls on the deletion from Member and
    // not on the search.
    ASSERT_TRUE(QSqlQuery(Mod_Database::MainConnection()).exec("ALTER TABLE Member RENAME TO M2"));
    Row(form, "00000042")->setCheckState(0, Qt::Checked);
    boxes.answer = MsgAnswer::Yes;
    form.cmdDelete->click();
    // Put back before the first ASSERT, which would otherwise leave the test with the table still
    // renamed.
    QSqlQuery(Mod_Database::MainConnection()).exec("ALTER TABLE M2 RENAME TO Member");
    ASSERT_EQ(boxes.shown.size(), 2u) << "the question, then the database's own message";
    EXPECT_EQ(boxes.shown[1].title, "ERROR");
    // The controllers were done, but the database was not: the row must not say deleted, and the
    // user stays in the table in memory.
    EXPECT_EQ(Row(form, "00000042")->text(5), kIdle);
    EXPECT_EQ(members::Users().UserTableCount, 4);
}

// Not a check: with PORTORA_SCREENSHOTS naming a folder, the window listing every user after
// a removal, saved there as a PNG file.
TEST_P(IdleUsers, Screenshot) {
    // One picture is enough, so the other homes are skipped even when the folder is set.
    const QString folder = qEnvironmentVariable("PORTORA_SCREENSHOTS");
    if (folder.isEmpty() || GetParam() != Home::DayFiles)
        GTEST_SKIP() << "PORTORA_SCREENSHOTS not set";
    WriteHistory();
    StartControllers(2);
    F_WVUserLastEvent form(event, Route());
    form.OptAll->setChecked(true);
    form.cmdOK->click();
    Row(form, "00000044")->setCheckState(0, Qt::Checked);
    form.cmdDelete->click();
    form.show();
    QTest::qWait(200);
    ASSERT_TRUE(form.grab().save(folder + "/wvuserlastevent.png"));
}

INSTANTIATE_TEST_SUITE_P(Homes, IdleUsers,
                         ::testing::Values(Home::DayFiles, Home::Sqlite, Home::Postgres),
                         historytest::HomeName);

}  // namespace
