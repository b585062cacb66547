/*
 * Starts and closes the program in a temporary folder and checks what it shows, records and leaves
 * behind. A typical test writes the database, settings and language files first, because the start
 * reads them, then calls Start() and compares the boxes, the trace and the main window with what
 * those files call for. Start() also succeeds when the program has ended, so a test has to look at
 * the recorded end codes to tell the two outcomes apart. Tests that start more than once must
 * reset the session and clear the recorders between passes. One test runs the real executable
 * instead, to see a signal end it.
 */
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>

#include "config/mod_languagetable.h"
#include "config/mod_setup.h"
#include "config/setup_config.h"
#include "data/polling.h"
#include "data/site_tables.h"
#include "data/user_table.h"
#include "mainscreen/f_panelstate.h"
#include "mainscreen/main_controls.h"
#include "shell/f_mainexit.h"
#include "shell/program_steps.h"
#include "shell/single_instance.h"
#include "shell/startup.h"
#include "shell_fixture.h"
#include "testing/special_file.h"

namespace {

// The row counts are what the start window must report: 2 controllers, 3 members, 1 holiday and 1
// time zone. The single letters in Timezone only fill its columns.
const QStringList kSite = {
    QStringLiteral("INSERT INTO SetupTcpip (RowOrder, ControllerName, ID, Address, Port, "
                   "Password, Fire) VALUES (1, 'Gate', '1', '127.0.0.1', '5005', '0', '0'), "
                   "(2, 'Annex', '2', '127.0.0.1', '5006', '0', '0')"),
    QStringLiteral("INSERT INTO Member (UserID, FirstName) VALUES ('1', 'Ann'), ('2', 'Bob'), "
                   "('3', 'Cy')"),
    QStringLiteral("INSERT INTO Holidays (RowOrder, HolidayDate, HolidayName, Used) VALUES "
                   "(1, '2024-12-25', 'Christmas', '1')"),
    QStringLiteral("INSERT INTO Timezone (RowOrder, TimeZoneNo, TimeZoneName, HolSTime1, "
                   "HolETime1, HolSTime2, HolETime2, MonSTime, MonETime, TueSTime, TueETime, "
                   "WedSTime, WedETime, ThuSTime, ThuETime, FriSTime, FriETime, SatSTime, "
                   "SatETime) VALUES (1, '1', 'Day', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', "
                   "'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p')"),
};

// Follows one complete start, from the files on disk through the rows of the start window to the
// first event in the main window's list.
TEST_F(ShellTest, StartsInStagesAndOpensTheMainWindow) {
    // The program's own login (no master user here), label and tree behind the recording.
    shell::ProgramSteps program;
    // Given a second argument, the recorder also passes steps on to the program's own ones, so the
    // login label and the tree are really filled.
    managertest::RecordingMainScreenSteps with_login{trace, &program};
    shell::Seams().steps = &with_login;
    MakeDatabase(kSite);
    // A service ID typed into the file in clear.
    WriteSetup("[COMMUNICATION]\r\nISCommTypeTcpIp=1\r\n[SERVICE]\r\nID=installer\r\n");
    MakeFolder(QStringLiteral("MultiLanguage"));
    // The name is in mixed case on purpose: the program reports LANGUAGE_ENG.TXT further down and
    // must still find this file where case counts. Only entry 11 is given, so the "Access Event"
    // tab checked below shows a text that does not come from the file.
    WriteFile(QStringLiteral("MultiLanguage/Language_Eng.txt"), "11,tab,Events of the system\r\n");
    ASSERT_TRUE(Start());
    // The clear ID must be replaced by its Argon2id hash in the file itself, not just in memory,
    // hence the second look at the raw bytes.
    EXPECT_TRUE(Mod_Setup::ReadIniSetup("SERVICE", "ID").startsWith("$argon2id$"));
    EXPECT_FALSE(ReadFile(QStringLiteral("SystemSetup/Setup.INI")).contains("installer"));
    ASSERT_TRUE(ended.empty());
    // The streamed text is evaluated only when the expectation fails, that is when a box exists,
    // so shown[0] is not read from an empty list.
    EXPECT_TRUE(boxes.shown.empty()) << boxes.shown[0].text.toStdString();

    // The test made only the folders for its database, settings and language file; the start has
    // to create whatever else the list names.
    for (const char* folder : Startup::kWorkingFolders) {
        EXPECT_TRUE(QFileInfo(Path(QLatin1String(folder))).isDir()) << folder;
    }
    // Compares the whole list, so a stage that is missing, repeated or out of order fails here.
    EXPECT_EQ(statuses,
              (QStringList{"Read Setup File", "Read Communication Setup", "Read member table In DB",
                           "Read holiday table In DB", "Read timezone table In DB",
                           "Read language table In *.txt", "Welcome to Portora_DUZE"}));
    const QStringList rows = {"Tcp/Ip", "2", "3", "1", "1", "English"};
    // Window rows count from 1 and the list from 0: row 2, the controllers, is compared with
    // rows[1], "2". Row 1 follows from ISCommTypeTcpIp=1.
    for (int r = 1; r <= 6; ++r) {
        EXPECT_EQ(Row(r), rows[r - 1]) << r;
        EXPECT_FALSE(shell::StartWindow()->RowCheck[r]->isHidden()) << r;
    }
    // Has to stop the test when it fails, because back() on an empty vector is undefined.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
    EXPECT_EQ(shell::StartWindow()->ProgressBar1->value(), 100);
    // The start window is closed by now but can still be read, since Start() switched off its
    // deletion on close.
    EXPECT_FALSE(shell::StartWindow()->isVisible());
    EXPECT_EQ(Mod_LanguageTable::LanguageFileName(), QStringLiteral("LANGUAGE_ENG.TXT"));

    F_MainScreen* main = shell::MainScreen();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->windowTitle(), QStringLiteral("[PORTORA-DIRI Version 3.2.2.0] "));
    EXPECT_EQ(main->SSTabSystem->tabText(0), QStringLiteral("Events of the system"));
    EXPECT_EQ(main->SSTabAccess->tabText(0), QStringLiteral("Access Event"));
    EXPECT_TRUE(main->Timer1.isActive());
    EXPECT_TRUE(main->EventTimer_Tq7000.isActive());
    EXPECT_EQ(switches::PollingEnabled(), 1);
    EXPECT_TRUE(Mod_Database::IsOpen());
    // These lists count from 1, so the second controller is at [2]. User '3' is held padded to
    // eight digits, as 00000003.
    EXPECT_EQ(site::Controllers().ControllerName[2], QStringLiteral("Annex"));
    EXPECT_EQ(members::Users().UserID[3], QStringLiteral("00000003"));
    // The login has to come before its label is written, and the tree is filled last.
    EXPECT_EQ(trace,
              (QStringList{"LoadAlarmPanel", "ShowLogin", "WriteLoginLabel", "setTreeView"}));
    EXPECT_EQ(main->LabelTotalController->text(), QStringLiteral("Total:2"));
    // The state panel gets a row for each of the two controllers although it is not on view.
    EXPECT_EQ(main->statePanel->grid()->rowCount(), 2);
    EXPECT_FALSE(main->statePanel->isVisible());

    // The "Start" event heads the system list.
    QTreeWidget* system = main->controls->SystemList;
    // An ASSERT, because topLevelItem(0) is null on an empty list and is dereferenced next.
    ASSERT_EQ(system->topLevelItemCount(), 1);
    const QTreeWidgetItem* start = system->topLevelItem(0);
    EXPECT_EQ(start->text(1), QStringLiteral("HOST-PC"));
    EXPECT_EQ(start->text(2), QStringLiteral("Start"));
    // No master user exists in this database, so the login goes through without a name and the
    // event says None.
    EXPECT_EQ(start->text(3), QStringLiteral("Master LogIn : :None (None)"));
    EXPECT_TRUE(
        start->text(0).startsWith(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    // The event record is shared state. Once the "Start" entry is in the list it must be back at
    // None, or the next event would begin with old values.
    EXPECT_EQ(shell::CurrentEvent().EventName, QStringLiteral("None")) << "cleared again";
}

// One start with its INTER text, in which position n is the nth character from the left:
// "1000100001" has positions 1, 5 and 10 on.
struct InterCase {
    const char* inter;
    int16_t client;
    // Whether Timer1 must run once the main window is open.
    bool clock;
    QStringList steps;  // the optional steps that ran
};

// Starts the program once for each case in the same folder. Only Setup.INI changes between passes,
// so the database and the language file are made once, before the loop.
TEST_F(ShellTest, InterPositionsChooseTheOptionalSteps) {
    // The first two cases differ in length only: the single "0" leaves Timer1 running, ten zeros
    // stop it. Neither may run an optional step.
    const InterCase cases[] = {
        {"0", 0, true, {}},
        {"0000000000", 0, false, {}},
        {"1000100001", 1, true, {"fnc_ReadConnIni", "StartKiosk", "LoadPanelServer"}},
    };
    MakeDatabase();
    MakeFolder(QStringLiteral("MultiLanguage"));
    WriteFile(QStringLiteral("MultiLanguage/LANGUAGE_ENG.TXT"), "");
    for (const InterCase& c : cases) {
        WriteSetup(QByteArray("[INTERFACE]\r\nINTER=") + c.inter +
                   "\r\n[OTHERS]\r\nClientEnable=" + QByteArray::number(c.client) + "\r\n");
        // The trace and the kiosk path outlive a start, so both are emptied here; what is found
        // below then belongs to this pass.
        trace.clear();
        shell::KioskDatabasePath().clear();
        ASSERT_TRUE(Start()) << c.inter;
        EXPECT_EQ(shell::MainScreen()->Timer1.isActive(), c.clock) << c.inter;
        // The trace also holds steps outside the choice, such as the loading of the alarm panel.
        // Picking out the three optional ones keeps their order and leaves the others out of the
        // comparison.
        QStringList optional;
        for (const QString& s : trace) {
            if (s == u"fnc_ReadConnIni" || s == u"StartKiosk" || s == u"LoadPanelServer") {
                optional << s;
            }
        }
        EXPECT_EQ(optional, c.steps) << c.inter;
        // The path must be set exactly when optional steps are expected: empty for the first two
        // cases, filled for the third.
        EXPECT_EQ(shell::KioskDatabasePath().isEmpty(), c.steps.isEmpty()) << c.inter;
        EXPECT_TRUE(shell::MainScreen()->EventTimer_Tq7000.isActive()) << c.inter;
        // The same two calls in the same order as in TearDown, so the next pass opens new windows
        // and a new database connection.
        shell::ResetSession();
        Mod_Database::fnc_DBClose();
    }
}

// The first instance is held by the test itself, for the same folder; the program then has to give
// up before it does any work.
TEST_F(ShellTest, ASecondCopyIsRefusedBeforeItTouchesAnything) {
    shell::SingleInstance first(dir.path());
    ASSERT_TRUE(first.TryAcquire());
    // Calls StartProgram directly: the refusal is its return value, and there is nothing to wait
    // for.
    EXPECT_FALSE(shell::StartProgram());
    EXPECT_EQ(ended, std::vector<int>{1});
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text,
              QStringLiteral("The job has already been executed. Please check?"));
    EXPECT_EQ(boxes.shown[0].title, QStringLiteral("Confirm"));
    EXPECT_EQ(boxes.shown[0].icon, MsgIcon::Information);
    // The folder must still list nothing, so the refusal has to come before any folder, settings
    // file or log is made in it, and holding the instance must not leave a visible file there
    // either.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

// Leaves out MakeDatabase. TYPE=2 asks for another kind of database, yet the missing file must
// stop the start first.
TEST_F(ShellTest, MissingDatabaseStopsWhateverTheSettingsSay) {
    WriteSetup("[DATABASE]\r\nTYPE=2\r\n");
    ASSERT_TRUE(Start());
    EXPECT_EQ(ended, std::vector<int>{1});
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("No Database, Please Re-Setup"));
    EXPECT_EQ(boxes.shown[0].title, QStringLiteral("Error"));
    EXPECT_EQ(boxes.shown[0].icon, MsgIcon::Critical);
    // DatabaseType still at 0 rather than the 2 in the file proves the order: the database check
    // comes before the settings are read. The leading :: is needed because GoogleTest's Test class
    // has a private member called Setup that would hide the function.
    EXPECT_EQ(::Setup().DatabaseType, 0) << "the settings were not read";
    EXPECT_EQ(shell::MainScreen(), nullptr);
}

// LANGUAGE=1 selects Korean, but only an English file exists. Its entry 26 says "Anders" so that a
// fallback to the wrong file would be noticed; the built-in "Start" must stay.
TEST_F(ShellTest, MissingLanguageFileKeepsTheBuiltInTexts) {
    MakeDatabase();
    WriteSetup("[GENERAL]\r\nLANGUAGE=1\r\n");
    MakeFolder(QStringLiteral("MultiLanguage"));
    WriteFile(QStringLiteral("MultiLanguage/LANGUAGE_ENG.TXT"), "26,x,Anders\r\n");
    ASSERT_TRUE(Start());
    // Unlike a missing database, a missing language file is told in a box and does not end the
    // program.
    EXPECT_TRUE(ended.empty());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("[ERROR] No Language file, Please Re-Setup"));
    EXPECT_EQ(boxes.shown[0].title, QStringLiteral("ERROR"));
    EXPECT_EQ(Row(6), QStringLiteral("Korean"));
    EXPECT_EQ(Mod_LanguageTable::LanguageFileName(), QStringLiteral("LANGUAGE_KOR.TXT"));
    EXPECT_EQ(Mod_LanguageTable::LanguageTable()[26], QStringLiteral("Start"));
    EXPECT_NE(shell::MainScreen(), nullptr);
}

// The settings end in the middle of a key, without a line end. The start must report that, go on,
// and take nothing from the broken line.
TEST_F(ShellTest, ABrokenSettingsFileIsToldAndTheStartGoesOnWithDefaults) {
    // Cut inside its last line (the unit tests hold the other kinds of damage).
    const QByteArray cut = "[COMMUNICATION]\r\nISCommTy";
    MakeDatabase(kSite);
    WriteSetup(cut);
    MakeFolder(QStringLiteral("MultiLanguage"));
    WriteFile(QStringLiteral("MultiLanguage/LANGUAGE_ENG.TXT"), "");
    ASSERT_TRUE(Start());
    EXPECT_TRUE(ended.empty());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].text.startsWith("The settings file "))
        << boxes.shown[0].text.toStdString();
    EXPECT_TRUE(boxes.shown[0].text.contains("(it is cut short)"));
    EXPECT_TRUE(ErrorLog().contains("F_MainProgramStart - LoadSetup_err"));
    // The file must be unchanged byte for byte: a start that wrote its defaults over it would
    // destroy what the user could still repair.
    EXPECT_EQ(ReadFile(QStringLiteral("SystemSetup/Setup.INI")), cut);
    // Stays 0 because the cut key "ISCommTy" must not count as ISCommTypeTcpIp.
    EXPECT_EQ(::Setup().ISCommTypeTcpIp, 0);
}

// One path the program uses, with something other than a regular file put in its place.
struct SpecialFileCase {
    // Becomes part of the test's name, for which GoogleTest takes only letters, digits and
    // underscores.
    const char* name;
    const char* file;  // below the program folder; empty: today's day file
    bool folder;       // a folder in its place, else a FIFO
    const char* box;   // start of the one box shown; none when empty
    const char* says;  // in the box, or else in the error log
};

class SpecialFile : public ShellTest, public ::testing::WithParamInterface<SpecialFileCase> {};

// Opening a FIFO can block until someone opens the other end, so a plain open in the start could
// hang for good. Each case must instead end in a box or a log entry, with the main window open.
TEST_P(SpecialFile, InPlaceOfAFileIsAnUnreadableFile) {
    const SpecialFileCase& c = GetParam();
    // For 25 December 2024 the day file would be History/H2024-12-25.TXT.
    const QString file = *c.file ? QString::fromLatin1(c.file)
                                 : QStringLiteral("History/H") +
                                       QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) +
                                       QStringLiteral(".TXT");
    MakeDatabase();
    WriteSetup("[GENERAL]\r\nLANGUAGE=0\r\n");
    MakeFolder(QStringLiteral("MultiLanguage"));
    WriteFile(QStringLiteral("MultiLanguage/LANGUAGE_ENG.TXT"), "");
    // The settings and language files were just written as regular files, and a FIFO cannot be
    // made where something exists. For the day file there is nothing to remove and the call simply
    // fails.
    QFile::remove(Path(file));
    if (c.folder)
        MakeFolder(file);
    else
        ASSERT_TRUE(managertest::MakeFifo(Path(file)));
    bool started = false;
    // The limit has to come from outside: a blocked open does not return to the event loop, so the
    // 20 second wait inside Start() would not run out. The result is carried out through the
    // captured variable.
    EXPECT_TRUE(
        managertest::EndsWithin(std::chrono::seconds(15), Path(file), [&] { started = Start(); }));
    ASSERT_TRUE(started);
    EXPECT_TRUE(ended.empty());
    EXPECT_NE(shell::MainScreen(), nullptr);
    if (*c.box) {
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_TRUE(boxes.shown[0].text.startsWith(QLatin1String(c.box)))
            << boxes.shown[0].text.toStdString();
        EXPECT_TRUE(boxes.shown[0].text.contains(QLatin1String(c.says)));
    } else {
        EXPECT_TRUE(boxes.shown.empty()) << boxes.shown[0].text.toStdString();
        // The entry must name the full path, so a complaint about some other file does not pass.
        EXPECT_TRUE(ErrorLog().contains(QLatin1String(c.says) + Path(file)))
            << ErrorLog().toStdString();
    }
    const QFileInfo left(Path(file));
    // A FIFO exists but is not a regular file, so this also fails if the program replaced it with
    // a file of its own.
    EXPECT_TRUE(c.folder ? left.isDir() : left.exists() && !left.isFile()) << "left as it was";
}

// The two cases with an empty file name are about today's day file, once as a FIFO and once as a
// folder. The lambda names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Startup, SpecialFile,
    ::testing::Values(SpecialFileCase{"FifoForTheSettings", "SystemSetup/Setup.INI", false,
                                      "The settings file ", "(it is not a file)"},
                      SpecialFileCase{"FifoForTheLanguageFile", "MultiLanguage/LANGUAGE_ENG.TXT",
                                      false, "[ERROR in MultiLanguage File](cannot open ", ""},
                      SpecialFileCase{"FifoForTodaysDayFile", "", false, "", "cannot write "},
                      SpecialFileCase{"FolderForTodaysDayFile", "", true, "", "cannot write "}),
    [](const auto& info) { return std::string(info.param.name); });

// One fault that must end the start with code 1 and a single box.
struct StopCase {
    const char* name;
    // Empty means that there is no Setup.INI at all, not an empty one.
    QByteArray setup;
    // Statements run on the new database before the start.
    QStringList rows;
    const char* message;  // start of the one box shown
    // Whether the start must also ask for the settings form, seen as ShowSetConfig in the trace.
    bool settings_form;
};

// Covers faults met while connecting and while reading the controllers. In both the connection has
// to be closed again and the main window must not open.
TEST_F(ShellTest, DatabaseFaultsStopCleanly) {
    // One controller too many: 401 rows, each with its own RowOrder and ID. Both %1 in the
    // statement take the same number.
    QStringList too_many;
    for (int i = 1; i <= 401; ++i) {
        too_many << QStringLiteral(
                        "INSERT INTO SetupSerial (RowOrder, ControllerName, ID, Port) "
                        "VALUES (%1, 'c', '%1', '1')")
                        .arg(i);
    }
    // The second case leaves out Port, so that column is NULL. The first two use SetupSerial
    // because without settings the TCP/IP switch is 0. Only the last case, TYPE=1, expects the
    // settings form.
    const StopCase cases[] = {
        {"401st controller", "", too_many,
         "[ERROR] Read Controller Information Database Error message:", false},
        {"null controller column",
         "",
         {"INSERT INTO SetupSerial (RowOrder, ControllerName, ID) VALUES (1, 'c', '1')"},
         "[ERROR] Read Controller Information Database Error message:",
         false},
        {"odbc driver missing",
         "[DATABASE]\r\nTYPE=2\r\nINITIALCATALOG=No Such Driver\r\n",
         {},
         "[ERROR] Database Connection Error message:",
         false},
        {"sql server unreachable",
         "[DATABASE]\r\nTYPE=1\r\n",
         {},
         "[ERROR] Database Connection Error message:",
         true},
    };
    for (const StopCase& c : cases) {
        // Removes the previous pass's database with its rows; otherwise the 401 controllers would
        // still be there and hide the next fault.
        QDir(Path(QStringLiteral("Database"))).removeRecursively();
        MakeDatabase(c.rows);
        // No file for the defaults: an empty one is a broken file, told in a box of its own.
        if (c.setup.isEmpty())
            QFile::remove(Path(QStringLiteral("SystemSetup/Setup.INI")));
        else
            WriteSetup(c.setup);
        // Cleared for each pass, since the checks below demand exactly one end code and one box.
        ended.clear();
        boxes.shown.clear();
        trace.clear();
        ASSERT_TRUE(Start()) << c.name;
        EXPECT_EQ(ended, std::vector<int>{1}) << c.name;
        ASSERT_EQ(boxes.shown.size(), 1u) << c.name;
        EXPECT_TRUE(boxes.shown[0].text.startsWith(QLatin1String(c.message)))
            << c.name << ": " << boxes.shown[0].text.toStdString();
        EXPECT_EQ(trace.contains(QStringLiteral("ShowSetConfig")), c.settings_form) << c.name;
        EXPECT_FALSE(Mod_Database::IsOpen()) << c.name;
        EXPECT_EQ(shell::MainScreen(), nullptr) << c.name;
        // No closing of the database is needed here, as the check above already expects the start
        // to have closed it.
        shell::ResetSession();
    }
}

// The close is not immediate: the request stops the work and starts a timer, and the timer's ticks
// close the database, move the bar of the exit window and finally end the program.
TEST_F(ShellTest, CloseRequestRunsTheTimedSequenceOnce) {
    MakeDatabase(kSite);
    MakeFolder(QStringLiteral("MultiLanguage"));
    WriteFile(QStringLiteral("MultiLanguage/LANGUAGE_ENG.TXT"), "");
    ASSERT_TRUE(Start());
    F_MainScreen* main = shell::MainScreen();
    QElapsedTimer clock;
    clock.start();
    // close() returns false because the window turns the event down; it stays open while the
    // sequence runs.
    EXPECT_FALSE(main->close());
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(switches::PollingEnabled(), 0);
    EXPECT_FALSE(main->EventTimer_Tq7000.isActive());
    EXPECT_TRUE(main->TimerCloseDelay.isActive());
    // A restarted timer would be back at its full interval, which is never below this value, so a
    // smaller remainder after the second request proves that the timer was left alone.
    const int remaining = main->TimerCloseDelay.remainingTime();
    QTest::qWait(30);
    main->close();  // a second request changes nothing
    EXPECT_LT(main->TimerCloseDelay.remainingTime(), remaining);

    // The first of three ticks: the database is closed and the bar stands at 1 of 3.
    ASSERT_TRUE(QTest::qWaitFor([&] { return main->CloseTickCount == 1; }, 2000));
    EXPECT_FALSE(Mod_Database::IsOpen());
    ASSERT_NE(main->ExitWindow(), nullptr);
    EXPECT_TRUE(main->ExitWindow()->isVisible());
    EXPECT_EQ(main->ExitWindow()->ProgressBar1->maximum(), 3);
    EXPECT_EQ(main->ExitWindow()->ProgressBar1->value(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ended.empty(); }, 3000));
    EXPECT_EQ(ended, std::vector<int>{0});
    // Measured from before the request, so an end that skipped the delays fails here.
    EXPECT_GE(clock.elapsed(), 350);
    // The end is only recorded, so the windows still exist and can be read afterwards.
    EXPECT_EQ(main->ExitWindow()->ProgressBar1->value(), 3);
    EXPECT_FALSE(main->ExitWindow()->isVisible());
    EXPECT_FALSE(main->TimerCloseDelay.isActive());
    EXPECT_TRUE(boxes.shown.empty());
}

// The lock must be looked at before anything is stopped. Polling, the event timer and the database
// therefore have to be as they were, in contrast to an accepted request.
TEST_F(ShellTest, CloseWhileLockedOnlySaysSo) {
    MakeDatabase();
    MakeFolder(QStringLiteral("MultiLanguage"));
    WriteFile(QStringLiteral("MultiLanguage/LANGUAGE_ENG.TXT"), "");
    ASSERT_TRUE(Start());
    F_MainScreen* main = shell::MainScreen();
    main->ScreenLocked = 1;
    EXPECT_FALSE(main->close());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, QStringLiteral("Screen is locked"));
    EXPECT_TRUE(boxes.shown[0].title.isEmpty());
    EXPECT_EQ(switches::PollingEnabled(), 1);
    EXPECT_TRUE(main->EventTimer_Tq7000.isActive());
    EXPECT_FALSE(main->TimerCloseDelay.isActive());
    EXPECT_TRUE(Mod_Database::IsOpen());
}

// The program itself, as the README's run command starts it: a termination signal is a close
// request, and the close sequence ends the process normally.
TEST_F(ShellTest, TerminationSignalClosesTheProgramThroughTheCloseSequence) {
    MakeDatabase(kSite);
    MakeFolder(QStringLiteral("MultiLanguage"));
    WriteFile(QStringLiteral("MultiLanguage/LANGUAGE_ENG.TXT"), "");

    // Runs outside this process, so the recording seams do not apply and the real exit code can be
    // seen. If a check fails early, destroying this object kills the program.
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(PORTORA_DUZE), {QStringLiteral("--folder"), dir.path()});
    ASSERT_TRUE(program.waitForStarted(5000));
    // The setup file appears at the first stage; the request may come before the main window
    // is open, and is then served as soon as it is.
    const QString ini = dir.filePath(QStringLiteral("SystemSetup/Setup.INI"));
    // The test writes no settings itself, so the file can only come from the program and shows
    // that its start is under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(ini); }, 20000));
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(20000));
    // Without a handler for the signal the process would die from it, and Qt would report
    // CrashExit instead.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
}

// Not a check: with PORTORA_SCREENSHOT set (and a display, e.g. under xvfb-run), saves the
// open main window as a PNG there.
TEST_F(ShellTest, Screenshot) {
    const QString target = qEnvironmentVariable("PORTORA_SCREENSHOT");
    if (target.isEmpty()) GTEST_SKIP() << "PORTORA_SCREENSHOT not set";
    MakeDatabase(kSite);
    MakeFolder(QStringLiteral("MultiLanguage"));
    WriteFile(QStringLiteral("MultiLanguage/LANGUAGE_ENG.TXT"), "");
    WriteSetup("[COMMUNICATION]\r\nISCommTypeTcpIp=1\r\n");
    ASSERT_TRUE(Start());
    // Keeps the event loop running for half a second so that the window is fully painted.
    QTest::qWait(500);
    F_MainScreen* main = shell::MainScreen();
    // Window 0 stands for the whole screen, so anything else on the display is in the picture too.
    const QPixmap shot = main->screen()->grabWindow(0);
    ASSERT_TRUE(shot.save(target, "PNG"));
}

}  // namespace
