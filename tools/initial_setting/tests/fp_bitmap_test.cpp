// FP_BITMAP headers against the bytes worked out by hand, and a saved picture.
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "fp_bitmap.h"

namespace {

// mid() cuts the slice at the end of the array, so a header that is too short gives a shorter
// slice and a failed comparison, not a read past the end.
QByteArray At(const QByteArray& b, int at, int n) {
    return b.mid(at, n);
}

TEST(FpBitmap, HeadersByImageType) {
    // The lengths are spelled out because the bytes hold zeros, and a plain literal would end at
    // the first one. Numbers are low byte first: 36 04 01 00 is 0x10436 = 66614, the whole file.
    // Heights are negative, so rows run from the top down: 00 FF FF FF is -256 and 20 FE FF FF is
    // -480.
    struct Case {
        int type;
        QByteArray size;    // offset 2
        QByteArray height;  // offset 22
        QByteArray bits;    // offset 28
    } const cases[] = {
        {1, QByteArray("\x36\x04\x01\x00", 4), QByteArray("\x00\xFF\xFF\xFF", 4),
         QByteArray("\x08\x00", 2)},
        {5, QByteArray("\x36\xFE\x05\x00", 4), QByteArray("\x20\xFE\xFF\xFF", 4),
         QByteArray("\x18\x00", 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const QByteArray h = vmset::MakeFpBitmap(vmset::gBitmapDescriptor[c.type]);
        // 14 bytes of file header, 40 of info header and 256 palette entries of 4 bytes make 1078.
        // The 24-bit type carries the palette too.
        ASSERT_EQ(h.size(), 1078);
        EXPECT_EQ(At(h, 0, 6), QByteArray("BM") + c.size);
        EXPECT_EQ(At(h, 10, 4), QByteArray("\x36\x04\x00\x00", 4));
        EXPECT_EQ(At(h, 14, 4), QByteArray("\x28\x00\x00\x00", 4));
        EXPECT_EQ(At(h, 22, 4), c.height);
        EXPECT_EQ(At(h, 26, 2), QByteArray("\x01\x00", 2));
        EXPECT_EQ(At(h, 28, 2), c.bits);
        EXPECT_EQ(At(h, 30, 4), QByteArray(4, '\0'));
        EXPECT_EQ(At(h, 54 + 4 * 0x80, 4), QByteArray("\x80\x80\x80\x00", 4));
        EXPECT_EQ(At(h, 54 + 4 * 0xFF, 4), QByteArray("\xFF\xFF\xFF\x00", 4));
    }
    // 256 x 256 x 8: 66,614 bytes in all; 272 x 480 x 24: 392,758.
    EXPECT_EQ(1078 + vmset::PictureBytes(vmset::gBitmapDescriptor[1]), 66614);
    EXPECT_EQ(1078 + vmset::PictureBytes(vmset::gBitmapDescriptor[5]), 392758);
}

TEST(FpBitmap, SavesHeaderAndPicture) {
    QTemporaryDir dir;
    const auto& d = vmset::gBitmapDescriptor[6];
    const QByteArray picture(vmset::PictureBytes(d), '\x42');
    ASSERT_EQ(vmset::fp_bmp_save(dir.filePath("image-0000.bmp"), vmset::MakeFpBitmap(d), picture),
              1);
    QFile f(dir.filePath("image-0000.bmp"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray all = f.readAll();
    EXPECT_EQ(all.size(), 1078 + 320 * 240 * 3);
    // 1078 + 230400 = 231478 = 0x38836.
    EXPECT_EQ(At(all, 2, 4), QByteArray("\x36\x88\x03\x00", 4));
    EXPECT_EQ(vmset::fp_bmp_save(dir.filePath("no/such/dir/x.bmp"), {}, {}), 0);
}

}  // namespace
