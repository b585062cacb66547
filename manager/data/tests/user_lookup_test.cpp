// The user look-up on the program's table: the first exact match, also after the table was
// edited in place, grown, shrunk or replaced since the last look-up.
#include <gtest/gtest.h>

#include <QStringList>

#include "data/user_lookup.h"
#include "data/user_table.h"

namespace {

void Fill(const QStringList& ids) {
    members::UserTable& t = members::Users();
    t = {};
    t.Reserve(static_cast<int>(ids.size()));
    for (qsizetype i = 0; i < ids.size(); ++i) t.UserID[static_cast<size_t>(i + 1)] = ids[i];
    t.UserTableCount = static_cast<int16_t>(ids.size());
}

class UserLookup : public ::testing::Test {
  protected:
    void TearDown() override { members::Users() = {}; }
};

TEST_F(UserLookup, FirstExactMatch) {
    Fill({"00000005", "00000017", "00000005", "Ab"});
    const struct {
        const char* id;
        int index;
    } cases[] = {
        {"00000005", 1},                        // the first of equal IDs
        {"00000017", 2},  {"Ab", 4}, {"5", 0},  // leading zeros are not the same text
        {"ab", 0},                              // nor is another case
        {"00000005 ", 0}, {"", 0},
    };
    const members::UserIndex snapshot;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(members::FindUser(c.id), c.index);
        EXPECT_EQ(snapshot.Find(c.id), c.index);
    }
}

TEST_F(UserLookup, FollowsTheTableAsItChanges) {
    Fill({"00000001", "00000002", "00000003"});
    ASSERT_EQ(members::FindUser("00000002"), 2);
    members::UserTable& t = members::Users();

    t.UserID[2] = "00000009";  // edited in place: same size, same storage
    EXPECT_EQ(members::FindUser("00000002"), 0);
    EXPECT_EQ(members::FindUser("00000009"), 2);

    t.UserTableCount = 2;  // the last user removed
    EXPECT_EQ(members::FindUser("00000003"), 0);
    t.UserTableCount = 3;
    EXPECT_EQ(members::FindUser("00000003"), 3);

    Fill({"00000042"});  // replaced whole
    EXPECT_EQ(members::FindUser("00000042"), 1);
    EXPECT_EQ(members::FindUser("00000003"), 0);

    // A count beyond the columns' room reads only what they hold.
    t.UserTableCount = 500;
    EXPECT_EQ(members::FindUser("00000042"), 1);
    members::Users() = {};
    EXPECT_EQ(members::FindUser("00000042"), 0);
}

}  // namespace
