// The Excel import, headless, on SQLite and on the PostgreSQL server of the test run: what
// Member and the user table hold afterwards, the log lines and the messages.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "crafted_workbooks.h"
#include "data/login_masters.h"
#include "data/mod_database.h"
#include "data/user_password.h"
#include "data/user_table.h"
#include "data/user_table_db.h"
#include "testing/database_backends.h"
#include "testing/program_folder_test.h"
#include "testing/schema_database.h"
#include "testing/xlsx_workbook.h"
#include "users/f_setuserexcel.h"

namespace {

using managertest::Backend;

// PORTORA_WORKBOOKS is joined to "/" while compiling, so the build has to define it as a plain
// string literal. The name is appended unchecked; a name without a file gives a path that fails
// later, when the import opens it.
QString Workbook(const QString& name) {
    return QStringLiteral(PORTORA_WORKBOOKS "/") + name;
}

// The 15 columns the import writes, in the workbook's order.
const char* const kColumns =
    "UserID, FirstName, MiddleName, LastName, CardType, FacilityCode, CardID, CompanyID, "
    "Department, Position, UserClass, ID, Password, TimeZoneNo1, TimeZoneNo2";

// Each test starts from the same state: two old users in Member and in members::Users(), a fresh
// form, and message boxes that answer Yes. The tests drive the form through its buttons and its
// chooseFile hook, then compare Member, the user table in memory, the list and the boxes shown.
class SetUserExcel : public managertest::ProgramFolderTest,
                     public ::testing::WithParamInterface<Backend> {
  protected:
    // The base SetUp comes first because the database is then made under dir. A skip or a failed
    // ASSERT returns from here at once, yet TearDown still runs, so form may be null there.
    void SetUp() override {
        ProgramFolderTest::SetUp();
        if (GetParam() == Backend::Postgres && !managertest::PostgresAvailable())
            GTEST_SKIP() << "no PostgreSQL server";
        ASSERT_TRUE(managertest::ConnectWithFreshTables(GetParam(), dir.path(), {"Member"}));
        // Two users that a failed import must leave in place.
        AddOldUsers();
        // AddOldUsers writes to Member alone; this read brings the two users into
        // members::Users(), which UserIDs() looks at.
        ASSERT_TRUE(Mod_Database::fnc_ReadUserTable());
        form = std::make_unique<F_SetUserExcel>();
        // A short interval keeps waits on this timer from adding up over the many imports; the
        // test that looks at the form during an import raises it to 50.
        form->TimerDelay1000->setInterval(5);
        boxes.answer = MsgAnswer::Yes;
    }
    // The reverse of SetUp: the form goes while the connection is still open, then the connection
    // is closed, then the base cleans up. Resetting a null form after a skipped SetUp does
    // nothing.
    void TearDown() override {
        form.reset();
        Mod_Database::fnc_DBClose();
        ProgramFolderTest::TearDown();
    }

    // Leaves members::Users() as it was, so a caller that goes on to compare the user table needs
    // fnc_ReadUserTable or an import that reloads it.
    void AddOldUsers() {
        Exec(
            QStringLiteral("INSERT INTO Member (UserID, FirstName, Password) VALUES "
                           "('00000001', 'Old', 'None'), ('00000002', 'Older', 'None')"));
    }
    // Member and the user table as SetUp left them: the two old users.
    void BackToOldUsers() {
        // Without the delete, users of an earlier import would stay beside the old two and the
        // counts of a later case would be wrong.
        Exec(QStringLiteral("DELETE FROM Member"));
        AddOldUsers();
        ASSERT_TRUE(Mod_Database::fnc_ReadUserTable());
    }
    void Exec(const QString& sql) {
        QSqlQuery q(Mod_Database::MainConnection());
        // A failed ASSERT in a helper leaves the helper only; the calling test goes on with the
        // statement missing, so look at the first failure reported.
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }
    // Gives one list per user with the columns in kColumns order, so index 0 is UserID, 10
    // UserClass, 11 ID, 12 Password and 13 and 14 the time zones. A failed query gives no rows,
    // which the size checks of the callers catch. NULL and an empty text both come back as empty.
    // User IDs are padded with zeros to eight digits, so ordering them as text is also ordering
    // them by number.
    static std::vector<QStringList> Members() {
        std::vector<QStringList> rows;
        QSqlQuery q(Mod_Database::MainConnection());
        if (!q.exec(QStringLiteral("SELECT %1 FROM Member ORDER BY UserID").arg(kColumns)))
            return rows;
        while (q.next()) {
            QStringList row;
            for (int i = 0; i < 15; ++i) row << q.value(i).toString();
            rows.push_back(row);
        }
        return rows;
    }
    // The lists of the user table count from 1, and UserTableCount is the index of the last user,
    // hence the <= in the loop.
    static QStringList UserIDs() {
        QStringList ids;
        const members::UserTable& t = members::Users();
        for (int i = 1; i <= t.UserTableCount; ++i) ids << t.UserID[i];
        return ids;
    }
    QStringList Log() const {
        QStringList lines;
        for (int i = 0; i < form->List1->count(); ++i) lines << form->List1->item(i)->text();
        return lines;
    }
    // Picks the file through the dialog seam and runs the import to its end.
    bool Import(const QString& path) {
        // The lambda holds its own copy of path because the form keeps it after this call returns.
        form->chooseFile = [path](const QString&, const QString&) { return path; };
        form->cmdExcelSelect->click();
        // The spy has to be there before Start is clicked, since an import may finish inside the
        // click. For the same reason isEmpty() is asked before wait(), which sees only signals
        // that come after it is called. A timeout also returns false, so a false result alone does
        // not prove a refusal; the callers check the error box too.
        QSignalSpy finished(form.get(), &F_SetUserExcel::ImportFinished);
        form->cmdStart->click();
        if (finished.isEmpty() && !finished.wait(120000)) return false;
        return finished.front().front().toBool();
    }
    // Member and the user table hold Alice, user 101, as the workbook's row 4 shows her: a plain
    // user, and "letmein" is no password of hers.
    void ExpectAliceAsShown(const std::vector<const char*>& row4) {
        // Expects row4 to reach at least column 13, as entries 11 and 12 are the login ID and the
        // password. A blank login cell is stored as the user ID without its zeros, here 101, while
        // UserID itself is 00000101.
        const std::vector<QStringList> rows = Members();
        ASSERT_EQ(rows.size(), 1u);
        const QString login = QLatin1String(row4[11]), password = QLatin1String(row4[12]);
        EXPECT_EQ(rows[0].mid(0, 12),
                  QStringList({"00000101", "Alice", "", "", "0", "0", "0000000101", "None", "None",
                               "None", "0", login.isEmpty() ? "101" : login}));
        if (password.isEmpty())  // a blank cell gives no password
            EXPECT_EQ(rows[0][12], UserPassword::kNoPassword);
        else
            EXPECT_TRUE(UserPassword::Matches(rows[0][12], password));
        EXPECT_FALSE(UserPassword::Matches(rows[0][12], "letmein"));
        // The whole list is compared, and the callers import again and again with one form, so
        // this also checks that the lines of the run before are gone.
        EXPECT_EQ(Log(), QStringList({"[Delete DataBase] Old DB is deleted (Waiting...)",
                                      "[Enroll OK] 0001  UserID: 00000101  NAME: Alice",
                                      "[Make DataBase] New DB is made (OK)"}));
        // The class is checked in memory as well as in Member: "0" is a plain user, where a master
        // has "128".
        EXPECT_EQ(members::Users().UserClass[1], "0");
        EXPECT_TRUE(ButtonsEnabled());
    }
    // False as soon as one of the three is off, so its negation cannot show that they are all off;
    // the test that needs this checks the buttons one by one.
    bool ButtonsEnabled() const {
        return form->cmdStart->isEnabled() && form->cmdCancel->isEnabled() &&
               form->cmdExcelSelect->isEnabled();
    }

    // Made anew for each test in SetUp and destroyed in TearDown before the database is closed.
    std::unique_ptr<F_SetUserExcel> form;
};

TEST_P(SetUserExcel, OpensWithStartDisabledAndPicksFromTheSheetFolder) {
    EXPECT_EQ(form->windowTitle(), "Read User DB from Excel");
    EXPECT_EQ(form->cmdStart->text(), "Start");
    EXPECT_FALSE(form->cmdStart->isEnabled());
    QString folder;
    // The first argument is the folder the dialog would open in. An empty path stands for a
    // cancelled dialog, after which Start has to stay off and no message may appear.
    form->chooseFile = [&](const QString& f, const QString&) {
        folder = f;
        return QString();  // cancelled
    };
    form->cmdExcelSelect->click();
    EXPECT_EQ(folder, Path(QStringLiteral("ExcelUserSheet")));
    EXPECT_FALSE(form->cmdStart->isEnabled());
    EXPECT_TRUE(boxes.shown.empty());
}

// The old and the new Excel format must give the same rows, log and user table. The second pass
// starts from the users of the first, which a correct import replaces completely.
TEST_P(SetUserExcel, ImportsEveryRowDownToTheFirstEmptyColumn1) {
    for (const char* name : {"users_master.xls", "users_master.xlsx"}) {
        SCOPED_TRACE(name);
        // The list of shown boxes grows over the whole test, so it is emptied before each import
        // that counts them.
        boxes.shown.clear();
        ASSERT_TRUE(Import(Workbook(QLatin1String(name))));
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, "Start ?");
        EXPECT_EQ(boxes.shown[0].title, "CONFIRM");
        EXPECT_EQ(boxes.shown[0].buttons, MsgButtons::YesNo);

        const std::vector<QStringList> rows = Members();
        ASSERT_EQ(rows.size(), 2u);  // A6 empty: rows 6 and 7 are not read
        EXPECT_EQ(rows[0].mid(0, 12),
                  QStringList({"00000012", "Ann", "", "Lee", "0", "0", "0000000012", "None", "None",
                               "None", "128", "12"}));
        // Ann has no usable password: neither her login ID, which equals her user number 12, nor
        // an empty text may open her account.
        EXPECT_FALSE(UserPassword::Matches(rows[0][12], "12"));
        EXPECT_FALSE(UserPassword::Matches(rows[0][12], ""));
        EXPECT_EQ(rows[0].mid(13), QStringList({"0", "0"}));
        // Bo's card number 98765 is filled up to ten digits and the login ID is stored as text,
        // here not the user number.
        EXPECT_EQ(rows[1].mid(0, 12), QStringList({"00000042", "Bo", "", "", "1", "0", "0000098765",
                                                   "", "None", "None", "128", "bo"}));
        EXPECT_TRUE(UserPassword::IsHashed(rows[1][12]));
        EXPECT_TRUE(UserPassword::Matches(rows[1][12], "secret"));

        // The name in the log is made of the parts that are there, joined by single blanks: Ann
        // without a middle name reads "Ann Lee", and Bo has one part.
        EXPECT_EQ(Log(), QStringList({"[Delete DataBase] Old DB is deleted (Waiting...)",
                                      "[Enroll OK] 0001  UserID: 00000012  NAME: Ann Lee",
                                      "[Enroll OK] 0002  UserID: 00000042  NAME: Bo",
                                      "[Make DataBase] New DB is made (OK)"}));
        EXPECT_EQ(UserIDs(), QStringList({"00000012", "00000042"}));
        EXPECT_EQ(members::Users().DisplayName[1], "Ann Lee");
        EXPECT_EQ(form->ProgressBar1->value(), form->ProgressBar1->maximum());
        EXPECT_EQ(form->ProgressBar1->maximum(), 5);  // 7 used rows - 2
        EXPECT_TRUE(ButtonsEnabled());
        EXPECT_FALSE(form->Importing());
    }
    // Not a check: with PORTORA_SCREENSHOTS naming a folder, the dialog after its import.
    if (const QString shots = qEnvironmentVariable("PORTORA_SCREENSHOTS");
        !shots.isEmpty() && GetParam() == Backend::Sqlite)
        form->grab().save(shots + "/setuserexcel.png");
}

// Workbooks that show Alice as a plain user, with cells or shared strings that no spreadsheet
// program shows making her a master: each imports what it shows, and none makes a master.
TEST_P(SetUserExcel, ACraftedWorkbookImportsWhatItShowsAndMakesNoMaster) {
    for (const crafted::Workbook& w : crafted::Workbooks()) {
        // The list also holds workbooks not marked as crafted; those are passed over here.
        if (!w.crafted) continue;
        SCOPED_TRACE(w.name);
        // One file name serves all workbooks, so each is written over the one before. Member needs
        // no reset between them because every import here must succeed and replace what was there.
        const QString path = Path(QStringLiteral("crafted.xlsx"));
        ASSERT_TRUE(managertest::WriteXlsxParts(path, w.sheet, w.shared));
        ASSERT_TRUE(Import(path));
        ExpectAliceAsShown(w.row4);
    }
}

// Packages whose relationships lead to Alice's clean parts, with decoys under the usual names or
// relationships read loosely making her a master; packages whose relationships a spreadsheet
// program refuses; and valid ones whose parts are named otherwise. Each imports what it shows or
// is refused with nothing changed; none makes a master or stores "letmein".
TEST_P(SetUserExcel, APackageImportsThePartsItsRelationshipsNameOrIsRefusedWhole) {
    for (const crafted::Package& p : crafted::Packages()) {
        SCOPED_TRACE(p.name);
        // A package that imports leaves Alice alone in Member. The two old users must be back
        // before the next one, or a refusal could not be told from a change by the counts below.
        BackToOldUsers();
        boxes.shown.clear();
        const QString path = Path(QStringLiteral("package.xlsx"));
        ASSERT_TRUE(managertest::WriteZipParts(path, crafted::Parts(p)));
        const bool imported = Import(path);
        // A package with an empty row4 is one that has to be refused; the others say in row4 what
        // Alice's row shows.
        if (!p.row4.empty()) {
            EXPECT_TRUE(imported);
            ExpectAliceAsShown(p.row4);
            continue;
        }
        EXPECT_FALSE(imported);
        // The question and then the error. The two blanks in the error text come from a row index
        // left empty, since the package fails before a row is read.
        EXPECT_EQ(boxes.shown.size(), 2u);
        EXPECT_EQ(boxes.shown.back().text,
                  "[ERROR] Excel User Information Error. [Excel Row Index:  ]");
        EXPECT_EQ(boxes.shown.back().title, "ERROR");
        EXPECT_EQ(Members().size(), 2u);
        EXPECT_EQ(UserIDs(), QStringList({"00000001", "00000002"}));
        for (const QStringList& row : Members())
            EXPECT_FALSE(UserPassword::Matches(row[12], "letmein"));
        EXPECT_TRUE(ButtonsEnabled());
    }
}

// A workbook saved as Strict Open XML imports as the same rows saved the ordinary way.
TEST_P(SetUserExcel, AStrictWorkbookImportsAsTheOrdinaryOne) {
    const auto strict = crafted::StrictUsers();
    // Both forms of the same workbook pass through the same expectations, so a difference between
    // them shows as a failure of one pass. The trace prints the start of the third part, which
    // tells which of the two was running.
    for (const auto& parts : {strict, crafted::Ordinary(strict)}) {
        SCOPED_TRACE(parts[2].second.left(120).toStdString());
        BackToOldUsers();
        boxes.shown.clear();
        const QString path = Path(QStringLiteral("strict.xlsx"));
        ASSERT_TRUE(managertest::WriteZipParts(path, parts));
        ASSERT_TRUE(Import(path));
        EXPECT_EQ(boxes.shown.size(), 1u);  // the question alone
        const std::vector<QStringList> rows = Members();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].mid(0, 12),
                  QStringList({"00000012", "Ann", "", "Lee", "0", "0", "0000000012", "None", "None",
                               "None", "128", "ann"}));
        EXPECT_TRUE(UserPassword::Matches(rows[0][12], "pw1"));
        EXPECT_EQ(rows[0].mid(13), QStringList({"0", "0"}));
        // The middle name arrives as the text 2024-03-01 and becomes part of the displayed name in
        // the log. The blank login ID turns into 42, and the blank password into kNoPassword.
        EXPECT_EQ(rows[1].mid(0, 12),
                  QStringList({"00000042", "Bo", "2024-03-01", "", "1", "0", "0000098765", "None",
                               "None", "None", "0", "42"}));
        EXPECT_EQ(rows[1][12], UserPassword::kNoPassword);
        EXPECT_EQ(Log(), QStringList({"[Delete DataBase] Old DB is deleted (Waiting...)",
                                      "[Enroll OK] 0001  UserID: 00000012  NAME: Ann Lee",
                                      "[Enroll OK] 0002  UserID: 00000042  NAME: Bo 2024-03-01",
                                      "[Make DataBase] New DB is made (OK)"}));
        EXPECT_EQ(UserIDs(), QStringList({"00000012", "00000042"}));
    }
}

// A reader that took the number of used rows for the number of the last row would stop one row
// early when row 1 is empty. The IDs run from 104 to 120, which is 120 - 104 + 1 = 17 users, so
// losing the last row would show in both the size and the last ID.
TEST_P(SetUserExcel, ASheetWithRow1EmptyLosesNoRowAtItsEnd) {
    for (const char* name : {"row1_empty.xls", "row1_empty.xlsx"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(Import(Workbook(QLatin1String(name))));
        const QStringList ids = UserIDs();
        ASSERT_EQ(ids.size(), 17);
        EXPECT_EQ(ids.front(), "00000104");
        EXPECT_EQ(ids.back(), "00000120");
    }
}

TEST_P(SetUserExcel, AFailedImportNamesItsRowAndLeavesMemberAsItWas) {
    struct Case {
        const char* file;
        // What follows "[Excel Row Index: " in the error box: the row, the bracket and the reason.
        // For a file that cannot be read as a workbook it is " ]", an empty row and no reason.
        const char* row_and_why;
    };
    const char* const repeated = "6 ] column 1 (UserID) 00000005 repeats row 4";
    const char* const bad_id = "5 ] column 1 (UserID) is not a whole number from 1 to 99999999";
    const char* const error_cell = "5 ] column 9 (Department) holds an error value";
    const Case cases[] = {
        {"duplicate_id.xls", repeated}, {"duplicate_id.xlsx", repeated},
        {"bad_id.xls", bad_id},         {"bad_id.xlsx", bad_id},
        {"error_cell.xls", error_cell}, {"error_cell.xlsx", error_cell},
        {"truncated.xlsx", " ]"},       {"not_a_workbook.xls", " ]"},
        {"missing.xlsx", " ]"},
    };
    // No reset of Member is needed between the cases: each must fail and leave the two old users,
    // and the size check at the end of the pass proves it before the next one starts.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        boxes.shown.clear();
        // An earlier import's row must not stand in for "no row".
        form->ExcelRowIndex = QStringLiteral("99");
        // With the count set to 0 in memory, UserIDs() gives the two old users again only if the
        // failed import has read Member anew.
        members::Users().UserTableCount = 0;
        EXPECT_FALSE(Import(Workbook(QLatin1String(c.file))));
        ASSERT_EQ(boxes.shown.size(), 2u);
        EXPECT_EQ(boxes.shown[1].text,
                  QStringLiteral("[ERROR] Excel User Information Error. [Excel Row Index: ") +
                      QLatin1String(c.row_and_why));
        EXPECT_EQ(boxes.shown[1].title, "ERROR");
        EXPECT_EQ(Members().size(), 2u);
        EXPECT_EQ(UserIDs(), QStringList({"00000001", "00000002"}));  // reloaded from Member
        EXPECT_TRUE(ButtonsEnabled());
        EXPECT_FALSE(form->Importing());
    }
}

TEST_P(SetUserExcel, SheetsTooShortOrTooLongAreRefusedBeforeTheFirstRow) {
    struct Case {
        const char* name;
        int lastRow;
    };
    // Users start in row 4, so a sheet that ends in row 3 has none. The last row of each sheet
    // looks like a proper user, 9 and Last, so the refusal comes from the length and not from a
    // bad cell.
    const Case cases[] = {{"three rows: headings only", 3}, {"32768 rows", 32768}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.shown.clear();
        // Just two rows are written, the heading and the last one; the number of the last row is
        // what makes the sheet long.
        std::map<int, QStringList> rows{{1, {"heading"}}, {c.lastRow, {"9", "Last"}}};
        const QString path = Path(QStringLiteral("sheet.xlsx"));
        ASSERT_TRUE(managertest::WriteXlsx(path, rows));
        EXPECT_FALSE(Import(path));
        ASSERT_EQ(boxes.shown.size(), 2u);
        EXPECT_EQ(boxes.shown[1].text,
                  "[ERROR] Excel User Information Error. [Excel Row Index:  ]");
        EXPECT_EQ(Members().size(), 2u);
    }
}

// Row 4 shows quotes, other scripts and SQL text stored unchanged, and row 5 a name of one blank,
// which is not empty and so does not end the sheet. Row 6 has no name and ends it, so the user
// After in row 7 must not appear: two users in all.
TEST_P(SetUserExcel, ValuesAreStoredAsTheyStandAndRowsEndAtAnEmptyName) {
    const QString path = Path(QStringLiteral("values.xlsx"));
    ASSERT_TRUE(
        managertest::WriteXlsx(path, {{4,
                                       {"7", "O'Brien", "x", "Zoë 김", "3", "12", "", "",
                                        "Co; DROP TABLE Member", "", "2", "", "  ", "1", "2"}},
                                      {5, {"8", " ", "", "", "8", "", "abc", "", "", "", " 1"}},
                                      {6, {"9"}},
                                      {7, {"10", "After"}}}));
    ASSERT_TRUE(Import(path));
    const std::vector<QStringList> rows = Members();
    ASSERT_EQ(rows.size(), 2u);
    // The blank cells of row 4 take their defaults: the card ID is the user ID padded to ten
    // digits, company and position become None, and the login ID becomes 7. The 2 in column 11
    // makes no master, so the class is "0".
    EXPECT_EQ(rows[0].mid(0, 12),
              QStringList({"00000007", "O'Brien", "x", "Zoë 김", "3", "12", "0000000007", "None",
                           "Co; DROP TABLE Member", "None", "0", "7"}));
    EXPECT_EQ(rows[0][12], UserPassword::kNoPassword);  // a blank password cell
    EXPECT_EQ(rows[0].mid(13), QStringList({"1", "2"}));
    // The blank name is stored as an empty text, the missing facility code as "0", and the card
    // abc of type 8 is kept without padding.
    EXPECT_EQ(rows[1].mid(0, 7), QStringList({"00000008", "", "", "", "8", "0", "abc"}));
    EXPECT_EQ(rows[1][10], "0");  // " 1" is not exactly "1"
    EXPECT_EQ(members::Users().DisplayName[1], QStringLiteral("O'Brien x Zoë 김"));
}

// The box answers within the click, so the state can be checked right after it without waiting for
// a signal. An empty list shows that the import did not even reach its first log line, the one on
// deleting the old users.
TEST_P(SetUserExcel, NoToTheQuestionChangesNothing) {
    boxes.answer = MsgAnswer::No;
    form->chooseFile = [](const QString&, const QString&) {
        return Workbook(QStringLiteral("users.xlsx"));
    };
    form->cmdExcelSelect->click();
    form->cmdStart->click();
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(Members().size(), 2u);
    EXPECT_EQ(UserIDs(), QStringList({"00000001", "00000002"}));
    EXPECT_EQ(form->List1->count(), 0);
    EXPECT_TRUE(ButtonsEnabled());
}

TEST_P(SetUserExcel, ButtonsStayOffAndExitDoesNothingThroughTheFinish) {
    // A longer interval than the fixture's leaves more time to look at the form while the import
    // is under way.
    form->TimerDelay1000->setInterval(50);
    form->chooseFile = [](const QString&, const QString&) {
        return Workbook(QStringLiteral("users_master.xlsx"));
    };
    form->cmdExcelSelect->click();
    QSignalSpy finished(form.get(), &F_SetUserExcel::ImportFinished);
    form->cmdStart->click();
    ASSERT_TRUE(form->Importing());
    EXPECT_FALSE(form->cmdCancel->isEnabled());
    EXPECT_FALSE(form->cmdStart->isEnabled());
    EXPECT_FALSE(form->cmdExcelSelect->isEnabled());
    // The form has to be shown first; a hidden form would report isVisible() as false whatever
    // close() did. Still visible afterwards means that the close was turned down during the
    // import.
    form->show();
    form->close();
    EXPECT_TRUE(form->isVisible());
    ASSERT_TRUE(finished.wait(120000));
    EXPECT_TRUE(ButtonsEnabled());
}

// On a site where no master can log in yet, everybody logs in as Master until one can: the
// import takes masters without a login ID or a password as the user editor does, and says what
// the editor says.
TEST_P(SetUserExcel, OnASiteWithoutALoginMasterTheImportSaysWhatTheEditorSays) {
    // Column 11 "1" makes Eve a master, but she has no password. Fay has one in column 13 and is a
    // plain user, so her password does not help: the note must still appear.
    const QString master_without_password = Path(QStringLiteral("no_password.xlsx"));
    ASSERT_TRUE(
        managertest::WriteXlsx(master_without_password,
                               {{4, {"5", "Eve", "", "", "", "", "", "", "", "", "1"}},
                                {5, {"6", "Fay", "", "", "", "", "", "", "", "", "", "", "pw"}}}));
    // The login cell holds two blanks, not nothing. It has to count as no login ID, so that Eve's
    // password alone does not make her a master who can log in.
    const QString master_without_login = Path(QStringLiteral("no_login.xlsx"));
    ASSERT_TRUE(managertest::WriteXlsx(
        master_without_login,
        {{4, {"5", "Eve", "", "", "", "", "", "", "", "", "1", "  ", "pw"}}, {5, {"6", "Fay"}}}));
    const QString no_master = Path(QStringLiteral("no_master.xlsx"));
    ASSERT_TRUE(managertest::WriteXlsx(no_master, {{4, {"5", "Eve"}}, {5, {"6", "Fay"}}}));
    struct Case {
        // A reference to one of the paths above, which have to live as long as the cases do.
        const QString& path;
        bool note;  // the editor's note on a master who cannot log in
    };
    const Case cases[] = {
        {master_without_password, true}, {master_without_login, true}, {no_master, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        BackToOldUsers();
        boxes.shown.clear();
        ASSERT_TRUE(Import(c.path));
        // The note comes as a second box after the question and does not stop the import: the two
        // new users are stored either way.
        ASSERT_EQ(boxes.shown.size(), c.note ? 2u : 1u);
        if (c.note) {
            EXPECT_EQ(boxes.shown[1].text, members::NoLoginMasterText());
            EXPECT_EQ(boxes.shown[1].title, "CONFIRM");
        }
        const std::vector<QStringList> rows = Members();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0][10], c.note ? "128" : "0");
        EXPECT_EQ(UserIDs(), QStringList({"00000005", "00000006"}));
        EXPECT_TRUE(Log().join('\n').contains("New DB is made"));
        EXPECT_TRUE(ButtonsEnabled());
    }
}

// While the table holds a master who can log in, the workbook must bring one who is not retired
// when stored (the columns it leaves out take the table's defaults, RetiredDay too).
TEST_P(SetUserExcel, AWorkbookWithoutAMasterWhoCanLogInCannotReplaceOne) {
    // Boss has the master class, a login ID and a hashed password, which makes him the master who
    // can log in that the rule protects.
    const QString hash = UserPassword::Hash(QStringLiteral("pw"));
    Exec(QStringLiteral("INSERT INTO Member (UserID, FirstName, UserClass, ID, Password) VALUES "
                        "('00000003', 'Boss', '128', 'boss', '%1')")
             .arg(hash));
    ASSERT_TRUE(Mod_Database::fnc_ReadUserTable());
    const QString plain = Path(QStringLiteral("plain.xlsx"));
    ASSERT_TRUE(managertest::WriteXlsx(plain, {{4, {"5", "Eve"}},
                                               {5, {"6", "Fay"}},
                                               {6, {"7", "Gil"}},
                                               {7, {"8", "Hal"}},
                                               {8, {"9", "Ivy"}}}));
    const QString with_master = Path(QStringLiteral("master.xlsx"));
    ASSERT_TRUE(managertest::WriteXlsx(
        with_master,
        {{4, {"5", "Eve"}}, {5, {"6", "Fay", "", "", "", "", "", "", "", "", "1", "fay", "pw"}}}));
    struct Case {
        const char* name;
        const QString& path;
        bool retired_by_default;
        const char* refusal;  // the box's text after the error title; null when imported
    };
    // The order matters. The first two cases are refused and must leave Boss in place for the next
    // one; the last is taken and replaces him.
    const Case cases[] = {
        {"no master row at all", plain, false, "No master user of the workbook has a login ID"},
        {"a master retired as stored", with_master, true, "Every master user of the workbook"},
        {"a master who can log in", with_master, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both ways give new rows a retired day and leave rows already stored alone, so Boss stays
        // a master who can log in while the workbook's Fay does not. SQLite cannot change the
        // default of an existing column, so a trigger sets the day after each insert.
        if (c.retired_by_default) {
            if (GetParam() == Backend::Sqlite)
                Exec(QStringLiteral(
                    "CREATE TRIGGER retired AFTER INSERT ON Member BEGIN UPDATE Member SET "
                    "RetiredDay = '2001-01-01' WHERE rowid = NEW.rowid; END"));
            else
                Exec(QStringLiteral(
                    "ALTER TABLE Member ALTER COLUMN RetiredDay SET DEFAULT '2001-01-01'"));
        }
        boxes.shown.clear();
        // A null refusal stands for a case that must be imported, so the negated pointer is the
        // result to expect.
        EXPECT_EQ(Import(c.path), !c.refusal);
        if (c.refusal) {
            ASSERT_EQ(boxes.shown.size(), 2u);
            const QString& text = boxes.shown[1].text;
            // The reason follows the title directly, without a row index: the fault belongs to the
            // workbook as a whole and not to one of its rows.
            EXPECT_TRUE(text.startsWith(QStringLiteral("[ERROR] Excel User Information Error. ") +
                                        c.refusal))
                << text.toStdString();
            EXPECT_TRUE(text.contains("the import would remove the last master who can log in"))
                << text.toStdString();
            EXPECT_EQ(UserIDs(), QStringList({"00000001", "00000002", "00000003"}));
            EXPECT_EQ(Members().size(), 3u);
        } else {
            EXPECT_EQ(UserIDs(), QStringList({"00000005", "00000006"}));
        }
        EXPECT_TRUE(ButtonsEnabled());
        // The default is taken away again because the next case imports the same workbook and
        // expects it to pass.
        if (c.retired_by_default) {
            if (GetParam() == Backend::Sqlite)
                Exec(QStringLiteral("DROP TRIGGER retired"));
            else
                Exec(QStringLiteral("ALTER TABLE Member ALTER COLUMN RetiredDay DROP DEFAULT"));
        }
    }
}

TEST_P(SetUserExcel, ARowTheEditorOrTheCardTypeWouldChangeIsRefusedWithItsColumnAndWhy) {
    const QString name20 = QString(20, u'n'), name21 = QString(21, u'n');
    struct Case {
        const char* name;
        QStringList row5;  // row 4 is a plain user that passes
        const char* why;   // empty: taken
    };
    // Limits are tried on both sides: 20 characters pass and 21 fail, and card 65535 with facility
    // 255 passes. What a card may hold depends on its type: 12AB is refused for type 0 and taken
    // for type 8. User 70000 has no card cell, so the user ID serves as the card, exceeds 65535
    // and is reported under column 1. The 4097 blanks before Fay count before trimming, or the
    // name would pass with three characters.
    const Case cases[] = {
        {"names of 20 characters", {"6", name20, name20, name20}, ""},
        {"a first name of 21", {"6", name21}, "column 2 (First Name) is longer than 20 characters"},
        {"a middle name of 21",
         {"6", "Fay", name21},
         "column 3 (Middle Name) is longer than 20 characters"},
        {"a last name of 21",
         {"6", "Fay", "", name21},
         "column 4 (Last Name) is longer than 20 characters"},
        {"a company ID of 9",
         {"6", "Fay", "", "", "", "", "", "123456789"},
         "column 8 (Company ID) is longer than 8 characters"},
        {"a department of 26",
         {"6", "Fay", "", "", "", "", "", "", QString(26, u'd')},
         "column 9 (Department) is longer than 25 characters"},
        {"a position of 26",
         {"6", "Fay", "", "", "", "", "", "", "", QString(26, u'p')},
         "column 10 (Position) is longer than 25 characters"},
        {"a login ID of 26",
         {"6", "Fay", "", "", "", "", "", "", "", "", "", QString(26, u'i')},
         "column 12 (Login ID) is longer than 25 characters"},
        {"a password of 26",
         {"6", "Fay", "", "", "", "", "", "", "", "", "", "", QString(26, u'p')},
         "column 13 (Password) is longer than 25 characters"},
        {"26-bit card and facility at their largest",
         {"6", "Fay", "", "", "0", "255", "65535"},
         ""},
        {"26-bit card above 65535",
         {"6", "Fay", "", "", "0", "1", "100001"},
         R"(column 7 (Card ID) "100001" is not a number from 0 to 65535 (card type Standard 26 )"
         R"(Bit))"},
        {"26-bit facility above 255",
         {"6", "Fay", "", "", "4", "256", "1"},
         R"(column 6 (Facility Code) "256" is not a number from 0 to 255 (card type Standard )"
         R"(36bit))"},
        {"letters in a numeric card",
         {"6", "Fay", "", "", "0", "1", "12AB"},
         R"(column 7 (Card ID) "12AB" is not a number from 0 to 65535 (card type Standard 26 Bit))"},
        {"letters in a hexadecimal card", {"6", "Fay", "", "", "8", "", "12AB"}, ""},
        {"a card type that is none",
         {"6", "Fay", "", "", "x", "1", "1"},
         "column 5 (Card Type) is not a number"},
        {"a time zone of 4097",
         {"6", "Fay", "", "", "", "", "", "", "", "", "", "", "", QString(4097, u'1')},
         "column 14 (TimeZone 1) is longer than 4096 characters"},
        {"a name padded with 4097 blanks",
         {"6", QString(4097, u' ') + "Fay"},
         "column 2 (First Name) is longer than 4096 characters"},
        {"the user ID as the card, beyond 26 bits",
         {"70000", "Fay", "", "", "0", "1"},
         R"(column 1 (UserID) as the card ID "70000" is not a number from 0 to 65535 (card type )"
         R"(Standard 26 Bit))"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.shown.clear();
        // The users of the fixture again, after a case that replaced them.
        Exec(QStringLiteral("DELETE FROM Member"));
        AddOldUsers();
        const QString path = Path(QStringLiteral("limits.xlsx"));
        ASSERT_TRUE(managertest::WriteXlsx(path, {{4, {"5", "Eve"}}, {5, c.row5}}));
        EXPECT_EQ(Import(path), *c.why == 0);
        if (*c.why == 0) {
            EXPECT_EQ(Members().size(), 2u);
            // User 6 sorts after user 5, so row 5 of the sheet is the second member; its first
            // name must be stored uncut.
            EXPECT_EQ(Members()[1][1], c.row5[1]);
            continue;
        }
        ASSERT_EQ(boxes.shown.size(), 2u);
        // The full text is compared, so the row number, the column's name and the reason are all
        // fixed here. Row 4 passes, which makes 5 the row to be named.
        EXPECT_EQ(boxes.shown[1].text,
                  "[ERROR] Excel User Information Error. [Excel Row Index: 5 ] " +
                      QString::fromLatin1(c.why));
        EXPECT_EQ(UserIDs(), QStringList({"00000001", "00000002"}));
    }
}

TEST_P(SetUserExcel, PasswordsAreHashedWhileTheWindowAnswers) {
    constexpr int kUsers = 12;
    std::map<int, QStringList> rows;
    // The IDs rise from 100 to 111 with the rows, so Members(), sorted by UserID, gives user i at
    // index i for the comparison of passwords at the end.
    for (int i = 0; i < kUsers; ++i)
        rows[4 + i] = QStringList{QString::number(100 + i),
                                  QStringLiteral("U%1").arg(i),
                                  "",
                                  "",
                                  "",
                                  "",
                                  "",
                                  "",
                                  "",
                                  "",
                                  i == 0 ? "1" : "0",
                                  "",
                                  QStringLiteral("pw%1").arg(i)};
    const QString path = Path(QStringLiteral("passwords.xlsx"));
    ASSERT_TRUE(managertest::WriteXlsx(path, rows));
    // The steps of Import() are written out here because the test has to look at the form between
    // the click and the finish.
    form->chooseFile = [path](const QString&, const QString&) { return path; };
    form->cmdExcelSelect->click();
    QSignalSpy finished(form.get(), &F_SetUserExcel::ImportFinished);
    int best = 0;  // the highest the bar showed while its range was the passwords
    // The bar serves other stages with other ranges, so values count only while its maximum is the
    // number of passwords. Reaching 12 means that progress was shown up to the last password.
    QObject::connect(form->ProgressBar1, &QProgressBar::valueChanged, [&](int v) {
        if (form->ProgressBar1->maximum() == kUsers) best = std::max(best, v);
    });
    bool answered = false;
    form->cmdStart->click();
    // The click has returned with the hashing still to run: the window takes its events.
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_TRUE(form->Importing());
    // The timer fires once the event loop turns inside wait(). If hashing blocked the window until
    // the end, the signal would already be there when the lambda ran, and answered would stay
    // false.
    QTimer::singleShot(0, [&] { answered = finished.isEmpty(); });
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_TRUE(finished.front().front().toBool());
    EXPECT_TRUE(answered);
    EXPECT_EQ(best, kUsers);
    const std::vector<QStringList> stored = Members();
    ASSERT_EQ(stored.size(), static_cast<size_t>(kUsers));
    for (int i = 0; i < kUsers; ++i)
        EXPECT_TRUE(UserPassword::Matches(stored[i][12], QStringLiteral("pw%1").arg(i))) << i;
}

// The user table after an import is taken from the rows written rather than read back: it must
// be what reading Member gives, in UserID order, whatever order the sheet had.
TEST_P(SetUserExcel, TheTableAfterAnImportIsWhatMemberReadsBack) {
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("mixed.xlsx"));
    std::map<int, QStringList> rows{{1, {QStringLiteral("Users")}}};
    const QStringList names = {QStringLiteral("Zoë"), QStringLiteral("A & B <c>"),
                               QStringLiteral("김"), QStringLiteral("Ann")};
    for (int i = 0; i < 700; ++i) {
        // 7919 and 100000 have no common factor, so the first 700 values are all different. The
        // IDs jump: i = 0 gives 1, i = 1 gives 7920 and i = 13 gives 2948, so the sheet is not in
        // UserID order.
        const int id = (i * 7919) % 100000 + 1;  // out of order, never repeated
        rows[4 + i] = {QString::number(id),
                       names[i % 4],
                       i % 3 ? QString() : QStringLiteral("M"),  // an empty middle name
                       i % 5 ? QStringLiteral("Lee") : QString(),
                       QStringLiteral("1"),  // a card type for cards beyond 16 bits
                       QStringLiteral("12"),
                       i % 2 ? QString::number(1000 + i) : QString(),  // else the user ID
                       QStringLiteral("Company"),
                       i % 4 ? QStringLiteral("Dept") : QString()};  // the rest of the row missing
    }
    ASSERT_TRUE(managertest::WriteXlsx(path, rows));
    ASSERT_TRUE(Import(path));

    // This must be a copy: the next read fills members::Users() anew, and a reference would
    // compare the table with itself.
    const members::UserTable imported = members::Users();
    ASSERT_EQ(imported.UserTableCount, 700);
    ASSERT_TRUE(Mod_Database::fnc_ReadUserTable());
    const members::UserTable& read = members::Users();
    ASSERT_EQ(read.UserTableCount, 700);
    for (int i = 1; i <= 700; ++i) {
        SCOPED_TRACE(i);
        for (const members::MemberColumn& c : members::kMember) {
            ASSERT_EQ((imported.*c.field)[i], (read.*c.field)[i]) << c.name;
            // An empty and a null QString compare as equal, so the test of the values alone would
            // miss a NULL in Member that the import left as an empty text in memory, or the other
            // way round.
            ASSERT_EQ((imported.*c.field)[i].isNull(), (read.*c.field)[i].isNull()) << c.name;
        }
        ASSERT_EQ(imported.DisplayName[i], read.DisplayName[i]);
    }
    // The two tables could agree and both be in sheet order; this checks that the lower ID really
    // comes first.
    EXPECT_LT(read.UserID[1], read.UserID[700]);
}

// A sheet of `users` rows from row 4: IDs 1, 2, ... and names User0 to User9 in turn.
std::map<int, QStringList> LongSheet(int users) {
    // Row r holds user r - 3, so 3000 users fill rows 4 to 3003. The tests below rely on this when
    // they turn row numbers into IDs.
    std::map<int, QStringList> rows{{1, {QStringLiteral("Users")}}};
    for (int i = 0; i < users; ++i)
        rows[4 + i] = {QString::number(i + 1), QStringLiteral("User%1").arg(i % 10)};
    return rows;
}

// Rows are read on several threads: the first failing row is still the one named, however far
// down, and rows past the end mark count for nothing even when they would fail.
TEST_P(SetUserExcel, ALongSheetFailsAtItsFirstBadRowAndEndsAtItsFirstEmptyName) {
    QTemporaryDir folder;
    std::map<int, QStringList> repeated = LongSheet(3000);
    // Row 2500 would have ID 2497; with 5 it is a valid number that fails only against row 8, far
    // above it. Row 2900 is bad on its own, so a thread can find it without knowing the other
    // rows, yet row 2500 must be the one named.
    repeated[2500][0] = QStringLiteral("5");  // the user ID of row 8
    repeated[2900][0] = QStringLiteral("x");  // a later bad row
    const QString failing = folder.filePath(QStringLiteral("repeated.xlsx"));
    ASSERT_TRUE(managertest::WriteXlsx(failing, repeated));
    EXPECT_FALSE(Import(failing));
    EXPECT_EQ(form->ExcelRowIndex, "2500");
    EXPECT_EQ(UserIDs(), QStringList({"00000001", "00000002"}));

    std::map<int, QStringList> ended = LongSheet(3000);
    ended[1800][1].clear();                // no name: the end mark
    ended[2600][0] = QStringLiteral("x");  // past the end: not read
    // The ID of row 8 once more, so a check for repeated IDs that ran past the end mark would fail
    // the import.
    ended[2700][0] = QStringLiteral("5");
    const QString ending = folder.filePath(QStringLiteral("ended.xlsx"));
    ASSERT_TRUE(managertest::WriteXlsx(ending, ended));
    ASSERT_TRUE(Import(ending));
    const QStringList ids = UserIDs();
    // Users stand in rows 4 to 1799, which is 1800 - 4 = 1796, and the last has ID 1799 - 3 =
    // 1796. The log has one line for each of them, plus one for deleting and one for making the
    // table.
    ASSERT_EQ(ids.size(), 1800 - 4);
    EXPECT_EQ(ids.back(), "00001796");
    EXPECT_EQ(Log().size(), 1800 - 4 + 2);
}

// A long sheet whose only fault shows after its last row leaves Member as it was, and a password
// met only in the last row is still hashed: whenever the rows are written, only a sheet that
// passes every check is kept.
TEST_P(SetUserExcel, ALongSheetIsKeptOnlyWhenItPassesDownToItsLastRow) {
    QTemporaryDir folder;
    struct Case {
        const char* name;
        int masterRow;    // column 11 "1" there; 0 for none
        int passwordRow;  // column 13 "pw" there; 0 for none
        bool boss;        // the site has a master who can log in, Boss, not in the sheet
        bool taken;
    };
    // In the first case the master in row 1500 is no fault yet when read, as a later row could
    // still bring one who can log in; that is settled after row 2003. The third case has Boss as
    // well but brings such a master in the last row, so it is taken.
    const Case cases[] = {
        {"a master without a password, no password anywhere", 1500, 0, true, false},
        {"a password in the last row", 0, 2003, false, true},
        {"a master whose password comes last", 2003, 2003, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes.shown.clear();
        // Also removes the Boss of an earlier case, so the insert below does not meet his ID a
        // second time.
        BackToOldUsers();
        if (c.boss) {
            Exec(QStringLiteral("INSERT INTO Member (UserID, FirstName, UserClass, ID, Password) "
                                "VALUES ('99999999', 'Boss', '128', 'boss', '%1')")
                     .arg(UserPassword::Hash(QStringLiteral("pw"))));
            ASSERT_TRUE(Mod_Database::fnc_ReadUserTable());
        }
        std::map<int, QStringList> rows = LongSheet(2000);
        // The rows have two columns and are filled up to 12, so that indexes 10 and 11 exist. When
        // both numbers name row 2003, the second pass adds 12 - 12 = 0 cells. The password is
        // appended afterwards and so lands in column 13; adding it before the filling would put it
        // in the wrong column.
        for (int r : {c.masterRow, c.passwordRow})
            if (r) rows[r] += QStringList(12 - rows[r].size(), QString());
        if (c.masterRow) rows[c.masterRow][10] = QStringLiteral("1");
        if (c.passwordRow) rows[c.passwordRow][11] = QStringLiteral("login");
        if (c.passwordRow) rows[c.passwordRow] << QStringLiteral("pw");
        const QString path = folder.filePath(QStringLiteral("late.xlsx"));
        ASSERT_TRUE(managertest::WriteXlsx(path, rows));
        EXPECT_EQ(Import(path), c.taken);
        const std::vector<QStringList> stored = Members();
        if (!c.taken) {
            // The two old users and Boss: nothing of the 2000 rows read before the fault may
            // remain.
            EXPECT_EQ(stored.size(), 3u);
            EXPECT_EQ(UserIDs(), QStringList({"00000001", "00000002", "99999999"}));
            continue;
        }
        ASSERT_EQ(stored.size(), 2000u);
        EXPECT_EQ(stored[0][12], UserPassword::kNoPassword);
        // Index 1999 is user 2000 in row 2003, the only one with a password, while the first user
        // must have none.
        EXPECT_TRUE(UserPassword::Matches(stored[1999][12], QStringLiteral("pw")));
        EXPECT_EQ(Log().size(), 2000 + 2);
    }
}

// Runs every test of the fixture once on each database; without a PostgreSQL server the second run
// is skipped in SetUp rather than failed.
INSTANTIATE_TEST_SUITE_P(Backends, SetUserExcel,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         managertest::BackendName);

}  // namespace
