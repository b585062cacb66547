/*
 * Runs the loading, writing, deleting and password checking of users against a real database, once
 * per backend, and compares the Member rows, the table in memory and the last message shown. Rows
 * enter Member either by plain SQL, to set up states the writer would not produce, or through
 * fnc_WriteUser; fnc_ReadUserTable then fills Users(), whose columns are read from index 1. The
 * derived fixture adds the rule that one master must stay able to log in, also with two
 * connections at work. The plain tests at the end check password matching and digit padding
 * without a database.
 */
#include <gtest/gtest.h>

#include <QLocale>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "data/login_masters.h"
#include "data/member_rows.h"
#include "data/user_password.h"
#include "data/user_table.h"
#include "data/user_table_db.h"
#include "db_fixture.h"

namespace {

using members::Users;
using Mod_Database::fnc_DeleteUser;
using Mod_Database::fnc_ReadUserTable;
using Mod_Database::fnc_WriteUser;

// Both texts are compared to the letter, spaces and colon included. A message equal to the prefix
// means no error description followed it; a longer one that starts with it carries the database's
// own text.
const QString kReadMessage = QStringLiteral("[ERROR] Read UserTable  message:");
const QString kWriteMessage = QStringLiteral("[ERROR] Write UserTable DataBase error message:");

// Adds helpers for the two ways of getting rows: Insert goes straight to SQL and can leave columns
// Null, while Insert3 goes through the table and the writer under test.
class UserTableTest : public DatabaseTest {
  protected:
    void SetUp() override { DatabaseTest::SetUp(); }

    // A row of Member with the given columns set, the others Null.
    void Insert(const QString& columns, const QVariantList& values) {
        // One mark per value, so two values give "?, ?". The column text must name as many columns
        // as there are values, in the same order.
        QStringList marks(values.size(), QStringLiteral("?"));
        Exec(QStringLiteral("INSERT INTO Member (%1) VALUES (%2)")
                 .arg(columns, marks.join(QStringLiteral(", "))),
             values);
    }

    // Fills user `n` of the table with "<column><n>" texts.
    static void Fill(int n, const QString& id) {
        members::UserTable& t = Users();
        // Users are numbered from 1, so room for n users must make index n writable. Fill leaves
        // UserTableCount alone; the caller has to set it before the entry counts as a user.
        t.Reserve(n);
        for (const members::MemberColumn& c : members::kMember) {
            (t.*c.field)[n] = QLatin1String(c.name) + QString::number(n);
        }
        // These two replace the generated texts, since the ID is the key the writer looks for and
        // the day has to be a date. The day pattern has room for one digit: n = 2 gives
        // 2020-01-02, but n = 10 would give no date.
        t.UserID[n] = id;
        t.EngagedDay[n] = QStringLiteral("2020-01-0%1").arg(n);
    }

    // Adds users 1 to 3 with mode 0, which inserts a row and needs no key; mode 1 updates the row
    // whose UserID is the third argument. The count is raised before each write so that the entry
    // lies inside the table when the writer reads it.
    void Insert3() {
        members::UserTable& t = Users();
        for (int n = 1; n <= 3; ++n) {
            Fill(n, QStringLiteral("0000000%1").arg(n));
            t.UserTableCount = static_cast<int16_t>(n);
            ASSERT_TRUE(fnc_WriteUser(0, n, QString())) << Shown();
        }
    }
};

// The count starts at 5 so that 0 can come only from the load itself: an empty Member succeeds and
// clears the count instead of leaving the old users in view.
TEST_P(UserTableTest, EmptyMemberLoadsNoUser) {
    Users().UserTableCount = 5;
    EXPECT_TRUE(fnc_ReadUserTable());
    EXPECT_EQ(Users().UserTableCount, 0);
}

// One row to insert and one text to expect from it. Columns not listed stay Null, which is how the
// Null cases are made; `field` is a column name of kMember or the composed DisplayName.
struct LoadCase {
    const char* name;
    const char* columns;
    QVariantList values;
    const char* field;
    const char* expected;
};

// Shows how Null and odd texts come out of a load. Numeric IDs are padded to 8 digits and facility
// codes to 5, other texts stay as they are. Name parts that are Null or "None" are left out of
// DisplayName, but the space before a later part stays: "None" and "B" give " B", and with no part
// at all the result is "None".
TEST_P(UserTableTest, LoadedTexts) {
    const LoadCase cases[] = {
        {"user id padded", "UserID", {"123"}, "UserID", "00000123"},
        {"non-numeric id kept", "UserID", {"A-12"}, "UserID", "A-12"},
        {"facility Null", "UserID", {"1"}, "FacilityCode", "00000"},
        {"facility 7", "UserID, FacilityCode", {"1", "7"}, "FacilityCode", "00007"},
        {"first and last", "UserID, FirstName, LastName", {"1", "A", "B"}, "DisplayName", "A B"},
        {"all None",
         "UserID, FirstName, MiddleName, LastName",
         {"1", "None", "None", "None"},
         "DisplayName",
         "None"},
        {"no first name", "UserID, FirstName, LastName", {"1", "None", "B"}, "DisplayName", " B"},
        {"first alone", "UserID, FirstName", {"1", "A"}, "DisplayName", "A"},
        {"three names",
         "UserID, FirstName, MiddleName, LastName",
         {"1", "A", "M", "B"},
         "DisplayName",
         "A M B"},
        {"middle alone", "UserID, MiddleName", {"1", "M"}, "DisplayName", " M"},
        {"all Null", "UserID", {"1"}, "DisplayName", "None"},
        {"retired Null", "UserID", {"1"}, "RetiredDay", "2100-01-01"},
        {"engaged Null", "UserID", {"1"}, "EngagedDay", "2007-01-01"},
        {"class Null", "UserID", {"1"}, "UserClass", "0"},
        {"email Null", "UserID", {"1"}, "EMail", "None"},
        {"password Null", "UserID", {"1"}, "Password", "None"},
    };
    for (const LoadCase& c : cases) {
        Exec(QStringLiteral("DELETE FROM Member"));
        Insert(QLatin1String(c.columns), c.values);
        ASSERT_TRUE(fnc_ReadUserTable()) << c.name << Shown();
        ASSERT_EQ(Users().UserTableCount, 1) << c.name;
        QString got;
        // DisplayName is put together from the three name columns and has no entry in kMember, so
        // the look-up by name below would not find it.
        if (QLatin1String(c.field) == QLatin1String("DisplayName")) {
            got = Users().DisplayName[1];
        } else {
            // A misspelt field name matches nothing and leaves `got` empty, which fails the
            // comparison because each case expects some text.
            for (const members::MemberColumn& m : members::kMember) {
                if (QLatin1String(m.name) == QLatin1String(c.field)) got = (Users().*m.field)[1];
            }
        }
        EXPECT_EQ(got, QString::fromUtf8(c.expected)) << c.name;
    }
}

TEST_P(UserTableTest, UsersComeInUserIdOrder) {
    // Inserted out of order, so the expected order can only come from sorting. With IDs of equal
    // length the order as text is also the order as numbers: 42 comes before 100.
    for (const char* id : {"00000042", "00000007", "00000100", "00000001"}) {
        Insert(QStringLiteral("UserID"), {QString::fromLatin1(id)});
    }
    ASSERT_TRUE(fnc_ReadUserTable());
    ASSERT_EQ(Users().UserTableCount, 4);
    EXPECT_EQ(Users().UserID[1], QStringLiteral("00000001"));
    EXPECT_EQ(Users().UserID[2], QStringLiteral("00000007"));
    EXPECT_EQ(Users().UserID[3], QStringLiteral("00000042"));
    EXPECT_EQ(Users().UserID[4], QStringLiteral("00000100"));
}

// The departments repeat, change to empty, then to Null, and return to an earlier value, so a text
// carried over from the row before would show up. Empty text stays empty, while Null reads as
// "None"; the two must not be merged. The IDs 1 to 6 keep the rows in the order they were
// inserted.
TEST_P(UserTableTest, EachRowHasItsOwnTextsWhenNeighboursRepeatOrDiffer) {
    const char* departments[] = {"Dept", "Dept", "", nullptr, "Dept", "Sales"};
    int id = 0;
    for (const char* d : departments)
        Insert(QStringLiteral("UserID, Department"),
               {QString::number(++id),
                d ? QVariant(QString::fromLatin1(d)) : QVariant(QMetaType::fromType<QString>())});
    ASSERT_TRUE(fnc_ReadUserTable()) << Shown();
    ASSERT_EQ(Users().UserTableCount, 6);
    const char* want[] = {"Dept", "Dept", "", "None", "Dept", "Sales"};
    for (int n = 1; n <= 6; ++n)
        EXPECT_EQ(Users().Department[n], QString::fromLatin1(want[n - 1])) << n;
}

TEST_P(UserTableTest, NullUserIdStopsTheLoad) {
    Insert(QStringLiteral("UserID, FirstName"), {"00000001", "first"});
    Insert(QStringLiteral("FirstName"), {"nameless"});
    EXPECT_FALSE(fnc_ReadUserTable());
    // Where a Null sorts differs between databases; only the rows before it count.
    EXPECT_LE(Users().UserTableCount, 1);
    EXPECT_EQ(LastShown(),
              QStringLiteral("[ERROR] Reading UserID or UserName (Null) in Usertable DB"));
}

TEST_P(UserTableTest, SiteColumnsReplaceLicenseTwoAndThreeOnlyBeyondTypeZero) {
    ::Setup().INTER = QStringLiteral("00000001");
    Insert(QStringLiteral("UserID, License2, License3, srdate, srtime, rsstate"),
           {"1", "stored2", "stored3", "2024-05-02", "10:11:12", "1"});
    Insert(QStringLiteral("UserID, License2, License3"), {"2", "stored2", "stored3"});
    ASSERT_TRUE(fnc_ReadUserTable()) << Shown();
    // With SQLite the stored licence texts are kept. With the other backend License2 becomes
    // srdate and srtime joined by a space, and License3 becomes rsstate. The second row leaves
    // those columns Null and still does not fall back on "stored2": it reads "None".
    if (GetParam() == Backend::Sqlite) {
        EXPECT_EQ(Users().License2[1], QStringLiteral("stored2"));
        EXPECT_EQ(Users().License3[1], QStringLiteral("stored3"));
    } else {
        EXPECT_EQ(Users().License2[1], QStringLiteral("2024-05-02 10:11:12"));
        EXPECT_EQ(Users().License3[1], QStringLiteral("1"));
        EXPECT_EQ(Users().License2[2], QStringLiteral("None"));
        EXPECT_EQ(Users().License3[2], QStringLiteral("None"));
    }
}

TEST_P(UserTableTest, WriteThenReadGivesTheSameUser) {
    Insert3();
    ASSERT_TRUE(fnc_ReadUserTable());
    ASSERT_EQ(Users().UserTableCount, 3);
    // Each text holds its own column name and user number, so a value written to the wrong column,
    // or taken from the neighbouring user, differs from what is expected. User 2 is checked
    // because he has a neighbour on both sides.
    for (const members::MemberColumn& c : members::kMember) {
        const QString expected =
            QLatin1String(c.name) == QLatin1String("UserID")       ? QStringLiteral("00000002")
            : QLatin1String(c.name) == QLatin1String("EngagedDay") ? QStringLiteral("2020-01-02")
                                                                   : QLatin1String(c.name) + u'2';
        EXPECT_EQ((Users().*c.field)[2], expected) << c.name;
    }
}

// An update has to hit one row. Two rows with the same UserID and no row at all are both failures,
// though the database itself reports no error; the message is therefore the bare prefix with
// nothing after it.
TEST_P(UserTableTest, UpdateNeedsExactlyOneRow) {
    Insert(QStringLiteral("UserID, FirstName"), {"00000005", "one"});
    Insert(QStringLiteral("UserID, FirstName"), {"00000005", "two"});
    Fill(1, QStringLiteral("00000005"));
    Fill(2, QStringLiteral("00000009"));
    Users().UserTableCount = 2;
    struct Case {
        const char* name;
        int index;
        const char* key;
    };
    for (const Case& c : {Case{"two rows", 1, "00000005"}, Case{"no row", 2, "00000009"}}) {
        boxes.shown.clear();
        EXPECT_FALSE(fnc_WriteUser(1, c.index, QString::fromLatin1(c.key))) << c.name;
        EXPECT_EQ(LastShown(), kWriteMessage) << c.name << ": empty description";
    }
    // Both first names are still the inserted ones, so the update that matched two rows left no
    // trace in Member.
    EXPECT_EQ(Rows(QStringLiteral("SELECT FirstName FROM Member ORDER BY FirstName")),
              (std::vector<QStringList>{{"one"}, {"two"}}));
}

TEST_P(UserTableTest, SiteOptionFindsTheNumberWithoutZerosButDeletesTheExactId) {
    ::Setup().INTER = QStringLiteral("00000001");
    Insert(QStringLiteral("UserID, FirstName"), {"123", "stored short"});
    Fill(1, QStringLiteral("00000123"));
    Users().UserTableCount = 1;
    // With INTER set, the key "00000123" also finds the row stored as "123". The write puts the
    // padded ID in its place and sets the state columns as well: rsstate 1, dataflag 0, dbstate 0
    // and sendyn empty.
    ASSERT_TRUE(fnc_WriteUser(1, 1, QStringLiteral("00000123"))) << Shown();
    EXPECT_EQ(Rows(QStringLiteral("SELECT UserID, FirstName, rsstate, dataflag, dbstate, sendyn "
                                  "FROM Member")),
              (std::vector<QStringList>{{"00000123", "FirstName1", "1", "0", "0", ""}}));

    // The short ID is put back behind the table's back. The delete looks for the exact text
    // "00000123", so the row "123" stays, and the call still returns true: a delete that matches
    // no row is not an error here.
    Exec(QStringLiteral("UPDATE Member SET UserID = '123'"));
    EXPECT_TRUE(fnc_DeleteUser(1));
    EXPECT_EQ(Rows(QStringLiteral("SELECT UserID FROM Member")), std::vector<QStringList>{{"123"}});
}

TEST_P(UserTableTest, DeletingTheMiddleUserClosesTheGap) {
    Insert3();
    ASSERT_TRUE(fnc_ReadUserTable());
    ASSERT_TRUE(fnc_DeleteUser(2));
    EXPECT_EQ(Users().UserTableCount, 2);
    EXPECT_EQ(Users().UserID[1], QStringLiteral("00000001"));
    EXPECT_EQ(Users().UserID[2], QStringLiteral("00000003"));
    EXPECT_EQ(Users().FirstName[2], QStringLiteral("FirstName3"));
    // Index 3 now lies beyond the count, but its text is still in the column. Being equal to index
    // 2 shows that user 3 was moved down whole, with the composed name as well as the Member
    // columns.
    EXPECT_EQ(Users().DisplayName[2], Users().DisplayName[3]);
    EXPECT_EQ(Rows(QStringLiteral("SELECT UserID FROM Member ORDER BY UserID")),
              (std::vector<QStringList>{{"00000001"}, {"00000003"}}));
}

TEST_P(UserTableTest, FailedWritesLeaveMemoryAndDatabaseEqual) {
    Insert3();
    ASSERT_TRUE(fnc_ReadUserTable());
    // Without the table each later statement fails in the database. The entries in memory must
    // then stay as loaded, so a delete may close the gap only after the database has accepted it.
    Exec(QStringLiteral("DROP TABLE Member"));
    boxes.shown.clear();
    EXPECT_FALSE(fnc_DeleteUser(2));
    EXPECT_EQ(Users().UserTableCount, 3);
    EXPECT_EQ(Users().UserID[2], QStringLiteral("00000002"));
    EXPECT_TRUE(LastShown().startsWith(kWriteMessage));
    // Longer than the prefix, because this time the database gives a description; compare the
    // update that matched the wrong number of rows, where nothing follows it.
    EXPECT_GT(LastShown().size(), kWriteMessage.size());
    EXPECT_FALSE(fnc_WriteUser(1, 2, Users().UserID[2]));
    EXPECT_FALSE(fnc_WriteUser(0, 2, QString()));
    // Valid indexes run from 1 to UserTableCount, here 3. Both 0 and 4 are refused without
    // changing the count.
    EXPECT_FALSE(fnc_DeleteUser(4)) << "outside the table";
    EXPECT_FALSE(fnc_DeleteUser(0));
    EXPECT_EQ(Users().UserTableCount, 3);
}

TEST_P(UserTableTest, DatesAreWrittenYearFirstWhateverTheLocale) {
    // A locale that writes the month first, to prove that the stored form does not depend on it:
    // "2024/5/2" must be stored as "2024-05-02", with month and day filled to two digits.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Fill(1, QStringLiteral("00000001"));
    Users().EngagedDay[1] = QStringLiteral("2024/5/2");
    Users().RetiredDay[1] = QStringLiteral("2100-01-01");
    Users().UserTableCount = 1;
    ASSERT_TRUE(fnc_WriteUser(0, 1, QString()));
    EXPECT_EQ(Rows(QStringLiteral("SELECT EngagedDay, RetiredDay FROM Member")),
              (std::vector<QStringList>{{"2024-05-02", "2100-01-01"}}));
    // The default locale belongs to the whole process, so it is set to C for the tests that run
    // after this one.
    QLocale::setDefault(QLocale::c());
}

TEST_P(UserTableTest, MoreThan32767RowsLoad32767Users) {
    // UserTableCount is an int16_t, so 32767 is the largest count it can hold. The query makes one
    // row more, with IDs 10000001 to 10032768. The load returns false with a message but keeps the
    // users that fit, the last being 10032767.
    Exec(
        QStringLiteral("INSERT INTO Member (UserID) WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL "
                       "SELECT x + 1 FROM n WHERE x < 32768) SELECT CAST(x + 10000000 AS TEXT) "
                       "FROM n"));
    EXPECT_FALSE(fnc_ReadUserTable());
    EXPECT_EQ(Users().UserTableCount, 32767);
    EXPECT_EQ(Users().UserID[32767], QStringLiteral("10032767"));
    EXPECT_TRUE(LastShown().startsWith(kReadMessage));

    boxes.shown.clear();
    // Index 0 is no user, so the return value 0 means that no entry was added. One message is
    // shown and the count does not wrap round to a negative number.
    EXPECT_EQ(Mod_Database::fnc_AddUserEntry(), 0) << "a New beyond the count is refused";
    EXPECT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(Users().UserTableCount, 32767);
}

TEST_P(UserTableTest, LegacyPasswordIsAcceptedOnceAndReplacedByAHash) {
    Insert(QStringLiteral("UserID, Password"), {"00000001", "secret"});
    Insert(QStringLiteral("UserID"), {"00000002"});
    ASSERT_TRUE(fnc_ReadUserTable());
    // A wrong password must not trigger the replacement: the plain text stays as it was. Only the
    // successful check that follows writes the hash, to Member and to the table alike.
    EXPECT_FALSE(Mod_Database::fnc_CheckUserPassword(1, QStringLiteral("wrong")));
    EXPECT_EQ(Users().Password[1], QStringLiteral("secret"));
    ASSERT_TRUE(Mod_Database::fnc_CheckUserPassword(1, QStringLiteral("secret")));
    const QString stored =
        Rows(QStringLiteral("SELECT Password FROM Member WHERE UserID = "
                            "'00000001'"))[0][0];
    EXPECT_TRUE(UserPassword::IsHashed(stored)) << stored.toStdString();
    EXPECT_EQ(Users().Password[1], stored);

    // Loaded afresh, so the checks below run against the hash as it came back from Member and not
    // the copy left in memory. The plain text is gone by now, and the match still depends on upper
    // and lower case.
    ASSERT_TRUE(fnc_ReadUserTable());
    EXPECT_TRUE(Mod_Database::fnc_CheckUserPassword(1, QStringLiteral("secret")));
    EXPECT_FALSE(Mod_Database::fnc_CheckUserPassword(1, QStringLiteral("Secret")));
    // A user without a password (Null reads as "None") cannot log in with any text.
    for (const char* typed : {"None", "", "00000002", "2"}) {
        EXPECT_FALSE(Mod_Database::fnc_CheckUserPassword(2, QString::fromLatin1(typed))) << typed;
    }
}

INSTANTIATE_BACKENDS(UserTableTest);

// ---- the last master who can log in, kept by every writer of the table ----

class LastMasterTest : public UserTableTest {
  protected:
    // User 1 a master who can log in; user 2 a plain user, or a second such master.
    void Load(bool second_master) {
        // Static, so the hash is made once and shared by each load. Both masters may carry the
        // same one: the tests need only a password that counts as set.
        static const QString hash = UserPassword::Hash(QStringLiteral("pw"));
        Insert(QStringLiteral("UserID, FirstName, CardID, UserClass, ID, Password"),
               {"00000001", "Boss", "11", "133", "boss", hash});
        if (second_master)
            Insert(QStringLiteral("UserID, FirstName, CardID, UserClass, ID, Password"),
                   {"00000002", "Two", "22", "128", "two", hash});
        else
            Insert(QStringLiteral("UserID, FirstName, CardID, UserClass"),
                   {"00000002", "Plain", "22", "0"});
        ASSERT_TRUE(fnc_ReadUserTable()) << Shown();
    }
    // Whether user 1 can still log in as Master, by Member and by the table alike.
    bool BossLogsIn() {
        // Asks Member and the table separately and expects the same answer, so a refused write
        // that changed only one of them fails here, whichever test calls it.
        const auto rows = Rows(
            QStringLiteral("SELECT UserClass, ID, Password FROM Member WHERE UserID = '00000001'"));
        const bool stored =
            rows.size() == 1 && members::CanLogInAsMaster(rows[0][0], rows[0][1], rows[0][2]);
        // After a delete the next user moves up to index 1, so the ID has to be checked before
        // that entry is taken for user 1. If he is gone the index becomes 0, which must count as
        // no master.
        const int i =
            Users().UserTableCount >= 1 && Users().UserID[1] == QStringLiteral("00000001") ? 1 : 0;
        EXPECT_EQ(stored, members::CanLogInAsMaster(Users(), i)) << "Member and the table differ";
        return stored;
    }
};

// Each change would take user 1's login as Master: refused while he is the last master who can
// log in (a write keeps his login and takes the rest), done while a second master can log in.
TEST_P(LastMasterTest, EveryWriterKeepsTheLastMasterWhoCanLogIn) {
    using members::UserTable;
    // Builds a change that puts one bad value into user 1 and renames him in the same write. The
    // new name shows that only the login columns are held back, not the whole update.
    const auto edit = [this](UserTable::Column UserTable::*column, const char* value) {
        return [this, column, value] {
            (Users().*column)[1] = QString::fromLatin1(value);
            Users().FirstName[1] = QStringLiteral("Renamed");
            bool kept = false;
            EXPECT_TRUE(fnc_WriteUser(1, 1, QStringLiteral("00000001"), &kept));
            EXPECT_EQ(Rows(QStringLiteral("SELECT FirstName FROM Member WHERE UserID = "
                                          "'00000001'")),
                      std::vector<QStringList>{{"Renamed"}})
                << "the rest is written";
            // With one master his login is kept, so afterwards he is still the last one and both
            // sides are true. With two the change goes through, he is no longer a login master,
            // and both sides are false.
            EXPECT_EQ(kept, members::IsLastLoginMaster(1));
        };
    };
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"write: class 5", edit(&UserTable::UserClass, "5")},
        {"write: class 9", edit(&UserTable::UserClass, "9")},
        {"write: class not a number", edit(&UserTable::UserClass, "x")},
        {"write: login ID empty", edit(&UserTable::ID, "")},
        {"write: login ID of blanks", edit(&UserTable::ID, "   ")},
        {"write: login ID None", edit(&UserTable::ID, "None")},
        {"write: password None", edit(&UserTable::Password, "None")},
        {"write: password empty", edit(&UserTable::Password, "")},
        {"delete", [] { fnc_DeleteUser(1); }},
        {"delete the site-flagged rows",
         [] {
             // DeleteMemberRows works on Member and reports through `error` instead of a message.
             // The table is not its concern, so the load after it brings the two together before
             // BossLogsIn compares them.
             Mod_Database::MemberRow row;
             row.UserID = QStringLiteral("00000001");
             row.CardID = QStringLiteral("11");
             QString error;
             if (!Mod_Database::DeleteMemberRows(row, error)) {
                 EXPECT_EQ(error, members::LastMasterDeleteText());
             }
             fnc_ReadUserTable();
         }},
        {"class set in the table",
         [] {
             // Here the refusal comes earlier: SetUserClass does not let the last master's class
             // go, so the writer finds nothing to hold back and reports kept as false. With a
             // second master the class does change, and kept is false as well.
             members::SetUserClass(Users(), 1, QStringLiteral("9"));
             bool kept = false;
             EXPECT_TRUE(fnc_WriteUser(1, 1, QStringLiteral("00000001"), &kept));
             EXPECT_FALSE(kept) << "the table kept him already";
         }},
    };
    for (const bool second : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (second ? ", two masters" : ", one master"));
            Exec(QStringLiteral("DELETE FROM Member"));
            Load(second);
            // A failed ASSERT inside Load leaves only Load, not the test. Without this check the
            // changes would run on a table that was not loaded.
            if (HasFatalFailure()) return;
            c.change();
            EXPECT_EQ(BossLogsIn(), !second);
            EXPECT_EQ(Rows(QStringLiteral("SELECT UserID FROM Member WHERE UserID = "
                                          "'00000002'")),
                      std::vector<QStringList>{{"00000002"}})
                << "the other user untouched";
        }
    }
}

// Two program copies on one database, each with both masters loaded: copy A takes master 1's
// login, then copy B, its table as loaded, takes master 2's. B's writer finds in Member that 2 is
// the last master who can log in: the delete is refused, the write keeps his login.
TEST_P(LastMasterTest, TwoProgramCopiesNeverTakeBothMasters) {
    using members::UserTable;
    // `take` removes the login of the user at `index` and reports through `kept` whether it was
    // held back. `deletes` picks the checks at the end, because a refused delete and a trimmed
    // write leave different results.
    struct Case {
        const char* name;
        std::function<void(int index, bool& kept)> take;
        bool deletes;
    };
    const auto edit = [](UserTable::Column UserTable::*column, const char* value) {
        return [column, value](int index, bool& kept) {
            (Users().*column)[index] = QString::fromLatin1(value);
            Users().FirstName[index] = QStringLiteral("Renamed");
            EXPECT_TRUE(fnc_WriteUser(1, index, Users().UserID[index], &kept));
        };
    };
    const Case cases[] = {
        {"delete", [](int index, bool& kept) { fnc_DeleteUser(index, &kept); }, true},
        {"class 5", edit(&UserTable::UserClass, "5"), false},
        {"login ID None", edit(&UserTable::ID, "None"), false},
        {"login ID cleared", edit(&UserTable::ID, ""), false},
        {"password cleared", edit(&UserTable::Password, ""), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Exec(QStringLiteral("DELETE FROM Member"));
        Load(true);
        if (HasFatalFailure()) return;
        // The process has a single Users(), so the second program is played by this copy of the
        // table, taken before anything changes.
        const UserTable copy_b = Users();

        // Starts as true so that the false expected after copy A's change must have been set by
        // the writer.
        bool kept = true;
        c.take(1, kept);  // copy A
        EXPECT_FALSE(kept);
        // In this table master 1 can still log in, so judging by memory alone would let master 2
        // go too. Only a look into Member shows that he is the last.
        Users() = copy_b;
        c.take(2, kept);  // copy B
        EXPECT_TRUE(kept);

        const auto rows = Rows(QStringLiteral(
            "SELECT UserID, UserClass, ID, Password, FirstName FROM Member ORDER BY UserID"));
        // Counted from the rows as stored; each true adds 1. The rows are sorted by UserID, so the
        // last one is user 2, whether or not row 1 has been deleted.
        int masters = 0;
        for (const QStringList& r : rows) masters += members::CanLogInAsMaster(r[1], r[2], r[3]);
        EXPECT_EQ(masters, 1);
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.back()[0], "00000002") << "B's master stays";
        EXPECT_TRUE(members::CanLogInAsMaster(rows.back()[1], rows.back()[2], rows.back()[3]));
        // Copy A's delete leaves one row in Member, yet copy B's table still counts 2: a refused
        // delete does not touch or reload the table. A write that was held back, by contrast, puts
        // the stored login back into the entry.
        if (c.deletes) {
            EXPECT_EQ(rows.size(), 1u);
            EXPECT_EQ(Users().UserTableCount, 2) << "B's table as it was";
        } else {
            EXPECT_EQ(rows.back()[4], "Renamed") << "the rest is written";
            EXPECT_TRUE(members::CanLogInAsMaster(Users(), 2)) << "the entry as stored";
        }
    }
}

// The two copies' deletes at once, each on its own connection: copy A deletes master 1 and holds
// its transaction until copy B's delete of master 2 waits for it (seen in pg_stat_activity), so B
// reads Member only after A's commit. SQLite takes its write lock at the transaction's start,
// where a waiter cannot be seen; the case above covers it.
TEST_P(LastMasterTest, ConcurrentDeletesOnTwoConnections) {
    if (GetParam() != Backend::Postgres) GTEST_SKIP() << "PostgreSQL's row locks";
    Load(true);
    if (HasFatalFailure()) return;
    const QString text = Mod_Database::ConnectionText(::Setup(), dir.path());
    // Fulfilled once copy A has its delete pending, so copy B cannot start first and find both
    // masters still there.
    std::promise<void> deleted;
    std::atomic<bool> waiter_seen{false};
    QString a_error;
    std::thread copy_a([&] {
        {
            // The connections are opened inside the thread because Qt allows a connection to be
            // used only in the thread that created it. `watch` is a second one, outside copy A's
            // transaction, so that each poll sees the current state. The inner block destroys the
            // databases and queries before removeDatabase is called on their names.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), "copy_a");
            QSqlDatabase watch = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), "watch");
            db.setDatabaseName(text);
            watch.setDatabaseName(text);
            std::vector<members::StoredLoginMaster> masters;
            QSqlQuery del(db);
            // The chain stops at the first step that fails. The order matters: the transaction has
            // to be open before the masters are read, and both must be found before one is
            // deleted.
            if (!db.open() || !watch.open() ||
                !members::BeginMemberWrite(db, members::MemberWrite::MayRemoveMaster, a_error) ||
                !members::StoredLoginMasters(db, masters, a_error) || masters.size() != 2 ||
                !del.exec(QStringLiteral("DELETE FROM Member WHERE UserID = '00000001'")))
                a_error += QStringLiteral(" copy A could not delete");
            // Set after a failure as well, otherwise the main thread would wait for ever; the
            // failure itself is reported later through a_error.
            deleted.set_value();
            QSqlQuery seen(watch);
            // At most 2000 rounds with a pause of 10 ms, some 20 seconds, until some session is
            // seen waiting for a lock. After that copy A commits anyway, so the test fails on
            // waiter_seen instead of hanging.
            for (int i = 0; i < 2000 && !waiter_seen; ++i) {
                if (seen.exec(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE "
                                             "wait_event_type = 'Lock'")) &&
                    seen.next() && seen.value(0).toInt() > 0)
                    waiter_seen = true;
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            db.commit();
        }
        QSqlDatabase::removeDatabase("copy_a");
        QSqlDatabase::removeDatabase("watch");
    });
    deleted.get_future().wait();
    bool kept = false;
    // Blocks until copy A commits, then finds master 2 to be the last one left, so the delete is
    // refused and kept is true.
    EXPECT_FALSE(fnc_DeleteUser(2, &kept)) << Shown();
    // a_error is a plain QString written by the other thread; it may be read only after the join.
    copy_a.join();
    EXPECT_TRUE(a_error.isEmpty()) << a_error.toStdString();
    EXPECT_TRUE(waiter_seen) << "B waited for A";
    EXPECT_TRUE(kept);
    EXPECT_EQ(Rows(QStringLiteral("SELECT UserID FROM Member")),
              std::vector<QStringList>{{"00000002"}});
}

// On PostgreSQL a write locks the rows that may hold a master by rewriting them: only those rows,
// and only for a write that may take a master. Counted by a row trigger, as a site's would fire.
TEST_P(LastMasterTest, AWriteRewritesOnlyTheRowsThatMayHoldAMaster) {
    if (GetParam() != Backend::Postgres) GTEST_SKIP() << "PostgreSQL's row locks";
    Load(true);
    if (HasFatalFailure()) return;
    // Twenty plain rows, 00000010 to 00000029, that no lock should touch. If one of them were
    // rewritten, the counts expected below would be exceeded.
    for (int u = 10; u < 30; ++u)
        Insert(QStringLiteral("UserID, FirstName, UserClass"),
               {QStringLiteral("000000%1").arg(u), "Plain", u % 2 ? "1" : "99"});
    ASSERT_TRUE(fnc_ReadUserTable()) << Shown();
    Exec(QStringLiteral("DROP TABLE IF EXISTS fired"));
    Exec(QStringLiteral("CREATE TABLE fired (n INTEGER)"));
    Exec(
        QStringLiteral("CREATE OR REPLACE FUNCTION count_fired() RETURNS trigger AS $$ BEGIN "
                       "INSERT INTO fired VALUES (1); RETURN NEW; END $$ LANGUAGE plpgsql"));
    // Fires for each row inserted or updated, so a rewrite made only to lock a row counts the same
    // as the real write.
    Exec(
        QStringLiteral("CREATE TRIGGER counted AFTER INSERT OR UPDATE ON Member FOR EACH ROW "
                       "EXECUTE FUNCTION count_fired()"));
    struct Case {
        const char* name;
        std::function<bool()> write;
        int fired;  // the row written, and again when an update that may demote locks it first
    };
    const auto rename = [](int index) {
        return [index] {
            Users().FirstName[index] = QStringLiteral("Renamed");
            return fnc_WriteUser(1, index, Users().UserID[index]);
        };
    };
    // The cases build on one another in the same table. The demotion comes last because it uses up
    // the second master; it is allowed because user 1 can still log in. Its count of 4 is 1 for
    // locking its own row, 2 for the masters' rows and 1 for the write.
    const Case cases[] = {
        {"a new plain user",
         [] {
             const int n = Mod_Database::fnc_AddUserEntry();
             Users().UserID[n] = QStringLiteral("00000099");
             Users().UserClass[n] = QStringLiteral("1");
             return fnc_WriteUser(0, n, QString());
         },
         1},
        {"a master renamed", rename(2), 1},
        {"a plain user of class 1 renamed", rename(3), 2},
        // its own row locked, then the two masters' rows, then written
        {"a master demoted",
         [] {
             Users().UserClass[2] = QStringLiteral("1");
             return fnc_WriteUser(1, 2, Users().UserID[2]);
         },
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Exec(QStringLiteral("DELETE FROM fired"));
        EXPECT_TRUE(c.write()) << Shown();
        EXPECT_EQ(Rows(QStringLiteral("SELECT count(*) FROM fired")),
                  std::vector<QStringList>{{QString::number(c.fired)}});
    }
    // The trigger goes first, because PostgreSQL refuses to drop a function that a trigger still
    // uses.
    Exec(QStringLiteral("DROP TRIGGER counted ON Member"));
    Exec(QStringLiteral("DROP FUNCTION count_fired()"));
    Exec(QStringLiteral("DROP TABLE fired"));
}

// A new plain user cannot take a master: his insert goes through while another program copy holds
// the lock of a write that may (copy A waits for the insert, bounded, before it commits).
TEST_P(LastMasterTest, ANewPlainUserTakesNoLock) {
    if (GetParam() != Backend::Postgres) GTEST_SKIP() << "PostgreSQL's row locks";
    Load(true);
    if (HasFatalFailure()) return;
    const QString text = Mod_Database::ConnectionText(::Setup(), dir.path());
    // Two signals in opposite directions: `locked` lets the insert start once copy A holds its
    // lock, and `inserted` lets copy A commit once the insert is through.
    std::promise<void> locked, inserted;
    std::atomic<bool> insert_seen{false};
    QString a_error;
    std::thread copy_a([&] {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QODBC"), "copy_a");
            db.setDatabaseName(text);
            if (!db.open() ||
                !members::BeginMemberWrite(db, members::MemberWrite::MayRemoveMaster, a_error))
                a_error += QStringLiteral(" copy A could not lock");
            locked.set_value();
            // If the insert did wait for the lock, neither side could go on. After 60 seconds copy
            // A gives up and commits, the insert completes, and insert_seen stays false, so the
            // test fails without hanging.
            insert_seen = inserted.get_future().wait_for(std::chrono::seconds(60)) ==
                          std::future_status::ready;
            db.commit();
        }
        QSqlDatabase::removeDatabase("copy_a");
    });
    locked.get_future().wait();
    const int n = Mod_Database::fnc_AddUserEntry();
    Users().UserID[n] = QStringLiteral("00000003");
    Users().UserClass[n] = QStringLiteral("1");
    EXPECT_TRUE(fnc_WriteUser(0, n, QString())) << Shown();
    inserted.set_value();
    copy_a.join();
    EXPECT_TRUE(a_error.isEmpty()) << a_error.toStdString();
    EXPECT_TRUE(insert_seen) << "the insert waited for copy A's lock";
    EXPECT_EQ(Rows(QStringLiteral("SELECT UserID FROM Member WHERE UserID = '00000003'")),
              std::vector<QStringList>{{"00000003"}});
}

// User 1 has a login ID but no password, user 2 has neither. Nobody can log in as Master before
// the changes, so there is no login to protect: the demotion and the delete both go through.
TEST_P(LastMasterTest, AMasterWhoCannotLogInMayGoWhileNoneCan) {
    Insert(QStringLiteral("UserID, UserClass, ID"), {"00000001", "128", "boss"});
    Insert(QStringLiteral("UserID, UserClass"), {"00000002", "128"});
    ASSERT_TRUE(fnc_ReadUserTable());
    Users().UserClass[1] = QStringLiteral("0");
    bool kept = true;
    EXPECT_TRUE(fnc_WriteUser(1, 1, QStringLiteral("00000001"), &kept));
    EXPECT_FALSE(kept);
    EXPECT_TRUE(fnc_DeleteUser(2));
    EXPECT_EQ(Rows(QStringLiteral("SELECT UserID, UserClass FROM Member")),
              (std::vector<QStringList>{{"00000001", "0"}}));
}

// The new rows as stored must hold a master who can log in and is not retired, while Member held
// one; the columns an import leaves out take the table's defaults.
TEST_P(LastMasterTest, ReplacingTheWholeTableKeepsAMasterWhoCanLogIn) {
    using Mod_Database::MasterRefusal;
    const QString hash = UserPassword::Hash(QStringLiteral("pw"));
    // Each row gets a login ID and a password, so whether it is a master who can log in depends on
    // the class alone, unless a case changes another column.
    const auto user = [&hash](const char* id, const char* user_class) {
        Mod_Database::NewMember m;
        m.UserID = QString::fromLatin1(id);
        m.FirstName = QStringLiteral("New");
        m.UserClass = QString::fromLatin1(user_class);
        m.ID = QStringLiteral("new");
        m.Password = hash;
        return m;
    };
    // The flags describe Member before the replacement: whether its one user can log in as Master,
    // and whether newly inserted rows are stored as retired. `refused` is the reason expected,
    // with None meaning that the replacement is done.
    struct Case {
        const char* name;
        bool member_has_login_master;
        bool retired_by_default;
        std::vector<Mod_Database::NewMember> rows;
        MasterRefusal refused;
    };
    const Case cases[] = {
        {"no master among the rows",
         true,
         false,
         {user("3", "0"), user("4", "5")},
         MasterRefusal::NoLoginMaster},
        {"no row at all", true, false, {}, MasterRefusal::NoLoginMaster},
        {"a master without a login ID", true, false,
         [&] {
             auto m = user("3", "128");
             m.ID = QStringLiteral("  ");
             return std::vector{m};
         }(),
         MasterRefusal::NoLoginMaster},
        {"a master who can log in",
         true,
         false,
         {user("3", "0"), user("4", "128")},
         MasterRefusal::None},
        {"the master is retired when stored",
         true,
         true,
         {user("4", "128")},
         MasterRefusal::OnlyRetired},
        {"none before, none after", false, false, {user("3", "0")}, MasterRefusal::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Exec(QStringLiteral("DELETE FROM Member"));
        Insert(QStringLiteral("UserID, UserClass, ID, Password"),
               {"00000001", c.member_has_login_master ? "133" : "5", "boss", hash});
        // Set up after the first row was inserted, so only the new rows end up retired. SQLite
        // cannot change the default of an existing column, so a trigger fills in the day there.
        // The rows passed in look valid; only the rows as stored show the retirement.
        if (c.retired_by_default) {
            if (GetParam() == Backend::Sqlite)
                Exec(QStringLiteral(
                    "CREATE TRIGGER retired AFTER INSERT ON Member BEGIN UPDATE Member SET "
                    "RetiredDay = '2001-01-01' WHERE rowid = NEW.rowid; END"));
            else
                Exec(QStringLiteral(
                    "ALTER TABLE Member ALTER COLUMN RetiredDay SET DEFAULT '2001-01-01'"));
        }
        size_t failed = 0;
        QString error;
        // Starts with a reason so that None must be set by the call when the replacement is done.
        MasterRefusal refused = MasterRefusal::OnlyRetired;
        const bool done = Mod_Database::ReplaceAllMembers(
            c.rows.size(), [&c](size_t i) -> const Mod_Database::NewMember& { return c.rows[i]; },
            failed, error, &refused);
        EXPECT_EQ(done, c.refused == MasterRefusal::None) << error.toStdString();
        EXPECT_EQ(refused, c.refused);
        const auto ids = Rows(QStringLiteral("SELECT UserID FROM Member ORDER BY UserID"));
        if (done)
            EXPECT_EQ(ids.size(), c.rows.size());
        else
            EXPECT_EQ(ids, std::vector<QStringList>{{"00000001"}}) << "Member as it was";
        // Undone within the loop, because the next case inserts into the same table and would
        // otherwise get retired rows too.
        if (c.retired_by_default) {
            if (GetParam() == Backend::Sqlite)
                Exec(QStringLiteral("DROP TRIGGER retired"));
            else
                Exec(QStringLiteral("ALTER TABLE Member ALTER COLUMN RetiredDay DROP DEFAULT"));
        }
    }
}

// The derived fixture needs its own instantiation; the one for UserTableTest covers only the tests
// declared under that name.
INSTANTIATE_BACKENDS(LastMasterTest);

// `typed` may be nullptr, which stands for typing the stored hash itself: knowing the stored text
// must not be enough to log in.
struct HashCase {
    const char* name;
    QString stored;
    const char* typed;
    bool matches;
};

TEST(UserPassword, Matches) {
    const QString hashed = UserPassword::Hash(QStringLiteral("pässwort"));
    ASSERT_TRUE(UserPassword::IsHashed(hashed));
    // Two hashes of the same password differ, so stored hashes cannot be compared with each other;
    // a typed password has to go through Matches.
    EXPECT_NE(UserPassword::Hash(QStringLiteral("pässwort")), hashed) << "salted";
    const HashCase cases[] = {
        {"hash, right", hashed, "pässwort", true},
        {"hash, wrong", hashed, "passwort", false},
        {"hash text typed", hashed, nullptr, false},
        {"legacy plain", QStringLiteral("1234"), "1234", true},
        {"legacy plain, prefix", QStringLiteral("1234"), "123", false},
        {"no password marker", UserPassword::kNoPassword, "None", false},
        {"empty", QString(), "", false},
    };
    for (const HashCase& c : cases) {
        const QString typed = c.typed ? QString::fromUtf8(c.typed) : hashed;
        EXPECT_EQ(UserPassword::Matches(c.stored, typed), c.matches) << c.name;
    }
}

// The number of digits is a minimum: "123456789" is not cut to 8. Blanks around a number are
// dropped, a minus sign does not count as a digit ("-5" gives "-00005"), and a fraction is rounded
// before padding, 12.6 to "00013". Text that is no number, and empty text, come back unchanged.
TEST(UserTableFormat, Digits) {
    struct Case {
        const char* in;
        int digits;
        const char* out;
    };
    for (const Case& c :
         {Case{"123", 8, "00000123"}, Case{"00000123", 8, "00000123"},
          Case{"123456789", 8, "123456789"}, Case{" 7 ", 5, "00007"}, Case{"-5", 5, "-00005"},
          Case{"12.6", 5, "00013"}, Case{"A7", 5, "A7"}, Case{"", 5, ""}}) {
        EXPECT_EQ(Mod_Database::FormatDigits(QString::fromLatin1(c.in), c.digits),
                  QString::fromLatin1(c.out))
            << c.in;
    }
}

// The same padding for a value that is already a number: 1001234 at 10 digits gets three zeros in
// front, and 123456789 at 8 digits stays whole.
TEST(UserTableFormat, PaddedNumbers) {
    struct Case {
        qint64 number;
        int digits;
        const char* out;
    };
    for (const Case& c : {Case{0, 8, "00000000"}, Case{12, 8, "00000012"},
                          Case{123456789, 8, "123456789"}, Case{1001234, 10, "0001001234"}}) {
        EXPECT_EQ(Mod_Database::PaddedNumber(c.number, c.digits), QString::fromLatin1(c.out))
            << c.number;
    }
    // Digits with leading zeros pad as the number they write.
    EXPECT_EQ(Mod_Database::FormatDigits(QStringLiteral("0012"), 8), QStringLiteral("00000012"));
}

}  // namespace
