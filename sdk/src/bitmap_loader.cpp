/*
 * Checks a bitmap's length, header and dimensions before any pixel is read, then converts it row
 * by row through the caller's read callback. The checks run from the file's length to its header
 * fields and then to its row size. Pixels gather in a local buffer that is swapped into rgb at the
 * end, so a read that fails halfway changes nothing for the caller.
 */
#include "bitmap_loader.h"

#include <cstdlib>

#include "platform/byte_order.h"
#include "records.h"

namespace sdk {

int LoadBitmap(uint64_t fileLength, const ReadAtFn& readAt, uint32_t width, uint32_t height,
               std::vector<uint8_t>* rgb) {
    const uint64_t pixelBytes = uint64_t{width} * height * 3;
    if (fileLength > pixelBytes + kBitmapSlack) return kBitmapMalformed;
    uint8_t header[kBitmapHeaderSize];
    if (fileLength < sizeof header || !readAt(0, header, sizeof header)) return kBitmapMalformed;
    if (header[0] != 'B' || header[1] != 'M') return kBitmapMalformed;
    if ((header[28] | header[29] << 8) != 24) return kBitmapNotTrueColour;
    if (platform::GetLe32(header + 30) != 0) return kBitmapCompressed;
    // Held in 64 bits because the absolute value of INT32_MIN does not fit in 32. The sign gives
    // the row order: positive means bottom row first.
    const int64_t fileHeight = static_cast<int32_t>(platform::GetLe32(header + 22));
    if (platform::GetLe32(header + 18) != width) return kBitmapWrongSize;
    if (fileHeight == 0 || std::llabs(fileHeight) != int64_t{height}) return kBitmapWrongSize;
    // Rows are padded to a multiple of four bytes: width 5 has 15 bytes of pixels and a stride of
    // 16.
    const uint64_t stride = (uint64_t{width} * 24 + 31) / 32 * 4;
    // Only a file that holds every row gets a pixel buffer.
    if (fileLength < kBitmapHeaderSize + stride * height) return kBitmapMalformed;
    std::vector<uint8_t> out(pixelBytes);
    std::vector<uint8_t> row(stride);
    const bool bottomUp = fileHeight > 0;
    for (uint32_t i = 0; i < height; ++i) {
        if (!readAt(kBitmapHeaderSize + stride * i, row.data(), row.size()))
            return kBitmapMalformed;
        const uint32_t target = bottomUp ? height - 1 - i : i;
        uint8_t* to = out.data() + uint64_t{target} * width * 3;
        for (uint32_t x = 0; x < width; ++x) {
            to[3 * x] = row[3 * x + 2];
            to[3 * x + 1] = row[3 * x + 1];
            to[3 * x + 2] = row[3 * x];
        }
    }
    rgb->swap(out);
    return kBitmapConverted;
}

}  // namespace sdk
