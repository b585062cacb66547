// Rule-table packing and general-operation documents against values worked out by hand.
#include <gtest/gtest.h>

#include <vector>

#include "platform/byte_order.h"
#include "records.h"
#include "rule_tables.h"
#include "xml_document.h"

namespace {

using namespace sdk;

// Checks rule tables packed from 32-bit integers into bit fields, and tagged text documents
// written and read back, against fixed expected values. Table tests go through PackTable and
// UnpackTable with buffers sized by CallerBytes and PackedBytes; the helper here fills the first
// row, zeroes the rest so that a whole table is there to read, and returns the first packed
// little-endian word. Document tests append elements to one string and look them up by tag,
// covering escaping, malformed input and the capacity limit.
uint32_t FirstWord(int kind, std::vector<int32_t> row) {
    std::vector<int32_t> rows(CallerBytes(kind) / 4, 0);
    std::copy(row.begin(), row.end(), rows.begin());
    std::vector<uint8_t> packed(PackedBytes(kind));
    PackTable(kind, rows.data(), packed.data());
    return platform::GetLe32(packed.data());
}

TEST(RuleTables, Sizes) {
    // Index 0 is a filler, so that kinds 1 to 8 index the arrays directly.
    const size_t caller[] = {0, 4096, 49152, 96, 280, 400, 144, 140, 16};
    const size_t packed[] = {0, 1024, 8192, 16, 80, 80, 24, 40, 16};
    for (int kind = 1; kind <= 8; ++kind) {
        EXPECT_EQ(CallerBytes(kind), caller[kind]) << kind;
        EXPECT_EQ(PackedBytes(kind), packed[kind]) << kind;
    }
}

TEST(RuleTables, PackedWordsByKind) {
    struct Case {
        int kind;
        std::vector<int32_t> row;
        uint32_t word;
    };
    // Each value is cut to its field before being shifted in. For kind 5, 1 + 255<<1 + 23<<9 +
    // 59<<14 + 44<<20 gives 0x02CEEFFF, where 44 is 300 - 256. The last value in the rows of kinds
    // 4 and 7 does not show in this word.
    const Case cases[] = {
        {1, {1, 12, 25, 0}, 0x339},  // 1 + 12<<1 + 25<<5
        {1, {1, -1, 0, 0}, 0x1F},    // month -1 travels as 15
        {1, {0, 0, 0, 7}, 0x1C00},   // the 3-bit value in bits 10-12
        {2, {1, 0x7F, 8, 30, 17, 45}, 0x5B1790FF},
        {2, {2, 0, 0, 0, 0, 0}, 0},                // valid 2 keeps bit 0 clear
        {3, {1, 25, 3, 30, 2, 59}, 0x1D8BC633},    // 1 + 25<<1 + 3<<9 + 30<<13 + 2<<18 + 59<<23
        {4, {1, 3, 7, 0, 9, 30, -2}, 0x3C900E07},  // first word of the pair
        {5, {1, 0xFF, 23, 59, 300}, 0x02CEEFFF},   // ring 300 keeps 44
        {6, {1, 1, 6, 0, 22, 0}, 0x01600C03},
        {7, {1, 0x3E, 0, 0, 23, 59, 12}, 0x7770007D},
    };
    for (const Case& c : cases) EXPECT_EQ(FirstWord(c.kind, c.row), c.word) << c.kind;
}

TEST(RuleTables, UnpackIsPackMaskedToFieldWidths) {
    for (int kind = 1; kind <= 8; ++kind) {
        const size_t n = CallerBytes(kind) / 4;
        std::vector<int32_t> rows(n);
        // The multiplier scatters bits over the whole word, giving negative and oversized values
        // that the fields have to cut.
        for (size_t i = 0; i < n; ++i) rows[i] = static_cast<int32_t>(i * 2654435761u);
        std::vector<uint8_t> packed(PackedBytes(kind));
        PackTable(kind, rows.data(), packed.data());
        // Filled with -7 so that an entry UnpackTable skips stays negative and fails the check
        // below for the kinds it covers.
        std::vector<int32_t> back(n, -7);
        UnpackTable(kind, packed.data(), back.data());
        std::vector<uint8_t> again(packed.size());
        // The rows cannot be compared directly, since their high bits are lost in packing. Packing
        // the unpacked rows again must give the same bytes.
        PackTable(kind, back.data(), again.data());
        EXPECT_EQ(again, packed) << kind;
        for (int32_t v : back)
            if (kind != 4 && kind != 7 && kind != 8) {
                ASSERT_GE(v, 0) << kind;
            }
    }
    // Second words of door-mode rows and the inactive keys keep all their bits.
    std::vector<int32_t> door(70, 0), keys = {-1, 0, 7, 2147483647};
    // Entry 6 is the last of the first row's seven integers and lands in the second word, at byte
    // 4.
    door[6] = -2;
    std::vector<uint8_t> packed(80);
    PackTable(4, door.data(), packed.data());
    EXPECT_EQ(platform::GetLe32(&packed[4]), 0xFFFFFFFEu);
    std::vector<int32_t> back(70);
    UnpackTable(4, packed.data(), back.data());
    EXPECT_EQ(back[6], -2);
    std::vector<uint8_t> raw(16);
    PackTable(8, keys.data(), raw.data());
    std::vector<int32_t> keysBack(4);
    UnpackTable(8, raw.data(), keysBack.data());
    EXPECT_EQ(keysBack, keys);
}

TEST(RuleTables, BellRingTimeLosesItsHighBits) {
    std::vector<int32_t> rows(100, 0);
    rows[0] = 1;
    // The field holds eight bits, so 300 comes back as 300 - 256 = 44.
    rows[4] = 300;
    std::vector<uint8_t> packed(80);
    PackTable(5, rows.data(), packed.data());
    std::vector<int32_t> back(100);
    UnpackTable(5, packed.data(), back.data());
    EXPECT_EQ(back[4], 44);
}

TEST(XmlDocument, LockStatusRequest) {
    std::string doc;
    ASSERT_TRUE(XmlPutString(doc, "REQUEST", "GetLockStatus"));
    ASSERT_TRUE(XmlPutString(doc, "MSGTYPE", "request"));
    ASSERT_TRUE(XmlPutInt(doc, "MachineID", 1));
    EXPECT_EQ(doc,
              "<REQUEST>GetLockStatus</REQUEST>\r\n<MSGTYPE>request</MSGTYPE>\r\n"
              "<MachineID>1</MachineID>\r\n");
    EXPECT_EQ(doc.size(), 88u);  // even: sent without its terminating zero
}

TEST(XmlDocument, ValuesBothWays) {
    std::string doc;
    ASSERT_TRUE(XmlPutString(doc, "Name", "1 < 2 > 0"));
    EXPECT_EQ(doc, "<Name>1 &lt; 2 &gt; 0</Name>\r\n");
    EXPECT_EQ(XmlGetString(doc, "Name"), "1 < 2 > 0");
    // Any nonzero number is stored as 1.
    ASSERT_TRUE(XmlPutBoolean(doc, "On", 5));
    ASSERT_TRUE(XmlPutInt(doc, "Neg", -5));
    const uint8_t bytes[] = {0x0A, 0xFF};
    ASSERT_TRUE(XmlPutBinary(doc, "Bin", bytes, 2));
    EXPECT_NE(doc.find("<On>1</On>\r\n<Neg>-5</Neg>\r\n<Bin>0AFF</Bin>\r\n"), std::string::npos);
    EXPECT_EQ(XmlGetInt(doc, "Neg"), -5);
}

TEST(XmlDocument, Readers) {
    struct Case {
        const char* doc;
        const char* tag;
        int32_t value;
    };
    // Reading skips leading blanks and stops at the first character that is not a digit; text
    // without a number gives 0. Of the 20-digit value the first 19 digits count, and the low 32
    // bits of that number are returned.
    const Case ints[] = {
        {"<A> 42abc</A>\r\n", "A", 42},
        {"<A>x</A>\r\n", "A", 0},
        {"<A>-3</A>\r\n", "A", -3},
        {"<A >7</A>\r\n", "A", 7},  // blank before ">"
        {"<CardNo>7</CardNo>\r\n<Card>3</Card>\r\n", "Card", 3},
        {"<A>12345678901234567890</A>\r\n", "A", static_cast<int32_t>(1234567890123456789LL)},
    };
    for (const Case& c : ints) EXPECT_EQ(XmlGetInt(c.doc, c.tag), c.value) << c.doc;
    EXPECT_EQ(XmlGetBoolean("<B>-3</B>\r\n", "B"), 1);
    EXPECT_EQ(XmlGetBoolean("<B>x</B>\r\n", "B"), 0);
    // The escape for an ampersand comes back undecoded, unlike those for the angle brackets.
    EXPECT_EQ(XmlGetString("<S>&amp;</S>\r\n", "S"), "&amp;");
    // Lower-case hex is read although the writer produces upper case.
    EXPECT_EQ(XmlGetBinary("<H>0aff</H>\r\n", "H", 2), (std::vector<uint8_t>{0x0A, 0xFF}));

    const char* missing[][2] = {
        {"<CardNo>7</CardNo>\r\n", "Card"},  // a prefix of another tag
        {"< A>1</A>\r\n", "A"},              // blank after "<"
        {"</A><A>1\r\n", "A"},               // closing before opening
        {"", "A"},
    };
    // A missing tag throws, which keeps it apart from an element whose text is no number and reads
    // as 0.
    for (auto& m : missing) EXPECT_THROW(XmlGetInt(m[0], m[1]), XmlError) << m[0];
    // In turn: one byte where two are asked for, a character that is not hex, and three bytes. The
    // length must match exactly.
    for (const char* bad : {"<H>0AF</H>", "<H>0G</H>", "<H>000000</H>"})
        EXPECT_THROW(XmlGetBinary(bad, "H", 2), XmlError) << bad;
}

TEST(XmlDocument, FullDocumentRefusesAndStaysAsItWas) {
    std::string doc(kXmlCapacity - 20, 'x');
    const std::string before = doc;
    // The element would take 36 bytes with its tags and line end, and 20 are left. A refusal must
    // not leave part of it behind.
    EXPECT_FALSE(XmlPutString(doc, "Tag", "long enough to overflow"));
    EXPECT_EQ(doc, before);
    EXPECT_TRUE(XmlPutInt(doc, "T", 1));  // "<T>1</T>\r\n": 10 bytes, with the zero 11
    EXPECT_EQ(doc.size(), kXmlCapacity - 10);
    // Ten bytes are left and the element is ten long, but the terminating zero needs an eleventh.
    EXPECT_FALSE(XmlPutInt(doc, "T", 1));
}

}  // namespace
