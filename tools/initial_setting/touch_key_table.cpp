/*
 * Fills the table with the default, then overwrites entries from the first key on, one line of the
 * file per key, so a short file leaves the remaining keys at the default.
 */
#include "touch_key_table.h"

#include <QFile>

#include "platform/regular_qfile.h"

namespace vmset {

namespace {

constexpr uint16_t kDefaultSense = 0x12;

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Leading blanks, an optional "0x", then hexadecimal digits up to the first other character.
uint16_t ReadHex(const QByteArray& line) {
    int i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i + 1 < line.size() && line[i] == '0' && (line[i + 1] == 'x' || line[i + 1] == 'X')) i += 2;
    uint32_t v = 0;
    // Only the last four digits survive the final cast: "12345" gives 0x2345. A line with no
    // digits, such as an empty one, gives 0 rather than the default.
    for (; i < line.size() && HexValue(line[i]) >= 0; ++i)
        v = (v << 4 | HexValue(line[i])) & 0xFFFFF;
    return static_cast<uint16_t>(v);
}

}  // namespace

TouchKeyTable ReadTouchKeySense(const QString& path) {
    TouchKeyTable table;
    table.fill(kDefaultSense);
    QFile file(path);
    if (!platform::OpenRegularFile(file, QIODevice::ReadOnly)) return table;
    for (int k = 0; k < kTouchKeys && !file.atEnd(); ++k) table[k] = ReadHex(file.readLine());
    return table;
}

}  // namespace vmset
