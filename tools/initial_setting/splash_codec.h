// The start-up picture's formats: a 24-bit BMP turned into 16-bit pixels (blue in the top five
// bits) and compressed in LZO1X-1 blocks, the terminals' screen sizes and series, and the
// checks of the ready-made splash files that the LCD series take.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace vmset {

constexpr int kSplashHeaderBytes = 10;
constexpr int kSplashBlockBytes = 49152;
constexpr qint64 kMaxSplashBitmapBytes = 307400;
constexpr int kMaxSplashCompressedBytes = 65536;
constexpr int kMaxSplashWidth = 320;
constexpr int kMaxSplashHeight = 240;
// The largest picture a ready Atmel-series file may unpack to.
constexpr int kMaxAtmelSplashBytes = 524288;
// The most of a ready file its check reads: an LZO1X stream is never much longer than what it
// unpacks to, and a Nuvoton file's checked data is at most 2 x 480 x 272 bytes after its header.
constexpr qint64 kReadySplashCheckBytes = 2 * kMaxAtmelSplashBytes;

// _encodeBMP24to16's results; each error's message is string 101 + its code (5: our own).
enum BitmapError {
    kBitmapOk = 0,
    kBitmapDimension = 1,
    kBitmapNotBitmap = 2,
    kBitmapNot24Bit = 3,
    kBitmapCompressed = 4,
    kBitmapTruncated = 5,  // pixel rows beyond the end of the file
};
QString BitmapErrorText(int code);

// "BM", width and height (32-bit little-endian), then the pixels top row first, each
// ((B >> 3) << 11) | ((G >> 2) << 5) | (R >> 3). The rows are read from the header's data
// offset.
int _encodeBMP24to16(const QByteArray& bitmap, QByteArray& encoded);
// Appends the block count, the block sizes and the blocks: each 49,152 input bytes (the last
// filled with zeros) compressed with LZO1X-1, or stored raw when that is not smaller.
void qzcompress_splash(const char* data, int length, QByteArray& out);
// 1 when path ends with extension, without regard to case.
int checkExtension(const QString& path, const QString& extension);

struct LcdDimension {
    int width;
    int height;
};
LcdDimension get_lcd_dimension(uint32_t type);
bool is_atmel(uint32_t type);
bool is_nuvoton(uint32_t type);

int check_nuvoton_series_splash(uint32_t type, const QByteArray& data);
int check_atmel_series_splash(uint32_t type, const QByteArray& data);
// The check of the type's series; 1 for a type of neither series.
int check_splash(uint32_t type, const QByteArray& data);
int load_and_check_splash(const QString& path, uint32_t type);

}  // namespace vmset
