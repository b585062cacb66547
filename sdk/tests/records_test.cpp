// Record formats and calendar against values worked out by hand.
#include <gtest/gtest.h>

#include <cstring>

#include "address.h"
#include "codepage.h"
#include "operations.h"
#include "platform/byte_order.h"
#include "records.h"
#include "seconds2000.h"

namespace {

using namespace sdk;
using Bytes = std::vector<uint8_t>;

// Checks the conversions between wire layouts and the SDK's structs and strings, without a
// terminal. Expected values are literals or built from shifts, so packing and unpacking that err
// in the same way still fail. Record and Entry build the little-endian input for the log and user
// list decoders. The time test converts each instant both ways; its years count from 2000 and its
// weekdays run from 1 for Sunday to 7 for Saturday.
TEST(Seconds2000, KnownInstants) {
    struct Case {
        DateTime t;
        uint32_t seconds;
        int weekday;
    };
    const Case cases[] = {
        {{0, 1, 1, 0, 0, 0}, 0u, 7},          // a Saturday
        {{0, 1, 2, 0, 0, 0}, 86400u, 1},      // Sunday
        {{0, 2, 29, 12, 0, 0}, 5140800u, 3},  // leap day, a Tuesday
        {{0, 3, 1, 0, 0, 0}, 5184000u, 4},
        {{1, 1, 1, 0, 0, 0}, 31622400u, 2},
        {{24, 12, 31, 23, 59, 59}, 789004799u, 3},  // a Tuesday
        {{25, 3, 1, 0, 0, 0}, 794102400u, 7},       // after a non-leap February
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ToSeconds2000(c.t), c.seconds);
        const DateTime back = FromSeconds2000(c.seconds);
        EXPECT_EQ(back.year, c.t.year);
        EXPECT_EQ(back.month, c.t.month);
        EXPECT_EQ(back.day, c.t.day);
        EXPECT_EQ(back.hour, c.t.hour);
        EXPECT_EQ(back.minute, c.t.minute);
        EXPECT_EQ(back.second, c.t.second);
        EXPECT_EQ(Weekday(c.seconds), c.weekday) << c.seconds;
    }
}

// timeZone1 starts at bit 0, timeZone2 at bit 9, mode is bit 18 and userClass starts at bit 19.
// For {1, 2, 1, 5} that is 1 + 0x400 + 0x40000 + 0x280000 = 0x2C0401.
TEST(UserInfo, PackedWord) {
    EXPECT_EQ(PackUserInfo({1, 2, 1, 5}), 0x002C0401u);
    EXPECT_EQ(PackUserInfo({257, 0, 0, 600}), 257u | (600u << 19));
    // Mode keeps bit 0 only.
    EXPECT_EQ(PackUserInfo({0, 0, 3, 0}), 1u << 18);
    const UserInfo u = UnpackUserInfo(0x002C0401u);
    EXPECT_EQ(u.timeZone1, 1);
    EXPECT_EQ(u.timeZone2, 2);
    EXPECT_EQ(u.mode, 1);
    EXPECT_EQ(u.userClass, 5);
}

// The check has to see the full integers: 513 cut to nine bits is 1, which would pass the limit of
// 257.
TEST(UserInfo, RangesJudgedBeforeCutting) {
    struct Case {
        UserInfo info;
        bool ok;
    };
    const Case cases[] = {
        {{257, 257, 1, 600}, true}, {{258, 0, 0, 0}, false}, {{0, 258, 0, 0}, false},
        {{513, 0, 0, 0}, false},    {{0, 0, 0, 601}, false}, {{-1, 0, 0, 0}, false},
        {{0, 0, 0, -5}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(UserInfoInRange(c.info), c.ok);
}

// One 12-byte log record: seconds since 2000, the ID and the packed details, each little-endian.
Bytes Record(uint32_t seconds, uint32_t id, uint32_t word) {
    Bytes r(12);
    platform::PutLe32(r.data(), seconds);
    platform::PutLe32(r.data() + 4, id);
    platform::PutLe32(r.data() + 8, word);
    return r;
}

TEST(Logs, AccessRecordFields) {
    // granted, method 0x85, door mode 3, key 39, sensor 1, extra 5, photo; 2024-12-31 23:59:07.
    const uint32_t word = 1u | (0x85u << 1) | (3u << 9) | (39u << 13) | (1u << 21) | (5u << 22) |
                          (1u << 25) | (0x3Fu << 26);
    // 789004747 is 52 seconds before the 23:59:59 instant of the time test. The six top bits of
    // the word are set too, to show that they reach none of the fields.
    const GeneralLog g = DecodeGeneralLog(Record(789004747u, 12345678, word).data());
    EXPECT_EQ(g.userId, 12345678u);
    EXPECT_EQ(g.granted, 1);
    EXPECT_EQ(g.method, 0x85);
    EXPECT_EQ(g.doorMode, 3);
    EXPECT_EQ(g.funKey, 39);
    EXPECT_EQ(g.sensor, 1);
    EXPECT_EQ(g.year, 2024);
    EXPECT_EQ(g.month, 12);
    EXPECT_EQ(g.day, 31);
    EXPECT_EQ(g.hour, 23);
    EXPECT_EQ(g.minute, 59);
    // This field carries more than the second: the photo flag adds 256 and the extra value sits
    // from bit 16, 5 * 65536 = 327680.
    EXPECT_EQ(g.second, 7 + 256 + 5 * 65536);  // 327943

    const GeneralLog plain = DecodeGeneralLog(Record(0, 1, 0).data());
    EXPECT_EQ(plain.granted, 0);
    EXPECT_EQ(plain.second, 0);
    EXPECT_EQ(plain.year, 2000);
}

TEST(Logs, ManagementRecordFields) {
    // Bit 0 is the flag and bits 1 to 15 are the code; the upper half is filled with ones, which
    // must not widen the code past 0x7FFF.
    const SuperLog s =
        DecodeSuperLog(Record(5140800u, 77, 1u | (0x7FFFu << 1) | (0xFFFFu << 16)).data());
    EXPECT_EQ(s.id, 77u);
    EXPECT_EQ(s.flag, 1);
    EXPECT_EQ(s.code, 0x7FFF);
    EXPECT_EQ(s.year, 2000);
    EXPECT_EQ(s.month, 2);
    EXPECT_EQ(s.day, 29);
    EXPECT_EQ(s.hour, 12);
}

Bytes Entry(uint32_t id, uint8_t privilege, uint8_t flags) {
    Bytes e(8, 0xEE);
    platform::PutLe32(e.data(), id);
    e[4] = privilege;
    e[5] = flags;
    return e;
}

// Entries with the same ID share one record, and IDs keep the order of first appearance. User 5
// comes twice, with flag 0x01 for finger 1 and then 0x08 for the card, and ends with both set.
TEST(UserList, EntriesOfOneUserMerge) {
    Bytes entries;
    for (const Bytes& e :
         {Entry(5, 0, 0x01), Entry(9, 0, 0x10), Entry(5, 1, 0x08), Entry(7, 0, 0x02)})
        entries.insert(entries.end(), e.begin(), e.end());
    UserListCache cache;
    ASSERT_TRUE(MergeUserList(entries.data(), 4, 100, cache));
    ASSERT_EQ(cache.ids, (std::vector<uint32_t>{5, 9, 7}));
    const auto word = [&](size_t slot, size_t offset) {
        return platform::GetLe32(&cache.records[slot * kEnrollSize + offset]);
    };
    EXPECT_EQ(word(0, kFinger1Flag), 1u);
    EXPECT_EQ(word(0, kCardFlag), 1u);
    EXPECT_EQ(word(0, kFinger2Flag), 0u);
    EXPECT_EQ(word(0, kManagerFlag), 1u);  // the last entry's privilege
    EXPECT_EQ(word(1, kTempIdFlag), 1u);
    EXPECT_EQ(word(2, kFinger2Flag), 1u);
    // Everything else of a rebuilt record is zero.
    for (size_t i = kTempIdNumber; i < kEnrollSize; ++i)
        if (i < kManagerFlag || i >= kManagerFlag + 4) {
            ASSERT_EQ(cache.records[i], 0) << i;
        }

    UserListCache small;
    // With room for two users, 5 and 9 fill the list, the second entry of 5 still merges and 7
    // fails the call; the two IDs stay.
    EXPECT_FALSE(MergeUserList(entries.data(), 4, 2, small));
    EXPECT_EQ(small.ids.size(), 2u);
}

TEST(EnrollText, CardTextSitsBetweenFlagsAndFingers) {
    Bytes record(kEnrollSize);
    // Each byte differs from the one 17 places on, so fingers copied without the shift past the
    // card text would not compare equal.
    for (size_t i = 0; i < kEnrollSize; ++i) record[i] = static_cast<uint8_t>(i * 7 + 1);
    Bytes text(kEnrollTextSize, 0x55);
    BuildEnrollText(record.data(), "0001234567", text.data());
    EXPECT_EQ(Bytes(text.begin(), text.begin() + 32), Bytes(record.begin(), record.begin() + 32));
    EXPECT_EQ(std::string(text.begin() + 32, text.begin() + 43), std::string("0001234567\0", 11));
    // The 17-byte card text at 32 moves the fingers from 32 to 49, and their 2832 bytes end at
    // 2881.
    EXPECT_EQ(Bytes(text.begin() + 49, text.begin() + 2881),
              Bytes(record.begin() + 32, record.end()));

    Bytes back(kEnrollSize);
    EXPECT_EQ(SplitEnrollText(text.data(), back.data()), "0001234567");
    EXPECT_EQ(back, record);

    // 17 bytes without a zero byte give a 17-character text.
    std::memset(text.data() + 32, 'A', 17);
    EXPECT_EQ(SplitEnrollText(text.data(), back.data()), std::string(17, 'A'));
    BuildEnrollText(record.data(), std::string(20, 'B'), text.data());
    EXPECT_EQ(std::string(text.begin() + 32, text.begin() + 49), std::string(17, 'B'));
    // Twenty characters are cut to the 17 that fit, and the first finger byte after them is still
    // the record's own.
    EXPECT_EQ(text[49], record[32]);
}

TEST(Names, NameRecord) {
    struct Case {
        std::u16string in;
        std::u16string sent;
    };
    // Trimming takes tabs, line ends and the wide space U+3000 as well as blanks. The 30-character
    // name is cut to 22, which ends its text at byte 8 + 44 = 52.
    const Case cases[] = {
        {u"  Kim Minji \t", u"Kim Minji"},
        {u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", u"ABCDEFGHIJKLMNOPQRSTUV"},
        {u"", u""},
        {u"\u3000\uD55C\uAE00\r\n", u"\uD55C\uAE00"},
    };
    for (const Case& c : cases) {
        uint8_t info[kNameInfoSize];
        BuildNameInfo(0x01020304, c.in, info);
        EXPECT_EQ(platform::GetLe32(info), 0x01020304u);
        EXPECT_EQ(platform::GetLe32(info + 4), 0u);
        EXPECT_EQ(ParseNameField(info + 8), c.sent);
        // Zero after the name, up to the end of the record.
        for (size_t i = 8 + 2 * c.sent.size(); i < kNameInfoSize; ++i) EXPECT_EQ(info[i], 0);
    }
    // A full field without a terminating zero stops at 23 characters.
    uint8_t field[kNameFieldSize];
    for (size_t i = 0; i < kNameFieldSize; i += 2) {
        field[i] = 'x';
        field[i + 1] = 0;
    }
    EXPECT_EQ(ParseNameField(field), std::u16string(23, u'x'));
}

TEST(Address, StrictDottedQuad) {
    struct Case {
        const char* text;
        bool ok;
        uint32_t value;
    };
    const Case cases[] = {
        {"192.168.1.224", true, 0xC0A801E0},
        {"0.0.0.0", true, 0},
        {"255.255.255.255", true, 0xFFFFFFFF},
        {"10.1", false, 0},
        {"10.1.300.1", false, 0},
        {"1.2.3.4.5", false, 0},
        {"1.2.3.", false, 0},
        {" 1.2.3.4", false, 0},
        {"1.2.3.4 ", false, 0},
        {"1..3.4", false, 0},
        {"0001.2.3.4", false, 0},
        {"01.2.3.4", false, 0},
        {"1.2.3.00", false, 0},
        {"a.b.c.d", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        uint32_t v = 0;
        EXPECT_EQ(ParseIpv4(c.text, &v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

TEST(CodePage, LegacyRoundTrip) {
    ::setenv("QZ_SDK_CODEPAGE", "CP949", 1);
    const std::u16string korean = u"\uD64D\uAE38\uB3D9";
    const std::string legacy = ToLegacy(korean);
    EXPECT_EQ(legacy, "\xC8\xAB\xB1\xE6\xB5\xBF");
    EXPECT_EQ(FromLegacy(legacy), korean);
    ::unsetenv("QZ_SDK_CODEPAGE");
    // With the variable gone the default applies within the same process, so the choice must not
    // be kept from the earlier calls. The default holds e-acute as the single byte 0xE9.
    EXPECT_EQ(ToLegacy(u"caf\u00E9"), "caf\xE9");
    EXPECT_EQ(ToLegacy(u"\u4E2D"), "?");  // not in the code page
}

}  // namespace
