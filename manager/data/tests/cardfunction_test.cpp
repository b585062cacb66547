/*
 * Tests the conversion between a typed card number with its facility code and the bytes of the
 * card field, for card types 0 to 10. Encoder and decoder are first checked separately against
 * fixed bytes, so that a mistake shared by both cannot cancel out, and then together in round
 * trips. The range check is stricter than the encoder: it refuses numbers that encode without an
 * error but overflow their fields. Most tests loop over a table of cases and name the current one
 * with SCOPED_TRACE.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "data/mod_cardfunction.h"

namespace {

using Mod_CardFunction::CardBytes;
using Mod_CardFunction::CardDataError;
using Mod_CardFunction::fnc_CardDataToText;
using Mod_CardFunction::fnc_DecToHexString;
using Mod_CardFunction::fnc_HexToDecimal;
using Mod_CardFunction::fnc_MakeCardData;
using Mod_CardFunction::fnc_NumberToBytes;
using Mod_CardFunction::IsCardInRange;
using Mod_CardFunction::Number;
using Mod_CardFunction::TryMakeCardData;

// What the callers put into the 8-byte card field.
CardBytes Widen(CardBytes bytes) {
    // The zeros go behind the last byte, the high end of a low-byte-first value, so the number
    // does not change. Type 7 needs them: it encodes to 6 bytes, but its decoder reads 8.
    bytes.resize(8, 0);
    return bytes;
}

// The bytes run from the lowest up. For type 4 with card 1 and facility 1, the card sets bit 1,
// the facility bit 17 and the even parity over bits 13 to 24 sets bit 25, which gives 02 00 02 02.
// A type outside 0 to 10 expects no bytes at all.
struct EncodeCase {
    int16_t type;
    const char* card;
    const char* facility;
    CardBytes bytes;
};

// Worked out by hand from the bit layout and parity rules.
const EncodeCase kEncodeCases[] = {
    {0, "1", "1", {0x01, 0x00, 0x01, 0x00, 0x00, 0x00}},
    {4, "1", "1", {0x02, 0x00, 0x02, 0x02, 0x00, 0x00}},
    {5, "1", "1", {0x03, 0x00, 0x20, 0x00, 0x06, 0x00}},
    {6, "1", "1", {0x14, 0x80, 0x00, 0x00, 0x00, 0x00}},
    {2, "30303", "99", {0xBF, 0xC6, 0x00, 0xEC, 0x10, 0x00}},
    {7, "1", "", {0x02, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {3, "65537", "1", {0x03, 0x00, 0x02, 0x00, 0x12, 0x00}},
    {10, "1", "1", {0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00}},
    {9, "70000", "", {0x70, 0x11, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {8, "0A1B2C3D4E5F6A7B", "", {0x7B, 0x6A, 0x5F, 0x4E, 0x3D, 0x2C, 0x1B, 0x0A}},
    {8, "000012", "", {0x12, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {11, "1", "1", {}},
    {-1, "1", "1", {}},
};

// Both entry points must give the same bytes, also for an unknown type, where the Try form returns
// an empty array and not nullopt.
TEST(CardDataEncode, HandWorkedVectors) {
    for (const EncodeCase& c : kEncodeCases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " card " << c.card);
        EXPECT_EQ(fnc_MakeCardData(c.type, c.card, c.facility), c.bytes);
        EXPECT_EQ(TryMakeCardData(c.type, c.card, c.facility), c.bytes);
    }
}

// The text is card and facility joined by a comma, with decimal numbers padded to at least 10 and
// 5 digits.
struct DecodeCase {
    int16_t type;
    CardBytes bytes;
    const char* text;
};

// In type 8 the last byte gives the first digits, and zero bytes add none: 7B 00 5F reads as 5F7B.
// Its text is padded when it holds decimal digits only, so 12 becomes 0000000012. An unknown type
// gives a lone comma without an error, even for an empty array.
const DecodeCase kDecodeCases[] = {
    {0, {0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}, "0000000001,00001"},
    {4, {0x02, 0x00, 0x02, 0x02, 0x00, 0x00, 0x00, 0x00}, "0000000001,00001"},
    {7, {0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, "0000000002,00000"},
    {3, {0x03, 0x00, 0x02, 0x00, 0x12, 0x00, 0x00, 0x00}, "0000065537,00001"},
    {9, {0x70, 0x11, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}, "0000070000,00000"},
    {8, {0x7B, 0x6A, 0x5F, 0x4E, 0x3D, 0x2C, 0x1B, 0x0A}, "0A1B2C3D4E5F6A7B,00000"},
    {8, {0x12, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, "0000000012,00000"},
    {8, {0x7B, 0x00, 0x5F, 0x00, 0x00, 0x00, 0x00, 0x00}, "5F7B,00000"},
    {11, {0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00}, ","},
    {-1, {}, ","},
};

TEST(CardDataDecode, HandWorkedVectors) {
    for (const DecodeCase& c : kDecodeCases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " expected " << c.text);
        EXPECT_EQ(fnc_CardDataToText(c.type, c.bytes), c.text);
    }
}

struct ErrorCase {
    int16_t type;
    const char* card;
    const char* facility;
};

// Each row has one fault: an empty text, a character that is no digit, or a number too large to
// work with. Tested as too large are 2^31 for types 2 and 6, 2^32 for a type 3 card, 2^96 for
// types 1, 9 and 10, and a 17th digit for type 8.
const ErrorCase kEncodeErrors[] = {
    {0, "", "1"},
    {0, "1", ""},
    {0, "12a", "1"},
    {4, "1", "-1"},
    {5, "1.5", "1"},
    {1, "79228162514264337593543950336", ""},  // 2^96
    {2, "2147483648", "1"},
    {3, "4294967296", "1"},
    {6, "1", "2147483648"},
    {7, "x", ""},
    {8, "0A1B2C3D4E5F6A7B0", ""},
    {9, "", ""},
    {9, "79228162514264337593543950336", ""},
    {10, "1", "79228162514264337593543950336"},
    {10, "1", ""},
};

TEST(CardDataEncode, UnencodableInputRaisesOrIsRefused) {
    for (const ErrorCase& c : kEncodeErrors) {
        SCOPED_TRACE(testing::Message()
                     << "type " << c.type << " card '" << c.card << "' fac '" << c.facility << "'");
        // The throwing form and the Try form must refuse the same input, and the Try form must
        // also say why.
        EXPECT_THROW(fnc_MakeCardData(c.type, c.card, c.facility), CardDataError);
        std::string why;
        EXPECT_EQ(TryMakeCardData(c.type, c.card, c.facility, &why), std::nullopt);
        EXPECT_FALSE(why.empty());
    }
}

// Only the absence of an error is checked, because these values need not survive a round trip:
// 2147483647 is far beyond the 524287 that a type 2 card field holds. The text "not read" would
// raise if types 1, 7, 8 or 9 parsed the facility code. Type 8 also encodes an empty card, which
// the range check refuses.
TEST(CardDataEncode, LimitsThatStillEncode) {
    const struct {
        int16_t type;
        const char* card;
        const char* facility;
    } cases[] = {
        {2, "2147483647", "1"},
        {3, "2147483647", "1"},
        {6, "1", "2147483647"},
        {1, "79228162514264337593543950335", ""},  // 2^96 - 1
        {9, "79228162514264337593543950335", ""},
        {1, "1", "not read"},
        {7, "1", "not read"},
        {9, "1", "not read"},
        {8, "", "not read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " card " << c.card);
        EXPECT_NO_THROW(fnc_MakeCardData(c.type, c.card, c.facility));
    }
}

TEST(CardDataDecode, ShortArrayRaises) {
    // The number of bytes follows from the highest bit the decoder needs: type 4 ends with parity
    // bit 25 and so needs 4 bytes. Type 7 asks for 8 although its last parity bit is 33.
    const struct {
        int16_t type;
        size_t readsBytes;
    } cases[] = {{0, 3}, {1, 5}, {2, 5}, {3, 5}, {4, 4}, {5, 5},
                 {6, 5}, {7, 8}, {8, 8}, {9, 8}, {10, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        // Parentheses matter here: they build an array of that many 0xFF bytes, where braces would
        // list two elements.
        EXPECT_THROW(fnc_CardDataToText(c.type, CardBytes(c.readsBytes - 1, 0xFF)), CardDataError);
        EXPECT_NO_THROW(fnc_CardDataToText(c.type, CardBytes(c.readsBytes, 0xFF)));
    }
}

struct RoundTrip {
    int16_t type;
    const char* card;
    const char* facility;
    const char* text;
};

// Values that fit their fields come back as the editor stores them.
const RoundTrip kRoundTrips[] = {
    {0, "0", "0", "0000000000,00000"},
    {0, "65535", "255", "0000065535,00255"},
    {1, "1099511627775", "", "1099511627775,00000"},
    {1, "123456", "", "0000123456,00000"},
    {2, "524287", "65535", "0000524287,65535"},
    {2, "30303", "99", "0000030303,00099"},
    {3, "524287", "65535", "0000524287,65535"},
    {3, "65537", "1", "0000065537,00001"},
    {4, "65535", "255", "0000065535,00255"},
    {4, "12345", "17", "0000012345,00017"},
    {5, "1048575", "4095", "0001048575,04095"},
    {5, "54321", "1000", "0000054321,01000"},
    {6, "131071", "65535", "0000131071,65535"},
    {6, "70000", "2049", "0000070000,02049"},
    {8, "0A1B2C3D4E5F6A7B", "", "0A1B2C3D4E5F6A7B,00000"},
    {8, "FFEEDD", "", "FFEEDD,00000"},
    {8, "12345678", "", "0012345678,00000"},
    {9, "18446744073709551615", "", "18446744073709551615,00000"},
    {9, "70000", "", "0000070000,00000"},
    {10, "4294967295", "4294967295", "4294967295,4294967295"},
    {10, "123", "45", "0000000123,00045"},
};

// Longer numbers are kept whole, such as the 13 digits of 1099511627775 for type 1. Types without
// a facility code come back with 00000 in its place.
TEST(CardDataRoundTrip, DecodeOfEncodeGivesTheInput) {
    for (const RoundTrip& c : kRoundTrips) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " card " << c.card);
        EXPECT_EQ(fnc_CardDataToText(c.type, Widen(fnc_MakeCardData(c.type, c.card, c.facility))),
                  c.text);
    }
}

// This table serves two tests: the check itself, and the round trip of the rows that pass. In the
// row with card 100001, the number is 65536 + 34465; the 65536 carries into the facility field and
// turns 1 into 2, which is why such a card must be refused.
struct RangeCase {
    int16_t type;
    const char* card;
    const char* facility;
    bool inRange;
};

// Each type's largest numbers pass and one more fails: the field widths of the bit layout.
const RangeCase kRangeCases[] = {
    {0, "65535", "255", true},
    {0, "65536", "0", false},
    {0, "100001", "00001", false},  // would come back as 0000034465 / 00002
    {0, "1", "256", false},
    {0, "00065535", "00255", true},  // leading zeros as the editor stores them
    {0, "12AB", "1", false},
    {0, "", "1", false},
    {0, "1", "", false},
    {0, " 1", "1", false},
    {0, "-1", "1", false},
    {1, "1099511627775", "any", true},
    {1, "1099511627776", "", false},
    {2, "524287", "65535", true},
    {2, "524288", "1", false},
    {2, "1", "65536", false},
    {3, "524287", "65535", true},
    {3, "524288", "1", false},
    {3, "1", "65536", false},
    {4, "65535", "255", true},
    {4, "65536", "1", false},
    {4, "1", "256", false},
    {5, "1048575", "4095", true},
    {5, "1048576", "1", false},
    {5, "1", "4096", false},
    {6, "131071", "65535", true},
    {6, "131072", "1", false},
    {6, "1", "65536", false},
    {7, "4294967295", "", true},
    {7, "4294967296", "", false},
    {8, "0A1B2C3D4E5F6A7B", "", true},
    {8, "12AB", "x", true},
    {8, "0A1B2C3D4E5F6A7B0", "", false},
    {8, "12AG", "", false},
    {8, "", "", false},
    {9, "18446744073709551615", "", true},
    {9, "18446744073709551616", "", false},
    {9, "99999999999999999999999999999999999999999999", "", false},
    {10, "4294967295", "4294967295", true},
    {10, "4294967296", "1", false},
    {10, "1", "4294967296", false},
    {-1, "1", "1", false},
    {11, "1", "1", false},
};

TEST(CardRange, EachTypeTakesWhatItsFieldsHold) {
    for (const RangeCase& c : kRangeCases) {
        SCOPED_TRACE(testing::Message()
                     << "type " << c.type << " card '" << c.card << "' fac '" << c.facility << "'");
        std::string why;
        EXPECT_EQ(IsCardInRange(c.type, c.card, c.facility, &why), c.inRange);
        // The reason must be given on a refusal and stay empty when the card passes.
        EXPECT_EQ(why.empty(), c.inRange) << why;
    }
}

// A refusal names the field that does not fit and what it takes, for the windows' messages.
TEST(CardRange, ARefusalNamesItsFieldAndRange) {
    using Mod_CardFunction::CardField;
    // Where both numbers are out of range, as with 70000 and 300, the card ID is the one reported.
    const struct {
        int16_t type;
        const char* card;
        const char* facility;
        CardField field;
        const char* why;
    } cases[] = {
        {0, "70000", "1", CardField::CardID, "card ID is not a number from 0 to 65535"},
        {0, "1", "300", CardField::FacilityCode, "facility code is not a number from 0 to 255"},
        {0, "1", "abc", CardField::FacilityCode, "facility code is not a number from 0 to 255"},
        {0, "70000", "300", CardField::CardID, "card ID is not a number from 0 to 65535"},
        {8, "12AG", "", CardField::CardID, "card ID is not 1 to 16 hexadecimal digits"},
        {11, "1", "1", CardField::CardType, "card type is not one of 0 to 10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const auto refusal = Mod_CardFunction::CardRangeRefusal(c.type, c.card, c.facility);
        // ASSERT and not EXPECT, because the refusal is dereferenced on the next line.
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->field, c.field);
        std::string why;
        EXPECT_FALSE(IsCardInRange(c.type, c.card, c.facility, &why));
        EXPECT_EQ(why, c.why);
    }
    // The facility code alone: only where the type reads one.
    EXPECT_FALSE(Mod_CardFunction::IsFacilityInRange(0, "300"));
    EXPECT_TRUE(Mod_CardFunction::IsFacilityInRange(0, "255"));
    EXPECT_TRUE(Mod_CardFunction::IsFacilityInRange(1, "300"));
    EXPECT_TRUE(Mod_CardFunction::IsFacilityInRange(5, "4095"));
    EXPECT_FALSE(Mod_CardFunction::IsFacilityInRange(5, "4096"));
}

// Whatever the check lets through reaches the terminal and comes back as it was typed.
TEST(CardRange, WhatPassesComesBackUnchanged) {
    for (const RangeCase& c : kRangeCases) {
        if (!c.inRange || c.type == 7 || c.type == 8) continue;  // 7 and 8 decode another form
        SCOPED_TRACE(testing::Message() << "type " << c.type << " card " << c.card);
        const std::string text =
            fnc_CardDataToText(c.type, Widen(fnc_MakeCardData(c.type, c.card, c.facility)));
        const std::string card = text.substr(0, text.find(','));
        // Compared as numbers, since the padding differs: typed 00065535 comes back as 0000065535.
        EXPECT_EQ(std::stoull(card), std::stoull(c.card));
        // Types 1 and 9 take any facility text, and stoull would throw on an empty one or on
        // "any".
        if (c.type != 1 && c.type != 9) {
            EXPECT_EQ(std::stoull(text.substr(text.find(',') + 1)), std::stoull(c.facility));
        }
    }
}

// Type 7 decodes the whole value: the card number shifted up by one, with both parity bits.
TEST(CardDataRoundTrip, Type7DecodesTheCardWithItsParityBits) {
    const struct {
        const char* card;
        const char* text;
    } cases[] = {
        {"1", "0000000002,00000"},           // one 1 in bits 1-16, none in 17-32: no parity bit
        {"65536", "8590065665,00000"},       // bit 17: bit 0 (none in 1-16) and bit 33 set
        {"4294967295", "8589934591,00000"},  // sixteen 1s each side: bit 0 set, bit 33 clear
    };
    // For card 65536 the shifted card is 131072; parity bit 0 adds 1 and parity bit 33 adds
    // 8589934592, together 8590065665. For 4294967295 the shifted card is 8589934590, and bit 0
    // alone makes it 8589934591.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.card);
        EXPECT_EQ(fnc_CardDataToText(7, Widen(fnc_MakeCardData(7, c.card, ""))), c.text);
    }
}

// The parity rules as listed for each type, checked on a finished 48-bit value.
struct ParityCheck {
    // The ones are counted over the listed bits and the parity bit itself; the rule holds when
    // that total is odd or even as the flag says.
    int bit;
    bool odd;
    std::vector<int> over;
};

// Both ends are included: Bits(4, 32, 4) gives 4, 8 and so on up to 32.
std::vector<int> Bits(int from, int to, int step = 1) {
    std::vector<int> bits;
    for (int n = from; n <= to; n += step) bits.push_back(n);
    return bits;
}

// Leaves out each bit number with the given remainder by 3: from 1 to 32 without remainder 0 gives
// 1, 2, 4, 5 and so on up to 31, 32.
std::vector<int> BitsWithoutResidue3(int from, int to, int residue) {
    std::vector<int> bits;
    for (int n = from; n <= to; ++n) {
        if (n % 3 != residue) bits.push_back(n);
    }
    return bits;
}

struct ParityType {
    int16_t type;
    const char* card;
    const char* facility;
    int coveredUpTo;  // a flip of any bit 0..coveredUpTo must break a rule
    std::vector<ParityCheck> checks;
};

// Example: type 4 with card 1 and facility 1 has bits 1, 17 and 25 set. The rule of bit 0 counts
// one 1 and is odd; the rule of bit 25 counts bits 17 and 25 and is even, so both hold.
bool Holds(uint64_t value, const ParityCheck& check) {
    int ones = static_cast<int>((value >> check.bit) & 1);
    for (int b : check.over) ones += static_cast<int>((value >> b) & 1);
    return (ones % 2 == 1) == check.odd;
}

// Byte k supplies bits 8k to 8k + 7, so 02 00 02 02 becomes 0x02020002. It takes at most 8 bytes,
// as a longer shift would exceed the 64 bits.
uint64_t ValueOf(const CardBytes& bytes) {
    uint64_t v = 0;
    for (size_t k = 0; k < bytes.size(); ++k) v |= uint64_t{bytes[k]} << (8 * k);
    return v;
}

// The rules of type 5 build on each other: bit 0 counts bit 33, and bit 34 counts both. With card
// 1 and facility 1, bits 1 and 21 are set; bit 33 counts only bit 1 and becomes 1, bit 0 then
// counts bits 21 and 33 and becomes 1, and bit 34 sees four ones and becomes 1. An encoder must
// therefore set them in the order 33, 0, 34.
TEST(CardDataParity, EveryRuleHoldsAndAnyFlippedBitBreaksOne) {
    const ParityType types[] = {
        {2, "30303", "99", 36, {{0, true, Bits(1, 18)}, {36, false, Bits(19, 35)}}},
        {3, "65537", "1", 36, {{0, true, Bits(1, 18)}, {36, false, Bits(19, 35)}}},
        {4, "12345", "17", 25, {{0, true, Bits(1, 12)}, {25, false, Bits(13, 24)}}},
        {5,
         "54321",
         "1000",
         34,
         {{33, false, BitsWithoutResidue3(1, 32, 0)},
          {0, true, BitsWithoutResidue3(2, 33, 1)},
          {34, true, Bits(0, 33)}}},
        // Bits 33-36 of type 6 are under no parity bit.
        {6,
         "70000",
         "2049",
         32,
         {{3, true, Bits(4, 32, 4)},
          {2, false, Bits(7, 31, 4)},
          {1, false, Bits(6, 30, 4)},
          {0, false, Bits(5, 29, 4)}}},
        {7, "305419896", "", 33, {{0, true, Bits(1, 16)}, {33, false, Bits(17, 32)}}},
    };
    for (const ParityType& t : types) {
        SCOPED_TRACE(testing::Message() << "type " << t.type);
        const uint64_t value = ValueOf(fnc_MakeCardData(t.type, t.card, t.facility));
        for (const ParityCheck& c : t.checks) EXPECT_TRUE(Holds(value, c)) << "bit " << c.bit;
        // A flipped bit changes the count of each rule that includes it. The loop so proves that
        // the rules together leave out no bit from 0 to coveredUpTo.
        for (int flip = 0; flip <= t.coveredUpTo; ++flip) {
            const uint64_t broken = value ^ (uint64_t{1} << flip);
            bool anyFails = false;
            for (const ParityCheck& c : t.checks) anyFails = anyFails || !Holds(broken, c);
            EXPECT_TRUE(anyFails) << "flipped bit " << flip;
        }
    }
}

// Reading stops at the first character that is no hex digit, so 1G gives 1 and G1 gives 0. The
// limit goes by length and not by value: a text with two leading zeros is refused although its
// number would fit in 96 bits.
TEST(CardDataConversions, HexToDecimal) {
    const struct {
        const char* text;
        std::optional<Number> value;
    } cases[] = {
        {"ABC", 2748},
        {"abc", 2748},
        {"1234567890123456789012345", std::nullopt},
        {"N2", 2},
        {"1G", 1},
        {"G1", 0},
        {"", 0},
        {"FFFFFFFFFFFFFFFFFFFFFFFF", (Number{1} << 96) - 1},
        {"00FFFFFFFFFFFFFFFFFFFFFFF", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(fnc_HexToDecimal(c.text) == c.value);
    }
}

// Digits come in whole bytes: 70000 is 11170 in hex and is written 011170. Zero has no bytes and
// gives an empty text.
TEST(CardDataConversions, DecToHexString) {
    const struct {
        Number value;
        const char* text;
    } cases[] = {
        {256, "0100"},
        {0, ""},
        {70000, "011170"},
        {Number{1} << 64, "010000000000000000"},
        {(Number{1} << 96) - 1, "FFFFFFFFFFFFFFFFFFFFFFFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(fnc_DecToHexString(c.value), c.text);
    }
    // Twelve bytes are the most this conversion takes: 2^96 - 1 passes above and one more raises.
    EXPECT_THROW(fnc_DecToHexString(Number{1} << 96), CardDataError);
}

// The lowest byte comes first and the array ends at the highest byte that is not zero, so 0 gives
// an empty one. The 96-bit limit does not apply here: 2^100 is bit 4 of the thirteenth byte,
// twelve zeros and then 0x10.
TEST(CardDataConversions, NumberToBytes) {
    const struct {
        Number value;
        CardBytes bytes;
    } cases[] = {
        {0, {}},
        {1, {0x01}},
        {256, {0x00, 0x01}},
        {0xABCDE, {0xDE, 0xBC, 0x0A}},
        {Number{1} << 100, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10}},
    };
    for (const auto& c : cases) EXPECT_EQ(fnc_NumberToBytes(c.value), c.bytes);
}

}  // namespace
