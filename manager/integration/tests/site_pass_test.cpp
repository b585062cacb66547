// The site jobs inside real polling passes: while the site database is locked, down, slow to
// work through or holds rows twice, each pass still visits the healthy controller and stores
// its records, and returns within a bound far below what the site's trouble lasts.
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include "data/polling.h"
#include "engine/polling_loop.h"
#include "integration/mod_process.h"
#include "integration/mod_process_history.h"
#include "site_fixture.h"

namespace {

using namespace sitetest;

// A pass with its site jobs may take this long on a loaded machine; the trouble of each case
// would hold it far longer (a 20 s lock, 40 rows of at least 100 ms, a box nobody answers).
constexpr qint64 kPassBoundMs = 9000;

class SiteJobs : public AfterPassJobs {
  public:
    void fnc_tb_door_view(EventEngine& engine) override { Mod_Process::fnc_tb_door_view(engine); }
    void fnc_quenbydoor(EventEngine& engine) override { Mod_Process::fnc_quenbydoor(engine); }
};

// The history writer's copy of each access event goes to the site, as the program plugs it.
class SiteCopy : public managertest::RecordingSiteLink {
  public:
    using RecordingSiteLink::RecordingSiteLink;
    void fnc_quenbydoor_event(const EventRecord& e) override {
        Mod_Process::fnc_quenbydoor_event(e);
    }
};

class SitePass : public SiteTest {
  protected:
    void SetUp() override {
        SiteTest::SetUp();
        UseSiteDatabase();
        if (IsSkipped()) return;
        Mod_Process::ResetHistoryBacklog();
        for (int k = 1; k <= 2; ++k) site::Status()[k].ConnectionState = 0;
        switches::PollingEnabled() = 1;
        loop.Wait = [](int) {};
        loop.PassWaitMs = -1;  // each pass ends with its visits, records stored
        loop.RunPass();        // the first visits set the controllers' clocks
    }
    void TearDown() override {
        Mod_Process::ResetHistoryBacklog();
        SiteTest::TearDown();
    }

    // One access record of user `user` at the fixture's clock plus `second` on controller 1.
    void Arrives(uint32_t user, int second) {
        const QDateTime epoch(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);
        const QDateTime at(world.clock.now.date(), world.clock.now.time().addSecs(second), Qt::UTC);
        Device(1).AddAccessRecord(
            managertest::AccessRecord(static_cast<uint32_t>(epoch.secsTo(at)), user, 1 | 2 << 1));
    }
    // One pass; fails when it took longer than the bound.
    void Pass() {
        QElapsedTimer clock;
        clock.start();
        loop.RunPass();
        EXPECT_LT(clock.elapsed(), kPassBoundMs) << "the pass waited for the site";
    }
    int AccessRows() { return world.access.topLevelItemCount(); }
    QStringList SiteHistory() {
        return Rows(
            QStringLiteral("SELECT EventTime, EventUserID FROM History ORDER BY EventTime"));
    }
    void MobileRow(const QString& member, const QString& mobile) {
        Exec(QStringLiteral("INSERT INTO tb_door_view (member_id, mobile_id, control_num, nm, "
                            "state) VALUES (?, ?, '2', 'Lee', '1')"),
             {member, mobile});
    }
    int Pending(const char* table, const char* state_column) {
        return Rows(QStringLiteral("SELECT count(*) FROM ") + QLatin1String(table) +
                    QStringLiteral(" WHERE ") + QLatin1String(state_column) +
                    QStringLiteral(" = '1'"))
            .value(0)
            .toInt();
    }

    SiteCopy site{world.trace};
    EventEngine engine{world.event, world.view, world.panels, world.clock, site};
    SiteJobs jobs;
    PollingLoop loop{engine, nullptr, world.state, jobs};
};

TEST_F(SitePass, ALockHeldByTheSiteCostsAPassOnlyTheQueryTimeOut) {
    SetInter(::Setup(), 5, true);
    MobileRow("1234", "5678");
    // The site's own program holds tb_door_view for 20 s.
    QProcess site;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), Env("PORTORA_PG_PASSWORD"));
    site.setProcessEnvironment(env);
    site.start(QStringLiteral("psql"),
               {QStringLiteral("-h"), Env("PORTORA_PG_SERVER"), QStringLiteral("-p"),
                Env("PORTORA_PG_PORT"), QStringLiteral("-U"), Env("PORTORA_PG_USER"),
                QStringLiteral("-d"), Env("PORTORA_PG_SITE_DATABASE"), QStringLiteral("-c"),
                QStringLiteral("BEGIN; LOCK TABLE tb_door_view IN ACCESS EXCLUSIVE MODE; "
                               "SELECT pg_sleep(20); COMMIT;")});
    ASSERT_TRUE(site.waitForStarted(5000));
    const QString held = QStringLiteral(
        "SELECT count(*) FROM pg_locks l JOIN pg_class c ON l.relation = c.oid WHERE c.relname "
        "= 'tb_door_view' AND l.mode = 'AccessExclusiveLock' AND l.granted");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Rows(held).value(0) == "1"; }, 10000));

    for (int pass = 1; pass <= 2; ++pass) {
        SCOPED_TRACE(pass);
        Arrives(123, pass);
        Pass();
        EXPECT_EQ(AccessRows(), pass) << "controller 1 visited";
    }
    EXPECT_FALSE(Device(2).HasUser(1234));
    EXPECT_EQ(world.ErrorLog().count("fnc_tb_door_view_err"), 1) << "once for the lock";

    // The site's program ends its transaction.
    Rows(
        QStringLiteral("SELECT pg_terminate_backend(l.pid) FROM pg_locks l JOIN pg_class c ON "
                       "l.relation = c.oid WHERE c.relname = 'tb_door_view' AND l.granted"));
    site.waitForFinished(10000);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Rows(held).value(0) == "0"; }, 10000));
    Pass();
    EXPECT_TRUE(Device(2).HasUser(1234));
    EXPECT_EQ(Pending("tb_door_view", "state"), 0);
}

TEST_F(SitePass, ManyPendingRowsAreSpreadOverPasses) {
    SetInter(::Setup(), 5, true);
    constexpr int kRows = 40;
    for (int n = 1; n <= kRows; ++n) MobileRow(QString::number(1000 + n), QString::number(n));
    Arrives(123, 1);
    Pass();
    EXPECT_EQ(AccessRows(), 1);
    const int left = Pending("tb_door_view", "state");
    EXPECT_GT(left, 0);
    EXPECT_LT(left, kRows);
    for (int pass = 2; pass <= kRows && Pending("tb_door_view", "state") > 0; ++pass) {
        Arrives(123, pass);
        Pass();
        EXPECT_EQ(AccessRows(), pass);
    }
    EXPECT_EQ(Pending("tb_door_view", "state"), 0);
    EXPECT_EQ(Device(2).UserCount(), size_t(kRows));
    EXPECT_EQ(Events().filter(Shown("UserEnroll")).size(), kRows) << "each row once";
}

TEST_F(SitePass, RowsWrittenTwiceAreCarriedOutOnce) {
    SetInter(::Setup(), 5, true);
    SetInter(::Setup(), 7, true);
    for (int twice = 0; twice < 2; ++twice) {
        MobileRow("1234", "5678");
        Exec(
            QStringLiteral("INSERT INTO vQuenbydoor (d_gisu, d_userid, d_cardno, d_name, d_state, "
                           "d_flag, d_type) VALUES ('013', '42', '555', 'Kim', '1', '0', '0')"));
    }
    Arrives(123, 1);
    Pass();
    EXPECT_EQ(AccessRows(), 1);
    const QString enrol = Shown("UserEnroll");
    EXPECT_EQ(Events(), QStringList({"Door A (1,2)|" + enrol + "|by Mobile (1234/00005678:Lee)",
                                     "Door A (1,1)|" + enrol + "|by Send (42/555:Kim)",
                                     "Door B (2,2)|" + enrol + "|by Send (42/555:Kim)"}));
    EXPECT_EQ(Pending("tb_door_view", "state"), 0);
    EXPECT_EQ(Pending("vQuenbydoor", "d_state"), 0);
    EXPECT_TRUE(world.boxes.shown.empty());
    EXPECT_EQ(world.ErrorLog(), "");
}

TEST_F(SitePass, AccessEventsTheSiteMissedAreCopiedWhenItAnswers) {
    SetInter(::Setup(), 7, true);
    // The server cannot be reached: nothing listens on the port the driver is given.
    ::setenv("PGPORT", "1", 1);
    Arrives(123, 1);
    Arrives(124, 2);
    Pass();
    ::setenv("PGPORT", std::getenv("PORTORA_PG_PORT"), 1);
    // It answers again, but the rest after the failure lasts: still nothing is tried.
    Arrives(125, 3);
    Pass();
    EXPECT_EQ(AccessRows(), 3);
    ASSERT_EQ(world.boxes.shown.size(), 1u);
    EXPECT_EQ(world.boxes.notices, 1u) << "shown without waiting";
    EXPECT_TRUE(world.boxes.shown[0].text.startsWith(
        "[ERROR] Write quenbydoor_event DataBase error message:"));
    EXPECT_EQ(world.ErrorLog().count("fnc_quenbydoor_event_err"), 1);
    EXPECT_EQ(SiteHistory(), QStringList());

    // After the rest, every missed event in order, each once, then the new ones as they come.
    world.clock.now = world.clock.now.addSecs(Mod_Process::kRestSeconds + 1);
    Pass();
    Pass();
    Arrives(126, 4);
    Pass();
    EXPECT_EQ(SiteHistory(), QStringList({"08:50:13|00000123", "08:50:14|00000124",
                                          "08:50:15|00000125", "08:51:17|00000126"}));

    // A table the site lost: the same, one more box for the new outage.
    Exec(QStringLiteral("ALTER TABLE History RENAME TO History_gone"));
    Arrives(127, 5);
    Arrives(128, 6);
    Pass();
    Exec(QStringLiteral("ALTER TABLE History_gone RENAME TO History"));
    Pass();
    EXPECT_EQ(SiteHistory().size(), 6);
    EXPECT_EQ(SiteHistory().mid(4), QStringList({"08:51:18|00000127", "08:51:19|00000128"}));
    EXPECT_EQ(world.boxes.shown.size(), 2u);
    EXPECT_EQ(world.boxes.notices, 2u);
}

}  // namespace
