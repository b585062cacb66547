#include "splash_codec.h"

#include <lzo/lzo1x.h>

#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <vector>

#include "segment_upload.h"

namespace vmset {

namespace {

constexpr int kBitmapHeaderBytes = 54;
constexpr int kNuvotonHeaderBytes = 20;
constexpr int kAtmelPictureHeaderAt = 12;
// LZO1X-1's dictionary takes 64 KiB of 32-bit builds and more of 64-bit ones.
constexpr size_t kLzoWorkBytes = LZO1X_1_MEM_COMPRESS;
// LZO1X-1's worst case for one block.
constexpr int kPackedBound = kSplashBlockBytes + kSplashBlockBytes / 16 + 64 + 3;

uint16_t Le16(const char* p) {
    return static_cast<uint16_t>(static_cast<uint8_t>(p[0]) | static_cast<uint8_t>(p[1]) << 8);
}

void Put32(char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<char>(v >> (8 * i));
}

#if defined(__x86_64__)
// Built for wider vector units as well and picked when the program loads: the plain build's
// vector unit cannot gather the three-byte pixels.
#define PIXEL_ROW_CLONES __attribute__((target_clones("default", "ssse3", "avx2")))
#else
#define PIXEL_ROW_CLONES
#endif

PIXEL_ROW_CLONES void EncodeRow(const uint8_t* __restrict src, uint16_t* __restrict dst,
                                int width) {
    for (int x = 0; x < width; ++x) {
        const uint8_t b = src[3 * x], g = src[3 * x + 1], r = src[3 * x + 2];
        dst[x] = qToLittleEndian(static_cast<uint16_t>((b >> 3) << 11 | (g >> 2) << 5 | r >> 3));
    }
}

bool LzoReady() {
    static const bool ready = lzo_init() == LZO_E_OK;
    return ready;
}

}  // namespace

QString BitmapErrorText(int code) {
    switch (code) {
        case kBitmapDimension:
            return "Incorrect Bitmap dimension. Make sure the bitmap's dimension is 320*240";
        case kBitmapNotBitmap:
            return "Incorrect Bitmap format. Make sure that file is a correct bitmap file.";
        case kBitmapNot24Bit:
            return "Incorrect Bitmap format. Make sure that bitmap is 24bit bitmap.";
        case kBitmapCompressed:
            return "Incorrect Bitmap format. Make sure ths bitmap is not in compressed format.";
        default:
            return "Invalid bitmap file!";
    }
}

int _encodeBMP24to16(const QByteArray& bitmap, QByteArray& encoded) {
    const char* b = bitmap.constData();
    if (bitmap.size() < 2 || b[0] != 'B' || b[1] != 'M') return kBitmapNotBitmap;
    if (bitmap.size() < kBitmapHeaderBytes) return kBitmapTruncated;
    if (Le16(b + 28) != 24) return kBitmapNot24Bit;
    if (Le32(b + 30) != 0) return kBitmapCompressed;
    const int32_t width = static_cast<int32_t>(Le32(b + 18));
    const int32_t height = static_cast<int32_t>(Le32(b + 22));
    // A negative (top-down) height is out of range as well.
    if (width < 1 || width > kMaxSplashWidth || height < 1 || height > kMaxSplashHeight)
        return kBitmapDimension;
    const uint64_t offset = Le32(b + 10);
    const uint64_t stride = (uint64_t{3} * width + 3) / 4 * 4;
    if (offset + stride * height > static_cast<uint64_t>(bitmap.size())) return kBitmapTruncated;

    encoded.resize(kSplashHeaderBytes + 2 * width * height);
    char* out = encoded.data();
    out[0] = 'B';
    out[1] = 'M';
    for (int i = 0; i < 4; ++i) {
        out[2 + i] = static_cast<char>(width >> (8 * i));
        out[6 + i] = static_cast<char>(height >> (8 * i));
    }
    auto* pixels = reinterpret_cast<uint16_t*>(out + kSplashHeaderBytes);
    for (int row = 0; row < height; ++row) {
        // The file holds the bottom row first.
        EncodeRow(reinterpret_cast<const uint8_t*>(b + offset + stride * (height - 1 - row)),
                  pixels + row * width, width);
    }
    return kBitmapOk;
}

void qzcompress_splash(const char* data, int length, QByteArray& out) {
    if (!LzoReady() || length < 0) return;
    const int count = (length + kSplashBlockBytes - 1) / kSplashBlockBytes;
    // Kept per thread: the work memory needs no clearing, and neither buffer is worth
    // allocating for every picture.
    thread_local std::vector<unsigned char> work(kLzoWorkBytes);
    thread_local std::vector<unsigned char> last(kSplashBlockBytes);
    const qsizetype table_at = out.size();
    const qsizetype blocks_at = table_at + 4 * (1 + qsizetype{count});
    out.resize(blocks_at + qsizetype{count} * kPackedBound);
    char* table = out.data() + table_at;
    Put32(table, static_cast<uint32_t>(count));
    auto* packed = reinterpret_cast<unsigned char*>(out.data() + blocks_at);
    for (int i = 0; i < count; ++i) {
        const int take = std::min(kSplashBlockBytes, length - i * kSplashBlockBytes);
        const auto* block = reinterpret_cast<const unsigned char*>(data) + i * kSplashBlockBytes;
        if (take < kSplashBlockBytes) {
            // The last block is filled up with zeros.
            std::memcpy(last.data(), block, static_cast<size_t>(take));
            std::fill(last.begin() + take, last.end(), 0);
            block = last.data();
        }
        lzo_uint size = 0;
        lzo1x_1_compress(block, kSplashBlockBytes, packed, &size, work.data());
        if (size >= static_cast<lzo_uint>(kSplashBlockBytes)) {
            std::memcpy(packed, block, kSplashBlockBytes);
            size = kSplashBlockBytes;
        }
        Put32(table + 4 * (1 + i), static_cast<uint32_t>(size));
        packed += size;
    }
    out.truncate(reinterpret_cast<char*>(packed) - out.constData());
}

int checkExtension(const QString& path, const QString& extension) {
    return path.endsWith(extension, Qt::CaseInsensitive) ? 1 : 0;
}

LcdDimension get_lcd_dimension(uint32_t type) {
    const uint32_t half = type >> 16;
    if (half == 0x6500 || type == 0x68000000) return {480, 272};
    if (half == 0x6520) return {272, 480};
    return {320, 240};
}

bool is_atmel(uint32_t type) {
    const uint32_t half = type >> 16;
    return half == 0x6520 || half == 0x6521;
}

bool is_nuvoton(uint32_t type) {
    const uint32_t half = type >> 16;
    return half == 0x6500 || half == 0x6501 || type == 0x68000000;
}

int check_nuvoton_series_splash(uint32_t type, const QByteArray& data) {
    if (data.size() < kNuvotonHeaderBytes) return 0;
    const uint64_t length = Le32(data.constData() + 12);
    const uint32_t sum = Le32(data.constData() + 16);
    const LcdDimension lcd = get_lcd_dimension(type);
    if (length == 0 || length > uint64_t{2} * lcd.width * lcd.height ||
        kNuvotonHeaderBytes + length > static_cast<uint64_t>(data.size()))
        return 0;
    uint32_t total = 0;
    for (uint64_t i = 0; i < length / 4; ++i)
        total += Le32(data.constData() + kNuvotonHeaderBytes + 4 * i);
    return total == sum ? 1 : 0;
}

int check_atmel_series_splash(uint32_t type, const QByteArray& data) {
    if (!LzoReady()) return 0;
    // Bounded: a stream that unpacks to more than the limit, or is broken, is refused.
    std::vector<unsigned char> picture(kMaxAtmelSplashBytes);
    lzo_uint size = picture.size();
    if (lzo1x_decompress_safe(reinterpret_cast<const unsigned char*>(data.constData()),
                              static_cast<lzo_uint>(data.size()), picture.data(), &size,
                              nullptr) != LZO_E_OK ||
        size < kAtmelPictureHeaderAt + 10)
        return 0;
    const char* p = reinterpret_cast<const char*>(picture.data()) + kAtmelPictureHeaderAt;
    const LcdDimension lcd = get_lcd_dimension(type);
    return p[0] == 'B' && p[1] == 'M' && Le32(p + 2) == static_cast<uint32_t>(lcd.width) &&
                   Le32(p + 6) == static_cast<uint32_t>(lcd.height)
               ? 1
               : 0;
}

int check_splash(uint32_t type, const QByteArray& data) {
    if (is_atmel(type)) return check_atmel_series_splash(type, data);
    if (is_nuvoton(type)) return check_nuvoton_series_splash(type, data);
    return 1;
}

int load_and_check_splash(const QString& path, uint32_t type) {
    QByteArray data;
    if (!ReadWholeFile(path, data)) return 0;
    return check_splash(type, data);
}

}  // namespace vmset
