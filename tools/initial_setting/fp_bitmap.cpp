/*
 * Builds the bytes of a BMP file for a terminal picture and writes them to disk. The descriptor
 * table gives width, height and bit depth by image type; the header is computed from one row of
 * it, and the save puts the header and the raw picture bytes one after the other.
 */
#include "fp_bitmap.h"

#include <QFile>

#include "platform/byte_order.h"
#include "platform/regular_qfile.h"

namespace vmset {

// Every picture row here is a multiple of four bytes long (272 * 24 / 8 = 816), so the saved rows
// need no BMP padding.
const BitmapDescriptor gBitmapDescriptor[kImageTypes] = {
    {0, 0, 0},      {256, 256, 8},  {320, 240, 8},  {640, 480, 8},
    {480, 272, 24}, {272, 480, 24}, {320, 240, 24},
};

int PictureBytes(const BitmapDescriptor& d) {
    return d.width * d.height * d.bits / 8;
}

QByteArray MakeFpBitmap(const BitmapDescriptor& d) {
    QByteArray h(kFpBitmapHeaderSize, '\0');
    const uint32_t picture = static_cast<uint32_t>(PictureBytes(d));
    h[0] = 'B';
    h[1] = 'M';
    platform::PutLe32(h.data() + 2, kFpBitmapHeaderSize + picture);
    // The pixels start behind 14 + 40 header bytes and 256 * 4 palette bytes: 1078.
    platform::PutLe32(h.data() + 10, kFpBitmapHeaderSize);
    platform::PutLe32(h.data() + 14, 40);
    platform::PutLe32(h.data() + 18, static_cast<uint32_t>(d.width));
    platform::PutLe32(h.data() + 22,
                      static_cast<uint32_t>(-d.height));  // negative: the top row comes first
    platform::PutLe16(h.data() + 26, 1);
    platform::PutLe16(h.data() + 28, static_cast<uint16_t>(d.bits));
    platform::PutLe32(h.data() + 34, picture);
    // The grey palette, kept for 24-bit pictures as well.
    for (int i = 0; i < 256; ++i) {
        h[54 + 4 * i] = h[55 + 4 * i] = h[56 + 4 * i] = static_cast<char>(i);
    }
    return h;
}

int fp_bmp_save(const QString& path, const QByteArray& header, const QByteArray& picture) {
    QFile file(path);
    if (!platform::OpenRegularFile(file, QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    return file.write(header) == header.size() && file.write(picture) == picture.size() ? 1 : 0;
}

}  // namespace vmset
