/*
 * Prepares a company name's text and font for drawing, and turns the drawn canvas into the
 * terminal's bitmap. FindInkBox scans the canvas from its edges inwards, and PackNameRows takes
 * that box to choose the rows it packs. The functions share no state, so the canvas must be drawn
 * before the box is sought, and the same canvas must then be packed.
 */
#include "company_name.h"

#include <algorithm>
#include <cmath>

#include "local_file.h"

namespace sdk {

namespace {

bool RowHasInk(const NameCanvas& c, int row) {
    const auto* p = c.data() + row * kCanvasWidth;
    return std::any_of(p, p + kCanvasWidth, [](uint8_t v) { return v != 0; });
}

bool ColumnHasInk(const NameCanvas& c, int column, int top, int bottom) {
    for (int row = top; row <= bottom; ++row)
        if (c[row * kCanvasWidth + column]) return true;
    return false;
}

}  // namespace

// Each edge moves inwards until it meets ink and keeps the last blank line it passed. Ink in rows
// 3 to 14 gives top 2 and bottom 15; ink in rows 3 to 50 gives bottom 51, which the 34-row limit
// cuts to 35.
InkBox FindInkBox(const NameCanvas& canvas) {
    InkBox box;
    bool fromTop = true, fromBottom = true;
    for (int i = 0; i < kCanvasHeight && (fromTop || fromBottom); ++i) {
        if (fromTop) {
            if (RowHasInk(canvas, i))
                fromTop = false;
            else
                box.top = i;
        }
        if (fromBottom) {
            const int row = kCanvasHeight - 1 - i;
            if (RowHasInk(canvas, row))
                fromBottom = false;
            else
                box.bottom = row;
        }
    }
    if (box.bottom - box.top + 1 > kMaxNameRows) box.bottom = box.top + kMaxNameRows - 1;
    // Zero means that the last canvas row holds ink, so the scan never set bottom, or that no row
    // does.
    if (box.bottom == 0) box.bottom = kMaxNameRows - 1;

    box.right = kCanvasWidth - 1;
    // Rows past the canvas (a blank canvas leaves top below bottom) hold no ink.
    const int top = box.top, bottom = std::min(box.bottom, kCanvasHeight - 1);
    bool fromLeft = true, fromRight = true;
    for (int j = 0; j < kCanvasWidth && (fromLeft || fromRight); ++j) {
        if (fromLeft) {
            if (ColumnHasInk(canvas, j, top, bottom))
                fromLeft = false;
            else
                box.left = j;
        }
        if (fromRight) {
            const int column = kCanvasWidth - 1 - j;
            if (ColumnHasInk(canvas, column, top, bottom))
                fromRight = false;
            else
                box.right = column;
        }
    }
    return box;
}

void PackNameRows(const NameCanvas& canvas, const InkBox& box, uint8_t* bitmap) {
    // The limit of 34 rows holds for a box from elsewhere too: 34 rows of 120 bytes take 4080 of
    // the bitmap's 4096.
    const int last = std::min({box.bottom, box.top + kMaxNameRows - 1, kCanvasHeight - 1});
    for (int row = box.top; row <= last; ++row) {
        uint8_t* out = bitmap + static_cast<size_t>(row - box.top) * kNameRowBytes;
        const uint8_t* in = canvas.data() + row * kCanvasWidth;
        for (size_t k = 0; k < kNameRowBytes; ++k) {
            uint8_t byte = 0;
            // The leftmost pixel goes to the lowest bit: pixel 10 is bit 2 of byte 1.
            for (int b = 0; b < 8; ++b)
                if (in[8 * k + b]) byte = static_cast<uint8_t>(byte | 1 << b);
            out[k] = byte;
        }
    }
}

std::u16string TrimCompanyName(const std::u16string& text) {
    std::u16string s = text;
    const auto blank = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    while (!s.empty() && blank(s.back())) s.pop_back();
    // The cut follows the trimming, so a shortened text may still end in a blank.
    if (s.size() > kNameTextUnits) {
        s.resize(kNameTextUnits);
        // Half a surrogate pair would draw as a stray box.
        if (s.back() >= 0xD800 && s.back() < 0xDC00) s.pop_back();
    }
    return s;
}

NameFont NameFontOf(const std::u16string* face, float points, int32_t style) {
    NameFont font;
    font.family = face ? PathFromUtf16(*face) : std::string("MS Sans Serif");
    // Out-of-range sizes would overflow the conversion; nothing above the canvas shows anyway.
    const double truncated =
        std::isfinite(points) ? std::trunc(std::clamp(points, -4096.f, 4096.f)) : 0.0;
    // 9.75 points count as 9 and give 12 pixels; 10 points give 13.33, rounded to 13. The sign is
    // dropped, and a height of 0 makes DrawCompanyName use its default.
    font.pixelHeight = static_cast<int>(std::lround(std::fabs(truncated) * 96 / 72));
    font.italic = style & 1;
    font.bold = style & 2;
    return font;
}

}  // namespace sdk
