// The site enrolment view on PostgreSQL: the editor's saves, its pending rows carried out on
// every controller through the real SDK, and access events copied to the site's History.
#include <QTimer>
#include <atomic>
#include <chrono>
#include <string_view>
#include <thread>

#include "engine/event_history.h"
#include "integration/mod_process.h"
#include "integration/mod_process_history.h"
#include "site_fixture.h"

namespace {

using namespace sitetest;

// Drives the enrolment job straight through Run(), without a polling loop, against the fixture's
// two controllers and the site tables. A test writes rows with Row(), runs the job, then compares
// what the devices hold, the events shown and what View() reads back.
class SiteView : public SiteTest {
  protected:
    // A skip inside UseSiteDatabase() leaves just that function, so the reset below it still runs;
    // gtest then leaves out the test body.
    void SetUp() override {
        SiteTest::SetUp();
        UseSiteDatabase();
        Mod_Process::ResetHistoryBacklog();
    }
    // The history backlog belongs to no fixture object and would carry over into the next test, so
    // it is cleared after a test as well as before it.
    void TearDown() override {
        Mod_Process::ResetHistoryBacklog();
        SiteTest::TearDown();
    }
    // d_userid, d_cardno, d_name, d_state, d_flag, d_dbflag, d_type (Null where nullptr).
    void Row(std::initializer_list<const char*> v) {
        QVariantList values;
        // A nullptr becomes a Null typed as text, while "" stays an empty string. The tests need
        // the two kept apart, as the job meets both in real columns.
        for (const char* s : v)
            values << (s ? QVariant(QString::fromUtf8(s))
                         : QVariant(QMetaType::fromType<QString>()));
        Exec(QStringLiteral("INSERT INTO vQuenbydoor (d_gisu, d_userid, d_cardno, d_name, d_state, "
                            "d_flag, d_dbflag, d_type) VALUES ('013', ?, ?, ?, ?, ?, ?, ?)"),
             values);
    }
    // d_date and d_time stay Null until the job finishes a row, because Row() does not write them.
    // The order is by text, so "00000042" comes before "43".
    QStringList View() {
        return Rows(
            QStringLiteral("SELECT d_userid, d_state, d_date, d_time FROM vQuenbydoor "
                           "ORDER BY d_userid"));
    }
    void Run() { Mod_Process::fnc_quenbydoor(world.engine); }
    // The card number sits in bytes 24 to 31 of the enrolment record, low byte first. The record
    // must have at least 32 bytes.
    static fake::Bytes CardBytes(const fake::Bytes& record) {
        return fake::Bytes(record.begin() + 24, record.begin() + 32);
    }
};

// Follows one row through four saves: the first creates it, the later ones change it in place. The
// last column, d_regdate, must keep the time of the first save while d_udtdate moves on.
TEST_F(SiteView, SavesKeepTheFirstRegistration) {
    world.AddUser("00000042", "Kim", "Sales", "555");
    members::Users().FirstName[1] = QStringLiteral("Kim");
    members::Users().CardType[1] = QStringLiteral("1");
    // The save takes its clock as an argument, so the test can move to the next day without
    // touching the world's clock.
    managertest::FixedClock clock;
    clock.now = QDateTime(QDate(2024, 5, 6), QTime(8, 50, 12));
    Mod_Process::fnc_quenbysave(1, 1, clock);
    const QString all = QStringLiteral("SELECT * FROM vQuenbydoor");
    EXPECT_EQ(Rows(all), QStringList({"013|00000042|555|Kim|1|0|NULL|1|0|0|05-06-202408:50:12|"
                                      "05-06-2024 08:50:12"}));

    // A day later with a new card: 555 becomes 556 and d_udtdate changes to 05-07, but there is
    // still a single row and its d_regdate stays at 05-06.
    clock.now = QDateTime(QDate(2024, 5, 7), QTime(9, 1, 2));
    members::Users().CardID[1] = QStringLiteral("556");
    Mod_Process::fnc_quenbysave(0, 1, clock);
    EXPECT_EQ(Rows(all), QStringList({"013|00000042|556|Kim|1|0|NULL|1|0|0|05-07-202409:01:02|"
                                      "05-06-2024 08:50:12"}));
    // Puts the row in the state of one already carried out. Otherwise d_state would be '1' before
    // the save, and the check could not show that the save makes the row pending again.
    Exec(QStringLiteral("UPDATE vQuenbydoor SET d_state = '0', d_dbflag = '0'"));
    Mod_Process::fnc_quenbysave(2, 1, clock);
    EXPECT_EQ(Rows(all), QStringList({"013|00000042|556|Kim|1|1|1|1|0|0|05-07-202409:01:02|"
                                      "05-06-2024 08:50:12"}));
    Mod_Process::fnc_quenbysave(7, 1, clock);  // leaves the flags
    EXPECT_EQ(Rows(QStringLiteral("SELECT d_flag, d_dbflag FROM vQuenbydoor")),
              QStringList({"1|1"}));
    EXPECT_EQ(world.ErrorLog(), "");
}

// A Null d_state counts as pending and a Null d_flag as an enrolment, so user 43 is sent like user
// 42. User 44 has state '0' and is left alone.
TEST_F(SiteView, EveryControllerTakesEachRow) {
    Row({"00000042", "555", "Kim", "1", "0", nullptr, "0"});
    Row({"43", "556", "Lee", nullptr, nullptr, nullptr, nullptr});  // Null state, Null flag
    Row({"44", "557", "Done", "0", "0", nullptr, "0"});             // not pending
    Run();
    for (int k : {1, 2}) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(Device(k).HasUser(42));
        // 555 is 2 * 256 + 43, so the low byte is 0x2B and the next one 0x02.
        EXPECT_EQ(CardBytes(Device(k).Enroll(42)), fake::Bytes({0x2B, 0x02, 0, 0, 0, 0, 0, 0}));
        EXPECT_EQ(Device(k).Enroll(42)[4], 1);
        EXPECT_TRUE(Device(k).HasUser(43));
        EXPECT_FALSE(Device(k).HasUser(44));
        // Whatever the number of rows, a controller must see as many release commands as acquire
        // commands, or it would be left held after the run.
        EXPECT_EQ(At(k).Sent(kAcquire), At(k).Sent(kRelease));
    }
    const QString enrol = Shown("UserEnroll");
    // The order is row by row, and within a row controller by controller.
    EXPECT_EQ(Events(), QStringList({"Door A (1,1)|" + enrol + "|by Send (00000042/555:Kim)",
                                     "Door B (2,2)|" + enrol + "|by Send (00000042/555:Kim)",
                                     "Door A (1,1)|" + enrol + "|by Send (43/556:Lee)",
                                     "Door B (2,2)|" + enrol + "|by Send (43/556:Lee)"}));
    // After the last row, 43/556, the current event's user field holds the card number 556, not
    // the user ID.
    EXPECT_EQ(world.event.EventUserID, "556");
    // Both finished rows carry the fixture's clock. Row 44 was not pending, so its date and time
    // are still Null.
    EXPECT_EQ(View(), QStringList({"00000042|0|2024-05-06|08:50:12", "43|0|2024-05-06|08:50:12",
                                   "44|0|NULL|NULL"}));
}

// d_flag '1' asks for a removal, and d_dbflag then decides what becomes of the row: '1' deletes it
// once done, '0' keeps it with d_state '0'.
TEST_F(SiteView, RemovalsDeleteUnlessKept) {
    fake::Bytes record(2864, 0);
    // User 50 is put straight into both devices so that there is something to delete; user 51 is
    // left out on purpose.
    for (int k : {1, 2}) Device(k).PutUser(50, record);
    Row({"50", "1", "Gone", "1", "1", "1", "0"});  // removed, row deleted
    Row({"51", "2", "Kept", "1", "1", "0", "0"});  // not on the controllers (501): done, kept
    Run();
    EXPECT_FALSE(Device(1).HasUser(50));
    EXPECT_FALSE(Device(2).HasUser(50));
    EXPECT_EQ(View(), QStringList({"51|0|2024-05-06|08:50:12"}));
    // Two rows on two controllers give four events, so the removal of a user the controllers did
    // not have is recorded too.
    EXPECT_EQ(Events().size(), 4);
    EXPECT_EQ(world.event.EventName, "UserDelete");
    EXPECT_EQ(world.event.EventDesc, "by Send (51/2:Kept)");
}

// Eight rows that must be refused and one good one, 62, in the same run. The refusals cover a
// missing, zero, nine-digit or non-numeric user ID, a non-numeric card and the type "11"; none of
// them may stop row 62.
TEST_F(SiteView, RowsNeverSentStayPending) {
    Row({"", "555", "Empty", "1", "0", nullptr, "0"});
    Row({nullptr, "555", "Null", "1", "0", nullptr, "0"});
    Row({"0", "555", "Zero", "1", "0", nullptr, "0"});
    Row({"123456789", "555", "Long", "1", "0", nullptr, "0"});
    Row({"x1", "555", "Word", "1", "0", nullptr, "0"});
    Row({"60", "abc", "Card", "1", "0", nullptr, "0"});
    Row({"61", "555", "Type", "1", "0", nullptr, "11"});
    Row({"0", "555", "Zero", "1", "1", nullptr, "0"});  // a removal of user 0
    Row({"62", "555", "Fine", "1", "0", nullptr, "0"});
    Run();
    for (int k : {1, 2}) {
        EXPECT_EQ(Device(k).UserCount(), 1u);
        EXPECT_TRUE(Device(k).HasUser(62));
        // The removal of user 0 must end before any delete command goes out to a controller.
        EXPECT_EQ(At(k).Sent(kDelete), 0u);
    }
    EXPECT_EQ(Rows(QStringLiteral("SELECT count(*) FROM vQuenbydoor WHERE d_state = '1'")),
              QStringList({"8"}));
    // Two of the refused rows have the user ID "0", one an enrolment and one a removal, and they
    // still count as two refusals.
    EXPECT_EQ(world.ErrorLog().count("fnc_quenbydoor_err"), 8);
    // Each refusal once, until its row changes.
    Run();
    Run();
    EXPECT_EQ(world.ErrorLog().count("fnc_quenbydoor_err"), 8);
    // The row is still refused for its user ID "x1", but its new card makes it a changed row, so
    // the log goes from 8 lines to 9.
    Exec(QStringLiteral("UPDATE vQuenbydoor SET d_cardno = '556' WHERE d_userid = 'x1'"));
    Run();
    EXPECT_EQ(world.ErrorLog().count("fnc_quenbydoor_err"), 9);
}

// Tests both sides of the two limits: 65535 passes and 65536 fails for 16 bits, 4294967295 passes
// and 4294967296 fails for 32 bits.
TEST_F(SiteView, ACardItsTypeCannotCarryIsRefused) {
    struct Case {
        const char *user, *card, *type;
        bool sent;
    };
    const Case cases[] = {
        {"70", "99999999", "0", false},                                 // type 0: 16-bit card
        {"71", "65535", "0", true},       {"72", "65536", "4", false},  // type 4 as type 0
        {"73", "4294967295", "7", true},                                // type 7: 32-bit card
        {"74", "4294967296", "7", false},
    };
    for (const Case& c : cases) Row({c.user, c.card, "N", "1", "0", nullptr, c.type});
    Run();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        const uint32_t user = QString::fromLatin1(c.user).toUInt();
        EXPECT_EQ(Device(1).HasUser(user), c.sent);
        EXPECT_EQ(Device(2).HasUser(user), c.sent);
        // A card that is too large gets the same log text as one that is not a number.
        EXPECT_EQ(world.ErrorLog().contains(QLatin1String("user ") + QLatin1String(c.user) +
                                            QLatin1String(" not sent: card ID is not a number")),
                  !c.sent);
    }
    // 65535 is 0xFFFF: it fills the two low bytes and nothing spills into the third.
    EXPECT_EQ(CardBytes(Device(1).Enroll(71)), fake::Bytes({0xFF, 0xFF, 0, 0, 0, 0, 0, 0}));
}

// A row is finished when both controllers have taken it. Until then it stays pending with no date,
// and the controller that already has the user is not sent it again.
TEST_F(SiteView, AControllerThatMissesItKeepsTheRowPending) {
    echo.silent.insert(0x7F000003);  // Door B
    Row({"42", "555", "Kim", "1", "0", nullptr, "0"});
    Run();
    EXPECT_TRUE(Device(1).HasUser(42));
    EXPECT_FALSE(Device(2).HasUser(42));
    EXPECT_EQ(Events().size(), 1);
    EXPECT_EQ(View(), QStringList({"42|1|NULL|NULL"}));
    // Door A took it: later runs wait for Door B alone, and each controller records it once.
    Run();
    Run();
    EXPECT_EQ(At(1).Sent(kSetEnroll), 1u);
    EXPECT_EQ(Events().size(), 1);
    echo.silent.clear();
    Run();
    EXPECT_TRUE(Device(2).HasUser(42));
    // Still one enrolment command after four runs: Door B's late success does not cause a repeat
    // on Door A.
    EXPECT_EQ(At(1).Sent(kSetEnroll), 1u);
    EXPECT_EQ(Events().size(), 2);
    EXPECT_EQ(View(), QStringList({"42|0|2024-05-06|08:50:12"}));
}

// Pings that hold their answer until the row is gone. The removal is a window event, which
// the job runs while it waits for a ping: so it lands while the job talks to the controllers,
// however quick they answer.
class AnswerAfterRemoval : public managertest::AnsweringEcho {
  public:
    // Waits at most 1000 times 10 ms, about 10 s, then answers anyway. If the removal does not
    // come, the test fails at its own check instead of hanging.
    int32_t Echo(uint32_t address, std::string_view payload, int timeout_ms) override {
        for (int i = 0; i < 1000 && !removed.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return AnsweringEcho::Echo(address, payload, timeout_ms);
    }
    // Starts as true so that pings outside a vanishing run are answered at once. It is atomic
    // because the timer sets it while Echo is still waiting on it.
    std::atomic<bool> removed{true};
};

TEST_F(SiteView, VanishedRowsShowOnePerOutage) {
    const QString vanished = QStringLiteral("서버접속이나 자료를 확인하시기 바랍니다.");
    AnswerAfterRemoval pings;
    Mod_PingTest::SetIcmpEchoer(&pings);
    const auto vanishing_run = [&] {
        Row({"42", "555", "Kim", "1", "0", nullptr, "0"});
        // Another program removes the row while the job talks to the controllers.
        pings.removed = false;
        // A zero timer is just queued here. It fires when the event loop next runs, which happens
        // inside Run() below.
        QTimer::singleShot(0, [&] {
            Exec(QStringLiteral("DELETE FROM vQuenbydoor"));
            pings.removed = true;
        });
        Run();
        ASSERT_TRUE(pings.removed.load());
    };
    vanishing_run();
    ASSERT_EQ(BoxTexts(), QStringList({vanished}));
    EXPECT_EQ(world.boxes.shown[0].icon, MsgIcon::Information);
    EXPECT_EQ(world.boxes.notices, 1u) << "shown without waiting";
    vanishing_run();
    EXPECT_EQ(BoxTexts().size(), 1);
    // The row is already gone, so this run has nothing to do and meets no trouble. That is enough
    // for the next vanished row to show a box again.
    Run();  // a run without trouble ends the outage
    vanishing_run();
    EXPECT_EQ(BoxTexts().size(), 2);
    // pings dies with this test body, but TearDown still disconnects the controllers before it
    // puts back the earlier echoer, so the pointer must not stay set.
    Mod_PingTest::SetIcmpEchoer(&echo);
}

TEST_F(SiteView, AccessEventsCopiedToTheSiteHistory) {
    EventRecord e;
    // The values stand in the column order of History, so SELECT * gives them back joined as they
    // are. The quote in "CD's" would break a statement that had the value pasted into its text.
    const QStringList fields = {"ACC", "2024-05-06", "08:50:12", "Door A", "Granted", "00000042",
                                "Kim", "Sales",      "Normal",   "Close",  "555",     "by CD's"};
    QString* f[] = {&e.EventType,     &e.EventDate,      &e.EventTime,       &e.EventPlace,
                    &e.EventName,     &e.EventUserID,    &e.EventUserName,   &e.EventUserDept,
                    &e.EventDoorMode, &e.EventDoorState, &e.EventFunKeyName, &e.EventDesc};
    for (int i = 0; i < 12; ++i) *f[i] = fields[i];
    // As the history writer does: the day file first, then the site.
    const auto stored = [&](const char* time) {
        e.EventTime = QLatin1String(time);
        // The day file comes first because missed events are later read from it; an event not yet
        // written there could not be made up for.
        ASSERT_TRUE(engine::AppendDayFile(e));
        Mod_Process::fnc_quenbydoor_event(e);
    };
    stored("08:50:12");
    EXPECT_EQ(Rows(QStringLiteral("SELECT * FROM History")), QStringList({fields.join(u'|')}));

    // The table gone: one box that waits for nobody, one line in the error log for the outage.
    Exec(QStringLiteral("DROP TABLE History"));
    stored("08:50:13");
    stored("08:50:14");
    ASSERT_EQ(BoxTexts().size(), 1);
    EXPECT_EQ(world.boxes.notices, 1u);
    EXPECT_TRUE(BoxTexts()[0].startsWith("[ERROR] Write quenbydoor_event DataBase error message:"));
    EXPECT_EQ(world.boxes.shown[0].title, "ERROR");
    EXPECT_EQ(world.ErrorLog().count("fnc_quenbydoor_event_err"), 1);
    EXPECT_TRUE(world.ErrorLog().contains("not copied from 2024-05-06 08:50:13 on"));
    // The driver's error text goes into the log, so this checks that the password of the
    // connection text is not in it.
    EXPECT_FALSE(world.ErrorLog().contains(Env("PORTORA_PG_PASSWORD")));

    // Back: the missed events come from the day file, once each and in order, the
    // description's "," as the day file keeps it.
    Exec(QLatin1String(kSiteTables[4]));
    Run();
    Run();
    stored("08:50:15");
    // The 08:50:12 row went with the dropped table and does not come back: it had been copied, so
    // it is not among the missed events.
    EXPECT_EQ(Rows(QStringLiteral("SELECT EventTime, EventDesc FROM History ORDER BY EventTime")),
              QStringList({"08:50:13|by CD's", "08:50:14|by CD's", "08:50:15|by CD's"}));
    Exec(QStringLiteral("DROP TABLE History"));
    stored("08:50:16");
    // The copying worked in between, so this failure starts a new outage and shows a second box.
    EXPECT_EQ(BoxTexts().size(), 2);
}

}  // namespace
