/*
 * Reads numbers out of text and brings doubles into a bounded whole range. Val takes what it can
 * from the front of a text and falls back to 0, so a real 0 and a text without a number look the
 * same to its caller. StrictInt and Round answer nullopt instead when there is no fitting result.
 * No state is kept between calls.
 */
#include "config/number_text.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>

namespace NumberText {

double Val(std::string_view text) {
    std::string s;
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\n') s += c;
    }
    if (s.size() >= 2 && s[0] == '&' &&
        (s[1] == 'H' || s[1] == 'h' || s[1] == 'O' || s[1] == 'o')) {
        const bool hex = s[1] == 'H' || s[1] == 'h';
        uint64_t v = 0;
        size_t digits = 0;
        // Sixteen hexadecimal digits fill 64 bits exactly, so v cannot overflow; digits after the
        // sixteenth are ignored.
        for (size_t i = 2; i < s.size() && digits < 16; ++i, ++digits) {
            const char c = s[i];
            int d;
            if (c >= '0' && c <= '9') {
                d = c - '0';
            } else if (hex && c >= 'a' && c <= 'f') {
                d = c - 'a' + 10;
            } else if (hex && c >= 'A' && c <= 'F') {
                d = c - 'A' + 10;
            } else {
                break;
            }
            if (!hex && d > 7) break;
            v = v * (hex ? 16 : 8) + static_cast<uint64_t>(d);
        }
        // Short literals are 16-bit and longer ones 32-bit, each read as signed.
        if (v <= 0xFFFF && ((hex && digits <= 4) || (!hex && digits <= 6))) {
            // &HFFFF gives -1, while &H0FFFF has five digits, goes on to the 32-bit case and gives
            // 65535.
            return static_cast<int16_t>(v);
        }
        if (v <= 0xFFFFFFFFu) return static_cast<int32_t>(static_cast<uint32_t>(v));
        return static_cast<double>(v);
    }
    // The longest prefix of the form [+-]digits[.digits][(E|D)[+-]digits].
    size_t i = 0;
    std::string num;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) num += s[i++];
    bool mantissa = false;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
        num += s[i++], mantissa = true;
    if (i < s.size() && s[i] == '.') {
        num += s[i++];
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
            num += s[i++], mantissa = true;
    }
    if (!mantissa) return 0;
    if (i < s.size() && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
        // strtod knows no D exponent, so either letter becomes e: 1.5D2 is read as 1.5e2, or 150.
        // The exponent is gathered apart and dropped when it has no digits, so 12E gives 12.
        std::string exp = "e";
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) exp += s[j++];
        bool digits = false;
        while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j])))
            exp += s[j++], digits = true;
        if (digits) num += exp;
    }
    return std::strtod(num.c_str(), nullptr);
}

std::optional<int32_t> Round(double value, int32_t lo, int32_t hi) {
    // NaN compares false with both bounds and would otherwise reach the cast, which is undefined
    // for it.
    if (!std::isfinite(value)) return std::nullopt;
    const double r = std::nearbyint(value);  // the default rounding mode is half to even
    // The bounds apply to the rounded value: with hi at 32767, 32767.4 passes, but 32767.5 becomes
    // 32768 and is refused.
    if (r < lo || r > hi) return std::nullopt;
    return static_cast<int32_t>(r);
}

std::optional<int32_t> StrictInt(std::string_view text, int32_t lo, int32_t hi) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // At most ten digits keep v well inside int64_t. Leading zeros count towards the ten, and a
    // lone sign is refused here.
    if (i == text.size() || text.size() - i > 10) return std::nullopt;
    int64_t v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        v = v * 10 + (text[i] - '0');
    }
    if (negative) v = -v;
    if (v < lo || v > hi) return std::nullopt;
    return static_cast<int32_t>(v);
}

}  // namespace NumberText
