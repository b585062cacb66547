// Opening the site database: the login time-out against a server that never answers, the rest
// after a failure so each pass does not wait again, one error-log block per outage, and no
// password in the log.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include "integration/mod_process.h"
#include "site_fixture.h"

namespace {

using namespace sitetest;

// A loopback server that takes connections and never says a word; counts them.
class SilentServer {
  public:
    SilentServer() { EXPECT_TRUE(server_.listen(QHostAddress::LocalHost)); }
    uint16_t Port() const { return server_.serverPort(); }
    int Connections() {
        QCoreApplication::processEvents();
        while (server_.hasPendingConnections()) held_.push_back(server_.nextPendingConnection());
        return static_cast<int>(held_.size());
    }

  private:
    QTcpServer server_;
    std::vector<QTcpSocket*> held_;
};

class SiteConnectionTest : public SiteTest {
  protected:
    void SetUp() override {
        SiteTest::SetUp();
        RegisterSqlServerName();
        saved_port_ = Env("PGPORT");
        ::setenv("PGPORT", QByteArray::number(silent.Port()).constData(), 1);
        ::Setup().IntegrationConnectionText =
            IntegrationConnectionText(QStringLiteral("127.0.0.1"), QStringLiteral("site"),
                                      QStringLiteral("u"), kPassword, QStringLiteral("0"));
    }
    void TearDown() override {
        if (saved_port_.isEmpty())
            ::unsetenv("PGPORT");
        else
            ::setenv("PGPORT", saved_port_.toLocal8Bit().constData(), 1);
        SiteTest::TearDown();
    }
    int LogBlocks() { return static_cast<int>(world.ErrorLog().count("fnc_vm_dbopen_err")); }
    // Opens once and gives the seconds it took.
    double OpenSeconds(bool& opened) {
        QElapsedTimer t;
        t.start();
        Mod_Process::SiteConnection site;
        opened = site.Open();
        return t.elapsed() / 1000.0;
    }

    const QString kPassword = QStringLiteral("Pa55;word");
    SilentServer silent;
    QString saved_port_;
};

TEST_F(SiteConnectionTest, SilentServerRestsTheUsers) {
    bool opened = true;
    const double first = OpenSeconds(opened);
    EXPECT_FALSE(opened);
    EXPECT_GE(first, Mod_Process::kLoginTimeoutSeconds - 1);
    EXPECT_LT(first, 60);  // the login time-out, not the driver's own
    EXPECT_EQ(silent.Connections(), 1);
    EXPECT_EQ(LogBlocks(), 1);

    // The next pass's users leave the server alone.
    world.clock.now = world.clock.now.addSecs(59);
    EXPECT_LT(OpenSeconds(opened), 1.0);
    EXPECT_FALSE(opened);
    Mod_Process::fnc_tb_door_view(world.engine);
    Mod_Process::fnc_quenbydoor(world.engine);
    EXPECT_EQ(Mod_Process::MobileCardName(QStringLiteral("00000001")), "");
    EXPECT_EQ(silent.Connections(), 1);

    // Then it is tried again; the outage is still the same one in the log.
    world.clock.now = world.clock.now.addSecs(2);
    OpenSeconds(opened);
    EXPECT_FALSE(opened);
    EXPECT_EQ(silent.Connections(), 2);
    EXPECT_EQ(LogBlocks(), 1);
    EXPECT_FALSE(world.ErrorLog().contains(QStringLiteral("Pa55")));
    EXPECT_TRUE(world.boxes.shown.empty());
}

TEST_F(SiteConnectionTest, RefusedThenBackThenDownAgain) {
    if (!managertest::PostgresAvailable() || Env("PORTORA_PG_SITE_DATABASE").isEmpty())
        GTEST_SKIP() << "no PostgreSQL server";
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QByteArray nobody = QByteArray::number(closed.serverPort());
    closed.close();  // a loopback port nobody listens on
    ::setenv("PGPORT", nobody.constData(), 1);
    bool opened = true;
    OpenSeconds(opened);
    EXPECT_FALSE(opened);
    EXPECT_EQ(LogBlocks(), 1);

    world.clock.now = world.clock.now.addSecs(61);
    ::setenv("PGPORT", std::getenv("PORTORA_PG_PORT"), 1);
    ::Setup().IntegrationConnectionText = IntegrationConnectionText(
        Env("PORTORA_PG_SERVER"), Env("PORTORA_PG_SITE_DATABASE"), Env("PORTORA_PG_USER"),
        Env("PORTORA_PG_PASSWORD"), QStringLiteral("0"));
    OpenSeconds(opened);
    EXPECT_TRUE(opened);

    // A wrong password is a new outage: logged again, without the password.
    ::Setup().IntegrationConnectionText =
        IntegrationConnectionText(Env("PORTORA_PG_SERVER"), Env("PORTORA_PG_SITE_DATABASE"),
                                  Env("PORTORA_PG_USER"), kPassword, QStringLiteral("0"));
    OpenSeconds(opened);
    EXPECT_FALSE(opened);
    EXPECT_EQ(LogBlocks(), 2);
    EXPECT_FALSE(world.ErrorLog().contains(QStringLiteral("Pa55")));
}

TEST_F(SiteConnectionTest, ClosingNeverOpenedLogsNothing) {
    EXPECT_FALSE(Mod_Process::fnc_vm_dbopen(false));
    EXPECT_EQ(world.ErrorLog(), "");
}

}  // namespace
