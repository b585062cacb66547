// The retired-user job as the program runs it: after its own polling pass, through the real
// device control and SDK, a user whose retirement day has passed leaves the fake controller and
// Member, and the job runs once that day.
#include <QDate>
#include <QSqlQuery>

#include "config/mod_pingtest.h"
#include "data/controller_hold.h"
#include "shell_fixture.h"
#include "testing/fake_controllers.h"
#include "transfer/retired_users.h"

namespace {

class RetiredPass : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        previous = Mod_PingTest::SetIcmpEchoer(&echo);
    }
    void TearDown() override {
        Mod_TQ7000::fnc_DisconnectAll();
        ShellTest::TearDown();
        Mod_PingTest::SetIcmpEchoer(previous);
    }
    int MemberRows(const QString& user_id) {
        QSqlQuery q(Mod_Database::MainConnection());
        q.prepare(QStringLiteral("SELECT count(*) FROM Member WHERE UserID = ?"));
        q.addBindValue(user_id);
        return q.exec() && q.next() ? q.value(0).toInt() : -1;
    }

    managertest::AnsweringEcho echo;
    platform::IcmpEchoer* previous = nullptr;
    managertest::FakeController terminal{71, "127.0.0.171"};
};

TEST_F(RetiredPass, RemovedFromControllerAndMemberOnceThatDay) {
    const QString yesterday = QDate::currentDate().addDays(-1).toString(Qt::ISODate);
    const QString tomorrow = QDate::currentDate().addDays(1).toString(Qt::ISODate);
    MakeDatabase(
        {QStringLiteral("INSERT INTO SetupTcpip (RowOrder, ControllerName, ID, Address, Port, "
                        "Password, Fire) VALUES (1, 'Gate', '71', '127.0.0.171', '%1', '0', '0')")
             .arg(terminal.port),
         QStringLiteral("INSERT INTO Member (UserID, FirstName, RetiredDay) VALUES "
                        "('00000005', 'Gone', '%1'), ('00000006', 'Stays', '%2')")
             .arg(yesterday, tomorrow)});
    WriteSetup(
        "[COMMUNICATION]\r\nISCommTypeTcpIp=1\r\n"
        "[OTHERS]\r\nRetiredDeleteController=1\r\nRetiredDeleteDatabase=1\r\n");
    MakeFolder(QStringLiteral("MultiLanguage"));
    WriteFile(QStringLiteral("MultiLanguage/LANGUAGE_ENG.TXT"), "");
    terminal.device.PutUser(5, fake::Bytes(fake::kEnrollRecordSize, 0));
    terminal.device.PutUser(6, fake::Bytes(fake::kEnrollRecordSize, 0));

    ASSERT_TRUE(Start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !terminal.device.HasUser(5); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return MemberRows("00000005") == 0; }, 5000));
    EXPECT_TRUE(terminal.device.HasUser(6));
    EXPECT_EQ(MemberRows("00000006"), 1);

    // Enrolled again the same day: later passes leave it, the job has run today.
    terminal.device.PutUser(5, fake::Bytes(fake::kEnrollRecordSize, 0));
    QTest::qWait(1500);
    EXPECT_TRUE(terminal.device.HasUser(5));
}

}  // namespace
