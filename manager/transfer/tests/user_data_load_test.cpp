// The record and user-info block built for one user, against bytes worked out by hand; the
// same blocks built ahead of the send, in the run's order.
#include <QByteArray>
#include <QDir>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "data/user_lookup.h"
#include "data/user_table.h"
#include "testing/thread_refusal.h"
#include "transfer/user_data_ahead.h"
#include "transfer/user_data_load.h"
#include "transfer_fixture.h"

namespace {

using namespace transfer_test;
using enrolment::EnrollRecord;
using enrolment::UserInfoBlock;
using transfer::BuildStatus;
using transfer::UserDataLoad;

std::string Hex(const uint8_t* bytes, size_t from, size_t to) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = from; i < to; ++i) {
        if (i != from && (i - from) % 4 == 0) out += ' ';
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

QByteArray Counting(int n) {
    QByteArray b(n, 0);
    for (int i = 0; i < n; ++i) b[i] = static_cast<char>(i % 256);
    return b;
}

bool AllZero(const EnrollRecord& r, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
        if (r.bytes()[i] != 0) return false;
    return true;
}

class UserDataLoadTest : public TransferTest {
  protected:
    void Template(const char* folderName, const QString& userID, const QByteArray& bytes) {
        ASSERT_TRUE(QDir(folder.path()).mkpath(QLatin1String(folderName)));
        QFile f(TemplatePath(folderName, userID));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    transfer::BuiltUser Build(const QString& id, bool card = true, bool finger = true) {
        return UserDataLoad(id, card, finger, record, info);
    }
    EnrollRecord record;
    UserInfoBlock info;
};

TEST_F(UserDataLoadTest, HandWorkedRecordAndInfo) {
    AddUser("00000042", {{"UserClass", "200"},
                         {"TimeZoneNo1", "1"},
                         {"TimeZoneNo2", "2"},
                         {"UserMode", "1"},
                         {"CardType", "0"},
                         {"CardID", "1234"},
                         {"FacilityCode", "1"}});
    Template("FingerTemplete", "00000042", Counting(1404));
    const auto built = Build("00000042");
    ASSERT_EQ(built.status, BuildStatus::Built);
    EXPECT_TRUE(built.leftOut.isEmpty());
    const uint8_t* b = record.bytes();
    EXPECT_EQ(Hex(b, 0, 32),
              "00000000 01000000 01000000 00000000 00000000 01000000 d2040100 00000000");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b) + 32, 8), "Quoridan");
    for (size_t i = 0; i < 1404; ++i) ASSERT_EQ(b[40 + i], i % 256) << i;
    EXPECT_EQ(Hex(b, 1444, 1448), "c4c72889");
    EXPECT_TRUE(AllZero(record, 1448, 2864));
    EXPECT_EQ(Hex(reinterpret_cast<const uint8_t*>(info.ints.data()), 0, 16),
              "01000000 02000000 01000000 48000000");
}

TEST_F(UserDataLoadTest, ClassGivesManagerFlagAndMinutes) {
    struct Case {
        const char* userClass;
        int32_t manager, minutes;
    };
    const Case cases[] = {{"200", 1, 72}, {"128", 1, 0}, {"127", 0, 127}, {"0", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.userClass);
        members::Users() = {};
        AddUser("00000007", {{"UserClass", c.userClass}});
        ASSERT_EQ(Build("00000007").status, BuildStatus::Built);
        EXPECT_EQ(record.Word(enrolment::kManagerFlag), c.manager);
        EXPECT_EQ(info.ints[3], c.minutes);
        EXPECT_EQ(Hex(record.bytes(), 24, 32), "00000000 01000000");  // no card
    }
}

TEST_F(UserDataLoadTest, UsersThatCannotBeBuilt) {
    AddUser("00000001", {{"UserClass", "12a"}});
    AddUser("00000002", {{"UserClass", ""}});
    EXPECT_EQ(Build("00000001").status, BuildStatus::BadClass);
    EXPECT_EQ(Build("00000002").status, BuildStatus::BadClass);
    EXPECT_EQ(Build("00000003").status, BuildStatus::NoUser);
    EXPECT_EQ(Build("1").status, BuildStatus::NoUser);  // the text must match exactly
    EXPECT_TRUE(AllZero(record, 0, 2864));
}

TEST_F(UserDataLoadTest, TemplateFileLengths) {
    QByteArray odd = Counting(1416);
    odd.replace(0, 8, "NotMagic");  // a finished record goes as it stands
    struct Case {
        const char* name;
        QByteArray file;
        int32_t flag;
        bool reported;
    };
    const Case cases[] = {
        {"empty", QByteArray(), 0, true},         {"100 bytes", Counting(100), 0, true},
        {"1404 bytes", Counting(1404), 1, false}, {"1416 bytes", odd, 1, false},
        {"2000 bytes", Counting(2000), 0, true},
    };
    AddUser("00000042", {{"UserClass", "0"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Template("FingerTemplete", "00000042", c.file);
        const auto built = Build("00000042");
        ASSERT_EQ(built.status, BuildStatus::Built);
        EXPECT_EQ(record.Word(enrolment::kFirstFingerFlag), c.flag);
        EXPECT_EQ(built.leftOut.size(), c.reported ? 1 : 0);
        if (c.flag == 0) {
            EXPECT_TRUE(AllZero(record, 32, 1448));
        }
    }
    // A folder where the file should be is there but cannot be read.
    QFile::remove(TemplatePath("FingerTemplete", "00000042"));
    ASSERT_TRUE(QDir().mkpath(TemplatePath("FingerTemplete", "00000042")));
    const auto built = Build("00000042");
    EXPECT_EQ(record.Word(enrolment::kFirstFingerFlag), 0);
    ASSERT_EQ(built.leftOut.size(), 1);
    EXPECT_TRUE(built.leftOut[0].endsWith(" cannot be read")) << built.leftOut[0].toStdString();
    QDir().rmdir(TemplatePath("FingerTemplete", "00000042"));
    EXPECT_TRUE(Build("00000042").leftOut.isEmpty());  // no file: nothing to report

    Template("FingerTemplete", "00000042", odd);
    Build("00000042");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.bytes()) + 32, 8), "NotMagic");
    EXPECT_EQ(std::memcmp(record.bytes() + 32, odd.constData(), 1416), 0);
}

TEST_F(UserDataLoadTest, BoxesAndFingersDecideWhatGoes) {
    AddUser("00000005",
            {{"UserClass", "0"}, {"CardType", "0"}, {"CardID", "1234"}, {"FacilityCode", "1"}});
    AddUser("00000006",
            {{"UserClass", "0"}, {"CardType", "0"}, {"CardID", ""}, {"FacilityCode", "1"}});
    AddUser(
        "00000008",
        {{"UserClass", "0"}, {"CardType", "2"}, {"CardID", "99999999999"}, {"FacilityCode", "1"}});
    Template("FingerTemplete", "00000005", Counting(1404));
    Template("FingerTemplete1", "00000006", Counting(1404));

    Build("00000005", false, false);
    EXPECT_EQ(record.Word(enrolment::kCardFlag), 0);
    EXPECT_EQ(record.Word(enrolment::kFirstFingerFlag), 0);
    EXPECT_TRUE(AllZero(record, 32, 2864));

    Build("00000006");  // empty card ID; second finger only
    EXPECT_EQ(Hex(record.bytes(), 4, 16), "00000000 00000000 01000000");
    EXPECT_EQ(Hex(record.bytes(), 24, 32), "00000000 01000000");
    EXPECT_TRUE(AllZero(record, 32, 1448));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.bytes()) + 1448, 8), "Quoridan");

    const auto built = Build("00000008");  // a card its type cannot carry
    EXPECT_EQ(built.status, BuildStatus::Built);
    EXPECT_EQ(record.Word(enrolment::kCardFlag), 0);
    EXPECT_EQ(Hex(record.bytes(), 24, 32), "00000000 01000000");
    ASSERT_EQ(built.leftOut.size(), 1);
    EXPECT_TRUE(built.leftOut[0].contains("99999999999"));
    EXPECT_TRUE(AllZero(record, 32, 2864));  // nothing of the users built before
}

// Users of every kind a run meets: with both fingers, a file that cannot be read, a class that
// is not a number, no row in the table.
class UserDataAheadTest : public UserDataLoadTest {
  protected:
    void SetUp() override {
        UserDataLoadTest::SetUp();
        AddUser("00000001",
                {{"UserClass", "0"}, {"CardType", "0"}, {"CardID", "77"}, {"FacilityCode", "1"}});
        AddUser("00000002", {{"UserClass", "3"}});
        AddUser("00000003", {{"UserClass", "x"}});
        AddUser("00000005", {{"UserClass", "200"}});
        Template("FingerTemplete", "00000001", Counting(1404));
        Template("FingerTemplete1", "00000001", Counting(1416));
        Template("FingerTemplete", "00000002", Counting(700));
        ASSERT_TRUE(QDir().mkpath(TemplatePath("FingerTemplete", "00000005")));
    }
    // What UserDataLoad itself builds for the user, to hold the read-ahead to.
    void ExpectAsLoaded(const std::optional<transfer::LoadedUser>& got, const QString& id,
                        bool card = true, bool finger = true) {
        SCOPED_TRACE(id.toStdString());
        ASSERT_TRUE(got.has_value());
        const transfer::BuiltUser want = Build(id, card, finger);
        EXPECT_EQ(got->user.status, want.status);
        EXPECT_EQ(got->user.leftOut, want.leftOut);
        EXPECT_EQ(got->user.cardLeftOut, want.cardLeftOut);
        EXPECT_EQ(std::memcmp(got->record.bytes(), record.bytes(), 2864), 0);
        EXPECT_EQ(got->info.ints, info.ints);
    }
    const QStringList list{"00000001", "00000002", "00000003", "00000004", "00000005"};
};

TEST_F(UserDataAheadTest, BuildsEachUserAsTheLoadItselfDoes) {
    for (const bool card : {true, false})
        for (const bool finger : {true, false}) {
            SCOPED_TRACE(testing::Message() << "card " << card << " finger " << finger);
            transfer::UserDataAhead ahead(list, card, finger, 2);
            for (const QString& id : list)
                ExpectAsLoaded(ahead.Take(id, card, finger), id, card, finger);
            EXPECT_FALSE(ahead.Take("00000005", card, finger).has_value());  // taken already
        }
}

TEST_F(UserDataAheadTest, ARunThatGoesItsOwnWayBuildsForItself) {
    transfer::UserDataAhead ahead(list, true, true, 3);
    // Boxes changed since the run began.
    EXPECT_FALSE(ahead.Take("00000001", false, true).has_value());
    EXPECT_FALSE(ahead.Take("00000001", true, false).has_value());
    // Not in the list at all.
    EXPECT_FALSE(ahead.Take("00000009", true, true).has_value());
    // Beyond the users read ahead.
    EXPECT_FALSE(ahead.Take("00000004", true, true).has_value());
    // A user skipped (its controller not acquired) is dropped; the next one still comes.
    ExpectAsLoaded(ahead.Take("00000002", true, true), "00000002");
    EXPECT_FALSE(ahead.Take("00000001", true, true).has_value());  // behind: not kept
    ExpectAsLoaded(ahead.Take("00000003", true, true), "00000003");
    ExpectAsLoaded(ahead.Take("00000005", true, true), "00000005");
}

// The builder works from the rows read when the run began: the table may be written meanwhile
// (the thread sanitizer holds it to never reading the table itself).
TEST_F(UserDataAheadTest, BuildsTheUsersAsTheyWereWhenTheRunBegan) {
    // One user ahead: the second is built only once the first is taken, after the change.
    transfer::UserDataAhead ahead(list, true, true, 1);
    members::UserTable& t = members::Users();
    const int i = members::FindUser("00000002");
    ASSERT_NE(i, 0);
    const QString userClass = t.UserClass[i], zone = t.TimeZoneNo1[i];
    t.UserClass[i] = QStringLiteral("x");
    t.TimeZoneNo1[i] = QStringLiteral("9");
    ExpectAsLoaded(ahead.Take("00000001", true, true), "00000001");
    const std::optional<transfer::LoadedUser> got = ahead.Take("00000002", true, true);
    t.UserClass[i] = userClass;
    t.TimeZoneNo1[i] = zone;
    ExpectAsLoaded(got, "00000002");
}

TEST_F(UserDataAheadTest, AUserFurtherOnWakesTheRestingBuilder) {
    QStringList ids;
    for (int i = 1; i <= 9; ++i) ids << QStringLiteral("%1").arg(i, 8, 10, QChar('0'));
    transfer::UserDataAhead ahead(ids, true, true, 4);
    ExpectAsLoaded(ahead.Take("00000001", true, true), "00000001");
    // Time to fill its queue and rest: three of four are left, more than half.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Built only once the builder is woken for it.
    ExpectAsLoaded(ahead.Take("00000005", true, true), "00000005");
    ExpectAsLoaded(ahead.Take("00000009", true, true), "00000009");
}

TEST_F(UserDataAheadTest, EndsWhateverIsLeftToRead) {
    QStringList many;
    for (int i = 0; i < 2000; ++i) many << QStringLiteral("%1").arg(i % 5 + 1, 8, 10, QChar('0'));
    {
        transfer::UserDataAhead ahead(many, true, true);
        ExpectAsLoaded(ahead.Take("00000001", true, true), "00000001");
    }
    transfer::UserDataAhead untaken(many, true, true);
}

// Without a builder's thread nothing is read ahead: the run builds each user itself.
TEST_F(UserDataAheadTest, WithoutAThreadTheRunBuildsForItself) {
    managertest::GrantThreads(0);
    {
        transfer::UserDataAhead ahead(list, true, true, 2);
        for (const QString& id : list) EXPECT_FALSE(ahead.Take(id, true, true).has_value());
    }
    const long refused = managertest::RefusedThreads();
    managertest::GrantThreads(-1);
    EXPECT_EQ(refused, 1);
}

}  // namespace
