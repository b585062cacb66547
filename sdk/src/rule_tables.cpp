#include "rule_tables.h"

#include <cstring>

#include "platform/byte_order.h"
#include "records.h"

namespace sdk {

namespace {

struct Field {
    uint8_t shift, width;
};

struct Layout {
    int rows;
    int fields;       // integers that pack into the first word
    bool secondWord;  // one more integer, carried whole as a second word
    Field field[6];
};

constexpr Layout kPeriod6{0, 6, false, {{0, 1}, {1, 8}, {9, 5}, {14, 6}, {20, 5}, {25, 6}}};

constexpr Layout WithRows(Layout l, int rows, bool second) {
    l.rows = rows;
    l.secondWord = second;
    return l;
}

constexpr Layout kLayouts[kLastTableKind + 1] = {
    {},
    {256, 4, false, {{0, 1}, {1, 4}, {5, 5}, {10, 3}}},                  // holidays
    WithRows(kPeriod6, 2048, false),                                     // time zones
    {4, 6, false, {{0, 1}, {1, 8}, {9, 4}, {13, 5}, {18, 5}, {23, 6}}},  // daylight saving
    WithRows(kPeriod6, 10, true),                                        // door mode
    {20, 5, false, {{0, 1}, {1, 8}, {9, 5}, {14, 6}, {20, 8}}},          // bell times
    WithRows(kPeriod6, 6, false),                                        // automatic door
    WithRows(kPeriod6, 5, true),                                         // automatic function key
    {},                                                                  // inactive keys: raw
};

constexpr size_t kRawBytes = 16;

uint32_t Mask(uint8_t width) {
    return width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
}

// A row is its packed fields, plus a whole second word where the layout has one; the caller
// holds one int per field and one for that word.
int RowInts(const Layout& l) {
    return l.fields + (l.secondWord ? 1 : 0);
}

size_t RowBytes(const Layout& l) {
    return l.secondWord ? 8 : 4;
}

}  // namespace

size_t CallerBytes(int kind) {
    if (kind == kLastTableKind) return kRawBytes;
    const Layout& l = kLayouts[kind];
    return static_cast<size_t>(l.rows) * RowInts(l) * 4;
}

size_t PackedBytes(int kind) {
    if (kind == kLastTableKind) return kRawBytes;
    const Layout& l = kLayouts[kind];
    return static_cast<size_t>(l.rows) * RowBytes(l);
}

void PackTable(int kind, const int32_t* rows, uint8_t* packed) {
    if (kind == kLastTableKind) {
        std::memcpy(packed, rows, kRawBytes);
        return;
    }
    const Layout& l = kLayouts[kind];
    const int ints = RowInts(l);
    for (int r = 0; r < l.rows; ++r) {
        const int32_t* row = rows + r * ints;
        uint32_t word = 0;
        for (int f = 0; f < l.fields; ++f)
            word |= (static_cast<uint32_t>(row[f]) & Mask(l.field[f].width)) << l.field[f].shift;
        uint8_t* out = packed + r * RowBytes(l);
        platform::PutLe32(out, word);
        if (l.secondWord) platform::PutLe32(out + 4, static_cast<uint32_t>(row[l.fields]));
    }
}

void UnpackTable(int kind, const uint8_t* packed, int32_t* rows) {
    if (kind == kLastTableKind) {
        std::memcpy(rows, packed, kRawBytes);
        return;
    }
    const Layout& l = kLayouts[kind];
    const int ints = RowInts(l);
    for (int r = 0; r < l.rows; ++r) {
        const uint8_t* in = packed + r * RowBytes(l);
        const uint32_t word = platform::GetLe32(in);
        int32_t* row = rows + r * ints;
        for (int f = 0; f < l.fields; ++f)
            row[f] = static_cast<int32_t>((word >> l.field[f].shift) & Mask(l.field[f].width));
        if (l.secondWord) row[l.fields] = static_cast<int32_t>(platform::GetLe32(in + 4));
    }
}

}  // namespace sdk
