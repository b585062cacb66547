/*
 * Converts text between encodings through iconv and tells whether bytes are already UTF-8. The
 * conversions share one loop, Convert, and differ in the callback that decides what happens at a
 * sequence iconv refuses: give up, or skip some bytes and write a mark. The result is nullopt when
 * iconv cannot convert between the two encodings, the callback gives up or the final flush fails.
 * The UTF-8 check picks the path in DecodeText and the number of bytes to skip in FromUtf8.
 */
#include "platform/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstdlib>
#include <functional>

namespace platform {

const char* TerminalCodePage() {
    // A variable that is set but empty counts as unset.
    const char* cp = std::getenv("QZ_SDK_CODEPAGE");
    return cp && *cp ? cp : "CP1252";
}

bool IsValidUtf8(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        size_t len;
        unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            if (c == 0xE0) lo = 0xA0;  // overlong
            if (c == 0xED) hi = 0x9F;  // surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            if (c == 0xF0) lo = 0x90;  // overlong
            if (c == 0xF4) hi = 0x8F;  // above U+10FFFF
        } else {
            return false;
        }
        // A sequence cut off by the end of the bytes is invalid, and the loop below may not read
        // past them.
        if (i + len > bytes.size()) return false;
        for (size_t k = 1; k < len; ++k) {
            const auto b = static_cast<unsigned char>(bytes[i + k]);
            if (k == 1 ? (b < lo || b > hi) : (b & 0xC0) != 0x80) return false;
        }
        i += len;
    }
    return true;
}

namespace {

// What a sequence the target lacks, or a broken one, comes to: the input bytes passed over and
// what stands in their place; nothing fails the whole conversion.
struct Replacement {
    // At least 1, or Convert would meet the same bytes again without end; at most the size of
    // rest, since it is subtracted from in_left.
    size_t skip;
    std::string_view mark;
};
using OnBadSequence = std::function<std::optional<Replacement>(std::string_view rest)>;

// The one iconv loop of the program.
std::optional<std::string> Convert(std::string_view bytes, const char* from, const char* to,
                                   const OnBadSequence& on_bad) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out;
    char* in = const_cast<char*>(bytes.data());  // iconv does not write through it
    size_t in_left = bytes.size();
    char buf[1024];
    bool ok = true;
    while (in_left > 0) {
        char* o = buf;
        size_t o_left = sizeof buf;
        const size_t r = iconv(cd, &in, &in_left, &o, &o_left);
        out.append(buf, sizeof buf - o_left);
        // E2BIG only means that buf is full: its content is already in out, and the next round
        // goes on from where in now points.
        if (r != static_cast<size_t>(-1) || errno == E2BIG) continue;
        const std::optional<Replacement> replacement = on_bad(std::string_view(in, in_left));
        if (!replacement) {
            ok = false;
            break;
        }
        out += replacement->mark;
        in += replacement->skip;
        in_left -= replacement->skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    if (ok) {
        char* o = buf;
        size_t o_left = sizeof buf;
        // Lets a stateful target write its return to the initial state; other encodings add
        // nothing here.
        ok = iconv(cd, nullptr, nullptr, &o, &o_left) != static_cast<size_t>(-1);
        out.append(buf, sizeof buf - o_left);
    }
    iconv_close(cd);
    if (!ok) return std::nullopt;
    return out;
}

}  // namespace

std::optional<std::string> ToUtf8(std::string_view bytes, const char* codepage) {
    return Convert(bytes, codepage, "UTF-8", [](std::string_view) { return std::nullopt; });
}

std::optional<std::string> FromUtf8(std::string_view utf8, const char* codepage) {
    return Convert(utf8, "UTF-8", codepage, [](std::string_view rest) {
        // One "?" for the whole character, so a reader of the legacy text still sees where
        // something stood.
        const auto lead = static_cast<unsigned char>(rest.front());
        // With E4 B8 AD, want is 3 and all three bytes go for one mark; with a stray E4 before
        // "a", only the E4 is skipped and the "a" is still converted.
        const size_t want = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
        const bool whole = want <= rest.size() && IsValidUtf8(rest.substr(0, want));
        return std::optional<Replacement>({whole ? want : 1, "?"});
    });
}

std::optional<std::string> ConvertMarked(std::string_view bytes, const char* from, const char* to,
                                         size_t unit, std::string_view mark) {
    return Convert(bytes, from, to, [=](std::string_view rest) -> std::optional<Replacement> {
        // A tail shorter than one unit is dropped without a mark.
        if (rest.size() < unit) return Replacement{rest.size(), {}};
        return Replacement{unit, mark};
    });
}

std::optional<std::string> DecodeText(std::string_view bytes, const char* legacy_codepage) {
    // UTF-8 wins where both readings are possible: C3 A9 comes back unchanged, even if the code
    // page would read it as two characters.
    if (IsValidUtf8(bytes)) return std::string(bytes);
    return ToUtf8(bytes, legacy_codepage);
}

}  // namespace platform
