// The operator login from the user table, the menu tree by privilege and settings, the screen
// lock and the menu's dispatch, through the windows and what they leave in the program state,
// the database and the day file.
#include <QComboBox>
#include <QDate>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTcpSocket>
#include <QTreeWidget>
#include <functional>
#include <memory>

#include "config/mod_pingtest.h"
#include "controllers/f_setholiday.h"
#include "controllers/f_setspecialfunction.h"
#include "data/controller_hold.h"
#include "data/polling.h"
#include "data/site_tables_db.h"
#include "data/user_password.h"
#include "data/user_table.h"
#include "data/user_table_db.h"
#include "engine/event_engine.h"
#include "mainscreen/f_panelstate.h"
#include "monitor/f_granted.h"
#include "monitor/f_panelalarm.h"
#include "monitor/f_panelmap.h"
#include "monitor/f_panelserver.h"
#include "shell/f_mainlogin.h"
#include "shell/f_setconfig.h"
#include "shell/menu_tree.h"
#include "shell/program_panels.h"
#include "shell/program_steps.h"
#include "shell_fixture.h"
#include "testing/fake_controllers.h"
#include "testing/program_state_reset.h"
#include "transfer/f_usersend.h"
#include "users/f_setuserdatabase.h"
#include "users/user_editing.h"

namespace {

// Member rows: UserID, first name, UserClass, login ID, stored password.
QString Member(const QString& user, const QString& name, int user_class, const QString& id,
               const QString& stored) {
    return QStringLiteral(
               "INSERT INTO Member (UserID, FirstName, UserClass, ID, Password) "
               "VALUES ('%1', '%2', '%3', '%4', '%5')")
        .arg(user, name)
        .arg(user_class)
        .arg(id, stored);
}

// Answers the next login window that opens with this ID and password, pressing OK. The poll
// belongs to owner, so one left unanswered dies with its test.
void AnswerLogin(QObject& owner, const QString& id, const QString& password) {
    auto* poll = new QTimer(&owner);
    QObject::connect(poll, &QTimer::timeout, [poll, id, password] {
        auto* login = qobject_cast<F_MainLogin*>(QApplication::activeModalWidget());
        if (!login || !login->isVisible() || !login->cmdOK->isEnabled()) return;
        poll->stop();
        poll->deleteLater();
        login->txtID->setText(id);
        login->txtPassword->setText(password);
        login->cmdOK->click();
    });
    poll->start(20);
}

// Answers the login windows that open with these IDs and passwords in turn, one OK each.
void AnswerLogins(QObject& owner, const QList<QPair<QString, QString>>& answers) {
    auto* poll = new QTimer(&owner);
    auto left = std::make_shared<QList<QPair<QString, QString>>>(answers);
    QObject::connect(poll, &QTimer::timeout, [poll, left] {
        auto* login = qobject_cast<F_MainLogin*>(QApplication::activeModalWidget());
        if (!login || !login->isVisible() || !login->cmdOK->isEnabled() || login->Checking())
            return;
        const auto [id, password] = left->takeFirst();
        if (left->isEmpty()) {
            poll->stop();
            poll->deleteLater();
        }
        login->txtID->setText(id);
        login->txtPassword->setText(password);
        login->cmdOK->click();
    });
    poll->start(20);
}

// Cancels every login window that waits for the operator: where nobody can log in, a waiting
// login is the fault, and the program's end that Cancel asks for shows it.
void CancelWaitingLogins(QObject& owner) {
    auto* poll = new QTimer(&owner);
    QObject::connect(poll, &QTimer::timeout, [] {
        auto* login = qobject_cast<F_MainLogin*>(QApplication::activeModalWidget());
        if (login && login->isVisible() && !login->NoMaster()) login->cmdCancel->click();
    });
    poll->start(50);
}

QStringList Keys(const QTreeWidget& tree) {
    QStringList keys;
    std::function<void(const QTreeWidgetItem*)> walk = [&](const QTreeWidgetItem* item) {
        keys << shell::MenuKey(*item);
        for (int i = 0; i < item->childCount(); ++i) walk(item->child(i));
    };
    for (int i = 0; i < tree.topLevelItemCount(); ++i) walk(tree.topLevelItem(i));
    return keys;
}

QTreeWidgetItem* Find(QTreeWidget& tree, const QString& key) {
    for (QTreeWidgetItemIterator it(&tree); *it; ++it)
        if (shell::MenuKey(**it) == key) return *it;
    return nullptr;
}

TEST(MenuTree, NodesByPrivilegeAndSettings) {
    struct Case {
        const char* what;
        bool master;
        int16_t tree, client;
        const char* inter;
        QStringList keys;
    };
    const QStringList master = {"root", "A00", "A01", "A04", "A02", "A03", "A05", "B00", "B01",
                                "B02",  "B03", "B04", "C00", "C01", "C02", "C03", "D00", "D01",
                                "D02",  "D03", "E00", "E01", "E02", "E03", "E04"};
    const Case cases[] = {
        {"master", true, 0, 0, "0", master},
        {"user",
         false,
         0,
         0,
         "0",
         {"root", "A00", "A03", "A05", "B00", "B01", "B02", "B03", "B04", "C00", "C01", "C02",
          "C03"}},
        {"master, TREE 1",
         true,
         1,
         0,
         "0",
         {"root", "A00", "A01", "A04", "A02", "A03", "A05", "B00", "B01", "B02", "B03", "B04"}},
        {"user, INTER 12 and a client server",
         false,
         0,
         1,
         "000000000001",
         {"root", "A00", "A03", "A05", "A06", "B00", "B01", "B02", "B03", "B04", "C00", "C01",
          "C02", "C03", "C04"}},
    };
    managertest::ResetProgramState();
    QTreeWidget tree;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetupConfig s;
        s.TreeMenuHideMonitor = c.tree;
        s.ClientEnable = c.client;
        s.INTER = QLatin1String(c.inter);
        shell::BuildMenuTree(tree, c.master, s);
        EXPECT_EQ(Keys(tree), c.keys);
        ASSERT_NE(tree.currentItem(), nullptr);
        EXPECT_EQ(shell::MenuKey(*tree.currentItem()), "root");
        for (QTreeWidgetItemIterator it(&tree); *it; ++it)
            if ((*it)->childCount() > 0) {
                EXPECT_TRUE((*it)->isExpanded());
            }
    }
    // Captions are the texts, two joined with one blank; the root and A06 are fixed.
    const std::pair<const char*, const char*> captions[] = {
        {"root", "Tolvane"},          {"A00", "User"},
        {"A03", "User Report"},       {"B01", "Event Report"},
        {"A06", "사용자별 최종출입"}, {"C04", "Client Monitoring"}};
    for (const auto& [key, caption] : captions)
        EXPECT_EQ(Find(tree, key)->text(0), QString::fromUtf8(caption)) << key;
}

class Login : public ShellTest {
  protected:
    void Users(const QStringList& rows) {
        MakeDatabase(rows);
        ASSERT_TRUE(Mod_Database::fnc_DBConnect());
        ASSERT_TRUE(Mod_Database::fnc_ReadUserTable());
    }
    QString StoredPassword(const QString& user) {
        QSqlQuery q(Mod_Database::MainConnection());
        q.prepare(QStringLiteral("SELECT Password FROM Member WHERE UserID = ?"));
        q.addBindValue(user);
        return q.exec() && q.next() ? q.value(0).toString() : QString();
    }
    QString DayFile() {
        QFile f(Path("History/H" + QDate::currentDate().toString(Qt::ISODate) + ".TXT"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // The start-up with the program's own login, label and tree behind the recording steps.
    void StartWithLogin() {
        shell::Seams().steps = &with_login;
        ASSERT_TRUE(Start());
        ASSERT_TRUE(ended.empty());
    }

    // The start-up with one member (none when empty) answering the login as `id`; the "Start"
    // line of the day file must end with `tail`.
    void ExpectStartLine(const QStringList& members, const char* id, const QString& tail) {
        MakeDatabase(members);
        MakeFolder(QStringLiteral("MultiLanguage"));
        WriteFile(QStringLiteral("MultiLanguage/LANGUAGE_ENG.TXT"), "");
        if (id) AnswerLogin(answers, QLatin1String(id), "pw");
        StartWithLogin();
        const QRegularExpression line("\"SYS,\\d{4}-\\d\\d-\\d\\d,\\d\\d:\\d\\d:\\d\\d,HOST-PC," +
                                      QRegularExpression::escape(tail) + "\"\r\n");
        EXPECT_TRUE(line.match(DayFile()).hasMatch()) << DayFile().toStdString();
    }

    QObject answers;
    shell::ProgramSteps program;
    managertest::RecordingMainScreenSteps with_login{trace, &program};
};

TEST_F(Login, UserTableDecides) {
    const QString hash = UserPassword::Hash("pw");
    Users({Member("00000001", "Ann", 128, "ann", hash), Member("00000002", "Bob", 127, "bob", hash),
           Member("00000003", "Cy", 5, "cy", hash), Member("00000004", "Dee", 200, "dee", "plain"),
           Member("00000005", "Eve", 5, "twin", hash), Member("00000006", "Fay", 128, "twin", hash),
           Member("00000007", "Gus", 5, "gus", "None"),
           Member("00000008", "Hal", 5, "None", hash)});
    struct Case {
        const char* id;
        const char* password;
        int user;  // 0: refused
        const char* privilege;
    };
    const Case cases[] = {
        {"ann", "pw", 1, "Master"}, {"bob", "pw", 2, "User"},
        {"cy", "pw", 3, "User"},    {"dee", "plain", 4, "Master"},
        {"ANN", "pw", 0, ""},       {"ann", "PW", 0, ""},
        {"ann", "pw ", 0, ""},      {"twin", "pw", 5, "User"},
        {"gus", "None", 0, ""},     {"gus", "", 0, ""},
        {"None", "pw", 0, ""},      {"", "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.id) + "/" + c.password);
        boxes.shown.clear();
        shell::LoginPrivilege().clear();
        F_MainLogin login;
        login.show();
        ASSERT_FALSE(login.NoMaster());
        EXPECT_EQ(login.txtPassword->echoMode(), QLineEdit::Password);
        login.txtID->setText(QString::fromUtf8(c.id));
        login.txtPassword->setText(QString::fromUtf8(c.password));
        login.cmdOK->click();
        if (c.user == 0) {
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text, "Wrong ID or Password");
            EXPECT_EQ(boxes.shown[0].title, "ERROR");
            EXPECT_TRUE(login.isVisible());
            EXPECT_EQ(login.txtID->text(), QString::fromUtf8(c.id));
            continue;
        }
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_EQ(login.result(), QDialog::Accepted);
        const QString user = QStringLiteral("0000000%1").arg(c.user);
        EXPECT_EQ(shell::LoginPrivilege(), c.privilege);
        EXPECT_EQ(shell::LoginUserID(), user);
        EXPECT_EQ(shell::LoginName(), members::Users().DisplayName[c.user]);
        EXPECT_EQ(shell::LoginUserName(), shell::LoginName());
    }
    // The plain value matched once and is a hash now, in memory and in Member.
    EXPECT_TRUE(UserPassword::IsHashed(StoredPassword("00000004")));
    EXPECT_TRUE(UserPassword::Matches(StoredPassword("00000004"), "plain"));
}

TEST_F(Login, WithoutAMasterEverybodyIsLetInAfterASecond) {
    Users({Member("00000001", "Ann", 127, "ann", UserPassword::Hash("pw"))});
    F_MainLogin login;
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(0, &login, [&] {
        EXPECT_TRUE(login.NoMaster());
        for (QLineEdit* box : {login.txtID, login.txtPassword}) {
            EXPECT_EQ(box->text(), "No Master");
            EXPECT_FALSE(box->isEnabled());
        }
        EXPECT_EQ(login.txtPassword->echoMode(), QLineEdit::Password);
        EXPECT_FALSE(login.cmdOK->isEnabled());
        EXPECT_FALSE(login.cmdCancel->isEnabled());
    });
    EXPECT_EQ(login.exec(), QDialog::Accepted);
    EXPECT_GE(clock.elapsed(), 900);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(shell::LoginPrivilege(), "Master");
    EXPECT_EQ(shell::LoginName(), "-----");
    QFile log(Path("err_" + QString::number(QDate::currentDate().year()) + ".txt"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("no master user"));
}

// The window holds the operator only while a master can log in: class 128 or more with a login
// ID and a password. A master stored without either lets everybody in, as no master does.
TEST_F(Login, OnlyAMasterWhoCanLogInHoldsTheWindow) {
    const QString hash = UserPassword::Hash("pw");
    struct Case {
        const char* name;
        QStringList members;
        bool held;
    };
    const Case cases[] = {
        {"no user", {}, false},
        {"a plain user who can log in", {Member("00000001", "Ann", 5, "ann", hash)}, false},
        {"a master with login ID None", {Member("00000001", "Ann", 128, "None", hash)}, false},
        {"a master with a login ID of blanks", {Member("00000001", "Ann", 128, "  ", hash)}, false},
        {"a master with password None", {Member("00000001", "Ann", 133, "ann", "None")}, false},
        {"a master with an empty password", {Member("00000001", "Ann", 133, "ann", "")}, false},
        {"a master who can log in", {Member("00000001", "Ann", 128, "ann", hash)}, true},
        {"one of two masters can log in",
         {Member("00000001", "Ann", 128, "None", "None"),
          Member("00000002", "Bob", 200, "bob", "plain")},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Mod_Database::fnc_DBClose();
        QFile::remove(Path("Database/Database.MDB"));
        Users(c.members);
        F_MainLogin login;
        login.show();
        EXPECT_EQ(login.NoMaster(), !c.held);
        EXPECT_EQ(login.cmdOK->isEnabled(), c.held);
        EXPECT_EQ(login.TimerDelay1000.isActive(), !c.held) << "lets everybody in after a second";
    }
}

// The window's events run while a password is checked: a login ID shared by three users costs
// three checks, every one of them off the window's thread.
TEST_F(Login, TheWindowAnswersWhileAPasswordIsChecked) {
    const QString hash = UserPassword::Hash("pw");
    Users({Member("00000001", "Ann", 5, "twin", hash), Member("00000002", "Bob", 5, "twin", hash),
           Member("00000003", "Cy", 128, "twin", UserPassword::Hash("cy"))});
    F_MainLogin login;
    login.show();
    login.txtID->setText("twin");
    login.txtPassword->setText("cy");
    int ticks_while_checking = 0;
    bool done = false;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (!login.Checking()) return;
        ++ticks_while_checking;
        EXPECT_FALSE(login.cmdOK->isEnabled()) << "no second OK meanwhile";
        login.reject();  // Esc: the check ends first
    });
    tick.start();
    QTimer::singleShot(0, &login, [&] {
        login.cmdOK->click();
        done = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 60000));
    EXPECT_GT(ticks_while_checking, 0);
    EXPECT_EQ(login.result(), QDialog::Accepted);
    EXPECT_EQ(shell::LoginUserID(), "00000003");
    EXPECT_EQ(shell::LoginPrivilege(), "Master");
    EXPECT_TRUE(login.txtID->isEnabled());
}

// A fresh site: the user editor stores a master with the login ID "None". The editor says that
// everybody still logs in as Master, and the lock and the unlock let the operator through.
TEST_F(Login, AFreshSiteStaysOpenAfterTheEditorStoresAMasterWithoutALogin) {
    MakeDatabase({});
    MakeFolder(QStringLiteral("MultiLanguage"));
    WriteFile(QStringLiteral("MultiLanguage/LANGUAGE_ENG.TXT"), "");
    StartWithLogin();
    F_MainScreen* main = shell::MainScreen();
    EXPECT_EQ(main->LabelLogIn->text(), "LogIn : Master (-----)");
    CancelWaitingLogins(answers);
    {
        F_SetUserDatabase editor;
        editor.findChild<QPushButton*>("cmdNew")->click();
        editor.findChild<QLineEdit*>("MaskEdUserID")->setText("00000007");
        editor.findChild<QLineEdit*>("TextFirstName")->setText("Kim");
        editor.findChild<QComboBox*>("ComboUserClass")->setCurrentIndex(1);  // Master
        editor.findChild<QLineEdit*>("TextLoginID")->setText("None");
        editor.findChild<QPushButton*>("cmdOK")->click();
        ASSERT_FALSE(boxes.shown.empty());
        EXPECT_EQ(boxes.shown.back().text, UserEditing::NoLoginMasterText());
    }
    QSqlQuery q(Mod_Database::MainConnection());
    ASSERT_TRUE(q.exec("SELECT UserClass, ID FROM Member") && q.next());
    EXPECT_GE(q.value(0).toInt(), 128);
    EXPECT_EQ(q.value(1).toString(), "None");
    ASSERT_TRUE(Mod_Database::fnc_ReadUserTable());  // as the next start loads it
    for (int16_t locked : {1, 0}) {
        SCOPED_TRACE(locked);
        main->cmdScreenLock_Click();  // the login closes itself after a second
        EXPECT_EQ(main->ScreenLocked, locked);
    }
    EXPECT_EQ(main->LabelLogIn->text(), "LogIn : Master (-----)");
    EXPECT_TRUE(ended.empty());
}

TEST_F(Login, StartEventWithoutAMaster) {
    ExpectStartLine({}, nullptr, "Start,None,None,None,None,None,None,Master LogIn : :None (None)");
    EXPECT_EQ(shell::MainScreen()->LabelLogIn->text(), "LogIn : Master (-----)");
}

TEST_F(Login, StartEventNamesTheMaster) {
    ExpectStartLine(
        {Member("00000012", "Ann Lee", 128, "ann", UserPassword::Hash("pw"))}, "ann",
        "Start,00000012,Ann Lee,None,None,None,None,Master LogIn : :Ann Lee (00000012)");
    EXPECT_EQ(shell::MainScreen()->LabelLogIn->text(), "LogIn : Master (Ann Lee)");
}

TEST_F(Login, MasterLocksAndAUserUnlocks) {
    const QString hash = UserPassword::Hash("pw");
    MakeDatabase(
        {Member("00000001", "Ann", 128, "ann", hash), Member("00000002", "Cy", 5, "cy", hash)});
    MakeFolder(QStringLiteral("MultiLanguage"));
    WriteFile(QStringLiteral("MultiLanguage/LANGUAGE_ENG.TXT"), "");
    AnswerLogin(answers, "ann", "pw");
    StartWithLogin();
    F_MainScreen* main = shell::MainScreen();
    EXPECT_EQ(Keys(*main->treeMenu).size(), 25);

    AnswerLogin(answers, "ann", "pw");
    main->cmdScreenLock_Click();
    EXPECT_EQ(main->ScreenLocked, 1);
    EXPECT_FALSE(main->treeMenu->isEnabled());
    EXPECT_EQ(main->LabelLogIn->text(), "Screen is locked");
    EXPECT_FALSE(main->close());  // refused while locked

    AnswerLogin(answers, "cy", "pw");
    main->cmdScreenLock_Click();
    EXPECT_EQ(main->ScreenLocked, 0);
    EXPECT_TRUE(main->treeMenu->isEnabled());
    EXPECT_EQ(Keys(*main->treeMenu).size(), 13);
    EXPECT_EQ(main->LabelLogIn->text(), "LogIn : User (Cy)");
    EXPECT_EQ(shell::LoginPrivilege(), "User");
}

// Another program copy on the same database changes the masters after this copy started: the
// lock and the unlock ask the database, not the table loaded at the start.
TEST_F(Login, TheLockAndTheUnlockFollowAnotherCopy) {
    const QString hash = UserPassword::Hash("pw");
    MakeDatabase(
        {Member("00000001", "Ann", 128, "ann", hash), Member("00000002", "Bob", 128, "bob", hash)});
    MakeFolder(QStringLiteral("MultiLanguage"));
    WriteFile(QStringLiteral("MultiLanguage/LANGUAGE_ENG.TXT"), "");
    AnswerLogin(answers, "ann", "pw");
    StartWithLogin();
    F_MainScreen* main = shell::MainScreen();
    const auto at_a = [this](const QString& sql) {
        QSqlDatabase a = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "copy_a");
        a.setDatabaseName(Path("Database/Database.MDB"));
        ASSERT_TRUE(a.open());
        ASSERT_TRUE(QSqlQuery(a).exec(sql));
        a.close();
    };
    at_a("DELETE FROM Member WHERE UserID = '00000001'");
    QSqlDatabase::removeDatabase("copy_a");
    boxes.shown.clear();
    AnswerLogins(answers, {{"ann", "pw"}, {"bob", "pw"}});
    main->cmdScreenLock_Click();
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "Wrong ID or Password") << "Ann was deleted at the other copy";
    EXPECT_EQ(main->ScreenLocked, 1);
    EXPECT_EQ(shell::LoginUserID(), "00000002");

    // A master stays, or everybody would be let in.
    at_a(Member("00000003", "Cy", 128, "cy", hash));
    QSqlDatabase::removeDatabase("copy_a");
    at_a("UPDATE Member SET UserClass = '5' WHERE UserID = '00000002'");
    QSqlDatabase::removeDatabase("copy_a");
    AnswerLogin(answers, "bob", "pw");
    main->cmdScreenLock_Click();
    EXPECT_EQ(main->ScreenLocked, 0);
    EXPECT_EQ(main->LabelLogIn->text(), "LogIn : User (Bob)") << "demoted at the other copy";
    EXPECT_EQ(Keys(*main->treeMenu).size(), 13);
    EXPECT_EQ(members::Users().UserTableCount, 2) << "the table as loaded at the start";
    EXPECT_TRUE(ended.empty());
}

class Dispatch : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        previous = Mod_PingTest::SetIcmpEchoer(&echo);
        QStringList statements = Members();
        statements << QStringLiteral(
                          "INSERT INTO SetupTcpip (RowOrder, ControllerName, ID, "
                          "Address, Port, Password, Fire) VALUES (1, 'Gate', '81', "
                          "'127.0.0.181', '%1', '0', '0')")
                          .arg(terminal.port);
        MakeDatabase(statements);
        MakeFolder(QStringLiteral("MultiLanguage"));
        WriteFile(QStringLiteral("MultiLanguage/LANGUAGE_ENG.TXT"), "");
        WriteSetup("[COMMUNICATION]\r\nISCommTypeTcpIp=1\r\n[INTERFACE]\r\nINTER=000000000001\r\n");
    }
    // The Member rows of the site; none: the user table is empty.
    virtual QStringList Members() { return {}; }
    void TearDown() override {
        Mod_TQ7000::fnc_DisconnectAll();
        ShellTest::TearDown();
        Mod_PingTest::SetIcmpEchoer(previous);
    }
    void DoubleClick(const QString& key) {
        F_MainScreen* main = shell::MainScreen();
        QTreeWidgetItem* node = Find(*main->treeMenu, key);
        ASSERT_NE(node, nullptr) << key.toStdString();
        main->treeMenu->setCurrentItem(node);
        main->treeMenu_DblClick();
    }
    managertest::AnsweringEcho echo;
    platform::IcmpEchoer* previous = nullptr;
    managertest::FakeController terminal{81, "127.0.0.181"};
};

TEST_F(Dispatch, EmptyUserTableRefusesSomeLeaves) {
    ASSERT_TRUE(Start());
    F_MainScreen* main = shell::MainScreen();
    shell::BuildMenuTree(*main->treeMenu, true, ::Setup());
    const std::pair<const char*, bool> leaves[] = {
        {"A04", true},  {"A03", true},  {"A05", true},  {"A06", true},  {"B03", true},
        {"B04", true},  {"C03", true},  {"A01", false}, {"A02", false}, {"B01", false},
        {"B02", false}, {"C01", false}, {"D02", false}, {"E04", false}, {"A00", false}};
    for (const auto& [key, refused] : leaves) {
        SCOPED_TRACE(key);
        boxes.shown.clear();
        trace.clear();
        switches::PollingEnabled() = 0;
        DoubleClick(QLatin1String(key));
        EXPECT_EQ(switches::PollingEnabled(), 1);
        if (refused) {
            ASSERT_EQ(boxes.shown.size(), 1u);
            EXPECT_EQ(boxes.shown[0].text, "[ERROR] User Database is empty");
            EXPECT_EQ(boxes.shown[0].title, "ERROR");
            EXPECT_TRUE(trace.isEmpty());
        } else {
            EXPECT_TRUE(boxes.shown.empty());
            const bool group = QLatin1String(key).endsWith(QLatin1String("00"));
            EXPECT_EQ(trace,
                      group ? QStringList{} : QStringList{"OpenMenuForm " + QLatin1String(key)});
        }
    }
}

// A leaf whose setting was switched off after the tree was built does nothing, not even the
// empty-table refusal that it would show when on.
TEST_F(Dispatch, SwitchedOffLeavesDoNothing) {
    ASSERT_TRUE(Start());
    F_MainScreen* main = shell::MainScreen();
    ::Setup().ClientEnable = 1;
    shell::BuildMenuTree(*main->treeMenu, true, ::Setup());
    ::Setup().INTER = QStringLiteral("000000000000");
    ::Setup().ClientEnable = 0;
    for (const char* key : {"A06", "C04"}) {
        SCOPED_TRACE(key);
        boxes.shown.clear();
        trace.clear();
        DoubleClick(QLatin1String(key));
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_TRUE(trace.isEmpty());
        EXPECT_EQ(switches::PollingEnabled(), 1);
    }
    ::Setup().INTER = QStringLiteral("000000000001");
    DoubleClick(QStringLiteral("A06"));
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "[ERROR] User Database is empty");
}

TEST_F(Dispatch, EveryMenuCaptionFitsTheTree) {
    ASSERT_TRUE(Start());
    F_MainScreen* main = shell::MainScreen();
    shell::BuildMenuTree(*main->treeMenu, true, ::Setup());
    main->treeMenu->expandAll();
    ASSERT_GT(main->treeMenu->viewport()->width(), 0);
    // Not a check: with PORTORA_SCREENSHOTS naming a folder, the tree as the window shows it.
    if (const QString shots = qEnvironmentVariable("PORTORA_SCREENSHOTS"); !shots.isEmpty())
        main->treeMenu->grab().save(shots + "/menutree.png");
    main->treeMenu->resizeColumnToContents(0);  // as wide as its widest caption
    EXPECT_LE(main->treeMenu->columnWidth(0), main->treeMenu->viewport()->width());
}

TEST_F(Dispatch, NoPassWhileBasicSetupIsOpen) {
    ASSERT_TRUE(Start());
    F_MainScreen* main = shell::MainScreen();
    shell::BuildMenuTree(*main->treeMenu, true, ::Setup());
    ASSERT_TRUE(QTest::qWaitFor([&] { return terminal.Commands().size() > 4; }, 5000));
    size_t seen = 0;
    int16_t polling = -1;
    QTimer::singleShot(300, [&] {
        seen = terminal.Commands().size();
        QTest::qWait(700);  // several polling ticks
        polling = switches::PollingEnabled();
        EXPECT_EQ(terminal.Commands().size(), seen) << "a pass reached the terminal";
        if (QWidget* form = QApplication::activeModalWidget()) form->close();
    });
    DoubleClick("D01");
    EXPECT_EQ(polling, 0);
    EXPECT_EQ(switches::PollingEnabled(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return terminal.Commands().size() > seen; }, 5000));
}

}  // namespace

namespace {

// A master user exists, so the login at a lock waits for the operator.
class LockDuringPass : public Dispatch {
  protected:
    QStringList Members() override {
        return {Member("00000001", "Ann", 128, "ann", UserPassword::Hash("pw"))};
    }
};

// Cancel at a lock opened while a record walk runs: the walk stores what the terminal already
// dropped, then the program ends.
TEST_F(LockDuringPass, CancelEndsAfterThePass) {
    constexpr int kRecords = 2000;
    constexpr uint32_t kDayStart = 622857600u;  // 2019-09-27 00:00:00, terminal time
    for (int i = 0; i < kRecords; ++i)
        terminal.device.AddAccessRecord(
            managertest::AccessRecord(kDayStart + static_cast<uint32_t>(i), 1000 + i, 1));
    QObject answers;
    bool locked_in_pass = false;
    auto* poll = new QTimer(&answers);
    QObject::connect(poll, &QTimer::timeout, [&] {
        if (terminal.device.Acknowledgements().empty() || locked_in_pass) return;
        locked_in_pass = true;  // the walk has begun on its controller's worker
        QTimer::singleShot(50, &answers, [] {
            if (auto* login = qobject_cast<F_MainLogin*>(QApplication::activeModalWidget()))
                login->cmdCancel->click();
        });
        shell::MainScreen()->cmdScreenLock_Click();
    });
    poll->start(5);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.empty(); }, 20000));
    EXPECT_TRUE(locked_in_pass);
    EXPECT_EQ(ended, std::vector<int>{0});
    QFile day(Path("History/H2019-09-27.TXT"));
    ASSERT_TRUE(day.open(QIODevice::ReadOnly));
    EXPECT_EQ(day.readAll().count("\"ACC,"), kRecords);
}

}  // namespace

namespace {

// Not a check: with PORTORA_SCREENSHOTS naming a folder (and a display, e.g. under xvfb-run),
// saves the login with and without a master user, the main window for a Master, a User and
// locked, and each tab of the settings window there as PNG files.
TEST_F(Login, Screenshots) {
    const QString folder = qEnvironmentVariable("PORTORA_SCREENSHOTS");
    if (folder.isEmpty()) GTEST_SKIP() << "PORTORA_SCREENSHOTS not set";
    auto shoot = [&](const QString& name) {
        QTest::qWait(300);
        ASSERT_TRUE(
            QApplication::primaryScreen()->grabWindow(0).save(folder + "/" + name + ".png"));
    };
    const QString hash = UserPassword::Hash("pw");
    MakeDatabase({Member("00000001", "Ann Lee", 128, "ann", hash),
                  Member("00000002", "Cy Young", 5, "cy", hash)});
    MakeFolder(QStringLiteral("MultiLanguage"));
    WriteFile(QStringLiteral("MultiLanguage/LANGUAGE_ENG.TXT"), "");
    WriteSetup("[COMMUNICATION]\r\nISCommTypeTcpIp=1\r\n");
    // The login as the start-up shows it, then answered.
    auto* poll = new QTimer(&answers);
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
        auto* login = qobject_cast<F_MainLogin*>(QApplication::activeModalWidget());
        if (!login || !login->isVisible()) return;
        poll->stop();
        login->txtID->setText("ann");
        login->txtPassword->setText("pw");
        shoot("login_master");
        login->cmdOK->click();
    });
    poll->start(50);
    StartWithLogin();
    F_MainScreen* main = shell::MainScreen();
    shoot("main_master");
    AnswerLogin(answers, "ann", "pw");
    main->cmdScreenLock_Click();
    shoot("main_locked");
    AnswerLogin(answers, "cy", "pw");
    main->cmdScreenLock_Click();
    shoot("main_user");

    members::Users().UserClass[1] = "5";  // no master any more
    F_MainLogin no_master;
    QTimer::singleShot(200, [&] { shoot("login_no_master"); });
    no_master.exec();

    F_SetConfig settings;
    QTimer::singleShot(0, [&] {
        for (int tab = 0; tab < settings.SSTab1->count(); ++tab) {
            settings.SSTab1->setCurrentIndex(tab);
            shoot(QStringLiteral("setconfig_tab%1").arg(tab + 1));
        }
        settings.reject();
    });
    settings.exec();
}

}  // namespace

namespace {

// With INTER position 2 the lock button brings the panels forward and never locks.
TEST_F(Login, NoLockWithTheScanButtons) {
    MakeDatabase({Member("00000001", "Ann", 128, "ann", UserPassword::Hash("pw"))});
    MakeFolder(QStringLiteral("MultiLanguage"));
    WriteFile(QStringLiteral("MultiLanguage/LANGUAGE_ENG.TXT"), "");
    WriteSetup("[INTERFACE]\r\nINTER=01\r\n");
    AnswerLogin(answers, "ann", "pw");
    StartWithLogin();
    F_MainScreen* main = shell::MainScreen();
    main->statePanel->hide();
    main->cmdScreenLock_Click();
    EXPECT_EQ(main->ScreenLocked, 0);
    EXPECT_TRUE(main->treeMenu->isEnabled());
    EXPECT_TRUE(main->statePanel->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace

namespace {

// The controller leaves open their windows modally, polling resting meanwhile.
TEST_F(Dispatch, ControllerLeavesOpenTheirWindows) {
    shell::ProgramSteps program;
    managertest::RecordingMainScreenSteps steps_with_forms{trace, &program};
    shell::Seams().steps = &steps_with_forms;
    ASSERT_TRUE(Start());
    F_MainScreen* main = shell::MainScreen();
    shell::BuildMenuTree(*main->treeMenu, true, ::Setup());
    const std::pair<const char*, const char*> leaves[] = {
        {"D02", "F_SetCommunication"}, {"D03", "F_SetController"}, {"E01", "F_SetSystemManagement"},
        {"E02", "F_SetHoliday"},       {"E03", "F_SetTimezone"},   {"E04", "F_SetSpecialFunction"}};
    for (const auto& [key, form] : leaves) {
        SCOPED_TRACE(key);
        QString opened;
        int16_t polling = -1;
        QTimer::singleShot(300, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) return;
            opened = modal->metaObject()->className();
            polling = switches::PollingEnabled();
            modal->close();
            if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->done(QDialog::Rejected);
        });
        DoubleClick(QLatin1String(key));
        EXPECT_EQ(opened, QLatin1String(form));
        EXPECT_EQ(polling, 0);
        EXPECT_EQ(switches::PollingEnabled(), 1);
    }
}

}  // namespace

namespace {

// The user editor's leaf opens it modally, polling resting meanwhile; its saves and deletions
// reach the site link's copy, and its removal events the engine's current event.
TEST_F(Dispatch, UserEditorLeafOpensTheEditor) {
    shell::ProgramSteps program;
    managertest::RecordingMainScreenSteps steps_with_forms{trace, &program};
    managertest::RecordingSiteLink site{trace};
    shell::Seams().steps = &steps_with_forms;
    shell::Seams().site = &site;
    ASSERT_TRUE(Start());
    F_MainScreen* main = shell::MainScreen();
    shell::BuildMenuTree(*main->treeMenu, true, ::Setup());
    ::Setup().INTER = QStringLiteral("000000100001");
    ::Setup().AutoDeleteFromDB = 1;
    boxes.answer = MsgAnswer::Yes;
    QString opened;
    int16_t polling = -1;
    QTimer::singleShot(300, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        opened = modal->metaObject()->className();
        polling = switches::PollingEnabled();
        if (auto* editor = qobject_cast<F_SetUserDatabase*>(modal)) {
            editor->cmdNew->click();
            editor->MaskEdUserID->setText(QStringLiteral("42"));
            editor->cmdOK->click();
            editor->cmdDelete->click();
        }
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->done(QDialog::Rejected);
    });
    trace.clear();
    DoubleClick(QStringLiteral("A01"));
    EXPECT_EQ(opened, QLatin1String("F_SetUserDatabase"));
    EXPECT_EQ(polling, 0);
    EXPECT_TRUE(trace.contains(QStringLiteral("fnc_quenbysave 1 1")))
        << trace.join(u',').toStdString();
    EXPECT_TRUE(trace.contains(QStringLiteral("fnc_quenbysave 2 1")))
        << trace.join(u',').toStdString();
    EXPECT_EQ(main->Engine().Event().EventDesc, "by PC (00000042:Name)");
    EXPECT_EQ(main->Engine().Event().EventPlace, "Gate");
    EXPECT_EQ(switches::PollingEnabled(), 1);
}

}  // namespace

namespace {

// A site with a user and the client monitoring server switched on, on loopback.
class MonitorDispatch : public Dispatch {
  protected:
    void SetUp() override {
        Dispatch::SetUp();
        WriteSetup(
            "[COMMUNICATION]\r\nISCommTypeTcpIp=1\r\n[INTERFACE]\r\nINTER=000000000001\r\n"
            "[OTHERS]\r\nClientEnable=1\r\nClientBind=127.0.0.1\r\n");
    }
    QStringList Members() override { return {Member("00000001", "Ann", 0, "ann", "x")}; }
};

// C03 opens the in/out panel modally; the server loaded hidden at start is shown by C04 and
// gets every event the engine hands the program's panels.
TEST_F(MonitorDispatch, InOutPanelAndClientMonitor) {
    shell::ProgramSteps program;
    program.panel_server_port = 0;
    managertest::RecordingMainScreenSteps steps_with_forms{trace, &program};
    shell::Seams().steps = &steps_with_forms;
    shell::ProgramPanels panels(program);
    shell::Seams().panels = &panels;
    ASSERT_TRUE(Start());
    F_MainScreen* main = shell::MainScreen();
    shell::BuildMenuTree(*main->treeMenu, true, ::Setup());
    ASSERT_NE(program.PanelServer(), nullptr);
    EXPECT_FALSE(program.PanelServer()->isVisible());
    DoubleClick("C04");
    EXPECT_TRUE(program.PanelServer()->isVisible());

    ASSERT_TRUE(
        QTest::qWaitFor([&] { return program.PanelServer()->Server().Listening(); }, 20000));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, program.PanelServer()->Server().Port());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return program.PanelServer()->Server().UsedSlots() == 1; }, 20000));
    EventRecord& event = shell::CurrentEvent();
    event = {"SYS",  "2024-03-07", "08:00:00", "Gate", "Start", "None",
             "None", "None",       "None",     "None", "None",  "None"};
    panels.SendActiveEvent();
    const QByteArray line =
        "SYS||Start||2024-03-07||08:00:00||Gate||None||None||None||None||None||None||None";
    QByteArray got;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            got += client.readAll();
            return got.size() >= line.size();
        },
        20000));
    EXPECT_EQ(got, line);

    QString opened;
    int16_t polling = -1;
    QTimer::singleShot(300, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        opened = modal->metaObject()->className();
        polling = switches::PollingEnabled();
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->done(QDialog::Rejected);
    });
    DoubleClick("C03");
    EXPECT_EQ(opened, "F_PanelInOut");
    EXPECT_EQ(polling, 0);
    EXPECT_EQ(switches::PollingEnabled(), 1);
}

// The alarm panel loaded hidden at start shows itself with each alarm; the cards go to the
// main window; C01 opens the map panel modeless and then only brings it forward.
TEST_F(MonitorDispatch, AlarmPanelCardsAndMapPanel) {
    shell::ProgramSteps program;
    program.panel_server_port = 0;
    managertest::RecordingMainScreenSteps steps_with_forms{trace, &program};
    shell::Seams().steps = &steps_with_forms;
    shell::ProgramPanels panels(program);
    shell::Seams().panels = &panels;
    ASSERT_TRUE(Start());
    F_MainScreen* main = shell::MainScreen();
    shell::BuildMenuTree(*main->treeMenu, true, ::Setup());
    F_PanelAlarm* alarm = program.PanelAlarm();
    ASSERT_NE(alarm, nullptr);
    EXPECT_FALSE(alarm->isVisible());
    EXPECT_EQ(main->statePanel->alarmPanel(), alarm);

    engine::EventRouter& router = main->Engine().Router();
    EventRecord& event = shell::CurrentEvent();
    event = {"SYS",  "2024-03-07", "08:00:00", "Gate", "Alarm", "None",
             "None", "None",       "None",     "None", "None",  "ALARM (BELL)"};
    router.SystemEvent_AlarmLevel();
    EXPECT_TRUE(alarm->isVisible());
    EXPECT_EQ(alarm->List().rowCount(), 1);

    router.GrantedPopupNext = 1;
    event.EventName = "Granted";
    router.AccessEvent_GrantedLevel();
    EXPECT_EQ(router.GrantedPopupOpen[1], 1);
    auto* card = main->findChild<F_Granted*>("F_Granted1");
    ASSERT_NE(card, nullptr);
    card->close();
    EXPECT_EQ(router.GrantedPopupOpen[1], 0);

    EXPECT_EQ(panels.MapPanelOpen(), 0);
    DoubleClick("C01");
    F_PanelMap* map = shell::MapPanel();
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(map->isVisible());
    EXPECT_EQ(panels.MapPanelOpen(), 1);
    DoubleClick("C01");
    EXPECT_EQ(shell::MapPanel(), map);
    map->close();
    EXPECT_EQ(panels.MapPanelOpen(), 0);
}

}  // namespace

namespace {

// Not a check: with PORTORA_SCREENSHOTS naming a folder, the holiday and special-function
// windows as a site would see them, saved there as PNG files.
TEST_F(Login, ControllerWindowScreenshots) {
    const QString folder = qEnvironmentVariable("PORTORA_SCREENSHOTS");
    if (folder.isEmpty()) GTEST_SKIP() << "PORTORA_SCREENSHOTS not set";
    MakeDatabase(
        {QStringLiteral("INSERT INTO Holidays (RowOrder, HolidayDate, HolidayName, Used) "
                        "VALUES (1, '2024-12-25', 'Christmas', '1'), (2, '2024-01-01', "
                        "'New Year', '1'), (3, '2024-05-01', 'Labour Day', '0')")});
    ASSERT_TRUE(Mod_Database::fnc_DBConnect());
    ASSERT_TRUE(Mod_Database::fnc_ReadHolidayTable());
    F_SetHoliday holidays;
    holidays.show();
    QTest::qWait(200);
    ASSERT_TRUE(holidays.grab().save(folder + "/setholiday.png"));
    F_SetSpecialFunction special;
    special.show();
    QTest::qWait(200);
    ASSERT_TRUE(special.grab().save(folder + "/setspecialfunction.png"));
}

}  // namespace

namespace {

class DispatchWithUser : public Dispatch {
  protected:
    QStringList Members() override {
        return {Member("00000001", "Ann", 128, "ann", UserPassword::Hash("pw"))};
    }
};

// The program's menu forms without its login, which a master user would make wait.
class MenuFormsOnly : public MainScreenSteps {
  public:
    void OpenMenuForm(F_MainScreen& window, const QString& key) override {
        program.OpenMenuForm(window, key);
    }
    shell::ProgramSteps program;
};

// The user transfer leaf opens its screen modally, polling resting meanwhile.
TEST_F(DispatchWithUser, TransferLeafOpensTheUserTransferScreen) {
    MenuFormsOnly forms;
    shell::Seams().steps = &forms;
    ASSERT_TRUE(Start());
    F_MainScreen* main = shell::MainScreen();
    shell::BuildMenuTree(*main->treeMenu, true, ::Setup());
    QString opened;
    int16_t polling = -1;
    QTimer::singleShot(300, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        opened = modal->metaObject()->className();
        polling = switches::PollingEnabled();
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->done(QDialog::Rejected);
    });
    DoubleClick(QStringLiteral("A04"));
    EXPECT_EQ(opened, QLatin1String("F_UserSend"));
    EXPECT_EQ(polling, 0);
    EXPECT_EQ(switches::PollingEnabled(), 1);
}

// The history leaves open their windows modally.
TEST_F(DispatchWithUser, HistoryLeavesOpenTheirWindows) {
    MenuFormsOnly forms;
    shell::Seams().steps = &forms;
    ASSERT_TRUE(Start());
    F_MainScreen* main = shell::MainScreen();
    shell::BuildMenuTree(*main->treeMenu, true, ::Setup());
    const std::pair<const char*, const char*> leaves[] = {
        {"A06", "F_WVUserLastEvent"}, {"B01", "F_PrintEvent"}, {"B02", "F_ViewAccess"}};
    for (const auto& [key, form] : leaves) {
        SCOPED_TRACE(key);
        QString opened;
        QTimer::singleShot(300, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) return;
            opened = modal->metaObject()->className();
            if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->done(QDialog::Rejected);
        });
        DoubleClick(QLatin1String(key));
        EXPECT_EQ(opened, QLatin1String(form));
    }
}

}  // namespace

namespace {

class FreshSite : public Dispatch {
  protected:
    QStringList Members() override { return {Member("00000001", "Ann", 0, "None", "None")}; }
};

// A fresh site: Receive User of a user the terminal holds as a manager makes him a master
// without a login. The table as the next start loads it lets the lock and the unlock through.
TEST_F(FreshSite, StaysOpenAfterAManagerIsReceived) {
    ASSERT_TRUE(Start());
    F_MainScreen* main = shell::MainScreen();
    fake::Bytes record(fake::kEnrollRecordSize, 0);
    record[4] = 1;   // a card
    record[20] = 1;  // the manager flag
    record[24] = 0xd2;
    record[25] = 0x04;
    record[26] = 0x01;
    terminal.device.PutUser(1, record);
    terminal.device.SetInfoWord(1, 5u << 19);  // class 5, zones and mode 0
    {
        F_UserSend form(main->Engine(), *shell::Seams().site, main);
        form.ListController->topLevelItem(0)->setCheckState(0, Qt::Checked);
        for (int r = 0; r < form.ListUser->topLevelItemCount(); ++r)
            form.ListUser->topLevelItem(r)->setCheckState(0, Qt::Checked);
        boxes.answer = MsgAnswer::Yes;
        form.cmdGetUser->click();
        EXPECT_EQ(form.LabelStatus->text(), "Receive : 1 / 1 ( Success )");
    }
    QSqlQuery q(Mod_Database::MainConnection());
    ASSERT_TRUE(q.exec("SELECT UserClass, ID, Password FROM Member") && q.next());
    EXPECT_EQ(q.value(0).toString(), "133");
    EXPECT_EQ(q.value(1).toString(), "None");
    ASSERT_TRUE(Mod_Database::fnc_ReadUserTable());
    QObject guard;
    CancelWaitingLogins(guard);
    for (int16_t locked : {1, 0}) {
        SCOPED_TRACE(locked);
        shell::LoginName().clear();
        main->cmdScreenLock_Click();  // the login closes itself after a second
        EXPECT_EQ(main->ScreenLocked, locked);
        EXPECT_EQ(shell::LoginName(), "-----");
        EXPECT_EQ(shell::LoginPrivilege(), "Master");
    }
    EXPECT_TRUE(ended.empty());
}

// A fresh site: a manager card enrolled at the terminal's keypad, read back by the polling pass
// with [OTHERS] AutoSaveEnUser=1, makes a master without a usable login. The table as the next
// start loads it lets the lock and the unlock through.
TEST_F(FreshSite, StaysOpenAfterAManagerIsEnrolledAtTheKeypad) {
    WriteSetup(
        "[COMMUNICATION]\r\nISCommTypeTcpIp=1\r\n[INTERFACE]\r\nINTER=000000000001\r\n"
        "[OTHERS]\r\nAutoSaveEnUser=1\r\n[TIMESET]\r\nTIME=1\r\n");
    fake::Bytes record(fake::kEnrollRecordSize, 0);
    record[4] = 1;   // a card
    record[20] = 1;  // the manager flag
    record[24] = 0xd2;
    record[25] = 0x04;
    terminal.device.PutUser(42, record);
    terminal.device.SetInfoWord(42, 5u << 19);
    // The system record of the enrolment: its time, the user, code 1 (a card).
    fake::Bytes enrolled(12, 0);
    const uint32_t words[3] = {622857600u + 8 * 3600, 42, 1 << 1};
    for (int w = 0; w < 3; ++w)
        for (int b = 0; b < 4; ++b) enrolled[4 * w + b] = static_cast<uint8_t>(words[w] >> (8 * b));
    terminal.device.AddSuperRecord(enrolled);
    ASSERT_TRUE(Start());
    F_MainScreen* main = shell::MainScreen();
    const auto stored = [] {
        QSqlQuery q(Mod_Database::MainConnection());
        return q.exec("SELECT UserClass, Password FROM Member WHERE UserID = '00000042'") &&
                       q.next()
                   ? q.value(0).toString() + u'/' + q.value(1).toString()
                   : QString();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !stored().isEmpty(); }, 30000));
    EXPECT_EQ(stored(), "133/None");
    ASSERT_TRUE(Mod_Database::fnc_ReadUserTable());
    QObject guard;
    CancelWaitingLogins(guard);
    for (int16_t locked : {1, 0}) {
        SCOPED_TRACE(locked);
        shell::LoginName().clear();
        main->cmdScreenLock_Click();  // the login closes itself after a second
        EXPECT_EQ(main->ScreenLocked, locked);
        EXPECT_EQ(shell::LoginName(), "-----");
    }
    EXPECT_TRUE(ended.empty());
}

}  // namespace
