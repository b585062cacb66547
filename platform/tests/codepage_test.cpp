// Code-page conversion of legacy text.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/codepage.h"

namespace {

// The rejected cases fail in two ways: b0 a1 and ea b0 have the wrong shape, while c0 af, ed a0 80
// and f4 90 80 80 have lead and continuation bytes in place and fail only for the value they
// encode.
TEST(Codepage, Utf8Validity) {
    const struct {
        std::string bytes;
        bool valid;
    } cases[] = {{"", true},
                 {"plain ascii", true},
                 {"\xea\xb0\x80", true},        // U+AC00
                 {"\xf0\x9f\x98\x80", true},    // U+1F600
                 {"\xb0\xa1", false},           // CP949 for U+AC00
                 {"\xc0\xaf", false},           // overlong "/"
                 {"\xed\xa0\x80", false},       // surrogate
                 {"\xea\xb0", false},           // cut short
                 {"\xf4\x90\x80\x80", false}};  // above U+10FFFF
    for (const auto& c : cases) EXPECT_EQ(platform::IsValidUtf8(c.bytes), c.valid) << c.bytes;
}

TEST(Codepage, Cp949ToUtf8) {
    // "한국어" in CP949 and in UTF-8.
    EXPECT_EQ(platform::ToUtf8("\xc7\xd1\xb1\xb9\xbe\xee", "CP949"),
              "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4");
    EXPECT_EQ(platform::ToUtf8("abc", "CP949"), "abc");
    EXPECT_EQ(platform::ToUtf8("\xc7", "CP949"), std::nullopt);  // lead byte alone
    // An unknown code page is also answered with nullopt, even for plain ASCII.
    EXPECT_EQ(platform::ToUtf8("abc", "NO-SUCH-CODEPAGE"), std::nullopt);
}

TEST(Codepage, DecodeTextPrefersUtf8) {
    // These bytes are valid UTF-8 and come back unchanged, whereas b0 a1 is not and is therefore
    // read as CP949. Both end as U+AC00.
    EXPECT_EQ(platform::DecodeText("\xea\xb0\x80", "CP949"), "\xea\xb0\x80");
    EXPECT_EQ(platform::DecodeText("\xb0\xa1", "CP949"), "\xea\xb0\x80");
}

TEST(Codepage, Utf8ToCp949) {
    const struct {
        const char* name;
        std::string utf8;
        std::string legacy;
    } cases[] = {
        {"ascii", "ACC||Granted", "ACC||Granted"},
        {"hangul", "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4", "\xc7\xd1\xb1\xb9\xbe\xee"},
        {"missing character",
         "a\xe0\xb8\x81"
         "b",
         "a?b"},                                        // U+0E01 has no CP949 code
        {"missing astral", "\xf0\x9f\x98\x80!", "?!"},  // U+1F600
        {"broken byte", "x\xffy", "x?y"},
        {"cut short", "x\xea\xb0", "x??"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::FromUtf8(c.utf8, "CP949"), c.legacy) << c.name;
    EXPECT_EQ(platform::FromUtf8("abc", "NO-SUCH-CODEPAGE"), std::nullopt);
}

TEST(Codepage, MarkedConversion) {
    using namespace std::string_literals;
    // The s suffix keeps the zero bytes, at which a plain literal would end. The first input is
    // split because a "b" straight after \x4e would be read as another hex digit. The mark is
    // given in the target encoding, so for UTF-16LE it takes two bytes.
    const struct {
        const char* name;
        std::string in;
        const char *from, *to;
        size_t unit;
        std::string mark, out;
    } cases[] = {
        {"missing character",
         "a\0\x2d\x4e"s
         "b\0"s,
         "UTF-16LE", "CP1252", 2, "?", "a?b"},  // U+4E2D
        {"odd last byte", "a\0b"s, "UTF-16LE", "CP1252", 2, "?", "a"},
        {"cut short", "x\xc7", "CP949", "UTF-16LE", 1, "?\0"s, "x\0?\0"s},
        {"hangul", "\xc7\xd1", "CP949", "UTF-16LE", 1, "?\0"s, "\x5c\xd5"},  // U+D55C
    };
    // A cut-short CP949 character is marked, but a lone last byte of UTF-16LE is dropped without a
    // mark.
    for (const auto& c : cases) {
        EXPECT_EQ(platform::ConvertMarked(c.in, c.from, c.to, c.unit, c.mark), c.out) << c.name;
    }
    EXPECT_EQ(platform::ConvertMarked("a", "NO-SUCH-CODEPAGE", "UTF-8", 1, "?"), std::nullopt);
}

// An empty value counts as unset. The cases share one process, so they pass only if the variable
// is read again on each call; it is removed at the end to keep it from later tests.
TEST(Codepage, TerminalCodePageFromTheEnvironment) {
    const struct {
        const char* name;
        const char* value;  // nullptr: unset
        const char* expected;
    } cases[] = {
        {"unset", nullptr, "CP1252"}, {"empty", "", "CP1252"}, {"named", "CP949", "CP949"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.value)
            ::setenv("QZ_SDK_CODEPAGE", c.value, 1);
        else
            ::unsetenv("QZ_SDK_CODEPAGE");
        EXPECT_STREQ(platform::TerminalCodePage(), c.expected);
    }
    ::unsetenv("QZ_SDK_CODEPAGE");
}

}  // namespace
