// Two program copies on one database: what copy A stores decides the login at copy B, whose user
// table was loaded before. On SQLite and, when the test command has started one, on PostgreSQL.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QTest>

#include "data/login_check.h"
#include "data/login_masters.h"
#include "data/tests/db_fixture.h"
#include "data/user_password.h"
#include "data/user_table.h"
#include "data/user_table_db.h"
#include "shell/f_mainlogin.h"
#include "shell/program_state.h"

namespace {

class LoginAtTwoCopies : public DatabaseTest {
  protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        hash_ = UserPassword::Hash(QStringLiteral("pw"));
        const QSqlDatabase b = Mod_Database::MainConnection();
        QSqlDatabase a = QSqlDatabase::addDatabase(b.driverName(), kCopyA);
        a.setDatabaseName(b.databaseName());
        ASSERT_TRUE(a.open()) << a.lastError().text().toStdString();
    }
    void TearDown() override {
        if (QSqlDatabase::contains(kCopyA)) {
            QSqlDatabase::database(kCopyA).close();
            QSqlDatabase::removeDatabase(kCopyA);
        }
        DatabaseTest::TearDown();
    }

    // Copy B's start: Member as given, loaded into its user table.
    void StartB(const QStringList& members) {
        for (const QString& m : members) Exec(m);
        ASSERT_TRUE(Mod_Database::fnc_ReadUserTable());
    }
    // What copy A stores meanwhile, on its own connection.
    void AtA(const QString& sql, const QVariantList& values = {}) {
        QSqlQuery q(QSqlDatabase::database(kCopyA));
        ASSERT_TRUE(q.prepare(sql)) << q.lastError().text().toStdString();
        for (int i = 0; i < values.size(); ++i) q.bindValue(i, values[i]);
        ASSERT_TRUE(q.exec()) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }
    QString Member(const char* user, const char* name, int user_class, const char* id) const {
        return QStringLiteral(
                   "INSERT INTO Member (UserID, FirstName, UserClass, ID, Password) "
                   "VALUES ('%1', '%2', '%3', '%4', '%5')")
            .arg(QLatin1String(user), QLatin1String(name))
            .arg(user_class)
            .arg(QLatin1String(id), hash_);
    }
    // One login at copy B: the user ID logged in, or empty when the window stays open.
    QString LogIn(F_MainLogin& login, const char* id, const char* password) {
        login.txtID->setText(QLatin1String(id));
        login.txtPassword->setText(QLatin1String(password));
        login.cmdOK->click();
        return login.result() == QDialog::Accepted ? shell::LoginUserID() : QString();
    }

    static constexpr const char* kCopyA = "copy_a";
    QString hash_;
};

// A master deleted, demoted or given a new password at A logs in with his old rights at B never.
TEST_P(LoginAtTwoCopies, WhatALoggedInMasterHoldsIsMembersNow) {
    struct Case {
        const char* name;
        const char* at_a;  // %1: a fresh hash of "new"
        const char* password;
        const char* logs_in;  // empty: refused
        const char* privilege;
    };
    const Case cases[] = {
        {"nothing changed", "", "pw", "00000001", "Master"},
        {"deleted", "DELETE FROM Member WHERE UserID = '00000001'", "pw", "", ""},
        {"demoted", "UPDATE Member SET UserClass = '5' WHERE UserID = '00000001'", "pw", "00000001",
         "User"},
        {"a new password, the old typed",
         "UPDATE Member SET Password = '%1' WHERE UserID = '00000001'", "pw", "", ""},
        {"a new password, the new typed",
         "UPDATE Member SET Password = '%1' WHERE UserID = '00000001'", "new", "00000001",
         "Master"},
        {"login ID taken away", "UPDATE Member SET ID = 'None' WHERE UserID = '00000001'", "pw", "",
         ""},
        {"renamed", "UPDATE Member SET FirstName = 'Anna' WHERE UserID = '00000001'", "pw",
         "00000001", "Master"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Exec(QStringLiteral("DELETE FROM Member"));
        StartB({Member("00000001", "Ann", 128, "ann"), Member("00000002", "Bob", 130, "bob")});
        if (HasFatalFailure()) return;
        if (*c.at_a) AtA(QString::fromLatin1(c.at_a).arg(UserPassword::Hash("new")));
        boxes.shown.clear();
        shell::LoginPrivilege().clear();
        F_MainLogin login;
        login.show();
        ASSERT_FALSE(login.NoMaster());
        EXPECT_EQ(LogIn(login, "ann", c.password), QLatin1String(c.logs_in));
        if (*c.logs_in) {
            EXPECT_TRUE(boxes.shown.empty());
            EXPECT_EQ(shell::LoginPrivilege(), QLatin1String(c.privilege));
            EXPECT_EQ(shell::LoginName(),
                      QLatin1String(std::string(c.name) == "renamed" ? "Anna" : "Ann"));
        } else {
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text, "Wrong ID or Password");
            EXPECT_TRUE(login.isVisible());
            EXPECT_EQ(LogIn(login, "bob", "pw"), "00000002") << "the other master still can";
        }
        EXPECT_EQ(members::Users().UserTableCount, 2) << "B's table as it was loaded";
    }
}

// B started where no master could log in. Once A stores one, B's next login asks for him, also
// when A stores him during the second in which B's window would let everybody in.
TEST_P(LoginAtTwoCopies, AMasterStoredAtAEndsTheOpenDoorAtB) {
    StartB({Member("00000001", "Ann", 5, "ann")});
    if (HasFatalFailure()) return;
    ASSERT_FALSE(members::HasLoginMaster(members::Users()));
    {
        F_MainLogin before;
        EXPECT_EQ(before.exec(), QDialog::Accepted) << "nobody to ask for yet";
        EXPECT_EQ(shell::LoginName(), "-----");
    }
    shell::LoginName().clear();
    F_MainLogin during;
    during.show();
    ASSERT_TRUE(during.NoMaster());
    AtA(QStringLiteral("UPDATE Member SET UserClass = '128' WHERE UserID = '00000001'"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !during.NoMaster(); }, 60000));
    EXPECT_TRUE(during.isVisible());
    EXPECT_NE(during.result(), QDialog::Accepted);
    EXPECT_TRUE(during.cmdOK->isEnabled());
    EXPECT_TRUE(during.txtID->text().isEmpty());
    EXPECT_TRUE(shell::LoginName().isEmpty()) << "nobody let in";
    EXPECT_EQ(LogIn(during, "ann", "pw"), "00000001");
    EXPECT_EQ(shell::LoginPrivilege(), "Master");

    F_MainLogin after;
    after.show();
    EXPECT_FALSE(after.NoMaster());
    EXPECT_TRUE(after.cmdOK->isEnabled());
    EXPECT_EQ(LogIn(after, "x", "pw"), "");
}

// A database that cannot be read lets nobody in: the window waits with the error, whether or not
// B's table knew a master, and logs in again once the database answers.
TEST_P(LoginAtTwoCopies, AnUnreadableDatabaseKeepsTheWindowWaiting) {
    for (const int user_class : {128, 5}) {
        SCOPED_TRACE(user_class);
        Exec(QStringLiteral("DELETE FROM Member"));
        StartB({Member("00000001", "Ann", user_class, "ann")});
        if (HasFatalFailure()) return;
        AtA(QStringLiteral("ALTER TABLE Member RENAME COLUMN UserClass TO Gone"));
        boxes.shown.clear();
        shell::LoginName().clear();
        F_MainLogin login;
        login.show();
        EXPECT_FALSE(login.NoMaster());
        EXPECT_FALSE(login.TimerDelay1000.isActive()) << "no second that lets everybody in";
        EXPECT_TRUE(login.lblError->isVisibleTo(&login));
        EXPECT_TRUE(login.lblError->text().startsWith(members::LoginUnreadableText({})));
        EXPECT_EQ(LogIn(login, "ann", "pw"), "");
        EXPECT_EQ(boxes.shown.size(), 1u);
        EXPECT_TRUE(!boxes.shown.empty() &&
                    boxes.shown[0].text.startsWith(members::LoginUnreadableText({})));
        EXPECT_TRUE(shell::LoginName().isEmpty());

        AtA(QStringLiteral("ALTER TABLE Member RENAME COLUMN Gone TO UserClass"));
        if (user_class == 128) {
            EXPECT_EQ(LogIn(login, "ann", "pw"), "00000001");
            EXPECT_FALSE(login.lblError->isVisibleTo(&login));
        } else {
            // Readable again and still without a master: the window lets everybody in.
            EXPECT_EQ(LogIn(login, "ann", "x"), "");
            EXPECT_TRUE(login.NoMaster());
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return login.result() == QDialog::Accepted; }, 60000));
            EXPECT_EQ(shell::LoginName(), "-----");
        }
    }
}

INSTANTIATE_BACKENDS(LoginAtTwoCopies);

}  // namespace
