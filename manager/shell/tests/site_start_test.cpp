// The program itself (Portora_DUZE) with the mobile cards on ([INTERFACE] INTER position 5) and
// the site's conn.ini: it starts, stays up, and its job enrols a pending tb_door_view row at a
// fake terminal. The site database is the test command's PostgreSQL, its driver registered as
// "SQL SERVER" for the program.
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "platform/icmp_echo.h"
#include "platform/ini_file.h"
#include "shell_fixture.h"
#include "testing/database_backends.h"
#include "testing/fake_controllers.h"

namespace {

// An unset variable comes back as an empty string, the same as one set to nothing, so the check
// for the site database below covers both.
QString Env(const char* name) {
    return qEnvironmentVariable(name);
}

// Works with two processes: this one keeps its own connection to the site database and plays the
// terminal, while the program runs as a child. The recording seams that ShellTest installs live in
// this process only and do not reach the child.
class SiteStart : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        // A GTEST_SKIP in SetUp leaves the test body out, but TearDown still runs, so TearDown
        // must cope with a site connection that was never added.
        platform::SocketIcmpEchoer echo;
        // The program pings each controller before it polls it and before the job sends.
        if (echo.Echo(0x7F000001, "ping", 1000) != platform::kEchoSuccess)
            GTEST_SKIP() << "no ICMP echo socket here";
        if (!managertest::PostgresAvailable() || Env("PORTORA_PG_SITE_DATABASE").isEmpty())
            GTEST_SKIP() << "no PostgreSQL server";
        // Without an entry in the system's list, the bare library name is left for the loader's
        // search path to find.
        std::string driver = platform::IniRead("/etc/odbcinst.ini", "PostgreSQL Unicode", "Driver");
        if (driver.empty()) driver = "psqlodbcw.so";
        // This file is for the child only, through ODBCSYSINI. The connection opened below still
        // finds "PostgreSQL Unicode" in the system's own list.
        QFile ini(odbc.filePath(QStringLiteral("odbcinst.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(("[SQL SERVER]\nDriver=" + driver + "\n").c_str());
        ini.close();
        // The site's own tables, as its software keeps them.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), kSite);
        db.setDatabaseName(QStringLiteral("DRIVER={PostgreSQL Unicode};SERVER=%1;PORT=%2;"
                                          "DATABASE=%3;UID=%4;PWD=%5")
                               .arg(Env("PORTORA_PG_SERVER"), Env("PORTORA_PG_PORT"),
                                    Env("PORTORA_PG_SITE_DATABASE"), Env("PORTORA_PG_USER"),
                                    Env("PORTORA_PG_PASSWORD")));
        ASSERT_TRUE(db.open()) << db.lastError().text().toStdString();
        // The order matters: TearDown leaves the tables in place, so a second run has to drop the
        // old ones before it creates them. The pending row names no ip, udtdate or door_name,
        // which stay NULL.
        for (const char* sql :
             {"DROP TABLE IF EXISTS tb_door_view", "DROP TABLE IF EXISTS tb_door_del",
              "CREATE TABLE tb_door_view (member_id VARCHAR(20), mobile_id VARCHAR(20), "
              "control_num VARCHAR(10), ip VARCHAR(40), nm VARCHAR(40), state VARCHAR(4), udtdate "
              "VARCHAR(30), door_name VARCHAR(40))",
              "CREATE TABLE tb_door_del (member_id VARCHAR(20), mobile_id VARCHAR(20), control_num "
              "VARCHAR(10), ip VARCHAR(40), nm VARCHAR(40), state VARCHAR(4), udtdate "
              "VARCHAR(30))",
              "INSERT INTO tb_door_view (member_id, mobile_id, control_num, nm, state) VALUES "
              "('1234', '5678', '2', 'Lee', '1')"})
            ASSERT_TRUE(QSqlQuery(db).exec(QLatin1String(sql))) << sql;
    }
    // The child is still running when the test passes, so it is killed here, and waited for before
    // the base class takes down the program folder it works in.
    void TearDown() override {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
        if (QSqlDatabase::contains(kSite)) {
            // With false the connection is not opened again just to be closed. The handle is gone
            // at the end of the statement, as removeDatabase needs no handle still in use.
            QSqlDatabase::database(kSite, false).close();
            QSqlDatabase::removeDatabase(kSite);
        }
        ShellTest::TearDown();
    }
    // A failed query and an empty table both give an empty string, which differs from the "0" the
    // test expects.
    QString State() {
        QSqlQuery q(QSqlDatabase::database(kSite));
        return q.exec(QStringLiteral("SELECT state FROM tb_door_view")) && q.next()
                   ? q.value(0).toString()
                   : QString();
    }

    const QString kSite = QStringLiteral("site-start");
    QTemporaryDir odbc;
    // A member, not a local of the test, so TearDown can stop it when an ASSERT leaves the test
    // early.
    QProcess program;
};

// Follows one row: member_id 1234 for control_num 2 must arrive as user 1234 at the terminal, and
// its state must then go from '1' to '0'.
TEST_F(SiteStart, MobileCardsOnStartsAndServesTheSite) {
    // control_num 2 names list position 1, this controller, as machine 2.
    managertest::FakeController terminal(2, "127.0.0.171");
    MakeDatabase({QStringLiteral("INSERT INTO SetupTcpip (RowOrder, ControllerName, ID, Address, "
                                 "Port, Password, Fire) VALUES (1, 'Gate', '2', '127.0.0.171', "
                                 "'%1', '0', '0')")
                      .arg(terminal.port)});
    MakeFolder(QStringLiteral("MultiLanguage"));
    WriteFile(QStringLiteral("MultiLanguage/LANGUAGE_ENG.TXT"), "");
    WriteSetup("[COMMUNICATION]\r\nISCommTypeTcpIp=1\r\n[INTERFACE]\r\nINTER=00001\r\n");
    // Port "0": none in the connection text; the driver takes PGPORT.
    WriteFile(QStringLiteral("conn.ini"),
              ("[vm_db]\r\nip=" + Env("PORTORA_PG_SERVER") +
               "\r\ndb=" + Env("PORTORA_PG_SITE_DATABASE") + "\r\nid=" + Env("PORTORA_PG_USER") +
               "\r\npw=" + Env("PORTORA_PG_PASSWORD") + "\r\nport=0\r\n")
                  .toUtf8());

    // PGPORT has to be given here because conn.ini says port=0. The offscreen platform lets the
    // program open its windows without a display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("ODBCSYSINI"), odbc.path());
    env.insert(QStringLiteral("PGPORT"), Env("PORTORA_PG_PORT"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(PORTORA_DUZE), {QStringLiteral("--folder"), dir.path()});
    ASSERT_TRUE(program.waitForStarted(5000));

    EXPECT_TRUE(QTest::qWaitFor([&] { return terminal.device.HasUser(1234); }, 30000))
        << program.readAllStandardError().toStdString();
    // The ten seconds give the program time to write the state back, and show that it stays up
    // after the enrolment.
    QTest::qWait(10000);
    ASSERT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
    EXPECT_EQ(State(), QStringLiteral("0"))
        << ReadFile(QStringLiteral("err_%1.txt").arg(QDate::currentDate().year())).toStdString();
}

}  // namespace
