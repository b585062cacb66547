// The controllers a member is chosen for, read from the site's doorgroup table on SQLite and
// PostgreSQL, for six controller positions.
#include "integration/door_groups.h"
#include "autosend_fixture.h"

namespace {

using namespace autosend_test;
using Mod_Process::fnc_autosend_choice;
using Mod_Process::fnc_autosend_chosen;
using Mod_Process::MemberRow;

class DoorGroups : public AutoSendTest {};

// In a group just 0 bars a position; other characters, and positions past the end of the text, are
// chosen. So 0101 over six positions gives no, yes, no, yes, yes, yes. With TelOffice 1 the
// member's own sendyn is used the other way round: just 1 chooses, and 10x1 gives positions 1 and
// 4.
TEST_P(DoorGroups, ChosenPositions) {
    struct Case {
        const char* name;
        const char* tel_office;
        const char* sendyn;
        const char* license1;
        std::vector<bool> want;  // positions 1 to 6
        bool logged;
    };
    const Case cases[] = {
        {"group 0101", "0", "", "G1", {false, true, false, true, true, true}, false},
        {"group  1a0  read as 1A0", "", "", "G2", {true, true, false, true, true, true}, false},
        {"code with blanks around it",
         "2",
         "",
         "  G1 ",
         {false, true, false, true, true, true},
         false},
        {"group with empty doors", "", "", "G3", {true, true, true, true, true, true}, false},
        {"first row of a doubled code decides",
         "",
         "",
         "G4",
         {true, false, true, true, true, true},
         false},
        {"unknown group chooses none", "", "", "G9", std::vector<bool>(6, false), true},
        {"empty code chooses none", "", "", "  ", std::vector<bool>(6, false), true},
        {"own choice takes only 1",
         "1",
         "10x1",
         "G1",
         {true, false, false, true, false, false},
         false},
        {"own choice empty", "1", "", "G3", std::vector<bool>(6, false), false},
    };
    AddGroup(QStringLiteral("G1"), QStringLiteral("0101"));
    AddGroup(QStringLiteral("G2"), QStringLiteral(" 1a0 "));
    AddGroup(QStringLiteral("G3"), QString());
    AddGroup(QStringLiteral("G4"), QStringLiteral("101"));
    // Were this row used instead of the first, positions 1 to 3 would all be barred.
    AddGroup(QStringLiteral("G4"), QStringLiteral("000"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is removed so that `logged` speaks of this case alone. Its file name carries the
        // real year, not that of the test clock.
        QFile::remove(
            world->folder.filePath(QStringLiteral("err_%1.txt").arg(QDate::currentDate().year())));
        MemberRow row;
        row.UserID = QStringLiteral("00000042");
        row.TelOffice = QLatin1String(c.tel_office);
        row.sendyn = QLatin1String(c.sendyn);
        row.License1 = QLatin1String(c.license1);
        EXPECT_EQ(fnc_autosend_choice(row, 6).chosen, c.want);
        // The question for one position must agree with the whole list; positions count from 1,
        // the vector from 0.
        for (int k = 1; k <= 6; ++k) EXPECT_EQ(fnc_autosend_chosen(row, k), c.want[k - 1]) << k;
        EXPECT_EQ(!world->ErrorLog().isEmpty(), c.logged);
    }
}

// A table that cannot be read must not look like a group with empty doors: that one chooses every
// position, a failed read chooses none and is logged.
TEST_P(DoorGroups, FailedReadChoosesNone) {
    AddGroup(QStringLiteral("G1"), QStringLiteral("0101"));
    Mod_Database::fnc_DBClose();
    MemberRow row;
    row.License1 = QStringLiteral("G1");
    EXPECT_EQ(fnc_autosend_choice(row, 4).Count(), 0);
    EXPECT_TRUE(world->ErrorLog().contains(QStringLiteral("doorgroup not read")));
}

// The PostgreSQL half skips itself in SetUp when no server can be reached.
INSTANTIATE_TEST_SUITE_P(Backends, DoorGroups,
                         ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         managertest::BackendName);

}  // namespace
