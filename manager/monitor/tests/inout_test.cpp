// Who is inside: the node keys, the readers' search order, the history read back from the day
// files and from the table History on SQLite and PostgreSQL, and the listing rules.
#include <gtest/gtest.h>

#include <QSqlQuery>
#include <optional>

#include "config/mod_languagetable.h"
#include "engine/history_reader.h"
#include "inout_fixture.h"
#include "testing/database_backends.h"
#include "testing/program_folder_test.h"
#include "testing/schema_database.h"

namespace {

using managertest::Backend;
using monitor::InOutPlaceKey;

// Checks the mapping in both directions, so a saved or selected tree key leads back to the place
// it was built from.
TEST(InOutKeys, EncodeAndDecode) {
    // After the letter come three digits for the building and three for department times 50 plus
    // room. Building 2, department 3, room 4 gives 3 * 50 + 4 = 154, so "A002154", and the largest
    // case here, 10, 10, 10, gives 510. With 50 numbers to each department, rooms up to 10 cannot
    // run into the next department's keys.
    const std::pair<InOutPlaceKey, const char*> cases[] = {
        {{0, 0, 0}, "A000000"}, {{2, 0, 0}, "A002000"},    {{2, 3, 0}, "A002150"},
        {{2, 3, 4}, "A002154"}, {{10, 10, 10}, "A010510"}, {{1, 1, 1}, "A001051"},
    };
    for (const auto& [place, key] : cases) {
        EXPECT_EQ(monitor::NodeKey(place), key);
        EXPECT_EQ(monitor::DecodeNodeKey(key), place) << key;
    }
    // Text that is not in the numbered form decodes to the default place rather than failing.
    EXPECT_EQ(monitor::DecodeNodeKey("AREA"), InOutPlaceKey{});
}

// Gives each test its own copy of the two-building site, which a test may alter or clear before it
// builds an InOutReaders from it.
class InOutReaders : public managertest::ProgramFolderTest {
  protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        inouttest::Configure(config);
    }
    InOutConfig config;
};

// Asks CheckIN and CheckOUT about one given place at a time, with no search over the tree. Both
// are called for every case, so a match in one direction must also leave the other at 0.
TEST_F(InOutReaders, CheckInAndOut) {
    const struct {
        const char* name;
        InOutPlaceKey place;
        const char* controller;
        const char* fkey;
        int in, out;
    } cases[] = {
        {"building, any key", {1, 0, 0}, "Gate-A", "F7", 1, 0},
        {"building out", {1, 0, 0}, "Gate-B", "F1", 0, 1},
        {"department key must match", {1, 1, 0}, "Door-1", "F2", 0, 0},
        {"department key matches", {1, 1, 0}, "Door-1", "F1", 1, 0},
        {"room", {1, 1, 1}, "Door-4", "X", 0, 1},
        {"controller must match exactly", {1, 0, 0}, "gate-a", "F1", 0, 0},
        {"a None reader is off", {2, 0, 0}, "None", "All", 0, 0},
    };
    // For example, the Lab's IN reader is Door-1 with key F1. Door-1 with F2 therefore gives 0 for
    // IN, and 0 for OUT as well because the OUT reader is Door-2. The room's OUT reader on Door-4
    // has "All", so even the key "X" passes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(monitor::CheckIN(config, c.place, c.controller, c.fkey), c.in);
        EXPECT_EQ(monitor::CheckOUT(config, c.place, c.controller, c.fkey), c.out);
    }
}

// The wildcard is known by the text in entry 99 of the language table as well as by the literal
// "All". A configuration written with either word has to accept any key, also while a translation
// is loaded.
TEST_F(InOutReaders, TranslatedWildcardAlsoMatchesAnyKey) {
    Mod_LanguageTable::LanguageTable()[99] = QString::fromUtf8("\xec\xa0\x84\xec\xb2\xb4");
    config.Building[1].InFKey = QString::fromUtf8("\xec\xa0\x84\xec\xb2\xb4");
    EXPECT_EQ(monitor::CheckIN(config, {1, 0, 0}, "Gate-A", "F5"), 1);
    config.Building[1].InFKey = "All";
    EXPECT_EQ(monitor::CheckIN(config, {1, 0, 0}, "Gate-A", "F5"), 1);
}

// When several places use the same controller, the event belongs to the first place in search
// order whose key also matches, so the order decides who is counted where.
TEST_F(InOutReaders, FirstPlaceInSearchOrderWins) {
    // The same reader everywhere: the building's own comes first, then department 1, its
    // rooms, department 2, then the next building.
    const monitor::InOutReaders plain(config);
    struct Case {
        const char* controller;
        const char* fkey;
        InOutPlaceKey place;
        int direction;
    };
    // Door-1 is the IN reader of department (1, 1) with F1 and of building 2 with any key. F1
    // stops at the department, which comes first; F2 is refused there and the search goes on to
    // building 2. A controller match with the wrong key must not end the search.
    const Case cases[] = {
        {"Door-1", "F1", {1, 1, 0}, monitor::kIn},
        {"Door-1", "F2", {2, 0, 0}, monitor::kIn},
        {"Door-4", "F2", {1, 1, 1}, monitor::kOut},
        {"Gate-B", "F2", {1, 0, 0}, monitor::kOut},
    };
    for (const Case& c : cases) {
        // Find returns a pointer that is null when no reader takes the event, so the assertion has
        // to come before the match is read.
        const auto* m = plain.Find(c.controller, c.fkey);
        ASSERT_NE(m, nullptr) << c.controller;
        EXPECT_EQ(m->place, c.place) << c.controller;
        EXPECT_EQ(m->direction, c.direction) << c.controller;
    }
    EXPECT_EQ(plain.Find("Gate-X", "F1"), nullptr) << "outside the counts";
    EXPECT_EQ(plain.Find("None", "All"), nullptr);

    // Gate-A is now building 1's IN reader, department (1, 1)'s OUT reader and its room's IN
    // reader at once. A new InOutReaders is built after each change to config, so the results do
    // not depend on whether an existing one follows later changes.
    config.Room[1][1][1].InController = "Gate-A";
    config.Dept[1][1].OutController = "Gate-A";
    const monitor::InOutReaders shared(config);
    EXPECT_EQ(shared.Find("Gate-A", "F1")->place, (InOutPlaceKey{1, 0, 0}));
    // With the building out of the way, the department's OUT reader is found before the room's IN
    // reader: place comes before direction in the search.
    config.Building[1].InController = "Other";
    EXPECT_EQ(monitor::InOutReaders(config).Find("Gate-A", "F1")->place, (InOutPlaceKey{1, 1, 0}));
}

// The names grow from 1 byte through 8 and 9 to 23, and the shorter ones are prefixes of longer
// ones. The two longest differ in their last byte alone. A look-up that compares only part of a
// name, or ignores its length, would return the wrong building.
TEST_F(InOutReaders, ControllerNamesOfAnyLength) {
    const char* names[] = {"G",
                           "Ga",
                           "Gat",
                           "Gate",
                           "Gate-A-N",
                           "Gate-A-No",
                           "Gate-A-North-Entrance-1",
                           "Gate-A-North-Entrance-2"};
    config = {};
    config.BuildingCount = 8;
    // Places are numbered from 1 while the array of names starts at 0. Each OUT reader has the IN
    // name plus "!", so every name also has a neighbour one byte longer with the other direction.
    for (int b = 1; b <= 8; ++b)
        config.Building[b] = {"B", names[b - 1], "All", QString(names[b - 1]) + "!", "F1"};
    const monitor::InOutReaders readers(config);
    for (int b = 1; b <= 8; ++b) {
        SCOPED_TRACE(names[b - 1]);
        const auto* in = readers.Find(names[b - 1], "F2");
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(in->place, (InOutPlaceKey{static_cast<int16_t>(b), 0, 0}));
        EXPECT_EQ(in->direction, monitor::kIn);
        const QByteArray out = QByteArray(names[b - 1]) + "!";
        EXPECT_EQ(readers.Find(out, "F2"), nullptr) << "the key must match";
        ASSERT_NE(readers.Find(out, "F1"), nullptr);
        EXPECT_EQ(readers.Find(out, "F1")->direction, monitor::kOut);
    }
    // Near misses: another letter case, another last digit, and "Gate-A-North", which is a prefix
    // of two configured names without being one itself.
    for (const char* other : {"", "g", "Gate-A-n", "Gate-A-North-Entrance-3", "Gate-A-North"})
        EXPECT_EQ(readers.Find(other, "F1"), nullptr) << other;
}

// Find against the place-by-place checks, in search order, for names and keys that differ only
// in case, in a space at either end, or in bytes between their first and last eight.
TEST_F(InOutReaders, FindAgreesWithTheChecks) {
    // Clears the fixture's site first, so that the readers below are the whole search.
    config = {};
    config.BuildingCount = 3;
    config.Building[1] = {"B", "Gate-A", "All", "Gate-A ", "All"};
    config.DeptCount[1] = 2;
    config.Dept[1][1] = {"D", "gate-a", "F1", "GATE-A", "f1"};
    config.Dept[1][2] = {"D", " Gate-A", "All", "Gate-A-NorthX-Main-Door-1", "All"};
    config.RoomCount[1][2] = 1;
    // The two long controller names differ at their 13th byte, X against Y. The long function keys
    // differ in AAA against BBB, between the same first eight bytes "Function" and last eight
    // "Number-1". Comparing just the ends would confuse them.
    config.Room[1][2][1] = {"R", "Gate-A-NorthY-Main-Door-1", "F2", "Door-9",
                            "Function-Key-AAA-Number-1"};
    // Door-9 is also the OUT reader of the room above, so its key selects the place: the AAA key
    // goes to the room, the BBB key to building 2's IN and "F1 " to building 2's OUT. What none of
    // these takes, such as plain F1, falls through to building 3, which accepts any key.
    config.Building[2] = {"B", "Door-9", "Function-Key-BBB-Number-1", "Door-9", "F1 "};
    config.Building[3] = {"B", "Door-9", "All", "None", "All"};
    config.DeptCount[3] = 1;
    config.Dept[3][1] = {"D", "", "F1", "G", "All"};
    const monitor::InOutReaders readers(config);

    // The reference result, found by plain walking: each building, then each of its departments
    // followed directly by that department's rooms. At every place IN is asked before OUT, and the
    // first hit is returned. A change to the search order in Find must be matched here.
    auto expected = [this](const QString& controller, const QString& fkey) {
        std::vector<InOutPlaceKey> order;
        for (int16_t b = 1; b <= config.BuildingCount; ++b) {
            order.push_back({b, 0, 0});
            for (int16_t d = 1; d <= config.DeptCount[b]; ++d) {
                order.push_back({b, d, 0});
                for (int16_t r = 1; r <= config.RoomCount[b][d]; ++r) order.push_back({b, d, r});
            }
        }
        for (const InOutPlaceKey& p : order) {
            // The direction is converted to int in both returns because a lambda without a
            // declared return type needs the same type from every return statement.
            if (monitor::CheckIN(config, p, controller, fkey))
                return std::optional(std::pair(p, int{monitor::kIn}));
            if (monitor::CheckOUT(config, p, controller, fkey))
                return std::optional(std::pair(p, int{monitor::kOut}));
        }
        return std::optional<std::pair<InOutPlaceKey, int>>();
    };
    const char* const controllers[] = {"Gate-A",
                                       "Gate-A ",
                                       "gate-a",
                                       "GATE-A",
                                       " Gate-A",
                                       "Gate-A-NorthX-Main-Door-1",
                                       "Gate-A-NorthY-Main-Door-1",
                                       "Gate-A-NorthZ-Main-Door-1",
                                       "Door-9",
                                       "door-9",
                                       "",
                                       "G",
                                       "Ga",
                                       "None"};
    const char* const fkeys[] = {"F1",
                                 "f1",
                                 "F1 ",
                                 "F2",
                                 "All",
                                 "",
                                 "Function-Key-AAA-Number-1",
                                 "Function-Key-BBB-Number-1",
                                 "Function-Key-CCC-Number-1"};
    // Counts the combinations that match, to prove afterwards that the comparison met both
    // outcomes.
    int found = 0;
    for (const char* controller : controllers) {
        for (const char* fkey : fkeys) {
            SCOPED_TRACE(std::string("\"") + controller + "\" \"" + fkey + "\"");
            const auto want = expected(controller, fkey);
            const monitor::InOutReaders::Match* got = readers.Find(controller, fkey);
            // Both sides must agree on whether there is a match before the match itself is
            // compared. A pair that neither side finds is a valid agreement and is passed over.
            ASSERT_EQ(got != nullptr, want.has_value());
            if (!got) continue;
            ++found;
            EXPECT_EQ(got->place, want->first);
            EXPECT_EQ(got->direction, want->second);
        }
    }
    // 14 controllers times 9 keys make 126 combinations. Some must match and some must not;
    // otherwise a Find that answers the same for everything could agree with checks that do so
    // too.
    EXPECT_GT(found, 0);
    EXPECT_LT(found, static_cast<int>(std::size(controllers) * std::size(fkeys)));
}

// The most readers a tree holds, each on a controller of its own: far more than a bucket of the
// look-up holds, so that names spill into the buckets after theirs.
TEST_F(InOutReaders, AFullTreeOfControllersEachFoundAtItsPlace) {
    config = {};
    // The zeros stand for the levels a place does not have, as in its key: building 3's IN reader
    // is "R3-0-0-IN". Every reader in the tree thus gets a name of its own, and the names share
    // much of their text.
    auto name = [](int b, int d, int r, bool in) {
        return QString("R%1-%2-%3-%4").arg(b).arg(d).arg(r).arg(in ? "IN" : "OUT");
    };
    // Filled while the tree is built, so that the check below visits exactly the configured
    // places.
    std::vector<InOutPlaceKey> places;
    config.BuildingCount = kInOutPlaces;
    for (int16_t b = 1; b <= kInOutPlaces; ++b) {
        config.Building[b] = {"B", name(b, 0, 0, true), "All", name(b, 0, 0, false), "All"};
        places.push_back({b, 0, 0});
        config.DeptCount[b] = kInOutPlaces;
        for (int16_t d = 1; d <= kInOutPlaces; ++d) {
            config.Dept[b][d] = {"D", name(b, d, 0, true), "All", name(b, d, 0, false), "All"};
            places.push_back({b, d, 0});
            config.RoomCount[b][d] = kInOutPlaces;
            for (int16_t r = 1; r <= kInOutPlaces; ++r) {
                config.Room[b][d][r] = {"R", name(b, d, r, true), "F1", name(b, d, r, false),
                                        "All"};
                places.push_back({b, d, r});
            }
        }
    }
    const monitor::InOutReaders readers(config);
    for (const InOutPlaceKey& p : places) {
        for (const bool in : {true, false}) {
            const QByteArray controller = name(p.Bldg, p.Dept, p.Room, in).toUtf8();
            SCOPED_TRACE(controller.toStdString());
            const monitor::InOutReaders::Match* got = readers.Find(controller, "F1");
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(got->place, p);
            EXPECT_EQ(got->direction, in ? monitor::kIn : monitor::kOut);
            // A room's IN reader takes only its own key; every other reader takes any.
            EXPECT_EQ(readers.Find(controller, "F2") != nullptr, !(in && p.Room != 0));
        }
    }
    // Names close to real ones but not configured: building 0, a space at the end, and "Out" in
    // other letter case. In a crowded look-up these must end as not found instead of at a
    // neighbouring entry.
    for (const char* other : {"R0-0-0-IN", "R1-1-1-IN ", "R11-1-1-OUT", "R1-1-1-Out", ""})
        EXPECT_EQ(readers.Find(other, "F1"), nullptr) << other;
}

// The program writes a history line with quotes around the whole line, not around each field, and
// the quotes and line ending must not end up in the first or last field.
TEST(HistoryLines, SplitIntoFields) {
    engine::HistoryFields line;
    ASSERT_TRUE(engine::SplitHistoryLine(
        "\"ACC,2024-03-07,08:15:02,Gate-A,Granted,00000042,Kim Lee,Dev,[Card],Close,F1-0,by CD\""
        "\r\n",
        line));
    EXPECT_EQ(line.field[engine::kHistType], "ACC");
    EXPECT_EQ(line.field[engine::kHistTime], "08:15:02");
    EXPECT_EQ(line.field[engine::kHistPlace], "Gate-A");
    EXPECT_EQ(line.field[engine::kHistUserID], "00000042");
    EXPECT_EQ(line.field[engine::kHistFunKeyName], "F1-0");
    EXPECT_EQ(line.field[engine::kHistDesc], "by CD");
    // Eleven fields are enough, and the missing description reads as empty. The same HistoryFields
    // is used again on purpose of the check: "by CD" from the call before must not remain in it.
    EXPECT_TRUE(engine::SplitHistoryLine("a,b,c,d,Granted,f,g,h,i,j,F1", line)) << "eleven";
    EXPECT_EQ(line.field[engine::kHistDesc], "");
    // One field fewer leaves no function key, so the line is refused, like an empty one.
    EXPECT_FALSE(engine::SplitHistoryLine("a,b,c,d,Granted,f,g,h,i,j", line)) << "ten";
    EXPECT_FALSE(engine::SplitHistoryLine("", line));
}

// The same three days, read from where each source keeps them.
class InOutHistory : public managertest::ProgramFolderTest,
                     public ::testing::WithParamInterface<std::pair<Backend, bool>> {
  protected:
    // The order matters: the configuration, the users and a fresh History table are in place
    // before the events are written. A skip or a failed assertion returns from here and the test
    // body is not run, but TearDown still is.
    void SetUp() override {
        ProgramFolderTest::SetUp();
        MakeFolder("History");
        inouttest::Configure(config);
        inouttest::AddUsers(6);
        const auto [backend, table] = GetParam();
        if (backend == Backend::Postgres && !managertest::PostgresAvailable())
            GTEST_SKIP() << "no PostgreSQL server";
        ASSERT_TRUE(managertest::ConnectWithFreshTables(backend, dir.path(), {"History"}));
        inouttest::Write(table ? inouttest::Written::Table : inouttest::Written::DayFiles);
        source = table ? monitor::HistorySource::Table : monitor::HistorySource::DayFiles;
    }
    // The database was opened with the test's folder, so it is closed before the base class
    // finishes. The user table is shared by the whole process and is emptied so that its six users
    // do not reach the next test.
    void TearDown() override {
        Mod_Database::fnc_DBClose();
        members::Users() = {};
        ProgramFolderTest::TearDown();
    }
    InOutConfig config;
    monitor::HistorySource source{};
};

// The range begins ten days back although the events cover three, so days without history must not
// make the read fail.
TEST_P(InOutHistory, ThreeDaysGiveOneState) {
    monitor::InOutUsers state;
    state.Reset(6);
    const auto result =
        monitor::ReadInOut(state, monitor::InOutReaders(config), inouttest::kToday.addDays(-10),
                           inouttest::kToday, source);
    EXPECT_TRUE(result.ok) << result.error.toStdString();
    // Twelve events are written and one is Denied, which leaves 11. The unknown user, Gate-X and
    // the "None" reader are counted too, although they change no user: events counts what was
    // read, not what was applied.
    EXPECT_EQ(result.events, 11) << "Granted events only";
    // User 4 shows why unmatched events must leave the state alone: the event at "None" today is
    // later, yet building 2 at 09:00:01 two days ago stays the last one.
    EXPECT_EQ(inouttest::StateOf(state), inouttest::Expected());
}

TEST_P(InOutHistory, OnlyTheAskedDaysAreRead) {
    monitor::InOutUsers state;
    state.Reset(6);
    const auto result =
        monitor::ReadInOut(state, monitor::InOutReaders(config), inouttest::kToday.addDays(-1),
                           inouttest::kToday, source);
    // Yesterday has six events, less the Denied one, and today has two: 5 + 2 = 7.
    EXPECT_EQ(result.events, 7);
    EXPECT_EQ(state.UserInOut[3], monitor::kNoEvent) << "user 3 passed two days ago";
    // User 1's IN lies before the range, so an OUT has to set the state without a preceding IN.
    EXPECT_EQ(state.UserInOut[1], monitor::kOut);
}

// The flag in each pair chooses the table History when true and the day files when false. Every
// source must give the same results in the tests above.
INSTANTIATE_TEST_SUITE_P(Sources, InOutHistory,
                         ::testing::Values(std::pair{Backend::Sqlite, false},
                                           std::pair{Backend::Sqlite, true},
                                           std::pair{Backend::Postgres, true}),
                         [](const auto& info) {
                             // Builds names such as "DayFilesSqlite". GoogleTest requires them to
                             // be unique and free of punctuation.
                             return std::string(info.param.second ? "Table" : "DayFiles") +
                                    (info.param.first == Backend::Postgres ? "Postgres" : "Sqlite");
                         });

// Day files written by hand, for content the history writer would not produce. No database is
// opened here.
class InOutDayFiles : public managertest::ProgramFolderTest {
  protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        MakeFolder("History");
        inouttest::Configure(config);
        inouttest::AddUsers(4);
    }
    void TearDown() override {
        members::Users() = {};
        ProgramFolderTest::TearDown();
    }
    // Starts from an empty state on every call and reads today alone. Tests that need a state kept
    // between reads, or more days, call ReadInOut themselves.
    monitor::InOutReadResult Read(monitor::InOutUsers& state) {
        state.Reset(4);
        return monitor::ReadInOut(state, monitor::InOutReaders(config), inouttest::kToday,
                                  inouttest::kToday, monitor::HistorySource::DayFiles);
    }
    InOutConfig config;
};

TEST_F(InOutDayFiles, BadLinesAreSkipped) {
    // Four lines count: 08:00:00, "8:5", "08:61:00" and 09:00:00. The time is not checked for
    // being valid, merely kept as text. The last line has nine fields and no line ending, as when
    // a file is read while it is being written.
    WriteFile("History/h2024-03-07.txt",
              "\"ACC,2024-03-07,08:00:00,Gate-A,Granted,00000001,A,B,C,D,F1,E\"\r\n"
              "short,line\r\n"
              "\r\n"
              "\"ACC,2024-03-07,08:00:05,Gate-A,Granted,00000002,A,B,C,D\"\r\n"
              "\"ACC,2024-03-07,8:5,Gate-A,Granted,00000002,A,B,C,D,F1,E\"\r\n"
              "\"ACC,2024-03-07,08:61:00,Gate-A,Granted,00000004,A,B,C,D,F1,E\"\r\n"
              "\"ACC,2024-03-07,08:00:09,Gate-B,granted,00000001,A,B,C,D,F1,E\"\r\n"
              "\"ACC,2024-03-07,09:00:00,Gate-A,Granted,00000003,A,B,C,D,F1,E\"\r\n"
              "\"ACC,2024-03-07,09:00:01,Gate-B,Granted,00000003,A,B,C");
    monitor::InOutUsers state;
    const auto result = Read(state);
    EXPECT_EQ(result.days_read, 1) << "found in other letters";
    EXPECT_EQ(result.events, 4);
    EXPECT_EQ(state.UserInOut[1], monitor::kIn) << "a lower-case event name is no Granted";
    EXPECT_EQ(state.UserLastEvent(2), "2024-03-07  8:5") << "ten fields skipped; times as written";
    EXPECT_EQ(state.UserLastEvent(4), "2024-03-07  08:61:00");
    EXPECT_EQ(state.UserInOut[3], monitor::kIn) << "the unfinished last line waits";
    EXPECT_EQ(state.UserLastEvent(3), "2024-03-07  09:00:00");
}

// A refresh reads only the last days into the state it keeps: users it does not meet keep the
// texts of the days read before, and a user it meets shows the new event, odd times included.
TEST_F(InOutDayFiles, ARefreshKeepsTheLastEventsOfUsersItDoesNotMeet) {
    WriteFile("History/H2024-03-06.TXT",
              "\"ACC,2024-03-06,08:00:00,Gate-A,Granted,00000001,A,B,C,D,F1,E\"\r\n"
              "\"ACC,2024-03-06,8:1,Gate-A,Granted,00000002,A,B,C,D,F1,E\"\r\n"
              "\"ACC,2024-03-06,23:59:59,Gate-B,Granted,00000003,A,B,C,D,F1,E\"\r\n");
    WriteFile("History/H2024-03-07.TXT",
              "\"ACC,2024-03-07,07:05:09,Gate-B,Granted,00000002,A,B,C,D,F1,E\"\r\n"
              "\"ACC,2024-03-07,9:9,Gate-A,Granted,00000003,A,B,C,D,F1,E\"\r\n");
    monitor::InOutUsers state;
    state.Reset(4);
    const monitor::InOutReaders readers(config);
    // ReadInOut adds to the state it is given and does not clear it, which is what lets a refresh
    // read a short range. Clearing is left to Reset.
    monitor::ReadInOut(state, readers, inouttest::kToday.addDays(-1), inouttest::kToday.addDays(-1),
                       monitor::HistorySource::DayFiles);
    EXPECT_EQ(state.UserLastEvent(2), "2024-03-06  8:1");
    monitor::ReadInOut(state, readers, inouttest::kToday, inouttest::kToday,
                       monitor::HistorySource::DayFiles);
    // User 1 has no event in the second read and keeps yesterday's text; user 3 moves from
    // 23:59:59 to today's "9:9", since the later day counts whatever the time says.
    EXPECT_EQ(state.UserLastEvent(1), "2024-03-06  08:00:00");
    EXPECT_EQ(state.UserLastEvent(2), "2024-03-07  07:05:09");
    EXPECT_EQ(state.UserLastEvent(3), "2024-03-07  9:9");
    EXPECT_EQ(state.UserLastEvent(4), "");
    EXPECT_EQ(state.UserLastEvent(5), "") << "beyond the users";
    // Reset must drop the texts as well as the places, or a full reload would show events from the
    // earlier reads.
    state.Reset(4);
    EXPECT_EQ(state.UserLastEvent(1), "");
}

TEST_F(InOutDayFiles, LinesLongerThanAReadBlock) {
    // Three MiB in one field, on the first and on the last line. The short line between them
    // begins right after the first long one, so losing the position there would leave user 1 IN
    // instead of OUT.
    const QByteArray long_desc(3 * 1024 * 1024, 'x');
    WriteFile("History/H2024-03-07.TXT",
              "\"ACC,2024-03-07,08:00:00,Gate-A,Granted,00000001,A,B,C,D,F1," + long_desc +
                  "\"\r\n\"ACC,2024-03-07,09:00:00,Gate-B,Granted,00000001,A,B,C,D,F1,E\"\r\n"
                  "\"ACC,2024-03-07,10:00:00,Gate-A,Granted,00000002,A,B,C,D,F1," +
                  long_desc + "\"\r\n");
    monitor::InOutUsers state;
    EXPECT_EQ(Read(state).events, 3);
    EXPECT_EQ(state.UserInOut[1], monitor::kOut);
    EXPECT_EQ(state.UserLastEvent(1), "2024-03-07  09:00:00");
    EXPECT_EQ(state.UserLastEvent(2), "2024-03-07  10:00:00");
}

TEST_F(InOutDayFiles, UserIDsOfAnyLengthAndTheFirstOfTwoEqual) {
    members::UserTable& t = members::Users();
    t.UserID[3] = "00000001";         // the same ID again: the first entry takes the event
    t.UserID[4] = "VISITOR-0000123";  // longer than the packed IDs
    t.UserID[2] = "0000000";          // a prefix of another ID
    WriteFile("History/H2024-03-07.TXT",
              "\"ACC,2024-03-07,08:00:00,Gate-A,Granted,00000001,A,B,C,D,F1,E\"\r\n"
              "\"ACC,2024-03-07,08:00:01,Gate-A,Granted,VISITOR-0000123,A,B,C,D,F1,E\"\r\n"
              "\"ACC,2024-03-07,08:00:02,Gate-B,Granted,0000000,A,B,C,D,F1,E\"\r\n"
              "\"ACC,2024-03-07,08:00:03,Gate-B,Granted,000000,A,B,C,D,F1,E\"\r\n");
    // IDs must match over their full length. "0000000" is user 2's own ID and a prefix of user
    // 1's, and its event is an OUT: matching by prefix would turn user 1 to OUT. The six zeros
    // belong to nobody.
    monitor::InOutUsers state;
    Read(state);
    EXPECT_EQ(state.UserInOut[1], monitor::kIn);
    EXPECT_EQ(state.UserInOut[2], monitor::kOut);
    EXPECT_EQ(state.UserInOut[3], monitor::kNoEvent);
    EXPECT_EQ(state.UserInOut[4], monitor::kIn);
}

// IDs of eight digits sit by their number in a flat table as far as about twice the user
// count; any other ID, and eight digits beyond, are matched as their bytes.
TEST_F(InOutDayFiles, EightDigitIDsInAndBeyondTheFlatTable) {
    // With four users, 99999999 lies far beyond the flat table and must be found by its bytes.
    // "0000003A" has eight characters but is no number, and the last ID takes three bytes for each
    // character.
    members::UserTable& t = members::Users();
    t.UserID[2] = "99999999";
    t.UserID[3] = "0000003A";
    t.UserID[4] =
        QString::fromUtf8("\xef\xbc\x90\xef\xbc\x90\xef\xbc\x90\xef\xbc\x94");  // full width
    // The lines with nine digits, seven digits and a leading space would all give the number 1 if
    // converted, and all are OUT events, so any confusion shows as user 1 leaving. In the same way
    // 00000004 and 00000003 now belong to no user and would turn users 4 and 3 to OUT.
    WriteFile("History/H2024-03-07.TXT",
              "\"ACC,2024-03-07,08:00:00,Gate-A,Granted,00000001,A,B,C,D,F1,E\"\r\n"
              "\"ACC,2024-03-07,08:00:01,Gate-B,Granted,99999999,A,B,C,D,F1,E\"\r\n"
              "\"ACC,2024-03-07,08:00:02,Gate-A,Granted,0000003A,A,B,C,D,F1,E\"\r\n"
              "\"ACC,2024-03-07,08:00:03,Gate-B,Granted,00000004,A,B,C,D,F1,E\"\r\n"
              "\"ACC,2024-03-07,08:00:04,Gate-B,Granted,000000001,A,B,C,D,F1,E\"\r\n"
              "\"ACC,2024-03-07,08:00:05,Gate-B,Granted,0000001,A,B,C,D,F1,E\"\r\n"
              "\"ACC,2024-03-07,08:00:06,Gate-B,Granted, 0000001,A,B,C,D,F1,E\"\r\n"
              "\"ACC,2024-03-07,08:00:07,Gate-A,Granted,\xef\xbc\x90\xef\xbc\x90\xef\xbc\x90"
              "\xef\xbc\x94,A,B,C,D,F1,E\"\r\n"
              "\"ACC,2024-03-07,08:00:08,Gate-B,Granted,00000003,A,B,C,D,F1,E\"\r\n");
    monitor::InOutUsers state;
    EXPECT_EQ(Read(state).events, 9);
    EXPECT_EQ(state.UserInOut[1], monitor::kIn) << "other IDs with the same number are others";
    EXPECT_EQ(state.UserLastEvent(1), "2024-03-07  08:00:00");
    EXPECT_EQ(state.UserInOut[2], monitor::kOut);
    EXPECT_EQ(state.UserInOut[3], monitor::kIn);
    EXPECT_EQ(state.UserLastEvent(3), "2024-03-07  08:00:02");
    EXPECT_EQ(state.UserInOut[4], monitor::kIn) << "wide digits are no number";
    EXPECT_EQ(state.UserLastEvent(4), "2024-03-07  08:00:07");
}

// Eight bytes that only border on digits (just below '0', just above '9', or with a digit's high
// half) are an ID of their own, never taken for a number.
TEST_F(InOutDayFiles, EightBytesNextToDigitsAreNoNumber) {
    // Each entry is exactly eight bytes. The one with \x7f is split into two literals because a
    // hex escape takes in all the hex digits that follow it, and would swallow "001".
    const char* const ids[] = {"0000000/",
                               "0000000:",
                               "/0000001",
                               ":0000003",
                               "0000?004",
                               "00 00001",
                               "0000\x7f"
                               "001",
                               "@0000004"};
    for (const char* id : ids) {
        SCOPED_TRACE(id);
        // The ID changes on each pass, so the read that follows has to use the user table as it is
        // now, not an index kept from the pass before. It also leaves 00000002 without an owner,
        // though its event is still counted.
        members::Users().UserID[2] = QString::fromLatin1(id);
        WriteFile("History/H2024-03-07.TXT",
                  "\"ACC,2024-03-07,08:00:00,Gate-B,Granted,00000002,A,B,C,D,F1,E\"\r\n"
                  "\"ACC,2024-03-07,08:00:01,Gate-A,Granted," +
                      QByteArray(id) + ",A,B,C,D,F1,E\"\r\n");
        monitor::InOutUsers state;
        EXPECT_EQ(Read(state).events, 2);
        EXPECT_EQ(state.UserInOut[2], monitor::kIn);
        EXPECT_EQ(state.UserLastEvent(2), "2024-03-07  08:00:01");
        // Catches a conversion that keeps just the low four bits of each byte: '@' is 0x40 and
        // gives 0, so "@0000004" would become 4 and mark user 4. The space, 0x20, would likewise
        // turn "00 00001" into user 1.
        for (const size_t other : {1, 3, 4}) EXPECT_EQ(state.UserInOut[other], monitor::kNoEvent);
    }
}

// Day files are read side by side and applied in date order: the latest day decides, with the
// time as written when it is no "HH:NN:SS", and a missing day counts no file.
TEST_F(InOutDayFiles, DaysAppliedInDateOrder) {
    // Files are written for the first and third of these days. The second day and today have none,
    // so days_read is 2 for a range of four days.
    const QDate days[] = {inouttest::kToday.addDays(-3), inouttest::kToday.addDays(-2),
                          inouttest::kToday.addDays(-1)};
    auto line = [](const QDate& day, const char* time, const char* place, const char* user) {
        return "\"ACC," + day.toString("yyyy-MM-dd").toLatin1() + ',' + time + ',' + place +
               ",Granted," + user + ",A,B,C,D,F1,E\"\r\n";
    };
    WriteFile("History/H" + days[0].toString("yyyy-MM-dd") + ".TXT",
              line(days[0], "8:5", "Gate-A", "00000001") +
                  line(days[0], "08:00:00", "Gate-A", "00000002") +
                  line(days[0], "7:7", "Gate-A", "00000003") +
                  line(days[0], "07:00:00", "Gate-A", "00000004"));
    // User 4 leaves and enters again one second later, so order within a file counts too. Gate-Z
    // is no configured reader, so user 3 keeps the "7:7" of the earlier day. The events are 4 + 5
    // = 9, Gate-Z included.
    WriteFile("History/H" + days[2].toString("yyyy-MM-dd") + ".TXT",
              line(days[2], "09:00:00", "Gate-B", "00000001") +
                  line(days[2], "9:1", "Gate-B", "00000002") +
                  line(days[2], "09:00:02", "Gate-B", "00000004") +
                  line(days[2], "09:00:03", "Gate-A", "00000004") +
                  line(days[2], "10:00:00", "Gate-Z", "00000003"));
    monitor::InOutUsers state;
    state.Reset(4);
    const auto result = monitor::ReadInOut(state, monitor::InOutReaders(config), days[0],
                                           inouttest::kToday, monitor::HistorySource::DayFiles);
    EXPECT_EQ(result.days_read, 2);
    EXPECT_EQ(result.events, 9);
    const QString last = days[2].toString("yyyy-MM-dd");
    const std::pair<int, QString> expected[] = {
        {monitor::kOut, last + "  09:00:00"},
        {monitor::kOut, last + "  9:1"},
        {monitor::kIn, days[0].toString("yyyy-MM-dd") + "  7:7"},
        {monitor::kIn, last + "  09:00:03"},
    };
    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(state.UserInOut[static_cast<size_t>(i)], expected[i - 1].first);
        EXPECT_EQ(state.UserLastEvent(i), expected[i - 1].second);
    }
}

// Fills the state by hand from the expected result of the three days, so the listing rules are
// tested without reading any history.
TEST(InOutListing, WhoIsListedUnderEachPlace) {
    monitor::InOutUsers u;
    u.Reset(6);
    const std::vector<inouttest::UserState> states = inouttest::Expected();
    for (int i = 1; i <= 6; ++i) {
        const auto& s = states[static_cast<size_t>(i - 1)];
        const auto k = static_cast<size_t>(i);
        u.UserBldg[k] = static_cast<int16_t>(s.bldg);
        u.UserDept[k] = static_cast<int16_t>(s.dept);
        u.UserRoom[k] = static_cast<int16_t>(s.room);
        u.UserInOut[k] = static_cast<int16_t>(s.inout);
    }
    auto listed = [&u](InOutPlaceKey place) {
        std::vector<int> out;
        for (int i = 1; i <= u.Count(); ++i)
            if (monitor::Listed(u, i, place)) out.push_back(i);
        return out;
    };
    // The root lists these six whatever their direction, including user 1, who has left the
    // building.
    EXPECT_EQ(listed({0, 0, 0}), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    // An OUT removes a user from the place that was left and keeps them in the one around it: user
    // 2, OUT of department (1, 1), is still listed under building 1. An IN also counts for every
    // level above, so user 5 in the room appears under the room, the department and the building.
    EXPECT_EQ(listed({1, 0, 0}), (std::vector<int>{2, 3, 5, 6})) << "building OUT: root only";
    EXPECT_EQ(listed({1, 1, 0}), (std::vector<int>{3, 5}));
    EXPECT_EQ(listed({1, 1, 1}), (std::vector<int>{5}));
    EXPECT_EQ(listed({2, 0, 0}), (std::vector<int>{4}));

    // Inside applies the same rule to a single user, one flag per level. User 2's OUT at the
    // department clears dept but leaves bldg set, while user 1's OUT at the building clears all
    // three.
    const std::pair<int, monitor::InsideColumns> colours[] = {
        {1, {false, false, false}},  // out of the building
        {2, {true, false, false}},   // out of the department, still in the building
        {3, {true, true, false}},   {5, {true, true, true}}, {6, {true, false, false}},
    };
    for (const auto& [i, want] : colours) {
        const auto got = monitor::Inside(u, i);
        EXPECT_EQ(std::tuple(got.bldg, got.dept, got.room),
                  std::tuple(want.bldg, want.dept, want.room))
            << "user " << i;
    }
}

}  // namespace
