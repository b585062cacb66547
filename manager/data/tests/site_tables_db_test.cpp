/*
 * Moves controllers, holidays and time zones between the global site tables and the database, once
 * per backend, and checks rows, counts and messages. Each test fills the site tables or inserts
 * rows by SQL, calls a read or write function, then looks at the other side. Controllers go to
 * SetupTcpip or SetupSerial by ISCommTypeTcpIp, so that setting has to be made before a controller
 * call. The site tables are shared state, so a round trip clears them between write and read;
 * otherwise values left from the write would pass for loaded ones.
 */
#include <gtest/gtest.h>

#include <QLocale>

#include "data/site_tables.h"
#include "data/site_tables_db.h"
#include "db_fixture.h"

namespace {

using Mod_Database::fnc_ReadControllerTable;
using Mod_Database::fnc_ReadHolidayTable;
using Mod_Database::fnc_ReadTimezoneTable;
using Mod_Database::fnc_WriteControllerTable;
using Mod_Database::fnc_WriteHolidayTable;
using Mod_Database::fnc_WriteTimezoneTable;

// The site tables are used from index 1, and both helpers follow that: the first row given goes to
// entry 1, and the count ends up as the index of the last.
class SiteTablesTest : public DatabaseTest {
  protected:
    void SetUp() override { DatabaseTest::SetUp(); }

    // The strings of a row are name, ID, address, port, password, fire and serial port, in that
    // order. All seven are set whichever mode is in force, so a test can see which of them the
    // write leaves out.
    void SetControllers(std::initializer_list<std::array<const char*, 7>> rows) {
        site::ControllerTable& t = site::Controllers();
        int k = 0;
        for (const auto& r : rows) {
            ++k;
            t.ControllerName[k] = QString::fromUtf8(r[0]);
            t.ID[k] = QString::fromUtf8(r[1]);
            t.Address[k] = QString::fromUtf8(r[2]);
            t.Port[k] = QString::fromUtf8(r[3]);
            t.Password[k] = QString::fromUtf8(r[4]);
            t.Fire[k] = QString::fromUtf8(r[5]);
            t.SerialPort[k] = QString::fromUtf8(r[6]);
        }
        // The count is what ends the list. Entries past it keep whatever an earlier call put
        // there.
        t.ControllerCount = static_cast<int16_t>(k);
    }

    // A row is date, name and the used flag, in that order.
    void SetHolidays(std::initializer_list<std::array<const char*, 3>> rows) {
        site::HolidayTable& t = site::Holidays();
        int k = 0;
        for (const auto& r : rows) {
            ++k;
            t.HolidayDate[k] = QString::fromUtf8(r[0]);
            t.HolidayName[k] = QString::fromUtf8(r[1]);
            t.Used[k] = QString::fromUtf8(r[2]);
        }
        t.HolidayCount = static_cast<int16_t>(k);
    }
};

// Loading an empty table sets the count to 0 but does not wipe the entries, so code that uses the
// tables has to go by the count and not by whether a name is filled.
TEST_P(SiteTablesTest, EmptyTablesLoadWithCountZeroAndFieldsUntouched) {
    site::Controllers().ControllerName[1] = QStringLiteral("kept");
    site::Controllers().ControllerCount = 3;
    site::Holidays().HolidayName[1] = QStringLiteral("kept");
    site::Holidays().HolidayCount = 2;
    site::Timezones().TimeZoneName[1] = QStringLiteral("kept");
    site::Timezones().TimezoneCount = 1;
    // The two modes read different database tables, so both are tried.
    for (int16_t tcpip : {0, 1}) {
        ::Setup().ISCommTypeTcpIp = tcpip;
        ASSERT_TRUE(fnc_ReadControllerTable());
        EXPECT_EQ(site::Controllers().ControllerCount, 0);
    }
    ASSERT_TRUE(fnc_ReadHolidayTable());
    ASSERT_TRUE(fnc_ReadTimezoneTable());
    EXPECT_EQ(site::Holidays().HolidayCount, 0);
    EXPECT_EQ(site::Timezones().TimezoneCount, 0);
    EXPECT_EQ(site::Controllers().ControllerName[1], QStringLiteral("kept"));
    EXPECT_EQ(site::Holidays().HolidayName[1], QStringLiteral("kept"));
    EXPECT_EQ(site::Timezones().TimeZoneName[1], QStringLiteral("kept"));
    EXPECT_TRUE(boxes.shown.empty()) << Shown();
}

TEST_P(SiteTablesTest, ControllersRoundTripInIndexOrderAndOnlyTheModeInForce) {
    struct Mode {
        int16_t tcpip;
        const char* table;
        const char* other;
        QStringList first_row;
    };
    // The first value of each row is RowOrder. In serial mode a row has only order, name, ID and
    // serial port, so address, port, password and fire are not stored there.
    const Mode modes[] = {
        {1, "SetupTcpip", "SetupSerial", {"1", "Gate", "12", "10.0.0.12", "5005", "0", "A"}},
        {0, "SetupSerial", "SetupTcpip", {"1", "Gate", "12", "3"}},
    };
    for (const Mode& m : modes) {
        // Both tables are emptied at the start of each pass, because the first pass leaves rows in
        // the very table the second one checks as the other.
        Exec(QStringLiteral("DELETE FROM SetupTcpip"));
        Exec(QStringLiteral("DELETE FROM SetupSerial"));
        // The marker row sits in the table that is not in force. Writing replaces the rows of its
        // own table, and this one has to survive.
        Exec(QStringLiteral("INSERT INTO %1 (ControllerName, ID) VALUES ('untouched', '9')")
                 .arg(QLatin1String(m.other)));
        ::Setup().ISCommTypeTcpIp = m.tcpip;
        // Names chosen so that no sort of any column gives the index order back.
        SetControllers({{"Gate", "12", "10.0.0.12", "5005", "0", "A", "3"},
                        {"Annex", "3", "10.0.0.3", "5006", "77", "B", "1"},
                        {"Zone", "7", "10.0.0.7", "5007", "0", "A", "2"}});
        ASSERT_TRUE(fnc_WriteControllerTable()) << Shown();
        // SQL promises no row order without ORDER BY, so RowOrder is what carries the index
        // through the database.
        const auto rows =
            Rows(QStringLiteral("SELECT * FROM %1 ORDER BY RowOrder").arg(QLatin1String(m.table)));
        ASSERT_EQ(rows.size(), 3u) << m.table;
        EXPECT_EQ(rows[0], m.first_row) << m.table;
        EXPECT_EQ(Rows(QStringLiteral("SELECT ControllerName FROM %1").arg(QLatin1String(m.other))),
                  std::vector<QStringList>{{"untouched"}});

        site::Controllers() = {};
        site::ControllerTable& t = site::Controllers();
        // A marker is put in a field that only the TCP/IP mode loads. That mode has to replace it
        // with the stored address, and the serial mode has to leave it alone.
        t.Address[2] = QStringLiteral("earlier");
        ASSERT_TRUE(fnc_ReadControllerTable());
        ASSERT_EQ(t.ControllerCount, 3);
        EXPECT_EQ(t.ControllerName[1], QStringLiteral("Gate"));
        EXPECT_EQ(t.ControllerName[2], QStringLiteral("Annex"));
        EXPECT_EQ(t.ControllerName[3], QStringLiteral("Zone"));
        EXPECT_EQ(t.ID[2], QStringLiteral("3"));
        if (m.tcpip == 1) {
            EXPECT_EQ(t.Address[2], QStringLiteral("10.0.0.3"));
            EXPECT_EQ(t.Port[2], QStringLiteral("5006"));
            EXPECT_EQ(t.Password[2], QStringLiteral("77"));
            EXPECT_EQ(t.Fire[2], QStringLiteral("B"));
            // The TCP/IP table has no serial port column, so the "1" written for this controller
            // does not come back.
            EXPECT_TRUE(t.SerialPort[2].isEmpty());
        } else {
            EXPECT_EQ(t.SerialPort[2], QStringLiteral("1"));
            EXPECT_EQ(t.Address[2], QStringLiteral("earlier"));
            EXPECT_TRUE(t.Port[2].isEmpty());
        }
    }
}

// One faulty database content, with the result, the count and the piece of the message that a load
// must give for it.
struct LoadFault {
    const char* name;
    const char* rows_sql;  // run before the load
    bool ok;
    int count;
    const char* description;  // part of it
};

TEST_P(SiteTablesTest, ControllerLoadFaultsAreReportedNotThrown) {
    ::Setup().ISCommTypeTcpIp = 1;
    const LoadFault cases[] = {
        {"null column",
         "INSERT INTO SetupTcpip (RowOrder, ControllerName, ID, Address, Port, "
         "Password, Fire) VALUES (1, 'a', '1', NULL, '5005', '0', '0')",
         false, 0, "Null in Address"},
    };
    for (const LoadFault& c : cases) {
        Exec(QLatin1String(c.rows_sql));
        QString description;
        // The fault comes back through the description argument and no box is shown here. The
        // description names the column, so the text can be traced to the bad field.
        EXPECT_EQ(fnc_ReadControllerTable(&description), c.ok) << c.name;
        EXPECT_EQ(site::Controllers().ControllerCount, c.count) << c.name;
        EXPECT_TRUE(description.contains(QLatin1String(c.description)))
            << c.name << ": " << description.toStdString();
    }
    EXPECT_TRUE(boxes.shown.empty()) << "the start-up shows the message";
}

// The tables have a fixed number of entries, so a load has to stop at the limit instead of writing
// past the end. It then reports failure but keeps the rows up to the limit: with 401 controllers
// stored, the count stays at 400.
TEST_P(SiteTablesTest, TooManyRowsStopEachLoadAtItsLimit) {
    struct Limit {
        const char* table;
        const char* columns;
        const char* values;
        int max;
        // The controller read takes an optional description, so its type does not fit this
        // pointer. The small lambda in its row calls it without one.
        bool (*load)();
        // Points straight into the global site table, so reading it after the load gives the new
        // count.
        int16_t* count;
        // Null for the controllers, whose load shows no box; the loop then skips the message
        // check.
        const char* message;
    };
    ::Setup().ISCommTypeTcpIp = 1;
    QString description;
    const Limit limits[] = {
        {"SetupTcpip", "ControllerName, ID, Address, Port, Password, Fire",
         "'c', '1', 'a', '1', '0', '0'", 400, [] { return fnc_ReadControllerTable(); },
         &site::Controllers().ControllerCount, nullptr},
        {"Holidays", "HolidayDate, HolidayName, Used", "'2024-01-01', 'h', '1'", 372,
         &fnc_ReadHolidayTable, &site::Holidays().HolidayCount,
         "[ERROR] Read Holiday DataBase Error message:"},
        {"Timezone",
         "TimeZoneNo, TimeZoneName, HolSTime1, HolETime1, HolSTime2, HolETime2, "
         "MonSTime, MonETime, TueSTime, TueETime, WedSTime, WedETime, ThuSTime, "
         "ThuETime, FriSTime, FriETime, SatSTime, SatETime",
         "'1', 'z', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p'",
         254, &fnc_ReadTimezoneTable, &site::Timezones().TimezoneCount,
         "[ERROR] Read TimeZone DataBase Error message:"},
    };
    for (const Limit& l : limits) {
        boxes.shown.clear();
        const QString insert =
            QStringLiteral("INSERT INTO %1 (RowOrder, %2) VALUES (?, %3)")
                .arg(QLatin1String(l.table), QLatin1String(l.columns), QLatin1String(l.values));
        // One transaction around all the inserts spares a commit for each of the several hundred
        // rows.
        Mod_Database::MainConnection().transaction();
        // One row more than the limit is the smallest number that makes the load fail.
        for (int i = 1; i <= l.max + 1; ++i) Exec(insert, {i});
        Mod_Database::MainConnection().commit();
        EXPECT_FALSE(l.load()) << l.table;
        EXPECT_EQ(*l.count, l.max) << l.table;
        if (l.message) {
            ASSERT_EQ(boxes.shown.size(), 1u) << l.table;
            EXPECT_TRUE(boxes.shown[0].text.startsWith(QLatin1String(l.message))) << l.table;
            EXPECT_EQ(boxes.shown[0].title, QStringLiteral("ERROR"));
        }
    }
}

TEST_P(SiteTablesTest, NullHolidayDateStopsTheLoadKeepingEarlierRows) {
    Exec(
        QStringLiteral("INSERT INTO Holidays (RowOrder, HolidayDate, HolidayName, Used) VALUES "
                       "(1, '2024-01-01', 'New Year', '1'), (2, NULL, 'broken', '1'), "
                       "(3, '2024-12-25', 'Christmas', '1')"));
    EXPECT_FALSE(fnc_ReadHolidayTable());
    // Row 1 was loaded before the null was met and is kept. Row 2 is dropped, and row 3 is not
    // reached although it is sound.
    EXPECT_EQ(site::Holidays().HolidayCount, 1);
    EXPECT_EQ(site::Holidays().HolidayName[1], QStringLiteral("New Year"));
    EXPECT_TRUE(site::Holidays().HolidayName[2].isEmpty()) << "the broken row is not taken";
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(
        LastShown().startsWith(QStringLiteral("[ERROR] Read Holiday DataBase Error message:")));
}

TEST_P(SiteTablesTest, HolidayDatesAreStoredYearFirstWhateverTheLocale) {
    // German dates are written day first, so this default would show up in the stored text if the
    // write followed the locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    SetHolidays({{"2024/3/1", "Spring", "1"},
                 {"2024-12-25", "Christmas", "0"},
                 {"1. März", "not a date", "1"}});
    ASSERT_TRUE(fnc_WriteHolidayTable()) << Shown();
    // A date that can be read is stored with two-digit month and day, so "2024/3/1" becomes
    // "2024-03-01". Text that is no date is stored as it was typed, and the write still succeeds.
    EXPECT_EQ(Rows(QStringLiteral("SELECT HolidayDate FROM Holidays ORDER BY RowOrder")),
              (std::vector<QStringList>{{"2024-03-01"}, {"2024-12-25"}, {"1. März"}}));
    site::Holidays() = {};
    ASSERT_TRUE(fnc_ReadHolidayTable());
    EXPECT_EQ(site::Holidays().HolidayCount, 3);
    EXPECT_EQ(site::Holidays().HolidayDate[1], QStringLiteral("2024-03-01"));
    EXPECT_EQ(site::Holidays().HolidayName[1], QStringLiteral("Spring"));
    EXPECT_EQ(site::Holidays().Used[2], QStringLiteral("0"));
    // The default locale holds for the whole process, so it is put back for the tests that follow.
    QLocale::setDefault(QLocale::c());
}

TEST_P(SiteTablesTest, TimezonesRoundTripKindByColumn) {
    site::TimezoneTable& t = site::Timezones();
    t.TimezoneCount = 2;
    for (int z = 1; z <= 2; ++z) {
        t.TimeZoneNo[z] = QString::number(z * 10);
        t.TimeZoneName[z] = QStringLiteral("zone %1").arg(z);
        for (int kind = 1; kind <= site::kTimeKinds; ++kind) {
            // Each time spells out its own zone and kind: zone 2, kind 5 is "02:05:00". Two
            // columns or zones swapped on either way would show at once.
            t.TimeZoneTime[z][kind] =
                QStringLiteral("%1:%2:00").arg(z, 2, 10, QChar(u'0')).arg(kind, 2, 10, QChar(u'0'));
        }
    }
    ASSERT_TRUE(fnc_WriteTimezoneTable()) << Shown();
    // The first four kinds are the holiday times, so Monday's start is kind 5. Index 1 is the
    // second row, which is zone 2.
    EXPECT_EQ(Rows(QStringLiteral("SELECT MonSTime FROM Timezone ORDER BY RowOrder"))[1],
              QStringList{"02:05:00"});
    // The table is emptied in place, so the reference t taken above still points at it and sees
    // the loaded values.
    site::Timezones() = {};
    ASSERT_TRUE(fnc_ReadTimezoneTable());
    ASSERT_EQ(t.TimezoneCount, 2);
    // The zone number is ten times the index, so it cannot be mistaken for the row order.
    EXPECT_EQ(t.TimeZoneNo[2], QStringLiteral("20"));
    EXPECT_EQ(t.TimeZoneName[1], QStringLiteral("zone 1"));
    EXPECT_EQ(t.TimeZoneTime[2][5], QStringLiteral("02:05:00"));
    // Kind 16 is the last column, which shows that the loop over the kinds runs to its end.
    EXPECT_EQ(t.TimeZoneTime[1][16], QStringLiteral("01:16:00"));
}

// A write replaces all rows of its table. When the second of three new rows fails, the first new
// row must go and the old one must be back, so the table is never left half written.
TEST_P(SiteTablesTest, AFailedRewriteKeepsTheOldRows) {
    struct Writer {
        const char* name;
        const char* table;
        const char* column;
        bool (*write)();
        // This is a std::function because two of the fills capture the fixture to reach its
        // helpers, and a plain function pointer cannot hold a capture.
        std::function<void()> fill;  // three rows, the second "boom"
        const char* message;
    };
    ::Setup().ISCommTypeTcpIp = 1;
    const Writer writers[] = {
        {"controllers", "SetupTcpip", "ControllerName", &fnc_WriteControllerTable,
         [this] {
             SetControllers({{"a", "1", "", "", "", "", ""},
                             {"boom", "2", "", "", "", "", ""},
                             {"c", "3", "", "", "", "", ""}});
         },
         "[ERROR] Write Controller Information Database Error message:"},
        {"holidays", "Holidays", "HolidayName", &fnc_WriteHolidayTable,
         [this] {
             SetHolidays(
                 {{"2024-01-01", "a", "1"}, {"2024-01-02", "boom", "1"}, {"2024-01-03", "c", "1"}});
         },
         "[ERROR] Write Holiday DataBase error message:"},
        {"time zones", "Timezone", "TimeZoneName", &fnc_WriteTimezoneTable,
         [] {
             site::TimezoneTable& t = site::Timezones();
             t.TimezoneCount = 3;
             t.TimeZoneName[1] = QStringLiteral("a");
             t.TimeZoneName[2] = QStringLiteral("boom");
             t.TimeZoneName[3] = QStringLiteral("c");
         },
         "[ERROR] Write TimeZone DataBase Error message:"},
    };
    for (const Writer& w : writers) {
        boxes.shown.clear();
        Exec(QStringLiteral("INSERT INTO %1 (RowOrder, %2) VALUES (1, 'old')")
                 .arg(QLatin1String(w.table), QLatin1String(w.column)));
        // From here on the database itself refuses a row named "boom", so the error comes in the
        // middle of the rewrite and not before it.
        FailInsertsOf(QLatin1String(w.table), QLatin1String(w.column));
        w.fill();
        EXPECT_FALSE(w.write()) << w.name;
        // Finding exactly the old row rules out both faults at once: a delete that stayed, and the
        // new row "a" left behind.
        EXPECT_EQ(Rows(QStringLiteral("SELECT %1 FROM %2")
                           .arg(QLatin1String(w.column), QLatin1String(w.table))),
                  std::vector<QStringList>{{"old"}})
            << w.name;
        ASSERT_EQ(boxes.shown.size(), 1u) << w.name;
        EXPECT_TRUE(LastShown().startsWith(QLatin1String(w.message))) << w.name;
        // The block is a trigger on SQLite and a table constraint otherwise, so each is removed in
        // its own way. Trigger names are shared across an SQLite database, so the next pass could
        // not make its own "boom" while this one stood.
        if (GetParam() == Backend::Sqlite) {
            Exec(QStringLiteral("DROP TRIGGER boom"));
        } else {
            Exec(QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT boom").arg(QLatin1String(w.table)));
        }
    }
}

// With a DatabaseType the program does not know, the write has to fail with its usual message and
// leave the stored rows as they were.
TEST_P(SiteTablesTest, AnUnknownDatabaseTypeDeletesNothing) {
    Exec(
        QStringLiteral("INSERT INTO Holidays (RowOrder, HolidayDate, HolidayName, Used) "
                       "VALUES (1, '2024-01-01', 'old', '1')"));
    ::Setup().DatabaseType = 5;
    SetHolidays({{"2024-02-02", "new", "1"}});
    EXPECT_FALSE(fnc_WriteHolidayTable());
    EXPECT_TRUE(
        LastShown().startsWith(QStringLiteral("[ERROR] Write Holiday DataBase error message:")));
    // The old row alone is left: nothing was deleted and the new holiday was not added.
    EXPECT_EQ(Rows(QStringLiteral("SELECT HolidayName FROM Holidays")),
              std::vector<QStringList>{{"old"}});
}

TEST_P(SiteTablesTest, NamesWithQuotesAreStoredAsTheyAre) {
    // An apostrophe ends a text in SQL. If the name were pasted into the statement, the words
    // after it would be read as SQL, so it can come back whole only when it is handled as data.
    SetHolidays({{"2024-01-01", "O'Brien's day; DROP TABLE Holidays", "1"}});
    ASSERT_TRUE(fnc_WriteHolidayTable()) << Shown();
    site::Holidays() = {};
    ASSERT_TRUE(fnc_ReadHolidayTable());
    EXPECT_EQ(site::Holidays().HolidayName[1],
              QStringLiteral("O'Brien's day; DROP TABLE Holidays"));
}

// Tests written with TEST_P run only once the suite is instantiated. This runs each of them per
// backend, which GetParam returns inside the test.
INSTANTIATE_BACKENDS(SiteTablesTest);

}  // namespace
