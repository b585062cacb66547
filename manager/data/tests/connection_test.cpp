/*
 * Checks how a setup record becomes a connection text, and how opening, closing and failing to
 * open the main database behave. The text tests call Mod_Database with a SetupConfig built on the
 * spot and compare strings, so they open nothing. The connecting tests go through the global
 * Setup() record instead: they set DatabaseType there, call fnc_DBConnect and then ask IsOpen.
 * Messages meant for the operator land in boxes.shown, where the tests count and read them.
 */
#include <gtest/gtest.h>

#include "config/setup_config.h"
#include "data/mod_database.h"
#include "data/site_tables.h"
#include "data/site_tables_db.h"
#include "db_fixture.h"
#include "testing/program_folder_test.h"

namespace {

using managertest::ProgramFolderTest;

SetupConfig Config(int16_t type, const char* source, const char* catalog, const char* user,
                   const char* password) {
    SetupConfig c;
    c.DatabaseType = type;
    c.DATASOURCE = QString::fromUtf8(source);
    c.INITIALCATALOG = QString::fromUtf8(catalog);
    c.USERID = QString::fromUtf8(user);
    c.PASSWORD = QString::fromUtf8(password);
    return c;
}

struct TextCase {
    const char* name;
    SetupConfig config;
    const char* expected;
};

TEST(ConnectionText, ByDatabaseType) {
    // Type 1 appends \SQLEXPRESS to a source that names no instance, so PC1 becomes PC1\SQLEXPRESS
    // while PC1\sqlexpress stays as typed. Type 2 puts the catalog into DRIVER. A password holding
    // a semicolon is wrapped in braces with its closing brace doubled: x;DRIVER={evil} becomes
    // {x;DRIVER={evil}}}, which the driver manager reads as one value.
    const TextCase cases[] = {
        {"sql server", Config(1, "PC1", "AMDatabase", "sa", "pw"),
         "DRIVER={SQL SERVER};SERVER=PC1\\SQLEXPRESS;UID=sa;PWD=pw;DATABASE=AMDatabase"},
        {"sql server, empty password", Config(1, "PC1", "AMDatabase", "sa", ""),
         "DRIVER={SQL SERVER};SERVER=PC1\\SQLEXPRESS;UID=sa;PWD=;DATABASE=AMDatabase"},
        {"sql server, instance named already", Config(1, "PC1\\sqlexpress", "AM", "sa", "pw"),
         "DRIVER={SQL SERVER};SERVER=PC1\\sqlexpress;UID=sa;PWD=pw;DATABASE=AM"},
        {"odbc", Config(2, "127.0.0.1", "PostgreSQL Unicode", "portora", "pw"),
         "UID=portora;PWD=pw;DRIVER=PostgreSQL Unicode;SERVER=127.0.0.1;"},
        {"odbc, a password that tries to add an attribute",
         Config(2, "db", "drv", "u", "x;DRIVER={evil}"),
         "UID=u;PWD={x;DRIVER={evil}}};DRIVER=drv;SERVER=db;"},
        {"other type", Config(5, "db", "drv", "u", "p"), ""},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(Mod_Database::ConnectionText(c.config, QStringLiteral("/opt/p")),
                  QString::fromUtf8(c.expected))
            << c.name;
    }
}

// For type 0 the result is a plain file path built from the program folder, not a list of
// attributes.
TEST(ConnectionText, TypeZeroIsTheDatabaseFile) {
    EXPECT_EQ(Mod_Database::ConnectionText(Config(0, "", "", "", ""), QStringLiteral("/opt/p")),
              QStringLiteral("/opt/p/Database/Database.MDB"));
}

TEST(DeleteAllStatement, StandardFormForEveryTypeThatDeletes) {
    EXPECT_EQ(Mod_Database::DeleteAllStatement(0, QStringLiteral("Holidays")),
              QStringLiteral("DELETE FROM Holidays"));
    EXPECT_EQ(Mod_Database::DeleteAllStatement(1, QStringLiteral("Holidays")),
              QStringLiteral("DELETE FROM Holidays"));
    EXPECT_EQ(Mod_Database::DeleteAllStatement(2, QStringLiteral("Holidays")),
              QStringLiteral("DELETE FROM Holidays"));
    EXPECT_TRUE(Mod_Database::DeleteAllStatement(5, QStringLiteral("Holidays")).isEmpty());
}

class ConnectTest : public ProgramFolderTest {
  protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        saved_ = ::Setup();
    }
    void TearDown() override {
        // Closes while the test's own setup is still in place, before the record is put back.
        Mod_Database::fnc_DBClose();
        ::Setup() = saved_;
        ProgramFolderTest::TearDown();
    }
    SetupConfig saved_;
};

TEST_F(ConnectTest, OpensTheSqliteFileAndClosesOnce) {
    MakeFolder(QStringLiteral("Database"));
    // An empty file is enough, since SQLite takes zero bytes as a new database.
    WriteFile(QStringLiteral("Database/database.mdb"), {});  // any letter case
    ::Setup().DatabaseType = 0;
    ASSERT_TRUE(Mod_Database::fnc_DBConnect());
    EXPECT_TRUE(Mod_Database::IsOpen());
    Mod_Database::fnc_DBClose();
    EXPECT_FALSE(Mod_Database::IsOpen());
    // A second close must be harmless, because TearDown closes once more after this.
    Mod_Database::fnc_DBClose();
    EXPECT_FALSE(Mod_Database::IsOpen());
    EXPECT_TRUE(boxes.shown.empty());
}

struct FailCase {
    const char* name;
    int16_t type;
    const char* file;  // written as Database/Database.MDB; null: none
};

TEST_F(ConnectTest, FailuresShowTheConnectionMessage) {
    const FailCase cases[] = {
        {"no file", 0, nullptr},
        {"not a database", 0, "Standard Jet DB, an Access file of long ago......................"},
        {"odbc driver not installed", 2, nullptr},
    };
    for (const FailCase& c : cases) {
        boxes.shown.clear();
        // Removes the file an earlier case wrote; otherwise the driver case would start with the
        // file of the case before it.
        QDir(Path(QStringLiteral("Database"))).removeRecursively();
        if (c.file) {
            MakeFolder(QStringLiteral("Database"));
            // The content must not be empty, as SQLite would accept that. Repeating the text gives
            // a file well past the size of an SQLite header but without its signature.
            WriteFile(QStringLiteral("Database/Database.MDB"), QByteArray(c.file).repeated(100));
        }
        ::Setup().DatabaseType = c.type;
        ::Setup().INITIALCATALOG = QStringLiteral("No Such Driver");
        EXPECT_FALSE(Mod_Database::fnc_DBConnect()) << c.name;
        EXPECT_FALSE(Mod_Database::IsOpen()) << c.name;
        ASSERT_EQ(boxes.shown.size(), 1u) << c.name;
        EXPECT_TRUE(boxes.shown[0].text.startsWith(
            QStringLiteral("[ERROR] Database Connection Error message:")))
            << c.name;
        // The prefix checked above is 42 characters long, so a longer text must carry the driver's
        // description as well.
        EXPECT_GT(boxes.shown[0].text.size(), 42) << c.name << ": a description follows";
        EXPECT_EQ(boxes.shown[0].title, QStringLiteral("ERROR"));
    }
}

TEST_F(ConnectTest, OtherTypeOpensNothingAndTheLoadReports) {
    ::Setup().DatabaseType = 5;
    // True here means that no attempt failed, not that a database is open. The first message comes
    // from the table read that follows.
    EXPECT_TRUE(Mod_Database::fnc_DBConnect());
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_FALSE(Mod_Database::IsOpen());
    EXPECT_FALSE(Mod_Database::fnc_ReadHolidayTable());
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].text.startsWith(
        QStringLiteral("[ERROR] Read Holiday DataBase Error message:")));
}

}  // namespace
