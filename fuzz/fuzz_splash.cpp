// The initial-setting tool's splash formats on files of any shape: the BMP conversion, the
// block compression (each block unpacks to its input) and the ready-file checks of both LCD
// series, whose LZO1X unpacking stays within its bound.
#include <lzo/lzo1x.h>

#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "splash_codec.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

// Copied because the offset may not be aligned for a 32-bit read; the bytes are taken in host
// order.
uint32_t Word(const char* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A type code, then the file.
    if (size < 4) return 0;
    // The top byte is widened first, since 0x80 or more shifted by 24 does not fit a signed int.
    const uint32_t type = data[0] | data[1] << 8 | data[2] << 16 | uint32_t{data[3]} << 24;
    const QByteArray file(reinterpret_cast<const char*>(data + 4),
                          static_cast<qsizetype>(size - 4));

    const int ok = vmset::check_splash(type, file);
    Check(ok == 0 || ok == 1);

    QByteArray encoded;
    const int error = vmset::_encodeBMP24to16(file, encoded);
    Check(error >= 0 && error <= 5);
    if (error != 0) return 0;
    // The encoded picture has two leading bytes, the width at 2, the height at 6 and the pixels
    // from 10, two bytes each.
    const int width = static_cast<int>(Word(encoded.constData() + 2));
    const int height = static_cast<int>(Word(encoded.constData() + 6));
    // Bounding the sides first keeps the size product small: at most 10 + 2 * 320 * 240 = 153610.
    Check(width >= 1 && width <= 320 && height >= 1 && height <= 240);
    Check(encoded.size() == 10 + 2 * width * height);

    const QByteArray pixels = encoded.mid(10);
    QByteArray packed;
    vmset::qzcompress_splash(pixels.constData(), static_cast<int>(pixels.size()), packed);
    const int count = static_cast<int>(Word(packed.constData()));
    // Rounded up: pixels one byte longer than a block make two blocks.
    Check(count == (pixels.size() + vmset::kSplashBlockBytes - 1) / vmset::kSplashBlockBytes);
    // Packed data is the block count, one 32-bit length per block, then the blocks end to end.
    qsizetype at = 4 + 4 * qsizetype{count};
    std::vector<unsigned char> block(vmset::kSplashBlockBytes);
    for (int i = 0; i < count; ++i) {
        const uint32_t n = Word(packed.constData() + 4 + 4 * i);
        // Checked before the block is touched, so a wrong length traps here instead of causing a
        // read past the packed data.
        Check(n <= static_cast<uint32_t>(vmset::kSplashBlockBytes) && at + n <= packed.size());
        lzo_uint out = block.size();
        // A length equal to the full block size marks a block stored as is; a shorter one is
        // compressed.
        if (n == static_cast<uint32_t>(vmset::kSplashBlockBytes)) {
            std::memcpy(block.data(), packed.constData() + at, n);
        } else {
            // out goes in as the room in block and comes back as the bytes written, which must
            // fill the block.
            Check(lzo1x_decompress_safe(
                      reinterpret_cast<const unsigned char*>(packed.constData()) + at, n,
                      block.data(), &out, nullptr) == LZO_E_OK);
            Check(out == block.size());
        }
        const qsizetype from = qsizetype{i} * vmset::kSplashBlockBytes;
        const qsizetype take = std::min<qsizetype>(vmset::kSplashBlockBytes, pixels.size() - from);
        Check(std::memcmp(block.data(), pixels.constData() + from, static_cast<size_t>(take)) == 0);
        // The last block may hold fewer pixel bytes; the rest must unpack to zeros.
        for (size_t k = static_cast<size_t>(take); k < block.size(); ++k) Check(block[k] == 0);
        at += n;
    }
    Check(at == packed.size());
    return 0;
}
