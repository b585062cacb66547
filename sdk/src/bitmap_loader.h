// The background picture file: a 24-bit Windows bitmap of exactly the screen's size, turned
// into RGB rows top first. Reads through a callback so that it never reads past the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace sdk {

enum BitmapResult : int {
    kBitmapConverted = 0,
    kBitmapUnopened = 1,
    kBitmapMalformed = 2,  // too long, not "BM", or shorter than its header and rows
    kBitmapWrongSize = 3,  // not the screen's width or height, or height 0
    kBitmapNotTrueColour = 4,
    kBitmapCompressed = 5,
};

constexpr size_t kBitmapHeaderSize = 54;
constexpr size_t kBitmapSlack = 1078;  // header and a 256-colour palette

// Exactly n bytes from offset, or false.
using ReadAtFn = std::function<bool(uint64_t offset, void* buffer, size_t n)>;

// The file's pixels as width x height x 3 bytes, red, green, blue, top row first. rgb is
// touched only when the result is kBitmapConverted.
int LoadBitmap(uint64_t fileLength, const ReadAtFn& readAt, uint32_t width, uint32_t height,
               std::vector<uint8_t>* rgb);

}  // namespace sdk
