// Users read back from and sent to fake controllers, with what the user table, Member, the
// template files and the error log hold afterwards.
#include <array>
#include <cstring>

#include "config/mod_generalfun.h"
#include "data/enroll_send.h"
#include "data/login_masters.h"
#include "data/mod_cardfunction.h"
#include "data/user_lookup.h"
#include "data/user_password.h"
#include "templates/template_file.h"
#include "transfer/enrolled_users.h"
#include "transfer/template_checksum.h"
#include "transfer_fixture.h"

namespace {

using namespace transfer_test;
using Mod_Database::fnc_AutoSaveEnrollUser;
using Mod_Database::fnc_SendEnrollUser;
using TemplateFile::kRecordSize;
using TemplateFile::kTemplateSize;

// Each test builds a terminal record or a table row, makes one transfer call, and then compares
// all the places the call may have touched. Read-back goes from controller 1 into
// members::Users(), Member and the template files; send goes from the table and those files to
// controller 2. The table, Member, the folder and the error log outlive a single call, so tests
// that loop over cases empty what they count, or take differences, before the next call. Records
// for the fake terminals must be stored after a restart of the controllers and before the call.
constexpr uint32_t kUser = 42;
// The same user as kUser, in the eight-digit form that the table, Member and the template paths
// use. Change the two together.
const QString kUserID = QStringLiteral("00000042");

// Byte i is seed + 7 * i modulo 256, so seed 1 gives 1, 8, 15. Two seeds below 256 differ at every
// position, and the pattern repeats only after 256 bytes, so a swapped or slightly shifted block
// shows up in a comparison.
fake::Bytes TemplateBytes(uint8_t seed, size_t n = kTemplateSize) {
    fake::Bytes bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

// Wraps the template with the program's own BuildTemplateRecord, whose span takes exactly
// kTemplateSize bytes. Comparisons with this record show that it travels unchanged; the layout is
// checked by itself in ChecksumOfAllOnesWords.
fake::Bytes FingerRecord(uint8_t seed) {
    const fake::Bytes t = TemplateBytes(seed);
    const auto r = TemplateFile::BuildTemplateRecord(
        std::span<const uint8_t, kTemplateSize>(t.data(), t.size()));
    return fake::Bytes(r.begin(), r.end());
}

// The eight bytes that open a template record. The template follows at offset 8 and its checksum
// at 8 + 1404 = 1412, which makes 1416 bytes.
const fake::Bytes kMagic = {'Q', 'u', 'o', 'r', 'i', 'd', 'a', 'n'};
// The card field of a user without a card. It is not all zero, so a comparison tells it from a
// field that was never filled.
const fake::Bytes kNoCard = {0, 0, 0, 0, 1, 0, 0, 0};

// Copies with memcpy because offset need not be aligned. The bytes are taken in host order, which
// agrees with the low-byte-first words of the record on a little-endian host. The four bytes must
// lie inside b.
uint32_t Word(const fake::Bytes& b, size_t offset) {
    uint32_t w;
    std::memcpy(&w, b.data() + offset, 4);
    return w;
}
void PutWord(fake::Bytes& b, size_t offset, uint32_t w) {
    std::memcpy(b.data() + offset, &w, 4);
}
// Copies n bytes from offset. The range is not checked, so offset + n must not pass the end of b.
fake::Bytes Slice(const fake::Bytes& b, size_t offset, size_t n) {
    return fake::Bytes(b.begin() + static_cast<long>(offset),
                       b.begin() + static_cast<long>(offset + n));
}

// Type 0 card 12345, facility 7.
fake::Bytes Type0Card() {
    fake::Bytes card = Mod_CardFunction::fnc_MakeCardData(0, "12345", "7");
    // The card field takes bytes 24 to 31 of the record, so the card data is brought to exactly
    // eight bytes, with zeros after anything shorter.
    card.resize(8, 0);
    return card;
}

// The words at the head of a terminal's record, in their order on the wire except that the card
// bytes come after manager. With every field defaulting to 0, a test names only the ones it is
// about.
struct Enrolment {
    uint32_t tempId = 0, cardFlag = 0, first = 0, second = 0, tempIdNumber = 0, manager = 0;
};

// Lays out a record as the terminal holds it: six words at 0 to 20, the card at 24, the first
// template record at 32 and the second right behind it. The flags and the contents always agree
// here, because each flag also decides whether its part is filled.
fake::Bytes EnrollRecord(const Enrolment& e) {
    fake::Bytes r(fake::kEnrollRecordSize, 0);
    PutWord(r, 0, e.tempId);
    PutWord(r, 4, e.cardFlag);
    PutWord(r, 8, e.first);
    PutWord(r, 12, e.second);
    PutWord(r, 16, e.tempIdNumber);
    PutWord(r, 20, e.manager);
    const fake::Bytes card = e.cardFlag ? Type0Card() : kNoCard;
    std::copy(card.begin(), card.end(), r.begin() + 24);
    // The first finger uses seed 1 and the second seed 2, so a read-back that mixes up the blocks
    // writes the wrong bytes to a file. Without its flag a block stays zero.
    if (e.first) {
        const auto f = FingerRecord(1);
        std::copy(f.begin(), f.end(), r.begin() + 32);
    }
    if (e.second) {
        const auto f = FingerRecord(2);
        // With records of 1416 bytes the second block starts at 32 + 1416 = 1448.
        std::copy(f.begin(), f.end(), r.begin() + 32 + kRecordSize);
    }
    return r;
}

// A file that cannot be opened gives the same empty result as a file of no bytes. Where the
// difference matters, the tests ask QFile::exists.
fake::Bytes ReadFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray b = f.readAll();
    return fake::Bytes(b.begin(), b.end());
}

// Creates the folder first, since opening a file does not. The ASSERT needs a void function and
// returns only from this helper, so the calling test runs on after a failure.
void WriteFile(const QString& path, const fake::Bytes& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
}

// Both controllers run in every test: read-backs take from number 1 and sends go to number 2.
class EnrolledUsers : public TransferTest {
  protected:
    void SetUp() override {
        TransferTest::SetUp();
        StartControllers(2);
    }
    // The two fingers of a user differ by folder only; both paths are built from the same ID.
    QString First() const { return TemplatePath("FingerTemplete", kUserID); }
    QString Second() const { return TemplatePath("FingerTemplete1", kUserID); }
    // The record the controller holds for the user after a send.
    fake::Bytes SentRecord() { return Device(2).Enroll(kUser); }
};

// ---- read-back ----

struct ReadBackCase {
    const char* name;
    bool existing;  // in the table before, with card 0000000099,00005 and CardType 8
    Enrolment enrolment;
    // The class in the user info word. It is joined with the record's manager flag, which stands
    // for 128: manager 1 and class 5 are stored as "133".
    uint32_t userClass;
    // Makes the terminal refuse the read of the enrolment record or of the user info, to show what
    // is stored when just one half arrives.
    bool refuseRecord, refuseInfo;
    const char* wantClass;
    const char* wantCard;
    const char* wantFacility;
    const char* wantTempId;
    const char* wantTempIdNumber;
    bool wantFirst, wantSecond;
};

// The expected class follows from the halves that arrived. Manager 1 with class 3 gives "3" when
// the record is refused, as the flag is lost, and "128" when the user info is refused, as the 3 is
// lost. A refused record also brings no card and no templates, so the old card 0000000099 ends up
// cleared.
const ReadBackCase kReadBack[] = {
    {"manager with re-access limit 5",
     false,
     {.cardFlag = 1, .first = 1, .second = 1, .manager = 1},
     5,
     false,
     false,
     "133",
     "0000012345",
     "00007",
     "0",
     "0",
     true,
     true},
    {"card flag 0 clears the card", true, {}, 0, false, false, "0", "", "", "0", "0", false, false},
    {"site card type decodes, not the user's",
     true,
     {.cardFlag = 1},
     0,
     false,
     false,
     "0",
     "0000012345",
     "00007",
     "0",
     "0",
     false,
     false},
    {"second finger only",
     true,
     {.second = 1},
     0,
     false,
     false,
     "0",
     "",
     "",
     "0",
     "0",
     false,
     true},
    {"temporary ID stored for an existing user",
     true,
     {.tempId = 1, .tempIdNumber = 77},
     0,
     false,
     false,
     "0",
     "",
     "",
     "1",
     "77",
     false,
     false},
    {"TempId word 0 leaves both",
     true,
     {.tempIdNumber = 77},
     0,
     false,
     false,
     "0",
     "",
     "",
     "0",
     "0",
     false,
     false},
    {"a new user keeps the default TempId",
     false,
     {.tempId = 1, .tempIdNumber = 77},
     0,
     false,
     false,
     "0",
     "",
     "",
     "0",
     "0",
     false,
     false},
    {"only the user info read",
     true,
     {.cardFlag = 1, .first = 1, .manager = 1},
     3,
     true,
     false,
     "3",
     "",
     "",
     "0",
     "0",
     false,
     false},
    {"only the record read",
     true,
     {.cardFlag = 1, .first = 1, .manager = 1},
     3,
     false,
     true,
     "128",
     "0000012345",
     "00007",
     "0",
     "0",
     true,
     false},
};

TEST_F(EnrolledUsers, ReadBackCases) {
    for (const ReadBackCase& c : kReadBack) {
        SCOPED_TRACE(c.name);
        // The table in memory and Member are separate stores, and both are counted below, so both
        // are emptied for each case.
        members::Users() = members::UserTable{};
        QSqlQuery(Mod_Database::MainConnection()).exec(QStringLiteral("DELETE FROM Member"));
        // A template left by an earlier case would look like one written by this read-back.
        QDir(folder.filePath(QStringLiteral("FingerTemplete"))).removeRecursively();
        QDir(folder.filePath(QStringLiteral("FingerTemplete1"))).removeRecursively();
        // User 7 takes slot 1, so user 42 is in slot 2 whether it is added here or by the
        // read-back itself.
        AddUser(QStringLiteral("00000007"));
        if (c.existing) {
            AddUser(kUserID,
                    {{"CardID", "0000000099"}, {"FacilityCode", "00005"}, {"CardType", "8"}});
        }
        ::Setup().CARDTYPE = 0;
        // Starts without the handlers of the case before. "only the record read" needs the very
        // command that the case ahead of it refused.
        RestartControllers(2);
        Device(1).PutUser(kUser, EnrollRecord(c.enrolment));
        // Time zones 2 and 4, mode 1 and the class of the case; the checks below look for these
        // same values.
        Device(1).SetInfoWord(kUser, InfoWord(2, 4, 1, c.userClass));
        fake::FakeTerminal& t = At(1).terminal;
        if (c.refuseRecord) t.SetHandler(kGetEnroll, fake::Scripted(fake::Script{0, {}}));
        if (c.refuseInfo) t.SetHandler(kGetInfo, fake::Scripted(fake::Script{0, {}}));

        fnc_AutoSaveEnrollUser(1, kUserID);

        const members::UserTable& u = members::Users();
        ASSERT_EQ(u.UserTableCount, 2);
        EXPECT_EQ(u.UserID[2], kUserID);
        EXPECT_EQ(u.UserClass[2], c.wantClass);
        EXPECT_EQ(u.CardID[2], c.wantCard);
        EXPECT_EQ(u.FacilityCode[2], c.wantFacility);
        EXPECT_EQ(u.TempId[2], c.wantTempId);
        EXPECT_EQ(u.TempIdNumber[2], c.wantTempIdNumber);
        // Without the user info the time zones and the mode are 0, even though the record was read
        // and stored.
        EXPECT_EQ(u.TimeZoneNo1[2], c.refuseInfo ? "0" : "2");
        EXPECT_EQ(u.TimeZoneNo2[2], c.refuseInfo ? "0" : "4");
        EXPECT_EQ(u.UserMode[2], c.refuseInfo ? "0" : "1");
        const auto row = Row(kUserID);
        EXPECT_EQ(row.at("UserClass"), c.wantClass);
        EXPECT_EQ(row.at("CardID"), c.wantCard);
        EXPECT_EQ(row.at("TempIdNumber"), c.wantTempIdNumber);
        EXPECT_EQ(MemberRows(), 2);
        EXPECT_EQ(ReadFile(First()), c.wantFirst ? FingerRecord(1) : fake::Bytes{});
        EXPECT_EQ(ReadFile(Second()), c.wantSecond ? FingerRecord(2) : fake::Bytes{});
        // Whichever read was refused, the terminal must be enabled again afterwards and no box may
        // appear.
        EXPECT_TRUE(Device(1).Enabled());
        EXPECT_TRUE(boxes.shown.empty());
    }
}

// Whoever holds a terminal's menu must not open the master tree: the read-back of the only
// master who can log in keeps his class and takes the rest; one of two takes the terminal's.
TEST_F(EnrolledUsers, TheLastMasterWhoCanLogInKeepsTheClass) {
    // A real password hash is what lets these masters log in. A class of 128 or more is not enough
    // without it.
    const QString hash = UserPassword::Hash(QStringLiteral("pw"));
    ::Setup().CARDTYPE = 0;
    for (const bool second : {false, true}) {
        SCOPED_TRACE(second ? "two masters" : "one master");
        members::Users() = members::UserTable{};
        QSqlQuery(Mod_Database::MainConnection()).exec(QStringLiteral("DELETE FROM Member"));
        // In the first round user 7 is a plain user, which leaves user 42 as the only master. In
        // the second, class 128 with an ID and a password makes user 7 another one.
        AddUser(QStringLiteral("00000007"), second
                                                ? std::map<QString, QString>{{"UserClass", "128"},
                                                                             {"ID", "two"},
                                                                             {"Password", hash}}
                                                : std::map<QString, QString>{});
        AddUser(kUserID, {{"UserClass", "133"}, {"ID", "boss"}, {"Password", hash}});
        // The record carries no manager flag and the user info says class 5, so the terminal's
        // view of this master is "5" against the stored "133".
        Device(1).PutUser(kUser, EnrollRecord({.cardFlag = 1}));
        Device(1).SetInfoWord(kUser, InfoWord(2, 4, 1, 5));
        const int logged = ErrorLogEntries();
        const auto named = [this] { return ErrorLog().count("user 00000042 kept as Master"); };
        // The log is not emptied between the rounds, so entries are counted as a difference from
        // here.
        const qsizetype named_before = named();

        fnc_AutoSaveEnrollUser(1, kUserID);

        const QString kept = second ? "5" : "133";
        EXPECT_EQ(members::Users().UserClass[2], kept);
        EXPECT_EQ(Row(kUserID).at("UserClass"), kept);
        // The read-back takes card and time zones but must leave the login name alone, in both
        // rounds.
        EXPECT_EQ(Row(kUserID).at("ID"), "boss");
        EXPECT_EQ(Row(kUserID).at("CardID"), "0000012345") << "the card is taken";
        EXPECT_EQ(members::Users().TimeZoneNo1[2], "2");
        // Together with the next check this shows that keeping the class writes one entry, that it
        // names the user, and that nothing else is logged.
        EXPECT_EQ(ErrorLogEntries() - logged, second ? 0 : 1);
        EXPECT_EQ(named() - named_before, second ? 0 : 1);
        EXPECT_TRUE(boxes.shown.empty());
    }
}

// A fresh site, no master who can log in: a manager card enrolled at the keypad is read back as a
// new master with no usable login. The table as the next start loads it still has no master who
// can log in, so the login lets everybody in.
TEST_F(EnrolledUsers, AFreshSiteStaysOpenAfterAManagerIsEnrolledAtTheKeypad) {
    ::Setup().CARDTYPE = 0;
    members::Users() = members::UserTable{};
    AddUser(QStringLiteral("00000007"));
    // The manager flag and class 5 make class 133, a master by class alone.
    Device(1).PutUser(kUser, EnrollRecord({.cardFlag = 1, .manager = 1}));
    Device(1).SetInfoWord(kUser, InfoWord(2, 4, 1, 5));

    fnc_AutoSaveEnrollUser(1, kUserID);

    // The table is loaded again from Member because the claim is about the next start, not about
    // what the read-back left in memory.
    ASSERT_TRUE(Mod_Database::fnc_ReadUserTable());
    // Looked up again, since the reload need not give the user the same slot. Slots count from 1,
    // so 0 or less is no user.
    const int i = members::FindUser(kUserID);
    ASSERT_GT(i, 0);
    EXPECT_EQ(members::Users().UserClass[i], "133");
    EXPECT_EQ(Row(kUserID).at("Password"), "None");
    // The new user has class 133 but the password "None", which no typed text matches, so he does
    // not count as a master who can log in.
    EXPECT_FALSE(members::HasLoginMaster(members::Users()));
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(EnrolledUsers, NewUserGetsTheDefaults) {
    AddUser(QStringLiteral("00000007"));
    ::Setup().CARDTYPE = 4;
    // All flags are 0, so what is stored comes from the defaults and not from the terminal.
    Device(1).PutUser(kUser, EnrollRecord({}));
    fnc_AutoSaveEnrollUser(1, kUserID);

    const members::UserTable& u = members::Users();
    ASSERT_EQ(u.UserTableCount, 2);
    // Each name serves as a field of the table and as a column of Member. Two values are derived:
    // ID is the user number without its zeros, 00000042 to 42, and CardType is the site's
    // CARDTYPE, set to 4 above.
    const std::pair<const char*, const char*> want[] = {
        {"UserID", "00000042"},
        {"FirstName", "Name"},
        {"MiddleName", ""},
        {"LastName", "None"},
        {"ID", "42"},
        {"CardType", "4"},
        {"CardAttribute", "0"},
        {"CompanyID", "None"},
        {"Department", "None"},
        {"Position", "None"},
        {"TelOffice", "None"},
        {"EngagedDay", "2005-01-01"},
        {"LatestPromoted", "2005-01-01"},
        {"RetiredDay", "2100-01-01"},
        {"EMail", "None"},
        {"License1", "None"},
        {"License2", "None"},
        {"License3", "None"},
        {"Sex", "0"},
        {"Married", "0"},
        {"ResidentRegNo", "None"},
        {"TelHome", "None"},
        {"MobilePhone", "None"},
        {"CarName", "None"},
        {"Photo", "None"},
        {"ZipCode", "None"},
        {"Address", "None"},
        {"TempId", "0"},
        {"TempIdNumber", "0"},
        {"CardID2", "1"},
        {"CardID", ""},
        {"FacilityCode", ""},
        {"UserClass", "0"},
    };
    const auto row = Row(kUserID);
    for (const auto& [name, value] : want) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Field(name)[2], value);
        EXPECT_EQ(row.at(name), value);
    }
    EXPECT_EQ(u.Password[2], UserPassword::kNoPassword);
    EXPECT_EQ(row.at("Password"), u.Password[2]);
    EXPECT_EQ(u.DisplayName[2], "Name");
}

// A keypad-enrolled user's number is no secret: nothing typed logs them in, neither before
// nor after the table is loaded again from Member.
TEST_F(EnrolledUsers, ReadBackUserHasNoUsablePassword) {
    Device(1).PutUser(kUser, EnrollRecord({.cardFlag = 1, .first = 1}));
    fnc_AutoSaveEnrollUser(1, kUserID);
    ASSERT_EQ(members::Users().UserTableCount, 1);
    ASSERT_EQ(members::Users().UserID[1], kUserID);

    // Covers the number with and without its zeros, the empty text, and "None", which is the
    // stored marker itself: typing what Member holds must not log the user in.
    const char* const candidates[] = {"42", "00000042", "", "None", "0", "anything"};
    // The second round works on the value read from Member, so a marker changed by saving or
    // loading would show.
    for (const bool reloaded : {false, true}) {
        if (reloaded) {
            ASSERT_TRUE(Mod_Database::fnc_ReadUserTable());
        }
        const QString stored = members::Users().Password[1];
        for (const char* typed : candidates) {
            SCOPED_TRACE(std::string(typed) + (reloaded ? ", reloaded" : ""));
            EXPECT_FALSE(UserPassword::Matches(stored, QString::fromLatin1(typed)));
            EXPECT_FALSE(Mod_Database::fnc_CheckUserPassword(1, QString::fromLatin1(typed)));
        }
        // A check that rewrote the stored value, for instance by hashing it, could make a later
        // attempt succeed.
        EXPECT_EQ(members::Users().Password[1], stored) << "a failed check changes nothing";
    }
    EXPECT_EQ(Row(kUserID).at("Password"), UserPassword::kNoPassword);
}

TEST_F(EnrolledUsers, BuffersAreClearedBeforeEachRead) {
    // User 41 fills every part: card, both fingers, manager flag and class 9. Anything left in the
    // buffers would turn up in the next user.
    Device(1).PutUser(41, EnrollRecord({.cardFlag = 1, .first = 1, .second = 1, .manager = 1}));
    Device(1).SetInfoWord(41, InfoWord(1, 1, 0, 9));
    fnc_AutoSaveEnrollUser(1, QStringLiteral("00000041"));
    // Makes sure the first read really filled the buffers; otherwise the second half would prove
    // nothing.
    ASSERT_EQ(members::Users().CardID[1], "0000012345");

    // User 42's record read fails every time; only its user info arrives.
    Device(1).PutUser(kUser, EnrollRecord({}));
    // Class 2 is expected as "2". A manager flag left over from user 41 would make it 128 + 2 =
    // 130.
    Device(1).SetInfoWord(kUser, InfoWord(3, 0, 0, 2));
    At(1).terminal.SetHandler(kGetEnroll, fake::Scripted(fake::Script{0, {}}));
    fnc_AutoSaveEnrollUser(1, kUserID);

    const members::UserTable& u = members::Users();
    ASSERT_EQ(u.UserTableCount, 2);
    EXPECT_EQ(u.UserClass[2], "2");
    EXPECT_EQ(u.TimeZoneNo1[2], "3");
    EXPECT_EQ(u.CardID[2], "");
    EXPECT_FALSE(QFile::exists(First()));
    EXPECT_FALSE(QFile::exists(Second()));
}

TEST_F(EnrolledUsers, TemplateFileIsWrittenAsExactlyItsRecord) {
    // An older file longer than the record. Written over without being cut, it would keep 2000 -
    // 1416 = 584 old bytes at its end.
    WriteFile(First(), fake::Bytes(2000, 0xEE));
    Device(1).PutUser(kUser, EnrollRecord({.first = 1}));
    fnc_AutoSaveEnrollUser(1, kUserID);
    EXPECT_EQ(ReadFile(First()), FingerRecord(1));
    // Nothing but the file is left in the folder.
    EXPECT_EQ(QDir(folder.filePath(QStringLiteral("FingerTemplete")))
                  .entryList(QDir::Files | QDir::Hidden)
                  .size(),
              1);
}

TEST_F(EnrolledUsers, ReadBackFailures) {
    struct Case {
        const char* name;
        bool refuseAcquire;
        bool wantBox;
        size_t wantReads;
        int wantLogEntries;
    };
    // The two failures report differently: a controller that cannot be acquired shows a box and
    // logs nothing, while reads that keep failing write one log entry and show no box.
    const Case cases[] = {
        {"controller not acquired", true, true, 0, 0},
        {"four failed reads", false, false, 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The error log is one file per year, so removing this year's file starts the count at 0.
        QFile::remove(
            folder.filePath(QStringLiteral("err_%1.txt").arg(QDate::currentDate().year())));
        boxes.shown.clear();
        RestartControllers(2);
        AddUser(QStringLiteral("00000007"));
        const int before = members::Users().UserTableCount;
        if (c.refuseAcquire)
            At(1).terminal.SetHandler(kAcquire, fake::Scripted(fake::Script{0, {}}));
        // Drops the commands recorded so far, so that the counts below belong to the call alone.
        At(1).terminal.ClearEvents();

        fnc_AutoSaveEnrollUser(1, kUserID);  // the controller does not hold user 42

        EXPECT_EQ(members::Users().UserTableCount, before);
        EXPECT_EQ(MemberRows(), before);
        // When the acquire itself is refused, the number of tries is left open.
        if (!c.refuseAcquire) {
            EXPECT_EQ(At(1).Sent(kAcquire), c.wantReads);  // one per attempt
        }
        EXPECT_EQ(At(1).Sent(kGetEnroll) > 0, c.wantReads > 0);
        // Four attempts acquire four times but release once, at the end. A controller that was not
        // acquired is not released either.
        EXPECT_EQ(At(1).Sent(kRelease), c.refuseAcquire ? 0u : 1u);
        ASSERT_EQ(boxes.shown.size(), c.wantBox ? 1u : 0u);
        if (c.wantBox) {
            EXPECT_EQ(boxes.shown[0].text,
                      "Auto save Enrolldata Error : Did not enable controller");
        }
        EXPECT_EQ(ErrorLogEntries(), c.wantLogEntries);
    }
}

// ---- send ----

TEST_F(EnrolledUsers, TemplateFilesOnASend) {
    const fake::Bytes bare = TemplateBytes(9);
    const fake::Bytes record = FingerRecord(9);
    fake::Bytes badSum = record;
    // Flips the lowest bit of the first checksum byte, at 8 + 1404. Length, opening bytes and
    // template stay right, so the checksum alone can reject the file.
    badSum[1412] ^= 1;
    struct Case {
        const char* name;
        // No value means there is no file; an empty vector means a file of no bytes. The first is
        // normal and not logged, the second is.
        std::optional<fake::Bytes> file;
        uint32_t wantFlag;
        fake::Bytes wantBlock;
        bool wantLog;
    };
    // A template that is left out gives flag 0 and a zero block, but the user is still sent.
    const Case cases[] = {
        {"1404 bytes wrapped", bare, 1, record, false},
        {"1416-byte record unchanged", record, 1, record, false},
        {"no file", std::nullopt, 0, fake::Bytes(kRecordSize, 0), false},
        {"100 bytes left out", TemplateBytes(3, 100), 0, fake::Bytes(kRecordSize, 0), true},
        {"2000 bytes left out", TemplateBytes(3, 2000), 0, fake::Bytes(kRecordSize, 0), true},
        {"empty file left out", fake::Bytes{}, 0, fake::Bytes(kRecordSize, 0), true},
        {"bad checksum left out", badSum, 0, fake::Bytes(kRecordSize, 0), true},
    };
    AddUser(kUserID);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(
            folder.filePath(QStringLiteral("err_%1.txt").arg(QDate::currentDate().year())));
        // The file of the case before must go, or "no file" would send it.
        QFile::remove(First());
        if (c.file) WriteFile(First(), *c.file);
        fnc_SendEnrollUser(2, kUserID);
        const fake::Bytes sent = SentRecord();
        ASSERT_EQ(sent.size(), fake::kEnrollRecordSize);
        EXPECT_EQ(Word(sent, 8), c.wantFlag);
        EXPECT_EQ(Word(sent, 12), 0u);
        EXPECT_EQ(Slice(sent, 32, kRecordSize), c.wantBlock);
        EXPECT_EQ(ErrorLogEntries(), c.wantLog ? 1 : 0);
    }
}

TEST_F(EnrolledUsers, SecondFingerOnlyIsSentInTheSecondBlock) {
    AddUser(kUserID);
    WriteFile(Second(), FingerRecord(5));
    fnc_SendEnrollUser(2, kUserID);
    const fake::Bytes sent = SentRecord();
    // A lone second finger keeps its place: the first flag stays 0 and the template is not moved
    // forward.
    EXPECT_EQ(Word(sent, 8), 0u);
    EXPECT_EQ(Word(sent, 12), 1u);
    EXPECT_EQ(Slice(sent, 32 + kRecordSize, kRecordSize), FingerRecord(5));
}

TEST_F(EnrolledUsers, ChecksumOfAllOnesWords) {
    fake::Bytes bare(kTemplateSize, 0);
    // The two words add up to 0xFFFFFFFF and the rest are 0. The second is the last word of the
    // template, so a sum that stopped one word early would give 0xFFFFFFF0.
    PutWord(bare, 0, 0xFFFFFFF0u);
    PutWord(bare, 1400, 0x0000000Fu);  // the 351st word
    AddUser(kUserID);
    WriteFile(First(), bare);
    fnc_SendEnrollUser(2, kUserID);
    const fake::Bytes sent = SentRecord();
    EXPECT_EQ(Slice(sent, 32, 8), kMagic);
    EXPECT_EQ(Slice(sent, 32 + 8, kTemplateSize), bare);
    EXPECT_EQ(Slice(sent, 32 + 1412, 4), (fake::Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
    // The checksum bytes as the binary text gives them.
    const QString bits = Mod_Database::fnc_ToBinaryString32(
        Mod_Database::fnc_TemplateCheckSum(bare, static_cast<int16_t>(kTemplateSize)));
    // The text has the highest bit first and the record the lowest byte first, so byte 0 is taken
    // from position 24 and byte 3 from position 0.
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ(sent[32 + 1412 + static_cast<size_t>(b)],
                  Mod_GeneralFun::fnc_BinStrToInt(bits.mid(24 - 8 * b, 8)));
}

TEST_F(EnrolledUsers, CardOnASend) {
    struct Case {
        const char* name;
        const char* type;
        const char* card;
        const char* facility;
        uint32_t wantFlag;
        fake::Bytes wantBytes;
        bool wantLog;
    };
    // A card that cannot be encoded is logged and sent as no card, never cut to fit: 100001
    // reduced to 16 bits would be 34465, somebody else's card. Facility 256 is the first value
    // beyond 8 bits.
    const Case cases[] = {
        {"no card", "0", "", "", 0, kNoCard, false},
        {"type 0 card", "0", "0000012345", "00007", 1, Type0Card(), false},
        {"card ID not a number", "0", "12x", "00007", 0, kNoCard, true},
        {"type 2 card number too large", "2", "3000000000", "1", 0, kNoCard, true},
        {"type 0 card beyond 16 bits", "0", "0000100001", "00001", 0, kNoCard, true},
        {"type 0 facility beyond 8 bits", "0", "0000000001", "00256", 0, kNoCard, true},
        // Sent as card 0 before: the terminal would open with another card.
        {"type outside the list", "11", "5", "1", 0, kNoCard, true},
    };
    const int i = AddUser(kUserID);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(
            folder.filePath(QStringLiteral("err_%1.txt").arg(QDate::currentDate().year())));
        // Changed in memory only. The send follows these values, so it reads the table and not
        // Member.
        members::Users().CardType[i] = c.type;
        members::Users().CardID[i] = c.card;
        members::Users().FacilityCode[i] = c.facility;
        fnc_SendEnrollUser(2, kUserID);
        const fake::Bytes sent = SentRecord();
        EXPECT_EQ(Word(sent, 4), c.wantFlag);
        EXPECT_EQ(Slice(sent, 24, 8), c.wantBytes);
        EXPECT_EQ(ErrorLogEntries(), c.wantLog ? 1 : 0);
        EXPECT_TRUE(Device(2).Enabled());
    }
}

TEST_F(EnrolledUsers, RecordWordsAndUserInfo) {
    struct Case {
        const char* name;
        const char* userClass;
        const char* tempId;
        uint32_t wantManager;
        bool wantInfo;
        uint32_t wantInfoWord;
    };
    // Class 133 is sent in two parts: 133 - 128 = 5 goes into the user info and the 128 becomes
    // the manager word. Class 17 has no such part, so manager is 0.
    const Case cases[] = {
        {"manager with limit 5, user info after the record", "133", "0", 1, true,
         InfoWord(3, 4, 1, 5)},
        {"plain user", "17", "0", 0, true, InfoWord(3, 4, 1, 17)},
        {"temporary ID sent without user info", "0", "1", 0, false, 0},
    };
    const int i = AddUser(
        kUserID,
        {{"TimeZoneNo1", "3"}, {"TimeZoneNo2", "4"}, {"UserMode", "1"}, {"TempIdNumber", "55"}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        At(2).terminal.ClearEvents();
        // Resets the word, so that the 0 expected in the last case means nothing was sent and not
        // that an old value was equal.
        Device(2).SetInfoWord(kUser, 0);
        members::Users().UserClass[i] = c.userClass;
        members::Users().TempId[i] = c.tempId;
        fnc_SendEnrollUser(2, kUserID);
        const fake::Bytes sent = SentRecord();
        EXPECT_EQ(Word(sent, 0), c.tempId[0] == '1' ? 1u : 0u);
        // The number 55 goes out in every case, also when TempId is 0.
        EXPECT_EQ(Word(sent, 16), 55u);
        EXPECT_EQ(Word(sent, 20), c.wantManager);
        EXPECT_EQ(Device(2).InfoWord(kUser), c.wantInfoWord);
        // The order counts as well: the record goes before the user info, and both lie between
        // acquire and release.
        const std::vector<uint16_t> want =
            c.wantInfo ? std::vector<uint16_t>{kAcquire, kSetEnroll, kSetInfo, kRelease}
                       : std::vector<uint16_t>{kAcquire, kSetEnroll, kRelease};
        EXPECT_EQ(At(2).Commands(), want);
    }
}

TEST_F(EnrolledUsers, SendFailures) {
    struct Case {
        const char* name;
        bool inTable;
        uint16_t refused;  // command the controller refuses; 0 none
        size_t wantAttempts, wantRecords, wantReleases;
        int wantLogEntries;
    };
    // A refused user info repeats the whole attempt, with a new acquire and the record again,
    // hence 4 and 4 with one release. A user missing from the table causes no command and no log
    // entry.
    const Case cases[] = {
        {"user info refused four times", true, kSetInfo, 4, 4, 1, 1},
        {"controller not acquired", true, kAcquire, 0, 0, 0, 1},
        {"user not in the table", false, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        members::Users() = members::UserTable{};
        QSqlQuery(Mod_Database::MainConnection()).exec(QStringLiteral("DELETE FROM Member"));
        QFile::remove(
            folder.filePath(QStringLiteral("err_%1.txt").arg(QDate::currentDate().year())));
        if (c.inTable) AddUser(kUserID);
        RestartControllers(2);
        if (c.refused) At(2).terminal.SetHandler(c.refused, fake::Scripted(fake::Script{0, {}}));
        At(2).terminal.ClearEvents();
        fnc_SendEnrollUser(2, kUserID);
        if (c.refused != kAcquire) {
            EXPECT_EQ(At(2).Sent(kAcquire), c.wantAttempts);
        }
        EXPECT_EQ(At(2).Sent(kSetEnroll), c.wantRecords);
        EXPECT_EQ(At(2).Sent(kRelease), c.wantReleases);
        EXPECT_EQ(ErrorLogEntries(), c.wantLogEntries);
        // A failed send is reported in the log alone, even where a read-back would show a box.
        EXPECT_TRUE(boxes.shown.empty());
    }
}

}  // namespace
