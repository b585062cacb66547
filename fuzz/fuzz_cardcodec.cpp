// Card-data codec on arbitrary input: no crash, decoding reads only the bytes it is given, and
// the non-raising encoder lets no exception out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "data/mod_cardfunction.h"

namespace cf = Mod_CardFunction;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const auto type = static_cast<int16_t>(data[0] | data[1] << 8);
    const std::string_view rest(reinterpret_cast<const char*>(data) + 3, size - 3);
    const size_t split = std::min<size_t>(data[2], rest.size());
    const std::string_view card = rest.substr(0, split);
    const std::string_view facility = rest.substr(split);

    // A copy of exactly this size, so that reading past it is caught.
    const std::vector<uint8_t> bytes(rest.begin(), rest.end());
    try {
        cf::fnc_CardDataToText(type, bytes);
    } catch (const cf::CardDataError&) {
        if (bytes.size() >= 8) std::abort();
    }

    const std::optional<cf::Number> number = cf::fnc_HexToDecimal(rest);
    if (number && *number >= (cf::Number{1} << 96)) std::abort();
    if (!number && (rest == "N2" || rest.size() + rest.size() % 2 <= 24)) std::abort();
    if (number) cf::fnc_DecToHexString(*number);

    const std::optional<cf::CardBytes> encoded = cf::TryMakeCardData(type, card, facility);
    if (encoded) {
        const size_t expected = type >= 0 && type <= 7 ? 6 : type >= 8 && type <= 10 ? 8 : 0;
        if (encoded->size() != expected) std::abort();
        std::vector<uint8_t> field = *encoded;
        field.resize(8, 0);
        const std::string text = cf::fnc_CardDataToText(type, field);
        if (text.find(',') == std::string::npos) std::abort();
    }
    return 0;
}
