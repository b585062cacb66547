// What the user transfer screen keeps in the main database (send marks, received users) on
// SQLite and on PostgreSQL through ODBC, and the site request view read from a PostgreSQL site
// database through ODBC.
#include <QLabel>
#include <QPushButton>
#include <QSqlError>
#include <QTest>
#include <cstdlib>

#include "config/error_log.h"
#include "integration/site_database_link.h"
#include "testing/database_backends.h"
#include "testing/schema_database.h"
#include "user_send_fixture.h"

namespace {

using namespace transfer_test;
using managertest::Backend;

// An unset variable gives an empty string, so callers need no null check of their own.
QString Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? QString::fromLocal8Bit(v) : QString();
}

// Values are bound by position to the ? marks. A failed ASSERT leaves only this helper: the test
// is marked as failed, but the caller carries on with its next statement.
void Exec(QSqlDatabase db, const QString& sql, const QVariantList& values = {}) {
    QSqlQuery q(db);
    ASSERT_TRUE(q.prepare(sql)) << sql.toStdString();
    for (int i = 0; i < values.size(); ++i) q.bindValue(i, values[i]);
    ASSERT_TRUE(q.exec()) << sql.toStdString() << ": " << q.lastError().text().toStdString();
}

// A column of a Member row, whatever letter case the database gives its name.
QString RowValue(const std::map<QString, QString>& row, const char* name) {
    // PostgreSQL folds unquoted names to lower case, so "CardID" may come back as "cardid". A
    // missing column gives a text of its own, which cannot be mistaken for an empty value.
    for (const auto& [column, value] : row)
        if (column.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return value;
    return QStringLiteral("(no column)");
}

// Switches the main database to the test command's PostgreSQL server with a fresh Member.
void UsePostgresMain() {
    ASSERT_TRUE(managertest::ConnectWithFreshTables(Backend::Postgres, {}, {"Member", "History"}));
}

// Each test runs once per backend. The PostgreSQL run swaps the main database after the base
// set-up and before the controllers start, so everything the test adds lands in the right
// database.
class MainDatabase : public UserSendTest, public ::testing::WithParamInterface<Backend> {
  protected:
    void SetUp() override {
        UserSendTest::SetUp();
        if (GetParam() == Backend::Postgres) {
            // Skipping inside SetUp also keeps the test body from running.
            if (!managertest::PostgresAvailable()) GTEST_SKIP() << "no PostgreSQL server";
            UsePostgresMain();
        }
        StartControllers(1);
    }
};

TEST_P(MainDatabase, SentUsersAreMarked) {
    ::Setup().INTER = QStringLiteral("000000010");
    // "old" marks the two columns, so the end of the test can tell whether the send rewrote them.
    AddUser("00000042", {{"UserClass", "0"}, {"License2", "old"}, {"License3", "old"}});
    AddUser("00000043", {{"UserClass", "0"}});
    F_UserSend& f = Open();  // reloads the user table
    // Still listed, but gone from Member.
    Exec(Mod_Database::MainConnection(), QStringLiteral("DELETE FROM Member WHERE UserID = ?"),
         {QStringLiteral("00000043")});
    TickControllers({1});
    TickUsers({"00000042", "00000043"});
    f.cmdEnrollUser->click();
    // User 43 counts as sent although its Member row is gone: a mark that finds no row to update
    // is not an error.
    EXPECT_EQ(f.LabelStatus->text(), "Send : 2 / 2 (OK)");
    EXPECT_EQ(RowValue(Row("00000042"), "rsstate"), "0");
    EXPECT_EQ(RowValue(Row("00000042"), "srdate"), "2024-03-05");
    EXPECT_EQ(RowValue(Row("00000042"), "srtime"), "09:07:05");
    // Marking must not create a row for the deleted user.
    EXPECT_TRUE(Row("00000043").empty());
    EXPECT_EQ(ErrorLog(), "");

    // Read again, so the checks below see what Member now holds and not what was in memory before
    // the send.
    ASSERT_TRUE(Mod_Database::fnc_ReadUserTable());
    // With DatabaseType above 0 the reloaded License2 is the send date and time joined, and
    // License3 is the state "0". Otherwise both keep "old".
    const bool site = ::Setup().DatabaseType > 0;
    EXPECT_EQ(members::Users().License2[1], site ? "2024-03-05 09:07:05" : "old");
    EXPECT_EQ(members::Users().License3[1], site ? "0" : "old");
}

TEST_P(MainDatabase, ReceivedCardRewritesTheRow) {
    // The starting values differ from the expected ones, so each column checked below must really
    // have been rewritten.
    AddUser("00000001", {{"UserClass", "0"},
                         {"CardType", "0"},
                         {"CardID", "9"},
                         {"FacilityCode", "9"},
                         {"TempId", "0"}});
    fake::Bytes r(2864, 0);
    r[0] = 1;  // a temporary ID
    r[16] = 77;
    r[4] = 1;  // a card: 1234 / 1
    // The low byte comes first: 0xd2 + 0x04 * 256 = 210 + 1024 = 1234. The row stores it padded to
    // ten digits, and the facility code 1 padded to five.
    const uint8_t card[] = {0xd2, 0x04, 0x01, 0, 0, 0, 0, 0};
    std::copy(std::begin(card), std::end(card), r.begin() + 24);
    Device(1).PutUser(1, r);
    // The 4 and the 3 given here come back below as UserClass and TimeZoneNo2.
    Device(1).SetInfoWord(1, InfoWord(2, 3, 1, 4));
    F_UserSend& f = Open();
    TickControllers({1});
    TickUsers({"00000001"});
    f.cmdGetUser->click();
    const auto row = Row("00000001");
    EXPECT_EQ(RowValue(row, "CardID"), "0000001234");
    EXPECT_EQ(RowValue(row, "FacilityCode"), "00001");
    EXPECT_EQ(RowValue(row, "TempId"), "1");
    EXPECT_EQ(RowValue(row, "TempIdNumber"), "77");
    EXPECT_EQ(RowValue(row, "UserClass"), "4");
    EXPECT_EQ(RowValue(row, "TimeZoneNo2"), "3");
}

// BackendName supplies the suffix of each test's name, so a failure shows which database it
// belongs to.
INSTANTIATE_TEST_SUITE_P(Backends, MainDatabase,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         managertest::BackendName);

// The site's database as the program reads it, with the mobile-card job recording which member
// it was asked for.
class MemberJobs : public Mod_Process::SiteDatabaseLink {
  public:
    MemberJobs() : SiteDatabaseLink([] { return nullptr; }) {}
    // Only notes the ID, so a test can see which members were requested, and in what order,
    // without any job being carried out.
    void MobileMemberRequest(const QString& member_id) override { members << member_id; }
    QStringList members;
};

// The site's tables are created through the main connection, while the form reads them through the
// ODBC connection text. Both must therefore lead to the same database, or the view would find no
// requests.
class RequestView : public UserSendTest {
  protected:
    void SetUp() override {
        UserSendTest::SetUp();
        if (!managertest::PostgresAvailable()) GTEST_SKIP() << "no PostgreSQL server";
        UsePostgresMain();
        ::Setup().IntegrationConnectionText =
            QStringLiteral("DRIVER={%1};SERVER=%2;PORT=%3;DATABASE=%4;UID=%5;PWD=%6;")
                .arg(Env("PORTORA_PG_DRIVER"), Env("PORTORA_PG_SERVER"), Env("PORTORA_PG_PORT"),
                     Env("PORTORA_PG_DATABASE"), Env("PORTORA_PG_USER"),
                     Env("PORTORA_PG_PASSWORD"));
        QSqlDatabase db = Mod_Database::MainConnection();
        // Dropped first, because every test of this fixture creates both tables anew on the same
        // server.
        Exec(db, QStringLiteral("DROP TABLE IF EXISTS tb_door_view"));
        Exec(db, QStringLiteral("DROP TABLE IF EXISTS vQuenbydoor"));
        Exec(db, QStringLiteral("CREATE TABLE tb_door_view (control_num VARCHAR(10), door_name "
                                "VARCHAR(40), ip VARCHAR(40), member_id VARCHAR(20), mobile_id "
                                "VARCHAR(40), nm VARCHAR(40), state VARCHAR(4))"));
        Exec(db, QStringLiteral("CREATE TABLE vQuenbydoor (d_gisu VARCHAR(10), d_userid "
                                "VARCHAR(20), d_cardno VARCHAR(20), d_name VARCHAR(40), d_type "
                                "VARCHAR(4))"));
        const QString door = QStringLiteral("INSERT INTO tb_door_view VALUES (?,?,?,?,?,?,?)");
        Exec(db, door, {"1", "Front", "10.0.0.5", "42", "M123", "Kim", "1"});
        Exec(db, door, {"1", "Front", "10.0.0.5", "7", "M7", "", "1"});       // no name
        Exec(db, door, {"1", "Front", "10.0.0.5", "0", "M0", "Zero", "1"});   // no member
        Exec(db, door, {"1", "Front", "10.0.0.5", "4x", "M4", "Four", "1"});  // not a number
        // Another door and state "0", yet the row is listed: neither decides whether a request is
        // shown.
        Exec(db, door, {"2", "Back", "10.0.0.6", "9", "M9", "Lee", "0"});
        const QString site = QStringLiteral("INSERT INTO vQuenbydoor VALUES (?,?,?,?,?)");
        Exec(db, site, {"1", "42", "555", "Kim", "0"});
        Exec(db, site, {"1", "7", "556", "Nobody", "0"});  // no such user
        Exec(db, site, {"1", "x1", "557", "Bad", "0"});
        Exec(db, site, {"1", "43", "", "No card", "0"});
        // The only site user known to Member. Members 9 and 7 have no row there, which does not
        // keep their requests out of the view.
        AddUser("00000042", {{"UserClass", "0"}, {"CardID", "1234"}, {"FacilityCode", "00001"}});
        StartControllers(1);
    }
    F_UserSend& OpenWith(MemberJobs& memberJobs) {
        form = std::make_unique<F_UserSend>(engine, memberJobs);
        return *form;
    }
    // The first six columns of each row joined with "|", so one comparison covers both the cells
    // and the row order.
    QStringList Rows() const {
        QStringList out;
        for (int r = 0; r < form->ListUser->topLevelItemCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < 6; ++c) cells << form->ListUser->topLevelItem(r)->text(c);
            out << cells.join(u'|');
        }
        return out;
    }
    MemberJobs memberJobs;
};

TEST_F(RequestView, MobileRequestsAndBack) {
    ::Setup().INTER = QStringLiteral("00001");
    F_UserSend& f = OpenWith(memberJobs);
    f.cmdView->click();
    // The caption names the list that the next press opens, so it reads "Member" while the
    // requests are showing.
    EXPECT_EQ(f.cmdView->text(), "Member");
    // Rows come in user order, 9 before 42, although 42 was inserted first. The last cell joins
    // control_num and state: door 2 with state 0 gives "c=2,s=0".
    EXPECT_EQ(Rows(), QStringList({"00000009|N|Lee|M9, 100 (STD-26)|10.0.0.6|c=2,s=0",
                                   "00000042|N|Kim|M123, 100 (STD-26)|10.0.0.5|c=1,s=1"}));
    // All five rows of the view are counted, including the three that are not listed for want of a
    // name or a usable member number.
    EXPECT_EQ(f.LabelUserTotal->text(), "5");

    TickUsers({"00000042"});
    TickControllers({1});
    EXPECT_FALSE(f.cmdEnrollUser->isEnabled());  // a controller ticked over the view
    // Ticking a request after the controller enables the button again, so the order of the ticks
    // matters here.
    UserRow("00000009")->setCheckState(0, Qt::Checked);
    EXPECT_TRUE(f.cmdEnrollUser->isEnabled());
    f.cmdEnrollUser->click();
    // Over the view the same button asks for a mobile card for each ticked member, in list order,
    // and sends nothing to the controller.
    EXPECT_EQ(memberJobs.members, QStringList({"00000009", "00000042"}));
    EXPECT_EQ(Device(1).UserCount(), 0u);

    f.cmdView->click();
    EXPECT_EQ(f.cmdView->text(), "ViewTable");
    EXPECT_EQ(UserIDs(), QStringList({"00000042"}));
}

// The fifth character of INTER selects the mobile requests and the seventh the site enrolments.
// With both set to 1, the mobile requests win.
TEST_F(RequestView, BothOptionsShowTheMobileRequests) {
    ::Setup().INTER = QStringLiteral("0000101");
    F_UserSend& f = OpenWith(memberJobs);
    f.cmdView->click();
    EXPECT_EQ(f.cmdView->text(), "Member");
    EXPECT_EQ(UserIDs(), QStringList({"00000009", "00000042"}));
}

TEST_F(RequestView, SiteEnrolments) {
    ::Setup().INTER = QStringLiteral("0000001");
    F_UserSend& f = OpenWith(memberJobs);
    f.cmdView->click();
    // User 42 shows card number 555 from the site's table with facility code 00001 from Member.
    // User 7 has no Member row, so its card cell reads "None". The rows for "x1" and for 43, which
    // has no card number, are left out.
    EXPECT_EQ(Rows(), QStringList({"00000007|N|Nobody|None|None|None",
                                   "00000042|N|Kim|555,00001 (STD-26)|None|None"}));
}

// Built on the plain fixture, so it runs without a PostgreSQL server.
TEST_F(UserSendTest, RequestViewWithoutTheSiteDatabase) {
    ::Setup().INTER = QStringLiteral("00001");
    ::Setup().IntegrationConnectionText = QStringLiteral("DRIVER={No Such Driver};");
    // Gives the user list something to show, so the zero counts below prove that the failed view
    // cleared it.
    AddUser("00000001", {{"UserClass", "0"}});
    Mod_Process::SiteDatabaseLink site_database([] { return nullptr; });
    form = std::make_unique<F_UserSend>(engine, site_database);
    F_UserSend& f = *form;
    f.cmdView->click();
    EXPECT_EQ(BoxTexts().size(), 1);
    EXPECT_EQ(f.ListUser->topLevelItemCount(), 0);
    EXPECT_EQ(f.LabelUserTotal->text(), "0");
    EXPECT_EQ(f.LabelUserDBTotal->text(), "0");
    // The caption stays as it was, so the next press opens the view again instead of going back to
    // the members. That second failure adds a second message box.
    EXPECT_EQ(f.cmdView->text(), "ViewTable");
    EXPECT_TRUE(ErrorLog().contains("mod_process - fnc_vm_dbopen_err"));
    f.cmdView->click();  // the next press tries again
    EXPECT_EQ(BoxTexts().size(), 2);
}

}  // namespace

namespace {

// Not a check: with PORTORA_SCREENSHOTS naming a folder, the screen as a site would see it
// (the lists, the filter panel, after a run, the mobile-card requests), saved there as PNG.
TEST_F(RequestView, Screenshots) {
    const QString shots = qEnvironmentVariable("PORTORA_SCREENSHOTS");
    if (shots.isEmpty()) GTEST_SKIP() << "PORTORA_SCREENSHOTS not set";
    ::Setup().INTER = QStringLiteral("00001");
    const char* names[] = {"Kim Minji", "Lee Jun", "Park Sora", "Choi Hana"};
    // Makes users 00000101 to 00000104, with card types alternating 0, 1 and License3 running 0,
    // 1, 2, 0, so the pictures show differing rows.
    for (int i = 0; i < 4; ++i)
        AddUser(QStringLiteral("%1").arg(101 + i, 8, 10, QChar(u'0')),
                {{"UserClass", "0"},
                 {"FirstName", names[i]},
                 {"CardType", QString::number(i % 2)},
                 {"CardID", QString::number(5000 + i)},
                 {"FacilityCode", "00012"},
                 {"License2", "2024-03-0" + QString::number(i + 1) + " 08:00:00"},
                 {"License3", QString::number(i % 3)}});
    F_UserSend& f = OpenWith(memberJobs);
    f.show();
    TickControllers({1});
    TickUsers({"00000101", "00000103"});
    // qWait keeps the event loop running, so the window is laid out and painted before it is
    // grabbed.
    QTest::qWait(200);
    ASSERT_TRUE(f.grab().save(shots + "/usersend_lists.png"));
    f.cmdFiltering->click();
    QTest::qWait(100);
    ASSERT_TRUE(f.grab().save(shots + "/usersend_filter.png"));
    // The filter panel is closed before the run, so it does not cover the lists in the next
    // picture.
    f.cmdFilterCancel->click();
    f.cmdEnrollUser->click();
    QTest::qWait(100);
    ASSERT_TRUE(f.grab().save(shots + "/usersend_run.png"));
    f.cmdView->click();
    QTest::qWait(100);
    ASSERT_TRUE(f.grab().save(shots + "/usersend_requests.png"));
}

}  // namespace
