#include "fp_bitmap.h"

#include <QFile>

namespace vmset {

const BitmapDescriptor gBitmapDescriptor[kImageTypes] = {
    {0, 0, 0},      {256, 256, 8},  {320, 240, 8},  {640, 480, 8},
    {480, 272, 24}, {272, 480, 24}, {320, 240, 24},
};

namespace {

void Put32(QByteArray& b, int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

void Put16(QByteArray& b, int at, uint16_t v) {
    b[at] = static_cast<char>(v);
    b[at + 1] = static_cast<char>(v >> 8);
}

}  // namespace

int PictureBytes(const BitmapDescriptor& d) {
    return d.width * d.height * d.bits / 8;
}

QByteArray MakeFpBitmap(const BitmapDescriptor& d) {
    QByteArray h(kFpBitmapHeaderSize, '\0');
    const uint32_t picture = static_cast<uint32_t>(PictureBytes(d));
    h[0] = 'B';
    h[1] = 'M';
    Put32(h, 2, kFpBitmapHeaderSize + picture);
    Put32(h, 10, kFpBitmapHeaderSize);
    Put32(h, 14, 40);
    Put32(h, 18, static_cast<uint32_t>(d.width));
    Put32(h, 22, static_cast<uint32_t>(-d.height));  // negative: the top row comes first
    Put16(h, 26, 1);
    Put16(h, 28, static_cast<uint16_t>(d.bits));
    Put32(h, 34, picture);
    // The grey palette, kept for 24-bit pictures as well.
    for (int i = 0; i < 256; ++i) {
        h[54 + 4 * i] = h[55 + 4 * i] = h[56 + 4 * i] = static_cast<char>(i);
    }
    return h;
}

int fp_bmp_save(const QString& path, const QByteArray& header, const QByteArray& picture) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    return file.write(header) == header.size() && file.write(picture) == picture.size() ? 1 : 0;
}

}  // namespace vmset
