// The pictures the tool fetches from a terminal: their sizes by image type, and FP_BITMAP, the
// BMP header written in front of a saved picture (rows top first, a grey palette).
#pragma once

#include <QByteArray>
#include <QString>

namespace vmset {

struct BitmapDescriptor {
    int width;
    int height;
    int bits;
};

constexpr int kImageTypes = 7;  // type 0: no picture yet
extern const BitmapDescriptor gBitmapDescriptor[kImageTypes];

constexpr int kFpBitmapHeaderSize = 1078;
constexpr int kImageBufferSize = 480 * 272 * 3;

// The bytes of a picture of the descriptor's size.
int PictureBytes(const BitmapDescriptor& d);
QByteArray MakeFpBitmap(const BitmapDescriptor& d);
// Writes the header and the picture's bytes; 0 when the file cannot be written.
int fp_bmp_save(const QString& path, const QByteArray& header, const QByteArray& picture);

}  // namespace vmset
