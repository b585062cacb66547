/*
 * Prepares splash pictures for terminals and checks ready-made ones. _encodeBMP24to16 turns a
 * 24-bit bitmap into a small header followed by 16-bit pixels, using the AVX2 row encoder where
 * the processor has it and the plain one elsewhere. qzcompress_splash packs data into LZO blocks
 * behind a table of their sizes. For ready-made files, load_and_check_splash reads a bounded part
 * and check_splash picks the check by terminal type.
 */
#include "splash_codec.h"

#include <lzo/lzo1x.h>

#include <QtEndian>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/byte_order.h"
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

void EncodeRowPlain(const uint8_t* src, uint16_t* dst, int width) {
    for (int x = 0; x < width; ++x) {
        const uint8_t b = src[3 * x], g = src[3 * x + 1], r = src[3 * x + 2];
        // Blue takes the top five bits, green the middle six and red the low five: pure blue gives
        // 0xF800, pure red 0x001F. EncodeRowAvx2 must produce the same values.
        dst[x] = qToLittleEndian(static_cast<uint16_t>((b >> 3) << 11 | (g >> 2) << 5 | r >> 3));
    }
}

#if defined(__x86_64__)
// Sixteen pixels at a time with AVX2, where the processor has it: the plain loop cannot gather
// the three-byte pixels into vector lanes. Each 128-bit half takes eight pixels (24 bytes) from
// two overlapping loads (bytes 0-15 and 8-23); the masks pick blue and green, and red, into
// 16-bit lanes from whichever load holds them.
struct RowMasks {
    std::array<int8_t, 32> bg_low, bg_high, r_low, r_high;
};

// Builds shuffle masks in which -1 makes the shuffle write a zero byte. Each wanted byte is picked
// by just one of the low and high masks, so OR-ing the two shuffled loads puts the pixels
// together.
constexpr RowMasks MakeRowMasks() {
    RowMasks m{};
    for (int half = 0; half < 2; ++half)
        for (int i = 0; i < 8; ++i) {
            const int at = 16 * half + 2 * i;
            const int b = 3 * i, g = 3 * i + 1, r = 3 * i + 2;
            // The high load starts at byte 8, hence the - 8. Pixel 5 straddles the loads: blue is
            // byte 15 of the low one, green (byte 16) is byte 8 of the high one and red (byte 17)
            // is byte 9.
            m.bg_low[at] = static_cast<int8_t>(b < 16 ? b : -1);
            m.bg_low[at + 1] = static_cast<int8_t>(g < 16 ? g : -1);
            m.bg_high[at] = static_cast<int8_t>(b < 16 ? -1 : b - 8);
            m.bg_high[at + 1] = static_cast<int8_t>(g < 16 ? -1 : g - 8);
            m.r_low[at] = static_cast<int8_t>(r < 16 ? r : -1);
            // A zero upper byte leaves red alone in its lane, so the encoder can shift it without
            // masking.
            m.r_low[at + 1] = -1;
            m.r_high[at] = static_cast<int8_t>(r < 16 ? -1 : r - 8);
            m.r_high[at + 1] = -1;
        }
    return m;
}
constexpr RowMasks kRowMasks = MakeRowMasks();

// The target attribute enables AVX2 for this function alone, so the rest of the file still runs on
// processors without it.
__attribute__((target("avx2"))) inline __m256i LoadMask(const std::array<int8_t, 32>& m) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m.data()));
}

// The byte shuffle works within each 128-bit half, so the halves are loaded separately, each
// starting at its own group of eight pixels.
__attribute__((target("avx2"))) inline __m256i LoadHalves(const uint8_t* low, const uint8_t* high) {
    return _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

__attribute__((target("avx2"))) void EncodeRowAvx2(const uint8_t* src, uint16_t* dst, int width) {
    const __m256i bg_low = LoadMask(kRowMasks.bg_low), bg_high = LoadMask(kRowMasks.bg_high);
    const __m256i r_low = LoadMask(kRowMasks.r_low), r_high = LoadMask(kRowMasks.r_high);
    // Blue sits in the low byte of a lane and green in the high one. The masks keep the top five
    // and top six bits, which the shifts move into place: 0x00F8 << 8 is 0xF800, and 0xFC00 >> 5
    // is 0x07E0.
    const __m256i blue = _mm256_set1_epi16(0x00F8);
    const __m256i green = _mm256_set1_epi16(static_cast<int16_t>(0xFC00));
    int x = 0;
    // Sixteen pixels are 48 bytes; the four loads stay inside them.
    for (; x + 16 <= width; x += 16) {
        const uint8_t* p = src + 3 * x;
        const __m256i low = LoadHalves(p, p + 24), high = LoadHalves(p + 8, p + 32);
        const __m256i bg =
            _mm256_or_si256(_mm256_shuffle_epi8(low, bg_low), _mm256_shuffle_epi8(high, bg_high));
        const __m256i r =
            _mm256_or_si256(_mm256_shuffle_epi8(low, r_low), _mm256_shuffle_epi8(high, r_high));
        const __m256i v =
            _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi16(_mm256_and_si256(bg, blue), 8),
                                            _mm256_srli_epi16(_mm256_and_si256(bg, green), 5)),
                            _mm256_srli_epi16(r, 3));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + x), v);
    }
    // The 0 to 15 pixels left over go through the plain loop, as a full vector load would read
    // past the row.
    EncodeRowPlain(src + 3 * x, dst + x, width - x);
}
#endif

using RowEncoder = void (*)(const uint8_t*, uint16_t*, int);

RowEncoder PickRowEncoder() {
#if defined(__x86_64__)
    // Asked at run time, since the build does not know the processor it will run on.
    if (__builtin_cpu_supports("avx2")) return EncodeRowAvx2;
#endif
    return EncodeRowPlain;
}

// Initialises LZO on the first call and remembers the outcome; both the packing and the unpacking
// code ask here first.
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
        // Also the text for kBitmapTruncated.
        default:
            return "Invalid bitmap file!";
    }
}

// Every check comes before the first change to encoded, so on an error code the caller's buffer is
// as it was.
int _encodeBMP24to16(const QByteArray& bitmap, QByteArray& encoded) {
    const char* b = bitmap.constData();
    // Needs only two bytes, so a short file of another kind is reported as no bitmap, and a short
    // one starting with BM as truncated.
    if (bitmap.size() < 2 || b[0] != 'B' || b[1] != 'M') return kBitmapNotBitmap;
    if (bitmap.size() < kBitmapHeaderBytes) return kBitmapTruncated;
    if (platform::GetLe16(b + 28) != 24) return kBitmapNot24Bit;
    if (platform::GetLe32(b + 30) != 0) return kBitmapCompressed;
    const int32_t width = static_cast<int32_t>(platform::GetLe32(b + 18));
    const int32_t height = static_cast<int32_t>(platform::GetLe32(b + 22));
    // A negative (top-down) height is out of range as well.
    if (width < 1 || width > kMaxSplashWidth || height < 1 || height > kMaxSplashHeight)
        return kBitmapDimension;
    const uint64_t offset = platform::GetLe32(b + 10);
    // Bitmap rows are padded to a multiple of four bytes: a width of 5 has 15 bytes of pixels and
    // a stride of 16. The 64-bit types keep the sum in the size check from wrapping on a huge
    // offset.
    const uint64_t stride = (uint64_t{3} * width + 3) / 4 * 4;
    if (offset + stride * height > static_cast<uint64_t>(bitmap.size())) return kBitmapTruncated;

    encoded.resize(kSplashHeaderBytes + 2 * width * height);
    char* out = encoded.data();
    out[0] = 'B';
    out[1] = 'M';
    for (int i = 0; i < 4; ++i) {
        // Width and height go out as 32-bit numbers, low byte first.
        out[2 + i] = static_cast<char>(width >> (8 * i));
        out[6 + i] = static_cast<char>(height >> (8 * i));
    }
    static const RowEncoder encode_row = PickRowEncoder();
    auto* pixels = reinterpret_cast<uint16_t*>(out + kSplashHeaderBytes);
    for (int row = 0; row < height; ++row) {
        // The file holds the bottom row first.
        encode_row(reinterpret_cast<const uint8_t*>(b + offset + stride * (height - 1 - row)),
                   pixels + row * width, width);
    }
    return kBitmapOk;
}

// Appends to out and keeps what it already holds: a 32-bit block count, one 32-bit size per block,
// then the blocks back to back. Without LZO or with a negative length nothing is added; a length
// of 0 adds just a count of 0.
void qzcompress_splash(const char* data, int length, QByteArray& out) {
    if (!LzoReady() || length < 0) return;
    // Rounds up, so a single byte beyond a full block makes another block.
    const int count = (length + kSplashBlockBytes - 1) / kSplashBlockBytes;
    // Kept per thread: the work memory needs no clearing, and neither buffer is worth
    // allocating for every picture.
    thread_local std::vector<unsigned char> work(kLzoWorkBytes);
    thread_local std::vector<unsigned char> last(kSplashBlockBytes);
    const qsizetype table_at = out.size();
    const qsizetype blocks_at = table_at + 4 * (1 + qsizetype{count});
    // Makes room for the worst case in one go, because the pointers taken below would not survive
    // another resize.
    out.resize(blocks_at + qsizetype{count} * kPackedBound);
    char* table = out.data() + table_at;
    platform::PutLe32(table, static_cast<uint32_t>(count));
    auto* packed = reinterpret_cast<unsigned char*>(out.data() + blocks_at);
    for (int i = 0; i < count; ++i) {
        const int take = std::min(kSplashBlockBytes, length - i * kSplashBlockBytes);
        const auto* block = reinterpret_cast<const unsigned char*>(data) + i * kSplashBlockBytes;
        if (take < kSplashBlockBytes) {
            // The last block is filled up with zeros.
            std::memcpy(last.data(), block, static_cast<size_t>(take));
            // The buffer outlives the call, so without this the tail of an earlier picture would
            // end up in the output.
            std::fill(last.begin() + take, last.end(), 0);
            block = last.data();
        }
        lzo_uint size = 0;
        lzo1x_1_compress(block, kSplashBlockBytes, packed, &size, work.data());
        // A block that LZO does not make smaller is stored unpacked. Its size in the table tells
        // the two apart: exactly kSplashBlockBytes means raw, less means packed.
        if (size >= static_cast<lzo_uint>(kSplashBlockBytes)) {
            std::memcpy(packed, block, kSplashBlockBytes);
            size = kSplashBlockBytes;
        }
        platform::PutLe32(table + 4 * (1 + i), static_cast<uint32_t>(size));
        packed += size;
    }
    // Cuts off the part of the worst-case room that the blocks did not use.
    out.truncate(reinterpret_cast<char*>(packed) - out.constData());
}

// Compares the end of the path only, so the extension needs its dot: "bmp" alone would also match
// a name ending in "xbmp".
int checkExtension(const QString& path, const QString& extension) {
    return path.endsWith(extension, Qt::CaseInsensitive) ? 1 : 0;
}

LcdDimension get_lcd_dimension(uint32_t type) {
    // The upper 16 bits decide, so 0x65201234 gives 272 x 480; 0x68000000 must match in full.
    // Everything else gets 320 x 240.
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
    const uint64_t length = platform::GetLe32(data.constData() + 12);
    const uint32_t sum = platform::GetLe32(data.constData() + 16);
    const LcdDimension lcd = get_lcd_dimension(type);
    // The limit is two bytes per pixel, 261120 for 480 x 272. Together with the file size test it
    // keeps the summing loop within data.
    if (length == 0 || length > uint64_t{2} * lcd.width * lcd.height ||
        kNuvotonHeaderBytes + length > static_cast<uint64_t>(data.size()))
        return 0;
    // Adds up little-endian 32-bit words, wrapping at 32 bits as the stored sum must.
    uint32_t total = 0;
    for (uint64_t i = 0; i < length / 4; ++i)
        total += platform::GetLe32(data.constData() + kNuvotonHeaderBytes + 4 * i);
    return total == sum ? 1 : 0;
}

int check_atmel_series_splash(uint32_t type, const QByteArray& data) {
    if (!LzoReady()) return 0;
    // Bounded: a stream that unpacks to more than the limit, or is broken, is refused.
    std::vector<unsigned char> picture(kMaxAtmelSplashBytes);
    // Goes in as the buffer's capacity and comes back as the unpacked length.
    lzo_uint size = picture.size();
    if (lzo1x_decompress_safe(reinterpret_cast<const unsigned char*>(data.constData()),
                              static_cast<lzo_uint>(data.size()), picture.data(), &size,
                              nullptr) != LZO_E_OK ||
        size < kAtmelPictureHeaderAt + 10)
        return 0;
    // Expects the header that _encodeBMP24to16 writes: the letters BM, then width and height.
    // These ten bytes are why at least 22 unpacked bytes are required.
    const char* p = reinterpret_cast<const char*>(picture.data()) + kAtmelPictureHeaderAt;
    const LcdDimension lcd = get_lcd_dimension(type);
    return p[0] == 'B' && p[1] == 'M' &&
                   platform::GetLe32(p + 2) == static_cast<uint32_t>(lcd.width) &&
                   platform::GetLe32(p + 6) == static_cast<uint32_t>(lcd.height)
               ? 1
               : 0;
}

int check_splash(uint32_t type, const QByteArray& data) {
    if (is_atmel(type)) return check_atmel_series_splash(type, data);
    if (is_nuvoton(type)) return check_nuvoton_series_splash(type, data);
    // Types in neither group have no check of their own and are accepted.
    return 1;
}

int load_and_check_splash(const QString& path, uint32_t type) {
    // Only as much is read as a check can look at: an Atmel file longer than kReadySplashCheckBytes
    // is no stream that unpacks within its limit, and the Nuvoton check reads its header and
    // data alone.
    QByteArray data;
    // The one byte beyond the limit shows whether the file is longer than allowed or just fits.
    if (!ReadFileStart(path, kReadySplashCheckBytes + 1, data)) return 0;
    if (is_atmel(type) && data.size() > kReadySplashCheckBytes) return 0;
    return check_splash(type, data);
}

}  // namespace vmset
