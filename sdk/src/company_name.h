// The company name as the terminal shows it: drawn on a 960 x 68 canvas, cut to its ink box
// and packed one bit per pixel, so that the terminal needs no fonts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace sdk {

constexpr int kCanvasWidth = 960;
constexpr int kCanvasHeight = 68;
constexpr int kMaxNameRows = 34;
constexpr size_t kNameRowBytes = kCanvasWidth / 8;
constexpr size_t kNameBitmapSize = 4096;
constexpr size_t kNameTextUnits = 31;  // and the terminating zero in 64 bytes

// One byte per pixel, non-zero for ink, rows top first.
using NameCanvas = std::array<uint8_t, kCanvasWidth * kCanvasHeight>;

struct InkBox {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The box the terminal expects: the ink-free row above the ink and the one below it, the
// ink-free columns either side, at most 34 rows.
InkBox FindInkBox(const NameCanvas& canvas);

// Rows top to bottom of the box (at most 34), each 120 bytes with pixel 8k + b in bit b of
// byte k, from the start of bitmap; the rest of bitmap is left as it is.
void PackNameRows(const NameCanvas& canvas, const InkBox& box, uint8_t* bitmap);

// The caller's text without trailing white space, cut to 31 UTF-16 units.
std::u16string TrimCompanyName(const std::u16string& text);

struct NameFont {
    std::string family;  // empty: the system's default face
    int pixelHeight = 0;
    bool bold = false, italic = false;
};

// Face and size as a 96-dpi screen would take them: the point size truncated, the height
// rounded; style bit 0 italic, bit 1 bold. An absent face is "MS Sans Serif".
NameFont NameFontOf(const std::u16string* face, float points, int32_t style);

// Draws text in black on white at the canvas' top left corner, each pixel pure ink or none.
// False when no font can be had.
bool DrawCompanyName(const std::u16string& text, const NameFont& font, NameCanvas* canvas);

}  // namespace sdk
