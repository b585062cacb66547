// Users removed from fake controllers, one event per controller, and the retired-user job with
// its once-a-day schedule, with what the user table, Member and the error log hold afterwards.
#include <utility>

#include "data/user_password.h"
#include "data/user_removal.h"
#include "transfer/retired_users.h"
#include "transfer_fixture.h"

namespace {

using namespace transfer_test;
using Mod_Database::fnc_DeleteRetiredUsers;
using Mod_Database::fnc_DeleteUserAllControllers;

using Routed = std::pair<QString, QString>;  // place, name

// The functions under test report through the callback from Route(), and the tests compare what it
// collected in routed and events. Both vectors grow until a test clears them, so a test that loops
// over cases clears routed and the error log before each one.
class UserRemoval : public TransferTest {
  protected:
    // The callback captures this and appends to the fixture's vectors, so it must not outlive the
    // test. Separate calls to Route() feed the same vectors, which is how two runs of the job show
    // up as one sequence.
    Mod_Database::UserDeleteLevel Route() {
        return [this](EventRecord& e) {
            routed.emplace_back(e.EventPlace, e.EventName);
            events.push_back(e);
        };
    }
    // The record is all zeros because these tests only ask whether the user is present. k counts
    // controllers from 1.
    void Enrol(int k, uint32_t user) {
        Device(k).PutUser(user, fake::Bytes(fake::kEnrollRecordSize, 0));
    }
    // The file name is built from the current year at the time of the call. The result of the
    // removal is ignored, since a case that logged nothing leaves no file to remove.
    void ClearLog() {
        QFile::remove(
            folder.filePath(QStringLiteral("err_%1.txt").arg(QDate::currentDate().year())));
    }
    // The single-user tests set EventName before the call. The retired-user tests leave it unset
    // and still expect "UserDelete", so the job has to fill it in itself.
    EventRecord event;
    std::vector<Routed> routed;
    // Whole records, for the test that checks more fields than place and name.
    std::vector<EventRecord> events;
};

// One second into 2 May 2024. The job compares retired days with this value and not with the real
// clock, and tests reach the following night with addDays(1).
const QDateTime kNight(QDate(2024, 5, 2), QTime(0, 0, 1));

// ---- one user on every controller ----

TEST_F(UserRemoval, NoControllersNoEvents) {
    // With no controllers there is nothing that can fail, so the empty result means "no failures"
    // and not that a deletion took place.
    StartControllers(0);
    event.EventName = QStringLiteral("UserDelete");
    EXPECT_TRUE(fnc_DeleteUserAllControllers(QStringLiteral("00000042"), event, Route()).empty());
    EXPECT_TRUE(routed.empty());
}

TEST_F(UserRemoval, OneEventPerController) {
    struct Case {
        const char* name;
        std::vector<int> holding;  // controllers that hold user 42
        uint16_t refusedOn2;       // command controller 2 refuses; 0 none
        std::vector<Routed> wantEvents;
        std::vector<int> wantFailed;
        int wantLogEntries;
    };
    const QString d1 = QStringLiteral("Door 1"), d2 = QStringLiteral("Door 2"),
                  d3 = QStringLiteral("Door 3"), del = QStringLiteral("UserDelete"),
                  gone = QStringLiteral("Not UserData");
    // A controller without the user still gives an event, "Not UserData", and is not a failure. A
    // controller that refuses gives no event at all: its number goes into the returned list and
    // one entry goes into the log.
    const Case cases[] = {
        {"missing on controller 2 of 3", {1, 3}, 0, {{d1, del}, {d2, gone}, {d3, del}}, {}, 0},
        {"controller 2 not acquired", {1, 2, 3}, kAcquire, {{d1, del}, {d3, del}}, {2}, 1},
        {"controller 2 keeps refusing the deletion",
         {1, 2, 3},
         kDelete,
         {{d1, del}, {d3, del}},
         {2},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The third case counts on a clean start: it expects exactly 4 acquire commands on
        // controller 2, which the refused acquire of the second case would otherwise upset.
        RestartControllers(3);
        ClearLog();
        routed.clear();
        for (int k : c.holding) Enrol(k, 42);
        // Only this one command gets a scripted answer. With kDelete refused, controller 2 can
        // still be acquired and released, which the counts below rely on.
        if (c.refusedOn2)
            At(2).terminal.SetHandler(c.refusedOn2, fake::Scripted(fake::Script{0, {}}));
        // Set again for each case, so the expected names do not rest on what an earlier call left
        // in the record.
        event.EventName = del;

        const std::vector<int> failed =
            fnc_DeleteUserAllControllers(QStringLiteral("00000042"), event, Route());

        // The vectors are compared in order too, so events must come in controller order: Door 1,
        // then Door 2, then Door 3.
        EXPECT_EQ(routed, c.wantEvents);
        EXPECT_EQ(failed, c.wantFailed);
        EXPECT_EQ(ErrorLogEntries(), c.wantLogEntries);
        // Controllers 1 and 3 lose the user in every case, so trouble on controller 2 must not
        // stop the walk before it gets to 3.
        EXPECT_FALSE(Device(1).HasUser(42));
        EXPECT_FALSE(Device(3).HasUser(42));
        // In the first case nobody was refused and controller 2 never held the user, so both sides
        // are false. In the other two the refusal leaves the user in place.
        EXPECT_EQ(Device(2).HasUser(42), c.refusedOn2 != 0);
        if (c.refusedOn2 == kDelete) {
            EXPECT_EQ(At(2).Sent(kAcquire), 4u);
            EXPECT_EQ(At(2).Sent(kRelease), 4u);  // given back after every attempt
        }
        // The terminals must end up enabled on the failing paths as well, or a refused deletion
        // would leave a door out of use.
        for (int k = 1; k <= 3; ++k) EXPECT_TRUE(Device(k).Enabled()) << k;
    }
}

// "Not UserData" may be reported only when the controller has said that the user is missing.
// Silence counts as a failure: controller 1 is returned, one entry is logged and no event is sent.
TEST_F(UserRemoval, UnansweredPresenceCheckIsNoConfirmation) {
    StartControllers(1);
    Enrol(1, 42);
    // The deletion is refused, so it cannot confirm the removal either.
    At(1).terminal.SetHandler(kDelete, fake::Scripted(fake::Script{0, {}}));
    // The link breaks during the presence check: the terminal said nothing about the user.
    fake::FakeTerminal& terminal = At(1).terminal;
    // New connections are refused before the reply goes out, so once the link drops a retry cannot
    // get through and fetch a real answer.
    terminal.SetHandler(kGetInfo, [&terminal](fake::Session& s, const fake::Command&) {
        terminal.SetRefuseConnections(true);
        terminal.InjectFault({fake::Fault::Close});
        s.Ack();
    });
    event.EventName = QStringLiteral("UserDelete");
    const std::vector<int> failed =
        fnc_DeleteUserAllControllers(QStringLiteral("00000042"), event, Route());
    EXPECT_EQ(failed, std::vector<int>{1});
    EXPECT_TRUE(routed.empty());
    EXPECT_EQ(ErrorLogEntries(), 1);
}

// ---- the retired-user job ----

struct RetiredCase {
    const char* name;
    // They are copied into RetiredDeleteController and RetiredDeleteDatabase. Only 1 turns a
    // switch on; the last case sets both to 2 and expects nothing to happen.
    int16_t controllerSwitch, databaseSwitch;
    std::vector<const char*> retiredDays;  // users 00000001, 00000002, ... in order
    uint16_t refusedOn2;                   // command controller 2 refuses; 0 none
    std::vector<const char*> wantLeft;     // UserIDs left in the table and Member
    int wantEvents;
    int wantLogEntries;
};

// The same date as kNight. A user goes only when the retired day lies before the day of the run,
// so kPast is the latest day that counts and kToday does not.
const char* const kToday = "2024-05-02";
const char* const kPast = "2024-05-01";
const char* const kLater = "2100-01-01";

// Where the controller switch is on, each retired user gives one event per controller: two retired
// users on two controllers make 4. In the eight-user case 4, 5, 6 and 8 go, and the neighbours 4
// to 6 show that taking one user out does not make the walk skip the next. When controller 2 is
// not acquired, only Door 1 gives an event and the user stays in the database.
const RetiredCase kRetired[] = {
    {"both switches off", 0, 0, {kPast, kPast}, 0, {"00000001", "00000002"}, 0, 0},
    {"retired today is not retired yet", 1, 1, {kToday, kLater}, 0, {"00000001", "00000002"}, 0, 0},
    {"database only: three in a row and one after",
     0,
     1,
     {kLater, kLater, kLater, kPast, kPast, kPast, kLater, kPast},
     0,
     {"00000001", "00000002", "00000003", "00000007"},
     0,
     0},
    {"controllers only: kept in the database",
     1,
     0,
     {kPast, kLater},
     0,
     {"00000001", "00000002"},
     2,
     0},
    {"both: removed everywhere", 1, 1, {kPast, kLater, kPast}, 0, {"00000002"}, 4, 0},
    {"both: a controller not acquired keeps the user",
     1,
     1,
     {kPast, kLater},
     kAcquire,
     {"00000001", "00000002"},
     1,
     2},
    {"a retired day that is no date retires nobody",
     1,
     1,
     {"someday", "", kPast},
     0,
     {"00000001", "00000002"},
     2,
     0},
    {"any other switch value is off", 2, 2, {kPast}, 0, {"00000001"}, 0, 0},
};

TEST_F(UserRemoval, RetiredUsersJob) {
    for (const RetiredCase& c : kRetired) {
        SCOPED_TRACE(c.name);
        RestartControllers(2);
        ClearLog();
        routed.clear();
        // The table in memory and Member are emptied together, because AddUser below fills both
        // and both are checked at the end.
        members::Users() = members::UserTable{};
        QSqlQuery(Mod_Database::MainConnection()).exec(QStringLiteral("DELETE FROM Member"));
        for (size_t u = 0; u < c.retiredDays.size(); ++u) {
            const uint32_t number = static_cast<uint32_t>(u + 1);
            // Zero-padded to eight digits, so 1 becomes "00000001". The controller is given the
            // same user as a plain number.
            AddUser(QStringLiteral("%1").arg(number, 8, 10, QChar(u'0')),
                    {{"RetiredDay", c.retiredDays[u]}});
            for (int k : {1, 2}) Enrol(k, number);
        }
        if (c.refusedOn2)
            At(2).terminal.SetHandler(c.refusedOn2, fake::Scripted(fake::Script{0, {}}));
        ::Setup().RetiredDeleteController = c.controllerSwitch;
        ::Setup().RetiredDeleteDatabase = c.databaseSwitch;

        // Called directly, without the once-a-day schedule, so each case runs the job exactly
        // once.
        fnc_DeleteRetiredUsers(kNight, event, Route());

        const members::UserTable& t = members::Users();
        std::vector<QString> left;
        // The table's entries run from 1 to UserTableCount, with no gap left where a user was
        // removed.
        for (int i = 1; i <= t.UserTableCount; ++i) left.push_back(t.UserID[i]);
        EXPECT_EQ(left, std::vector<QString>(c.wantLeft.begin(), c.wantLeft.end()));
        // The row count and the lookups below work together: as the IDs are distinct, they prove
        // that Member holds exactly wantLeft and nothing more.
        EXPECT_EQ(MemberRows(), static_cast<int>(c.wantLeft.size()));
        for (const char* id : c.wantLeft) EXPECT_FALSE(Row(QLatin1String(id)).empty()) << id;
        EXPECT_EQ(static_cast<int>(routed.size()), c.wantEvents);
        EXPECT_EQ(ErrorLogEntries(), c.wantLogEntries);
        // The job must not raise a message box here, not even when a controller refuses; that goes
        // to the error log.
        EXPECT_TRUE(boxes.shown.empty());
    }
}

TEST_F(UserRemoval, RetiredUserEventAndNightAfterNight) {
    StartControllers(2);
    AddUser(QStringLiteral("00000009"),
            {{"RetiredDay", kPast}, {"DisplayName", "Ann Lee"}, {"Department", "Sales"}});
    // Only controller 1 holds the user, so Door 2 reports "Not UserData" on the first night
    // already.
    Enrol(1, 9);
    ::Setup().RetiredDeleteController = 1;
    fnc_DeleteRetiredUsers(kNight, event, Route());
    // The database switch is not turned on here, so the user is still listed as retired and both
    // controllers are asked again the next night.
    fnc_DeleteRetiredUsers(kNight.addDays(1), event, Route());

    const std::vector<Routed> want = {{"Door 1", "UserDelete"},
                                      {"Door 2", "Not UserData"},
                                      {"Door 1", "Not UserData"},
                                      {"Door 2", "Not UserData"}};
    EXPECT_EQ(routed, want);
    // An assertion that ends the test, because events[0] below needs at least one element.
    ASSERT_FALSE(events.empty());
    const EventRecord& e = events[0];
    EXPECT_EQ(e.UserIndex, 0);
    EXPECT_EQ(e.EventType, "SYS");
    // Date and time come from the kNight argument, not from the clock.
    EXPECT_EQ(e.EventDate, "2024-05-02");
    EXPECT_EQ(e.EventTime, "00:00:01");
    EXPECT_EQ(e.EventUserID, "00000009");
    EXPECT_EQ(e.EventUserName, "Ann Lee");
    EXPECT_EQ(e.EventUserDept, "Sales");
    EXPECT_EQ(e.EventDoorMode, "None");
    EXPECT_EQ(e.EventDoorState, "None");
    EXPECT_EQ(e.EventFunKeyName, "None");
    EXPECT_EQ(e.EventDesc, "by PC (00000009:Ann Lee)");
    EXPECT_EQ(members::Users().UserTableCount, 1);
}

TEST_F(UserRemoval, KeptUserIsRemovedAtTheNextRun) {
    StartControllers(2);
    AddUser(QStringLiteral("00000001"), {{"RetiredDay", kPast}});
    Enrol(1, 1);
    Enrol(2, 1);
    ::Setup().RetiredDeleteController = 1;
    ::Setup().RetiredDeleteDatabase = 1;
    // Controller 1 loses the user and controller 2 does not. The user must then stay in the table
    // and in Member, or the next run would have nothing left to retry.
    At(2).terminal.SetHandler(kDelete, fake::Scripted(fake::Script{0, {}}));
    fnc_DeleteRetiredUsers(kNight, event, Route());
    EXPECT_EQ(members::Users().UserTableCount, 1);
    EXPECT_EQ(MemberRows(), 1);
    EXPECT_TRUE(ErrorLog().contains(QStringLiteral("controller 2 (Door 2, machine 72)")));

    // The restart takes away the scripted refusal and the users. Enrolling on controller 2 alone
    // rebuilds what the failed night left behind.
    RestartControllers(2);
    Enrol(2, 1);
    fnc_DeleteRetiredUsers(kNight.addDays(1), event, Route());
    // Controller 1 no longer holds the user, and that does not block the removal: a missing user
    // counts as removed.
    EXPECT_EQ(members::Users().UserTableCount, 0);
    EXPECT_EQ(MemberRows(), 0);
}

TEST_F(UserRemoval, DatabaseFailureEndsTheJob) {
    StartControllers(0);
    AddUser(QStringLiteral("00000001"), {{"RetiredDay", kPast}});
    AddUser(QStringLiteral("00000002"), {{"RetiredDay", kPast}});
    ::Setup().RetiredDeleteDatabase = 1;
    // Closed only after AddUser, which needs the database. With no controllers running, the write
    // to Member is the only step that can fail.
    Mod_Database::fnc_DBClose();
    fnc_DeleteRetiredUsers(kNight, event, Route());
    // Nobody leaves the table in memory when Member could not be changed, so the two stay in step.
    EXPECT_EQ(members::Users().UserTableCount, 2);
    EXPECT_EQ(boxes.shown.size(), 2u);  // one write message per user, then the walk ends
}

// Both switches on: the last master who can log in stays everywhere, with one log entry each
// day the job runs; a retired master goes while another can log in.
TEST_F(UserRemoval, TheLastMasterWhoCanLogInIsKept) {
    StartControllers(1);
    const QString hash = UserPassword::Hash(QStringLiteral("pw"));
    ::Setup().RetiredDeleteController = 1;
    ::Setup().RetiredDeleteDatabase = 1;
    for (const bool second : {false, true}) {
        SCOPED_TRACE(second ? "two masters" : "one master");
        // Emptying Member and reading it back clears the table in memory as well, so the second
        // round starts with no users.
        ASSERT_TRUE(QSqlQuery(Mod_Database::MainConnection()).exec("DELETE FROM Member"));
        ASSERT_TRUE(Mod_Database::fnc_ReadUserTable());
        AddUser(QStringLiteral("00000001"),
                {{"RetiredDay", kPast}, {"UserClass", "128"}, {"ID", "boss"}, {"Password", hash}});
        // In the first round user 2 is an ordinary retired user, who may go. In the second it is a
        // master who is not retired, which frees user 1 to be removed.
        AddUser(QStringLiteral("00000002"),
                second ? std::map<QString, QString>{{"UserClass", "130"},
                                                    {"ID", "two"},
                                                    {"Password", hash}}
                       : std::map<QString, QString>{{"RetiredDay", kPast}});
        // User 2 is never enrolled, so a removal attempt for it can only give "Not UserData".
        Enrol(1, 1);
        routed.clear();
        ClearLog();
        Mod_Database::RetiredUsersSchedule schedule;
        // The first and third passes fall on different days and run the job; the one five seconds
        // later does not. That makes two runs in each round.
        for (const QDateTime& pass : {kNight, kNight.addSecs(5), kNight.addDays(1)})
            Mod_Database::fnc_RetiredUsersAfterPass(pass, event, Route(), schedule);
        if (second) {
            // The first night removes user 1 everywhere, so the second night finds no retired user
            // and adds no event. User 2 has moved up to index 1.
            EXPECT_EQ(members::Users().UserTableCount, 1);
            EXPECT_EQ(members::Users().UserID[1], "00000002");
            EXPECT_EQ(routed, (std::vector<Routed>{{"Door 1", "UserDelete"}}));
            EXPECT_EQ(ErrorLogEntries(), 0);
        } else {
            EXPECT_EQ(members::Users().UserTableCount, 1);
            EXPECT_EQ(members::Users().UserID[1], "00000001");
            EXPECT_EQ(Row(QStringLiteral("00000001")).at("UserClass"), "128");
            EXPECT_EQ(MemberRows(), 1);
            // User 2 only, not held: user 1 stays on the controller.
            EXPECT_EQ(routed, (std::vector<Routed>{{"Door 1", "Not UserData"}}));
            EXPECT_EQ(ErrorLogEntries(), 2) << "one a day";
            EXPECT_EQ(ErrorLog().count("retired user 00000001 kept as Master"), 2);
        }
    }
}

// "Delete in Controller" alone: Member keeps every retired user, masters who can log in as well,
// so nobody is locked out of the program; the controllers lose every retired user, the last such
// master too, at every run, and nothing goes to the error log.
TEST_F(UserRemoval, ControllersLoseRetiredMastersWhileMemberKeepsThem) {
    const QString hash = UserPassword::Hash(QStringLiteral("pw"));
    const auto master = [&hash](const char* retired) {
        return std::map<QString, QString>{{"RetiredDay", QLatin1String(retired)},
                                          {"UserClass", "128"},
                                          {"ID", "boss"},
                                          {"Password", hash}};
    };
    const auto plain = [](const char* retired) {
        return std::map<QString, QString>{{"RetiredDay", QLatin1String(retired)}};
    };
    struct Case {
        const char* name;
        std::vector<std::map<QString, QString>> users;  // 00000001, 00000002, ...
        // Matched to users by position: held[0] belongs to user 00000001.
        std::vector<bool> held;                         // still on the controller after the job
    };
    const Case cases[] = {
        {"the only master, retired", {master(kPast), plain(kPast)}, {false, false}},
        {"two masters, both retired",
         {master(kPast), master(kPast), plain(kLater)},
         {false, false, true}},
        {"a master who is not retired", {master(kPast), master(kLater)}, {false, true}},
        {"a retired master without a password",
         {[&] {
              // The same master with the password replaced by "None". As the database switch is
              // off, this user too loses the controller and keeps the Member row.
              auto m = master(kPast);
              m["Password"] = QStringLiteral("None");
              return m;
          }(),
          plain(kLater)},
         {false, true}},
    };
    ::Setup().RetiredDeleteController = 1;
    ::Setup().RetiredDeleteDatabase = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RestartControllers(1);
        ClearLog();
        routed.clear();
        ASSERT_TRUE(QSqlQuery(Mod_Database::MainConnection()).exec("DELETE FROM Member"));
        ASSERT_TRUE(Mod_Database::fnc_ReadUserTable());
        // Counts the users whose day is kPast, which gives the number of events expected per
        // night. Each user in the table needs a RetiredDay, as at() throws without one.
        int retired = 0;
        for (size_t u = 0; u < c.users.size(); ++u) {
            const uint32_t number = static_cast<uint32_t>(u + 1);
            AddUser(QStringLiteral("%1").arg(number, 8, 10, QChar(u'0')), c.users[u]);
            Enrol(1, number);
            retired += c.users[u].at("RetiredDay") == QLatin1String(kPast);
        }
        Mod_Database::RetiredUsersSchedule schedule;
        for (const QDateTime& pass : {kNight, kNight.addSecs(5), kNight.addDays(1)})
            Mod_Database::fnc_RetiredUsersAfterPass(pass, event, Route(), schedule);
        for (size_t u = 0; u < c.users.size(); ++u)
            EXPECT_EQ(Device(1).HasUser(static_cast<uint32_t>(u + 1)), c.held[u]) << u + 1;
        // Removed the first night, found missing the second.
        std::vector<Routed> want(static_cast<size_t>(retired), {"Door 1", "UserDelete"});
        // Two retired users start as two "UserDelete" entries; resizing to 4 keeps those and
        // appends two "Not UserData" for the second night.
        want.resize(static_cast<size_t>(2 * retired), {"Door 1", "Not UserData"});
        EXPECT_EQ(routed, want);
        EXPECT_EQ(MemberRows(), static_cast<int>(c.users.size())) << "Member is left alone";
        EXPECT_EQ(members::Users().UserTableCount, static_cast<int>(c.users.size()));
        for (size_t u = 0; u < c.users.size(); ++u)
            EXPECT_EQ(members::Users().UserClass[static_cast<int>(u + 1)],
                      c.users[u].count("UserClass") ? c.users[u].at("UserClass") : QString("0"));
        EXPECT_EQ(ErrorLogEntries(), 0);
    }
}

// One schedule object goes through the rows in order, so each answer depends on the rows before
// it. A clock set back within 2 May does not bring a second run, the skipped 3 May is not made up
// for, and an invalid time is never due.
TEST(RetiredUsersSchedule, OncePerCalendarDay) {
    const struct {
        QDateTime passEnd;
        bool due;
    } passes[] = {
        {QDateTime(QDate(2024, 5, 1), QTime(10, 0, 0)), true},  // the first pass after start-up
        {QDateTime(QDate(2024, 5, 1), QTime(10, 0, 1)), false},
        {QDateTime(QDate(2024, 5, 1), QTime(23, 59, 59)), false},
        {QDateTime(QDate(2024, 5, 2), QTime(0, 0, 7)), true},  // no pass ended at 00:00:00-02
        {QDateTime(QDate(2024, 5, 2), QTime(0, 0, 8)), false},
        {QDateTime(QDate(2024, 5, 2), QTime(0, 0, 1)), false},
        {QDateTime(QDate(2024, 5, 4), QTime(13, 0, 0)), true},
        {QDateTime(), false},
    };
    Mod_Database::RetiredUsersSchedule schedule;
    for (const auto& p : passes)
        EXPECT_EQ(schedule.Due(p.passEnd), p.due) << p.passEnd.toString().toStdString();
}

TEST_F(UserRemoval, AfterPassRunsTheJobWhenDue) {
    StartControllers(0);
    AddUser(QStringLiteral("00000001"), {{"RetiredDay", kPast}});
    ::Setup().RetiredDeleteDatabase = 1;
    Mod_Database::RetiredUsersSchedule schedule;
    // The result tells whether the job ran: true on the first pass, false one second later on the
    // same day.
    EXPECT_TRUE(Mod_Database::fnc_RetiredUsersAfterPass(kNight, event, Route(), schedule));
    EXPECT_EQ(members::Users().UserTableCount, 0);
    EXPECT_FALSE(
        Mod_Database::fnc_RetiredUsersAfterPass(kNight.addSecs(1), event, Route(), schedule));
}

}  // namespace
