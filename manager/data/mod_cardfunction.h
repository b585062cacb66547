// Card-data codec: a user's card type, card ID text and facility-code text to the card bytes of
// the enrolment record, and card bytes back to "card,facility" text. Plain C++ (no Qt), so the
// fuzz target links it alone.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Mod_CardFunction {

// Exact unsigned integer; the codec's numbers stay below 2^96 (see fnc_DecToHexString).
__extension__ typedef unsigned __int128 Number;

// Raised by the encoder and decoder for input they cannot represent.
class CardDataError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

using CardBytes = std::vector<uint8_t>;

// The card-type list of the user editor; the position is the type number.
inline constexpr std::array<std::string_view, 11> kCardTypeNames = {
    "Standard 26 Bit",
    "Binary(Mifare 34 Bit)",
    "Keico 37bit",
    "SSMT 37bit",
    "Standard 36bit",
    "Corporation-1000 35bit",
    "Quantum 37bit",
    "Mifire(MID) 32Bit",
    "FELiCA(CSN) 64bit Hex",
    "T-Money(16byte) 64Bit",
    "HID-Proximity(35,48Bit)",
};

// What fnc_HexToDecimal stands for when it gives no number.
inline constexpr std::string_view kCannotConvert = "Cannot convert";

// 6 bytes for types 0-7, 8 bytes for types 8-10, empty for any other type. Card ID and facility
// code are plain decimal digits (type 8: hexadecimal card ID of at most 16 characters, an odd
// count taken with a "0" in front). Throws CardDataError for an empty or non-numeric number
// the type reads, a number of 2^96 or more, a type 2/3 card number or a type 6 facility code
// above 2147483647, or a type 8 card ID longer than 16 characters.
CardBytes fnc_MakeCardData(int16_t cardType, std::string_view cardId,
                           std::string_view facilityCode);

// For callers that must not raise (sending a user inside a polling pass): nullopt where
// fnc_MakeCardData throws, with the reason in *why when given. The caller then sends the user
// without a card (card flag 0) and writes the reason to the error log.
std::optional<CardBytes> TryMakeCardData(int16_t cardType, std::string_view cardId,
                                         std::string_view facilityCode,
                                         std::string* why = nullptr) noexcept;

// True when the type carries cardId and facilityCode to a terminal and back unchanged: decimal
// digits (type 8: 1 to 16 hexadecimal digits) no larger than the type's fields hold, the
// facility code looked at only where the type reads one. False, with the reason in *why when
// given, for an empty or non-numeric number, one too large for its field, or a type outside
// 0-10. The encoder itself takes more (it keeps only the bits that fit); whatever is typed,
// imported or sent is checked here first.
bool IsCardInRange(int16_t cardType, std::string_view cardId, std::string_view facilityCode,
                   std::string* why = nullptr) noexcept;

// The field that IsCardInRange refuses first and what that field takes ("a number from 0 to
// 255", "1 to 16 hexadecimal digits"), so that a window can name the field it was typed in.
enum class CardField : uint8_t { CardType, CardID, FacilityCode };
struct CardRefusal {
    CardField field;
    std::string takes;
};
std::optional<CardRefusal> CardRangeRefusal(int16_t cardType, std::string_view cardId,
                                            std::string_view facilityCode);

// The refusal as a window shows it, with the field and the card type named as the window names
// them and the value as typed: Facility Code "300" is not a number from 0 to 255 (card type
// Standard 26 Bit).
std::string RefusalText(const CardRefusal& refusal, std::string_view caption,
                        std::string_view value, std::string_view type_name);

// The facility code alone, as IsCardInRange checks it: true where the type reads none.
bool IsFacilityInRange(int16_t cardType, std::string_view facilityCode,
                       std::string* why = nullptr) noexcept;

// "card,facility": card number with at least 10 digits, facility code with at least 5 (type 8:
// the card part is hexadecimal text); "," for a type outside 0-10. Throws CardDataError when
// cardBytes is shorter than the bytes the type reads (3 to 5 for types 0-6, 8 for types 7-10).
std::string fnc_CardDataToText(int16_t cardType, std::span<const uint8_t> cardBytes);

// Upper-case hexadecimal, two digits a byte, from the highest non-zero byte; empty for 0.
// Throws CardDataError for 2^96 or more.
std::string fnc_DecToHexString(Number n);

// Lowest byte first, as many bytes as n needs; empty for 0.
CardBytes fnc_NumberToBytes(Number n);

// Pairs of hexadecimal digits from the first (an odd-length text gets a "0" in front); a pair
// stops at its first non-hexadecimal character. nullopt ("Cannot convert") for more than 24
// digits. The text "N2" gives 2.
std::optional<Number> fnc_HexToDecimal(std::string_view hex);

}  // namespace Mod_CardFunction
