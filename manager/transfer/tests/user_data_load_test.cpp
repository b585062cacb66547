// The record and user-info block built for one user, against bytes worked out by hand.
#include <QByteArray>
#include <QDir>
#include <string>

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
        users::Users() = {};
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

}  // namespace
