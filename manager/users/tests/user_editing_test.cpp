// The editor's rules without its window: valid user IDs, the duplicate checks, and what a
// save or delete that the database refuses leaves behind, on SQLite and PostgreSQL.
#include <QStringList>

#include "config/setup_config.h"
#include "editor_fixture.h"
#include "testing/recording_seams.h"
#include "users/user_editing.h"

namespace {

using editortest::Backend;
using editortest::BackendName;
using members::UserTable;
using UserEditing::Duplicate;
using UserEditing::IsDuplicate;
using UserEditing::ValidUserID;

// The rules are called directly, with no form open. The first two tests work on plain strings; the
// Editing tests put users into the table with AddUser and then call IsDuplicate, SaveUser and
// DeleteUser. Links hands those calls the fixture's event record, a deletion callback and a
// recording site link, and the last two both write to `trace`, so one list shows what happened and
// in which order. Table positions start at 1, which leaves 0 free to mean a new user, no entry to
// skip, or a failed save.
TEST(UserIds, OnlyOneTo99999999InDigits) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {{"1", true},    {"42", true},   {"00000042", true},   {"99999999", true},
                 {" 43 ", true}, {"0", false},   {"00000000", false},  {"", false},
                 {"  ", false},  {"abc", false}, {"4a2", false},       {"-42", false},
                 {"+42", false}, {"4.2", false}, {"123456789", false}, {"000000042", false}};
    // Length counts as well as value: 000000042 is 42 but has nine digits and is refused, while
    // the blanks around 43 are ignored.
    for (const auto& c : cases)
        EXPECT_EQ(ValidUserID(QString::fromLatin1(c.text)), c.valid) << '"' << c.text << '"';
}

// A card box with only blanks counts as not filled in, so the user ID is used and widened from
// eight digits to ten.
TEST(CardNumbers, TheCardBoxOrTheUserIdInTenDigits) {
    EXPECT_EQ(UserEditing::CardNumber(QStringLiteral(" 123 "), QStringLiteral("42")),
              QStringLiteral("0000000123"));
    EXPECT_EQ(UserEditing::CardNumber(QString(), QStringLiteral("42")),
              QStringLiteral("0000000042"));
    EXPECT_EQ(UserEditing::CardNumber(QStringLiteral("  "), QStringLiteral("00000042")),
              QStringLiteral("0000000042"));
}

class Editing : public editortest::EditorTest {
  protected:
    UserEditing::EditorLinks Links() {
        return {&event, [this] { trace << QStringLiteral("UserDeleteLevel"); }, site};
    }
    EventRecord event;
    QStringList trace;
    // Takes `trace` in its constructor, so it has to be declared after it: members are initialised
    // in the order of declaration.
    managertest::RecordingSiteLink site{trace};
};

TEST_P(Editing, DuplicatesComparePaddedOnBothSides) {
    AddUser(QStringLiteral("00000042"), {{"CardID", "0000000042"}, {"CompanyID", "C1"}});
    // Stored without leading zeros on purpose: 7 must still clash with 00000007, and card 123 with
    // 0000000123.
    AddUser(QStringLiteral("7"), {{"CardID", "123"}, {"CompanyID", "None"}});
    const struct {
        Duplicate kind;
        const char* value;
        int skip;
        bool duplicate;
    } cases[] = {
        {Duplicate::UserID, "42", 0, true},          {Duplicate::UserID, "00000042", 0, true},
        {Duplicate::UserID, "42", 1, false},  // the edited user itself
        {Duplicate::UserID, "00000007", 0, true},    {Duplicate::UserID, "43", 0, false},
        {Duplicate::UserID, "0", 0, true},           {Duplicate::UserID, "00000000", 0, true},
        {Duplicate::UserID, "x42", 0, true},         {Duplicate::UserID, "", 0, true},
        {Duplicate::CardID, "42", 0, true},          {Duplicate::CardID, "0000000042", 1, false},
        {Duplicate::CardID, "0000000123", 0, true},  // stored without its zeros
        {Duplicate::CardID, "124", 0, false},        {Duplicate::CardID, "", 0, false},
        {Duplicate::CardID, "0000000000", 0, false}, {Duplicate::CompanyID, "C1", 0, true},
        {Duplicate::CompanyID, "C1", 1, false},      {Duplicate::CompanyID, "None", 0, false},
        {Duplicate::CompanyID, "", 0, true},
    };
    // For user IDs the answer is also true for values that are not valid, such as 0 and x42, so a
    // caller needs one question for both. The company ID None may be shared by many users and
    // never clashes here.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << static_cast<int>(c.kind) << " \"" << c.value << "\" skip " << c.skip);
        EXPECT_EQ(IsDuplicate(c.kind, QString::fromLatin1(c.value), c.skip), c.duplicate);
    }
}

TEST_P(Editing, SavedUsersAreCopiedToTheSiteWhenAsked) {
    ::Setup().INTER = QStringLiteral("0000001");
    // Starts from a complete record of an existing user and changes only what has to be unique.
    UserEditing::UserRecord r = UserEditing::ReadRecord(AddUser(QStringLiteral("00000001")));
    r[&UserTable::UserID] = QStringLiteral("00000002");
    r[&UserTable::CardID] = QStringLiteral("0000000002");
    EXPECT_EQ(UserEditing::SaveUser(0, r, Links()), 2);
    r[&UserTable::Department] = QStringLiteral("Stores");
    EXPECT_EQ(UserEditing::SaveUser(2, r, Links()), 2);
    // The first number is 1 for an added user and 0 for a changed one; the second is the table
    // position.
    EXPECT_EQ(trace, QStringList({"fnc_quenbysave 1 2", "fnc_quenbysave 0 2"}));

    ::Setup().INTER = QStringLiteral("0000000");
    trace.clear();
    EXPECT_EQ(UserEditing::SaveUser(2, r, Links()), 2);
    EXPECT_TRUE(trace.isEmpty());
}

TEST_P(Editing, RefusedWriteChangesNothing) {
    ::Setup().INTER = QStringLiteral("0000001");
    RefuseDuplicateCards();
    AddUser(QStringLiteral("00000001"), {{"CardID", "0000000001"}});
    AddUser(QStringLiteral("00000002"), {{"CardID", "0000000002"}});
    // A row the table in memory does not hold, with the card the saves below give.
    Exec(QStringLiteral("INSERT INTO Member (UserID, CardID) VALUES ('00000099', '0000000777')"));
    // A copy, because `after` below refers to the live table that the saves work on.
    const UserTable before = members::Users();

    UserEditing::UserRecord added = UserEditing::ReadRecord(1);
    added[&UserTable::UserID] = QStringLiteral("00000003");
    added[&UserTable::CardID] = QStringLiteral("0000000777");
    EXPECT_EQ(UserEditing::SaveUser(0, added, Links()), 0);
    UserEditing::UserRecord edited = UserEditing::ReadRecord(2);
    // The ID changes together with the card, so a half-done update would show up as a row under
    // 00000005.
    edited[&UserTable::UserID] = QStringLiteral("00000005");
    edited[&UserTable::CardID] = QStringLiteral("0000000777");
    EXPECT_EQ(UserEditing::SaveUser(2, edited, Links()), 0);

    const UserTable& after = members::Users();
    EXPECT_EQ(after.UserTableCount, 2);
    // Goes through the list of Member columns, so a column added there is compared without
    // touching this test.
    for (const members::MemberColumn& c : members::kMember) {
        for (int i = 1; i <= 2; ++i)
            EXPECT_EQ((after.*c.field)[i], (before.*c.field)[i]) << c.name << ' ' << i;
        // The new entry was taken back whole.
        if ((after.*c.field).size() > 3) {
            EXPECT_TRUE((after.*c.field)[3].isEmpty()) << c.name;
        }
    }
    // The two users and the row inserted directly.
    EXPECT_EQ(MemberRows(), 3);
    EXPECT_EQ(Row(QStringLiteral("00000002"))["CardID"], QStringLiteral("0000000002"));
    EXPECT_TRUE(Row(QStringLiteral("00000005")).empty());
    EXPECT_TRUE(trace.isEmpty());  // no site copy
    ASSERT_EQ(boxes.shown.size(), 2u);
    EXPECT_TRUE(boxes.shown[0].text.startsWith(QLatin1String("[ERROR] Write UserTable")));
}

TEST_P(Editing, FailedDeleteKeepsTheUserAndItsSiteCopy) {
    ::Setup().INTER = QStringLiteral("0000001");
    ::Setup().AutoDeleteFromDB = 1;
    AddUser(QStringLiteral("00000001"));
    // With the connection closed the delete statement cannot succeed.
    Mod_Database::fnc_DBClose();
    EXPECT_FALSE(UserEditing::DeleteUser(1, Links()));
    EXPECT_EQ(members::Users().UserTableCount, 1);
    // Marked deleted, then live again; no removal event.
    EXPECT_EQ(trace, QStringList({"fnc_quenbysave 2 1", "fnc_quenbysave 0 1"}));
    // Connected again only to count the rows.
    ASSERT_TRUE(Mod_Database::fnc_DBConnect());
    EXPECT_EQ(MemberRows(), 1);
}

INSTANTIATE_TEST_SUITE_P(Backends, Editing, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         BackendName);

}  // namespace
