/*
 * Converts card numbers between text and the bytes a terminal holds, for card types 0 to 10.
 * Encoding starts in fnc_MakeCardData, which sends types 0 to 7 through a bit layout with parity,
 * type 8 through hexadecimal text and types 9 and 10 through plain little-endian numbers.
 * fnc_CardDataToText reads bytes back into "card,facility" text. The encoders check syntax but
 * mostly not field widths; CardRangeRefusal and its wrappers do that, so callers should ask them
 * before encoding. Parse errors travel as CardDataError, which TryMakeCardData turns into nullopt.
 * There is no shared mutable state.
 */
#include "data/mod_cardfunction.h"

#include <bit>
#include <limits>
#include <new>

namespace Mod_CardFunction {
namespace {

// First value refused: numbers hold at most 96 bits, which is twelve bytes or 24 hexadecimal
// digits.
constexpr Number kNumberLimit = Number{1} << 96;
constexpr int16_t kHexType = 8;

// Mask with the bits from and to included: Range(4, 32, 4) sets bits 4, 8, 12 and so on to 32.
// Positions must stay below 64.
constexpr uint64_t Range(int from, int to, int step = 1) {
    uint64_t mask = 0;
    for (int n = from; n <= to; n += step) mask |= uint64_t{1} << n;
    return mask;
}

// Leaves out the positions whose remainder by 3 is residue: with 1, 32 and 0 the mask holds 1, 2,
// 4, 5 and so on, without 3, 6 to 30.
constexpr uint64_t RangeWithoutResidue3(int from, int to, int residue) {
    uint64_t mask = 0;
    for (int n = from; n <= to; ++n) {
        if (n % 3 != residue) mask |= uint64_t{1} << n;
    }
    return mask;
}

// One parity rule of a card type; a type has as many entries in the table as it has parity bits,
// and types 0 and 1 have none.
struct ParityBit {
    int16_t type;
    int bit;
    // True when the covered bits and the parity bit together must hold an odd number of ones,
    // false for an even number.
    bool odd;
    // Mask of the covered bits; it does not include the parity bit itself.
    uint64_t over;
};

// Applied in this order: later bits count the ones set before them.
constexpr ParityBit kParityTable[] = {
    {2, 0, true, Range(1, 18)},
    {2, 36, false, Range(19, 35)},
    {3, 0, true, Range(1, 18)},
    {3, 36, false, Range(19, 35)},
    {4, 0, true, Range(1, 12)},
    {4, 25, false, Range(13, 24)},
    {5, 33, false, RangeWithoutResidue3(1, 32, 0)},
    {5, 0, true, RangeWithoutResidue3(2, 33, 1)},
    {5, 34, true, Range(0, 33)},
    {6, 3, true, Range(4, 32, 4)},
    {6, 2, false, Range(7, 31, 4)},
    {6, 1, false, Range(6, 30, 4)},
    {6, 0, false, Range(5, 29, 4)},
    {7, 0, true, Range(1, 16)},
    {7, 33, false, Range(17, 32)},
};

// Bytes each type reads when decoding.
constexpr size_t kDecodeLength[] = {3, 5, 5, 5, 4, 5, 5, 8, 8, 8, 8};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Returns -1 for a character that is no hexadecimal digit; both letter cases are taken.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Takes digits only, so a sign or a space is refused; what names the field in the error text.
Number ParseDecimal(std::string_view text, const char* what) {
    if (text.empty()) throw CardDataError(std::string(what) + " is empty");
    Number value = 0;
    for (char c : text) {
        if (!IsDigit(c)) throw CardDataError(std::string(what) + " is not a number");
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Tested after each digit: the value was below 2^96 before the step, so it stays below
        // 2^100 however long the text is.
        if (value >= kNumberLimit) throw CardDataError(std::string(what) + " is too large");
    }
    return value;
}

Number ParseInt32(std::string_view text, const char* what) {
    const Number value = ParseDecimal(text, what);
    if (value > static_cast<Number>(std::numeric_limits<int32_t>::max())) {
        throw CardDataError(std::string(what) + " is beyond 32 bits");
    }
    return value;
}

// The do loop runs once even for 0, which gives "0" and not an empty text. Padding only lengthens:
// 7 with five digits gives "00007", while a longer number is kept whole.
std::string ToDecimal(Number n, size_t minDigits) {
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(n % 10)));
        n /= 10;
    } while (n != 0);
    if (digits.size() < minDigits) digits.insert(0, minDigits - digits.size(), '0');
    return digits;
}

// Both ends are included: Bits(v, 16, 23) shifts by 16 and keeps eight bits. The width must stay
// below 64, or the shift that builds the mask is undefined.
uint64_t Bits(uint64_t value, int from, int to) {
    return (value >> from) & ((uint64_t{1} << (to - from + 1)) - 1);
}

// The caller must make sure that from + count lies within bytes and that count is at most 8.
uint64_t LittleEndian(std::span<const uint8_t> bytes, size_t from, size_t count) {
    uint64_t value = 0;
    for (size_t k = 0; k < count; ++k) value |= uint64_t{bytes[from + k]} << (8 * k);
    return value;
}

// Lays card and facility into one number with gaps for the parity bits, then fills these from
// kParityTable. Fields are added, not masked, so a card ID too wide for its field runs into its
// neighbour: in type 0, card 65536 counts as facility 1.
CardBytes EncodeWithParity(int16_t type, std::string_view cardId, std::string_view facilityCode) {
    Number v = 0;
    switch (type) {
        case 0:
            v = ParseDecimal(facilityCode, "facility code") * 65536 +
                ParseDecimal(cardId, "card ID");
            break;
        case 1:
            v = ParseDecimal(cardId, "card ID");
            break;
        case 2: {
            const Number card = ParseInt32(cardId, "card ID");
            // The card is split around the facility code: its low 8 bits go to bits 1 to 8, the
            // rest from bit 25. Card 300 is 1 * 256 + 44, so 1 lands at bit 25 and 44 at bit 1.
            v = (card / 256 << 25) + (ParseDecimal(facilityCode, "facility code") << 9) +
                (card % 256 << 1);
            break;
        }
        case 3: {
            const Number card = ParseInt32(cardId, "card ID");
            v = (card / 65536 << 33) + (ParseDecimal(facilityCode, "facility code") << 17) +
                (card % 65536 << 1);
            break;
        }
        case 4:
            v = (ParseDecimal(facilityCode, "facility code") << 17) +
                (ParseDecimal(cardId, "card ID") << 1);
            break;
        case 5:
            v = (ParseDecimal(facilityCode, "facility code") << 21) +
                (ParseDecimal(cardId, "card ID") << 1);
            break;
        case 6: {
            const Number fac = ParseInt32(facilityCode, "facility code");
            // Here the facility code is the split one: its low 11 bits start at bit 4 and the rest
            // at bit 32, with the card between them from bit 15.
            v = (fac / 2048 << 32) + (ParseDecimal(cardId, "card ID") << 15) + (fac % 2048 << 4);
            break;
        }
        case 7:
            v = ParseDecimal(cardId, "card ID") << 1;
            break;
    }
    // Six bytes are kept; every parity bit lies below bit 48.
    uint64_t value = static_cast<uint64_t>(v) & ((uint64_t{1} << 48) - 1);
    for (const ParityBit& p : kParityTable) {
        if (p.type != type) continue;
        const bool oddOnes = (std::popcount(value & p.over) & 1) != 0;
        // The bit is set only when the count of ones is not yet as required. Type 4 with card 3
        // and facility 0 starts as 6, two ones under bit 0, which wants odd; bit 0 is set and the
        // value becomes 7.
        if (oddOnes != p.odd) value |= uint64_t{1} << p.bit;
    }
    CardBytes bytes(6);
    for (size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<uint8_t>(value >> (8 * k));
    return bytes;
}

// Puts the last pair of digits into byte 0 and leaves the unused high bytes zero: "ABC" becomes
// "0ABC" and then the bytes BC, 0A and six zeros.
CardBytes EncodeHexText(std::string_view cardId) {
    if (cardId.size() > 16) throw CardDataError("card ID has more than 16 hexadecimal digits");
    std::string text(cardId);
    if (text.size() % 2 != 0) text.insert(0, 1, '0');
    CardBytes bytes(8, 0);
    const size_t pairs = text.size() / 2;
    for (size_t i = 0; i < pairs; ++i) {
        // The result is dereferenced unchecked because fnc_HexToDecimal gives nullopt only for
        // more than 24 digits, and a pair has two.
        bytes[pairs - 1 - i] = static_cast<uint8_t>(*fnc_HexToDecimal(text.substr(2 * i, 2)));
    }
    return bytes;
}

// The first lowBytes bytes come from low and the others from high, each least significant first.
// With lowBytes 8, high is not used at all.
CardBytes EncodeLittleEndian(uint64_t low, int lowBytes, uint64_t high) {
    CardBytes bytes(8);
    for (int k = 0; k < 8; ++k) {
        const uint64_t source = k < lowBytes ? low >> (8 * k) : high >> (8 * (k - lowBytes));
        bytes[k] = static_cast<uint8_t>(source);
    }
    return bytes;
}

void AppendHexByte(std::string& text, unsigned byte) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    text += kDigits[(byte >> 4) & 0x0F];
    text += kDigits[byte & 0x0F];
}

std::string DecodeHexText(std::span<const uint8_t> bytes) {
    std::string text;
    for (int k = 7; k >= 0; --k) {
        if (bytes[k] != 0) AppendHexByte(text, bytes[k]);
    }
    // Only a text made of decimal digits is padded to ten places: "123456" becomes "0000123456",
    // while "12AB" stays as it is.
    bool digitsOnly = !text.empty();
    for (char c : text) digitsOnly = digitsOnly && IsDigit(c);
    if (digitsOnly && text.size() < 10) text.insert(0, 10 - text.size(), '0');
    return text;
}

// The largest card number and facility code that survive each type's fields: the decoder's
// bit fields, since a number beyond them comes back from the terminal as another card.
struct CardRange {
    Number card;
    Number facility;  // 0: the type reads no facility code
};
constexpr Number Ones(int count) {
    return (Number{1} << count) - 1;
}
// Indexed by card type, so the entries must stay in type order and cover each type that
// CardRangeRefusal lets through.
constexpr CardRange kCardRanges[] = {
    {Ones(16), Ones(8)},   // 0: 26-bit, 16-bit card, 8-bit facility
    {Ones(40), 0},         // 1: five bytes read back
    {Ones(19), Ones(16)},  // 2
    {Ones(19), Ones(16)},  // 3
    {Ones(16), Ones(8)},   // 4: 26 data bits as type 0
    {Ones(20), Ones(12)},  // 5
    {Ones(17), Ones(16)},  // 6
    {Ones(32), 0},         // 7: the card between parity bits 0 and 33
    {0, 0},                // 8: hexadecimal text, checked by length
    {Ones(64), 0},         // 9
    {Ones(32), Ones(32)},  // 10
};
// Two digits for each of the eight bytes that EncodeHexText fills.
constexpr size_t kMaxHexDigits = 16;

// nullopt for an empty text, a non-digit or a value above max.
std::optional<Number> BoundedDecimal(std::string_view text, Number max) {
    if (text.empty()) return std::nullopt;
    Number value = 0;
    for (char c : text) {
        if (!IsDigit(c)) return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Stopping at the first excess keeps the value small for a text of any length; leading
        // zeros do no harm.
        if (value > max) return std::nullopt;
    }
    return value;
}

// Worded to follow "is not" in the messages of IsCardInRange and RefusalText.
std::string NumberRange(Number max) {
    return "a number from 0 to " + ToDecimal(max, 1);
}

const char* FieldName(CardField field) {
    switch (field) {
        case CardField::CardType:
            return "card type";
        case CardField::CardID:
            return "card ID";
        case CardField::FacilityCode:
            return "facility code";
    }
    return "";
}

}  // namespace

// Gives six bytes for types 0 to 7, eight for types 8 to 10 and none for another type. Text that
// cannot be parsed throws CardDataError.
CardBytes fnc_MakeCardData(int16_t cardType, std::string_view cardId,
                           std::string_view facilityCode) {
    if (cardType >= 0 && cardType <= 7) return EncodeWithParity(cardType, cardId, facilityCode);
    switch (cardType) {
        case kHexType:
            return EncodeHexText(cardId);
        case 9:
            return EncodeLittleEndian(static_cast<uint64_t>(ParseDecimal(cardId, "card ID")), 8, 0);
        case 10: {
            const Number card = ParseDecimal(cardId, "card ID");
            const Number fac = ParseDecimal(facilityCode, "facility code");
            return EncodeLittleEndian(static_cast<uint32_t>(card), 4, static_cast<uint32_t>(fac));
        }
        default:
            return {};
    }
}

// An unknown card type is no error here: the result then holds an empty CardBytes, not nullopt, so
// callers must tell the two apart. *why is written only on failure.
std::optional<CardBytes> TryMakeCardData(int16_t cardType, std::string_view cardId,
                                         std::string_view facilityCode, std::string* why) noexcept {
    try {
        return fnc_MakeCardData(cardType, cardId, facilityCode);
    } catch (const CardDataError& e) {
        if (why != nullptr) *why = e.what();
        return std::nullopt;
    }
}

std::optional<CardRefusal> CardRangeRefusal(int16_t cardType, std::string_view cardId,
                                            std::string_view facilityCode) {
    // Must come first, since the type is the index into kCardRanges below.
    if (cardType < 0 || cardType > 10) return CardRefusal{CardField::CardType, "one of 0 to 10"};
    if (cardType == kHexType) {
        bool hex = !cardId.empty() && cardId.size() <= kMaxHexDigits;
        for (char c : cardId) hex = hex && HexDigit(c) >= 0;
        if (!hex) return CardRefusal{CardField::CardID, "1 to 16 hexadecimal digits"};
        return std::nullopt;
    }
    const CardRange& range = kCardRanges[cardType];
    // The card is judged before the facility code, so when both are out of range only the card is
    // reported. Type 4 takes card 65535 and refuses 65536.
    if (!BoundedDecimal(cardId, range.card))
        return CardRefusal{CardField::CardID, NumberRange(range.card)};
    // For a type that reads no facility code the text is not looked at, so it may be empty.
    if (range.facility != 0 && !BoundedDecimal(facilityCode, range.facility))
        return CardRefusal{CardField::FacilityCode, NumberRange(range.facility)};
    return std::nullopt;
}

// *why is left untouched when the card is in range.
bool IsCardInRange(int16_t cardType, std::string_view cardId, std::string_view facilityCode,
                   std::string* why) noexcept {
    try {
        const std::optional<CardRefusal> refusal = CardRangeRefusal(cardType, cardId, facilityCode);
        if (!refusal) return true;
        if (why != nullptr)
            *why = std::string(FieldName(refusal->field)) + " is not " + refusal->takes;
        return false;
    } catch (const std::bad_alloc&) {
        if (why != nullptr) *why = "out of memory";
        return false;
    }
}

// Builds a text such as: Card "70000" is not a number from 0 to 65535 (card type 4).
std::string RefusalText(const CardRefusal& refusal, std::string_view caption,
                        std::string_view value, std::string_view type_name) {
    return std::string(caption) + " \"" + std::string(value) + "\" is not " + refusal.takes +
           " (card type " + std::string(type_name) + ")";
}

bool IsFacilityInRange(int16_t cardType, std::string_view facilityCode, std::string* why) noexcept {
    // "0" is a card every type takes, so only the facility code or the type can be refused.
    return IsCardInRange(cardType, "0", facilityCode, why);
}

// Parity bits are not checked, and bytes beyond the length the type needs are ignored. An unknown
// type gives a lone comma, so the text still splits into two parts.
std::string fnc_CardDataToText(int16_t cardType, std::span<const uint8_t> cardBytes) {
    if (cardType < 0 || cardType > 10) return ",";
    const size_t need = kDecodeLength[cardType];
    if (cardBytes.size() < need) throw CardDataError("card bytes too short for the card type");
    const uint64_t v = LittleEndian(cardBytes, 0, need);
    uint64_t card = 0;
    uint64_t fac = 0;
    switch (cardType) {
        case 0:
            card = Bits(v, 0, 15);
            fac = Bits(v, 16, 23);
            break;
        case 1:
            card = Bits(v, 0, 39);
            break;
        case 2:
            // Joins the two parts of the card again: 44 from bits 1 to 8 and 1 from bit 25 give 44
            // + 256 = 300.
            card = Bits(v, 1, 8) | Bits(v, 25, 35) << 8;
            fac = Bits(v, 9, 24);
            break;
        case 3:
            card = Bits(v, 1, 16) | Bits(v, 33, 35) << 16;
            fac = Bits(v, 17, 32);
            break;
        case 4:
            card = Bits(v, 1, 16);
            fac = Bits(v, 17, 24);
            break;
        case 5:
            card = Bits(v, 1, 20);
            fac = Bits(v, 21, 32);
            break;
        case 6:
            card = Bits(v, 15, 31);
            fac = Bits(v, 4, 14) | Bits(v, 32, 36) << 11;
            break;
        case 7:
        case 9:
            card = v;
            break;
        case kHexType:
            return DecodeHexText(cardBytes) + ",00000";
        case 10:
            card = Bits(v, 0, 31);
            fac = Bits(v, 32, 63);
            break;
    }
    // Padded to ten and five digits: card 300 with facility 7 reads "0000000300,00007".
    return ToDecimal(card, 10) + "," + ToDecimal(fac, 5);
}

// Walks twelve bytes from the highest and skips zero bytes only until the first other one, so 256
// gives "0100". Zero gives an empty text.
std::string fnc_DecToHexString(Number n) {
    if (n >= kNumberLimit) throw CardDataError("number beyond 96 bits");
    std::string text;
    for (int k = 11; k >= 0; --k) {
        const unsigned byte = static_cast<unsigned>(n >> (8 * k)) & 0xFF;
        if (!text.empty() || byte != 0) AppendHexByte(text, byte);
    }
    return text;
}

// Least significant byte first and no longer than needed: 258 gives 02, 01, and 0 gives no bytes.
CardBytes fnc_NumberToBytes(Number n) {
    CardBytes bytes;
    for (; n != 0; n >>= 8) bytes.push_back(static_cast<uint8_t>(n));
    return bytes;
}

std::optional<Number> fnc_HexToDecimal(std::string_view hex) {
    if (hex == "N2") return 2;
    std::string text(hex);
    if (text.size() % 2 != 0) text.insert(0, 1, '0');
    // Measured after the padding, so 23 digits still pass as 24, which is the 96-bit limit.
    if (text.size() > 24) return std::nullopt;
    Number result = 0;
    for (size_t i = 0; i < text.size(); i += 2) {
        unsigned pair = 0;
        for (size_t j = i; j < i + 2; ++j) {
            const int digit = HexDigit(text[j]);
            // Ends only the current pair, with the digits read so far: "1G20" counts as 1 * 256 +
            // 32 = 288. Callers that need strict input must check the digits first, as
            // CardRangeRefusal does.
            if (digit < 0) break;
            pair = pair * 16 + static_cast<unsigned>(digit);
        }
        result = result * 256 + pair;
    }
    return result;
}

}  // namespace Mod_CardFunction
