// The byte scanners of the history reader, at the edges of their 16- and 64-byte steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/byte_scan.h"

namespace {

TEST(ByteScan, BitsOfSixtyFourBytes) {
    std::string bytes(64, 'x');
    for (int at : {0, 15, 16, 63}) bytes[static_cast<size_t>(at)] = ',';
    for (int at : {1, 40}) bytes[static_cast<size_t>(at)] = '\n';
    bytes[2] = '\r';  // not a line end of its own
    const engine::ByteBits bits = engine::BitsOf(bytes.data());
    EXPECT_EQ(bits.comma, 0x8000'0000'0001'8001u);
    EXPECT_EQ(bits.end, 0x0000'0100'0000'0002u);
}

TEST(ByteScan, CommasInOrderAcrossSteps) {
    const struct {
        std::string text;
        std::vector<std::ptrdiff_t> commas;
    } cases[] = {
        {"", {}},
        {",", {0}},
        {"aaaaaaaaaaaaaa,", {14}},       // 15 bytes: no whole step
        {"aaaaaaaaaaaaaaa,", {15}},      // the last of one step
        {",aaaaaaaaaaaaaaa,", {0, 16}},  // the first after it
        {"a,b,,c", {1, 3, 4}},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa,,aaaa,", {31, 32, 37}},  // 38 bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::ptrdiff_t> found;
        // Only the given bytes: a comma just past them must not be found.
        const std::string padded = c.text + ",,,,,,,,,,,,,,,,";
        engine::ForEachComma(padded.data(), static_cast<std::ptrdiff_t>(c.text.size()),
                             [&](std::ptrdiff_t at) { found.push_back(at); });
        EXPECT_EQ(found, c.commas);
    }
}

}  // namespace
