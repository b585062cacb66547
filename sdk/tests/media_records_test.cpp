// The picture loader, the company name's ink box and packing, and the sensor resampler, on
// inputs built by hand.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "bitmap_loader.h"
#include "company_name.h"
#include "sensor_image.h"

namespace {

using namespace sdk;
using Bytes = std::vector<uint8_t>;

// Writes v low byte first, so 54 becomes 36 00 00 00. The vector must already reach at + 4;
// nothing is grown here.
void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A bitmap file header for width x height at bits per pixel, followed by rows.
Bytes BitmapFile(int32_t width, int32_t height, uint16_t bits, const Bytes& rows) {
    // Sized whole at once: GCC 12 misreads an insert at the end of a 54-byte vector as a copy
    // past its bounds (-Warray-bounds).
    Bytes f(54 + rows.size(), 0);
    f[0] = 'B';
    f[1] = 'M';
    Put32(f, 2, static_cast<uint32_t>(54 + rows.size()));
    // Pixels start right after the 14-byte file header and the 40-byte information header.
    Put32(f, 10, 54);
    Put32(f, 14, 40);
    Put32(f, 18, static_cast<uint32_t>(width));
    // A negative height keeps its two's complement bits through the cast: -2 is stored as FE FF FF
    // FF.
    Put32(f, 22, static_cast<uint32_t>(height));
    f[26] = 1;
    // One byte is enough for the depths used here, 24 and 32; the high byte stays 0.
    f[28] = static_cast<uint8_t>(bits);
    std::copy(rows.begin(), rows.end(), f.begin() + 54);
    return f;
}

// Serves the file from memory through the read callback and passes on the loader's result code.
int Load(const Bytes& file, uint32_t width, uint32_t height, Bytes* rgb) {
    return LoadBitmap(
        file.size(),
        [&](uint64_t at, void* to, size_t n) {
            // Comparing n with what is left, after checking at, avoids the overflow that at + n
            // could have.
            if (at > file.size() || n > file.size() - at) return false;
            std::memcpy(to, file.data() + at, n);
            return true;
        },
        width, height, rgb);
}

// Red, green over blue, white; rows padded to 8 bytes, pixels blue, green, red.
const Bytes kTopRow = {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0, 0};
const Bytes kBottomRow = {0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0, 0};
// The same four pixels as the loader must return them: red, green, blue, white, with the padding
// dropped and blue and red swapped, so 00 00 FF in the file becomes FF 00 00.
const Bytes kTwoByTwo = {0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};

Bytes Cat(const Bytes& a, const Bytes& b) {
    Bytes c = a;
    c.insert(c.end(), b.begin(), b.end());
    return c;
}

// A positive height means the file stores the bottom row first, a negative one the top row first.
// Both files hold the same picture and must give the same bytes.
TEST(BitmapLoader, EitherWayUpGivesRowsTopFirst) {
    Bytes rgb;
    EXPECT_EQ(Load(BitmapFile(2, 2, 24, Cat(kBottomRow, kTopRow)), 2, 2, &rgb), 0);
    EXPECT_EQ(rgb, kTwoByTwo);
    // Emptied so that the first result cannot satisfy the second comparison.
    rgb.clear();
    EXPECT_EQ(Load(BitmapFile(2, -2, 24, Cat(kTopRow, kBottomRow)), 2, 2, &rgb), 0);
    EXPECT_EQ(rgb, kTwoByTwo);
}

// Each case spoils one property of a good 2 x 2 file, except the one that spoils two to pin the
// order of the checks. The codes expected are 2 for a bad length, signature or missing data, 3 for
// the wrong size, 4 for the depth and 5 for compression.
TEST(BitmapLoader, UnfitFiles) {
    const Bytes rows = Cat(kBottomRow, kTopRow);
    Bytes compressed = BitmapFile(2, 2, 24, rows);
    compressed[30] = 1;
    Bytes notBm = BitmapFile(2, 2, 24, rows);
    notBm[0] = 'X';
    Bytes tooLong = BitmapFile(2, 2, 24, rows);
    // The limit for 2 x 2 is 12 + 1078 = 1090 bytes. The good file has 70, so resize adds zeros
    // after the rows, and the loader must accept such a tail up to the limit.
    tooLong.resize(2 * 2 * 3 + 1078 + 1);
    Bytes atLimit = BitmapFile(2, 2, 24, rows);
    atLimit.resize(2 * 2 * 3 + 1078);
    Bytes truncated = BitmapFile(2, 2, 24, rows);
    // The byte removed is row padding, not a pixel, and the file must still be refused.
    truncated.pop_back();
    // Both the width and the depth are wrong; result 4 rather than 3 shows that the depth is
    // checked first.
    Bytes wideAndDeep = BitmapFile(3, 2, 32, rows);
    struct Case {
        const char* name;
        Bytes file;
        int result;
    };
    const Case cases[] = {
        {"within the length limit", atLimit, 0},
        {"one byte over the length limit", tooLong, 2},
        {"no BM", notBm, 2},
        {"32 bits per pixel", BitmapFile(2, 2, 32, rows), 4},
        {"compressed", compressed, 5},
        {"one pixel narrower", BitmapFile(1, 2, 24, rows), 3},
        {"one row short", BitmapFile(2, 1, 24, rows), 3},
        {"height 0", BitmapFile(2, 0, 24, rows), 3},
        {"bits checked before width", wideAndDeep, 4},
        {"last row one byte short", truncated, 2},
        {"header only", BitmapFile(2, 2, 24, {}), 2},
        {"shorter than its header", Bytes{'B', 'M', 0, 0}, 2},
        {"empty", Bytes{}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A marker value: a refused file must leave the caller's vector as it was.
        Bytes rgb = {9};
        EXPECT_EQ(Load(c.file, 2, 2, &rgb), c.result);
        if (c.result) {
            EXPECT_EQ(rgb, Bytes{9});
        }
    }
}

// A screen size the file names in its header never reaches the allocator unless every row
// is there: a 54-byte file claiming 65535 x 65535 is refused without reading pixels.
TEST(BitmapLoader, HugeScreenWithShortFileAllocatesNothing) {
    Bytes rgb;
    // A row of 65535 pixels takes 196605 bytes, padded to 196608, so the claimed picture would
    // need about 12.9 GB.
    EXPECT_EQ(Load(BitmapFile(65535, 65535, 24, {}), 65535, 65535, &rgb), 2);
    EXPECT_TRUE(rgb.empty());
}

// Holds a blank canvas on the heap and lets a test set single pixels. Ink does not check its
// arguments, so row and column must lie inside the canvas. The reference from operator* is valid
// as long as this object lives.
class Canvas {
  public:
    Canvas() : c_(std::make_unique<NameCanvas>()) { c_->fill(0); }
    Canvas& Ink(int row, int column) {
        (*c_)[row * kCanvasWidth + column] = 1;
        return *this;
    }
    const NameCanvas& operator*() const { return *c_; }

  private:
    std::unique_ptr<NameCanvas> c_;
};

// The box reaches one pixel beyond the ink on each side, stopping at the canvas edges, and covers
// at most 34 rows, so bottom is at most top + 33. Columns are searched within those rows alone;
// left 959 with right 0 means that no ink was found there.
TEST(CompanyNameBox, InkBoxes) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> ink;  // row, column
        InkBox box;                            // left, top, right, bottom
    };
    std::vector<std::pair<int, int>> tall;
    // Ink on rows 5 to 60 puts top at 4, and the cut puts bottom at 4 + 33 = 37 instead of 61.
    for (int row = 5; row <= 60; ++row) tall.emplace_back(row, 30);
    const Case cases[] = {
        {"lone pixel at row 10, column 8", {{10, 8}}, {7, 9, 9, 11}},
        {"ink in row 0", {{0, 100}}, {99, 0, 101, 1}},
        {"ink in column 0 and column 959", {{20, 0}, {21, 959}}, {0, 19, 959, 22}},
        {"ink over more than 34 rows", tall, {29, 4, 31, 37}},
        {"ink in row 67: bottom 0 becomes 33", {{67, 5}}, {959, 66, 0, 33}},
        {"blank canvas", {}, {959, 67, 0, 33}},
        {"ink below the cut is not in the columns", {{5, 40}, {50, 900}}, {39, 4, 41, 37}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas;
        for (auto [row, column] : c.ink) canvas.Ink(row, column);
        const InkBox box = FindInkBox(*canvas);
        EXPECT_EQ(box.left, c.box.left);
        EXPECT_EQ(box.top, c.box.top);
        EXPECT_EQ(box.right, c.box.right);
        EXPECT_EQ(box.bottom, c.box.bottom);
    }
}

// The box's top, row 9, becomes the first stored row, but its left edge does not shift the
// columns: a stored row is the full 960 columns in 120 bytes, so row 10, column 8 lands in byte
// 120 + 1.
TEST(CompanyNameBox, PackingStartsWithTheBlankRowAbove) {
    Canvas canvas;
    canvas.Ink(10, 8);
    Bytes bitmap(kNameBitmapSize, 0);
    PackNameRows(*canvas, FindInkBox(*canvas), bitmap.data());
    Bytes expected(kNameBitmapSize, 0);
    expected[121] = 0x01;  // row 10 is the second row stored; column 8 is bit 0 of byte 1
    EXPECT_EQ(bitmap, expected);
}

TEST(CompanyNameBox, PackingBitOrderAndRowCut) {
    Canvas canvas;
    // Odd rows get column 9 and even rows column 959, so a row stored in the wrong place shows up
    // in the wrong byte.
    for (int row = 1; row <= 50; ++row) canvas.Ink(row, row % 2 ? 9 : 959);
    canvas.Ink(1, 0);
    // The fill tells bytes written as blank, which become 0, from bytes left alone, which stay
    // 0xEE.
    Bytes bitmap(kNameBitmapSize, 0xEE);
    const InkBox box = FindInkBox(*canvas);
    // The byte offsets below hold only if storing starts at canvas row 0, hence the assertions
    // that stop the test.
    ASSERT_EQ(box.top, 0);
    ASSERT_EQ(box.bottom, 33);
    PackNameRows(*canvas, box, bitmap.data());
    EXPECT_EQ(bitmap[0], 0);                 // row 0: blank
    EXPECT_EQ(bitmap[120], 0x01);            // row 1: column 0 in bit 0
    EXPECT_EQ(bitmap[121], 0x02);            // row 1: column 9 in bit 1 of byte 1
    EXPECT_EQ(bitmap[2 * 120 + 119], 0x80);  // row 2: column 959 in bit 7 of byte 119
    EXPECT_EQ(bitmap[33 * 120 + 1], 0x02);   // row 33, the last stored
    EXPECT_EQ(bitmap[34 * 120], 0xEE);       // nothing past 34 rows
}

// Blanks, tabs and line ends go from the end, while leading blanks stay. The cut is at 31 UTF-16
// units.
TEST(CompanyNameText, TrimmedAndCut) {
    EXPECT_EQ(TrimCompanyName(u"  ACME \t\r\n "), u"  ACME");
    EXPECT_EQ(TrimCompanyName(u" \t "), u"");
    const std::u16string forty(40, u'x');
    EXPECT_EQ(TrimCompanyName(forty), std::u16string(31, u'x'));
    // The last character takes two units, 32 in all. A cut at 31 would split the pair, so the
    // whole character goes and 30 units remain.
    std::u16string pair = std::u16string(30, u'y') + u"\U0001F600";
    EXPECT_EQ(TrimCompanyName(pair), std::u16string(30, u'y'));
}

// Points lose their fraction and sign, then become pixels at 4/3 and are rounded: 8 gives 10.67,
// so 11, while 10.9 counts as 10 and gives 13, not 15. In the style, 1 is italic and 2 is bold.
// Without a face the default family is used.
TEST(CompanyNameText, FontFromPointsAndStyle) {
    const std::u16string dejavu = u"DejaVu Sans";
    struct Case {
        const std::u16string* face;
        float points;
        int32_t style;
        const char* family;
        int pixels;
        bool bold, italic;
    };
    const Case cases[] = {
        {nullptr, 8, 0, "MS Sans Serif", 11, false, false},
        {&dejavu, 12, 3, "DejaVu Sans", 16, true, true},
        {&dejavu, 10.9f, 1, "DejaVu Sans", 13, false, true},  // 10 pt: 13.3 pixels
        {&dejavu, 9, 2, "DejaVu Sans", 12, true, false},
        {&dejavu, -12, 0, "DejaVu Sans", 16, false, false},
    };
    for (const Case& c : cases) {
        const NameFont f = NameFontOf(c.face, c.points, c.style);
        EXPECT_EQ(f.family, c.family);
        EXPECT_EQ(f.pixelHeight, c.pixels) << c.points;
        EXPECT_EQ(f.bold, c.bold);
        EXPECT_EQ(f.italic, c.italic);
    }
}

TEST(SensorImage, Sizes) {
    struct Case {
        int32_t width, height;
        bool fits;
    };
    // At width 352 even 600 rows fit, while a narrower image may not exceed 544 rows; zero and
    // negative sizes are refused.
    const Case cases[] = {{352, 544, true}, {352, 10, true}, {352, 600, true},  {351, 544, true},
                          {1, 1, true},     {353, 1, false}, {351, 545, false}, {0, 10, false},
                          {10, 0, false},   {-1, 10, false}, {10, -5, false}};
    for (const Case& c : cases)
        EXPECT_EQ(SensorImageFits(c.width, c.height), c.fits) << c.width << " x " << c.height;
    // At width 352 the size is the whole frame, 352 x 544 = 191488, whatever the height; a
    // narrower image counts width x height.
    EXPECT_EQ(SensorImageBytes(352, 10), 191488u);
    EXPECT_EQ(SensorImageBytes(300, 500), 150000u);
}

// An image without texture has energy 0 everywhere, so the search has nothing to prefer and must
// fall back to the default position.
TEST(SensorImage, UniformImageTakesTheDefaultWindow) {
    const Bytes image(352 * 544, 77);
    Bytes window(kSensorWindowSize);
    const SensorWindow w = ResampleSensorImage(image.data(), 352, 544, window.data());
    EXPECT_EQ(w.energy, 0);
    EXPECT_EQ(w.top, 104);
    EXPECT_EQ(w.left, 24);
    // The default window lies inside the border, where a constant shrinks to itself.
    EXPECT_EQ(window, Bytes(kSensorWindowSize, 77));
}

TEST(SensorImage, SmallImageSitsCentredOnWhite) {
    Bytes image(300 * 500);
    // Values stay within 0 to 198, so no image pixel can be mistaken for the white 255 around it.
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i % 199);
    Bytes frame(kSensorFrameSize);
    PlaceInFrame(image.data(), 300, 500, frame.data());
    // The margins are (352 - 300) / 2 = 26 columns and (544 - 500) / 2 = 22 rows. The first and
    // last pixels are checked together with their neighbours just outside the image.
    EXPECT_EQ(frame[22 * 352 + 26], image[0]);
    EXPECT_EQ(frame[22 * 352 + 25], 255);
    EXPECT_EQ(frame[21 * 352 + 26], 255);
    EXPECT_EQ(frame[(22 + 499) * 352 + 26 + 299], image.back());
    EXPECT_EQ(frame[(22 + 499) * 352 + 26 + 300], 255);
    EXPECT_EQ(frame[(22 + 500) * 352 + 26 + 299], 255);
}

TEST(SensorImage, ShrinkMirrorsIntoABorderOf254) {
    Bytes frame(kSensorFrameSize, 200);
    // Marking frame column 0 alone makes the mirroring visible: it must come out at the right end
    // of the shrunk row.
    for (int row = 0; row < 544; ++row) frame[row * 352] = 7;
    Bytes shrunk(kShrunkSize);
    ShrinkFrame(frame.data(), shrunk.data());
    // The first, a middle and the last row inside the border; rows 15 and 448, checked below,
    // already belong to it.
    for (int row : {16, 200, 447}) {
        EXPECT_EQ(shrunk[row * 308 + 291], 7) << row;    // frame column 0
        EXPECT_EQ(shrunk[row * 308 + 290], 200) << row;  // 1.25 columns in
        EXPECT_EQ(shrunk[row * 308 + 292], 254) << row;
        EXPECT_EQ(shrunk[row * 308 + 15], 254) << row;
        EXPECT_EQ(shrunk[row * 308 + 16], 200) << row;
    }
    EXPECT_EQ(shrunk[15 * 308 + 100], 254);
    EXPECT_EQ(shrunk[448 * 308 + 100], 254);
}

// Grey 128 with 2 x 2 checkers of 0 and 255 on rows 250-329, columns 150-209.
Bytes Checkers() {
    Bytes image(352 * 544, 128);
    // Halving with integers gives each 2 x 2 block one value: row 250, column 150 gives 125 + 75 =
    // 200, even, so 255, and column 152 gives 201, so 0.
    for (int r = 250; r <= 329; ++r)
        for (int c = 150; c <= 209; ++c) image[r * 352 + c] = (r / 2 + c / 2) % 2 ? 0 : 255;
    return image;
}

// The texture must pull the window away from the default top 104 and left 24. The exact energy is
// pinned too, so a change in the shrinking or in the energy sum shows up even if the position
// stays the same.
TEST(SensorImage, WindowCentresOnTheTexture) {
    const Bytes image = Checkers();
    Bytes window(kSensorWindowSize);
    const SensorWindow w = ResampleSensorImage(image.data(), 352, 544, window.data());
    EXPECT_EQ(w.energy, 302592);
    EXPECT_EQ(w.top, 116);
    EXPECT_EQ(w.left, 20);
}

}  // namespace
