// The splash formats against vectors worked out by hand: 16-bit pixels, the 1x1 and 2x2
// pictures, the block table, the bitmap errors, and the ready-file checks of both LCD series.
#include <gtest/gtest.h>
#include <lzo/lzo1x.h>

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <random>
#include <vector>

#include "splash_codec.h"

namespace {

using vmset::_encodeBMP24to16;

// Members stand in the byte order of a BMP pixel, so a braced triple reads blue, green, red: {0,
// 0, 0xFF} is red.
struct Bgr {
    uint8_t b, g, r;
};

void Put32(QByteArray& b, int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

uint32_t Get32(const QByteArray& b, int at) {
    uint32_t v = 0;
    // The step through uint8_t keeps a byte such as 0xDD from being sign-extended where char is
    // signed, which would set the higher bits of the result.
    for (int i = 0; i < 4; ++i) v |= uint32_t{static_cast<uint8_t>(b[at + i])} << (8 * i);
    return v;
}

// fromHex skips whatever is not a hex digit, so the blanks in the expected vectors only group the
// fields.
QByteArray Hex(const char* text) {
    return QByteArray::fromHex(text);
}

// A 24-bit BMP; rows given top first, written bottom first, with gap bytes before them.
QByteArray Bitmap(int width, int height, const std::vector<Bgr>& top_first, int gap = 0) {
    // BMP rows are padded to a multiple of four bytes: width 1 gives (3 + 3) / 4 * 4 = 4, width 37
    // gives (111 + 3) / 4 * 4 = 112. The padding stays zero.
    const int stride = (3 * width + 3) / 4 * 4;
    QByteArray b(54 + gap + stride * height, '\0');
    b[0] = 'B', b[1] = 'M';
    Put32(b, 2, static_cast<uint32_t>(b.size()));
    Put32(b, 10, static_cast<uint32_t>(54 + gap));
    Put32(b, 14, 40);
    Put32(b, 18, static_cast<uint32_t>(width));
    Put32(b, 22, static_cast<uint32_t>(height));
    b[26] = 1, b[28] = 24;
    for (int i = 0; i < gap; ++i) b[54 + i] = '\x77';
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Bgr p = top_first.empty() ? Bgr{0, 0, 0} : top_first[size_t(y * width + x)];
            // Row 0 goes to the end of the file: for 2x2 the stride is 8, so the top row starts at
            // 54 + 8 = 62 and the bottom row at 54.
            const int at = 54 + gap + stride * (height - 1 - y) + 3 * x;
            b[at] = static_cast<char>(p.b), b[at + 1] = static_cast<char>(p.g),
            b[at + 2] = static_cast<char>(p.r);
        }
    return b;
}

QByteArray Encode(const QByteArray& bitmap) {
    QByteArray encoded;
    EXPECT_EQ(_encodeBMP24to16(bitmap, encoded), 0);
    return encoded;
}

// The result starts with a 32-bit block count and one 32-bit size for each block, followed by the
// blocks themselves, so the data of a single block begins at byte 8.
QByteArray Compress(const QByteArray& pixels) {
    QByteArray out;
    vmset::qzcompress_splash(pixels.constData(), static_cast<int>(pixels.size()), out);
    return out;
}

QByteArray Unpack(const QByteArray& block, int limit) {
    std::vector<unsigned char> out(static_cast<size_t>(limit));
    // size goes in as the room available and comes back as the length produced. The safe decoder
    // reports an error when the output would pass that room, so limit must cover the whole
    // unpacked block.
    lzo_uint size = out.size();
    EXPECT_EQ(
        lzo1x_decompress_safe(reinterpret_cast<const unsigned char*>(block.constData()),
                              static_cast<lzo_uint>(block.size()), out.data(), &size, nullptr),
        LZO_E_OK);
    return QByteArray(reinterpret_cast<const char*>(out.data()), static_cast<qsizetype>(size));
}

QByteArray Lzo(const QByteArray& data) {
    EXPECT_EQ(lzo_init(), LZO_E_OK);
    std::vector<unsigned char> work(LZO1X_1_MEM_COMPRESS);
    // Data that cannot be compressed grows a little under LZO1X; this is the library's worst case
    // of n + n / 16 + 64 + 3 bytes, needed because the compressor does not check the room itself.
    std::vector<unsigned char> out(static_cast<size_t>(data.size() + data.size() / 16 + 67));
    lzo_uint size = 0;
    lzo1x_1_compress(reinterpret_cast<const unsigned char*>(data.constData()),
                     static_cast<lzo_uint>(data.size()), out.data(), &size, work.data());
    return QByteArray(reinterpret_cast<const char*>(out.data()), static_cast<qsizetype>(size));
}

TEST(SplashCodec, SixteenBitPixelsPutBlueOnTop) {
    struct Case {
        const char* name;
        Bgr pixel;
        const char* bytes;
    } const cases[] = {
        {"blue", {0xFF, 0, 0}, "00f8"},
        {"red", {0, 0, 0xFF}, "1f00"},
        {"green", {0, 0xFF, 0}, "e007"},
        {"B 12 G 34 R 56", {0x12, 0x34, 0x56}, "aa11"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Worked through for B 12 G 34 R 56: 0x12 >> 3 = 2 gives 0x1000, 0x34 >> 2 = 13 gives
        // 0x01A0, 0x56 >> 3 = 10 gives 0x000A; together 0x11AA, stored low byte first. mid(10)
        // skips the two letters and the two 32-bit sizes.
        EXPECT_EQ(Encode(Bitmap(1, 1, {c.pixel})).mid(10), Hex(c.bytes));
    }
}

// Rows long enough for the vector path, with a tail after it: every pixel by the formula.
TEST(SplashCodec, EveryPixelOfLongRowsFollowsTheFormula) {
    std::mt19937 random(11);
    for (int width : {16, 37, 320}) {
        SCOPED_TRACE(width);
        std::vector<Bgr> pixels(size_t(width) * 3);
        for (Bgr& p : pixels)
            p = {static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                 static_cast<uint8_t>(random())};
        const QByteArray encoded = Encode(Bitmap(width, 3, pixels));
        ASSERT_EQ(encoded.size(), 10 + 2 * width * 3);
        for (size_t i = 0; i < pixels.size(); ++i) {
            const Bgr p = pixels[i];
            const int want = (p.b >> 3) << 11 | (p.g >> 2) << 5 | p.r >> 3;
            const int got = static_cast<uint8_t>(encoded[10 + 2 * int(i)]) |
                            static_cast<uint8_t>(encoded[11 + 2 * int(i)]) << 8;
            ASSERT_EQ(got, want) << i;
        }
    }
}

TEST(SplashCodec, TwoByTwoComesTopRowFirst) {
    const QByteArray bmp =
        Bitmap(2, 2, {{0, 0, 0xFF}, {0, 0xFF, 0}, {0xFF, 0, 0}, {0xFF, 0xFF, 0xFF}});
    EXPECT_EQ(Encode(bmp), Hex("424d 02000000 02000000 1f00 e007 00f8 ffff"));
}

TEST(SplashCodec, PixelsAreReadFromTheDataOffset) {
    const QByteArray bmp = Bitmap(1, 1, {{0x12, 0x34, 0x56}}, 4);
    // The pixel starts at 58. Reading at 54 would take the 0x77 filler and give ae73 instead.
    EXPECT_EQ(Encode(bmp).mid(10), Hex("aa11"));
}

TEST(SplashCodec, OneRedPixelIsOneBlockOf221Bytes) {
    const QByteArray bmp = Bitmap(1, 1, {{0, 0, 0xFF}});
    ASSERT_EQ(bmp.size(), 58);
    const QByteArray encoded = Encode(bmp);
    const QByteArray out = encoded.left(10) + Compress(encoded.mid(10));
    // 10 bytes of picture header, 4 of block count, 4 of block size and 221 (0xdd) of block. The
    // single pixel is filled up with zeros to a block of 49,152 bytes before it is compressed.
    ASSERT_EQ(out.size(), 239);
    EXPECT_EQ(out.left(18), Hex("424d 01000000 01000000 01000000 dd000000"));
    const QByteArray block = out.mid(18);
    EXPECT_EQ(block.left(8), Hex("031f000000000020"));
    EXPECT_EQ(block.right(3), Hex("110000"));
}

// lzop, the Debian command, as a second opinion on the block: its one block of those 49,152
// bytes is ours, behind its two big-endian sizes.
TEST(SplashCodec, LzopWritesTheSameBlock) {
    const QString lzop = QStandardPaths::findExecutable("lzop");
    if (lzop.isEmpty()) GTEST_SKIP() << "lzop not installed";
    QByteArray pixels(49152, '\0');
    pixels[0] = '\x1F';
    QProcess p;
    p.start(lzop, {"-3", "-c"});
    ASSERT_TRUE(p.waitForStarted(10000));
    p.write(pixels);
    // lzop reads its standard input to the end, so the wait below would time out without this.
    p.closeWriteChannel();
    ASSERT_TRUE(p.waitForFinished(20000));
    const QByteArray file = p.readAllStandardOutput();
    const QByteArray block = Compress(pixels).mid(8);
    ASSERT_EQ(block.size(), 221);
    const qsizetype at = file.indexOf(block);
    ASSERT_GE(at, 8) << file.toHex().toStdString();
    // Just behind the uncompressed and compressed sizes and the checksum(s).
    const qsizetype sizes = file.indexOf(Hex("0000c000000000dd"));
    ASSERT_GE(sizes, 0);
    // Two 4-byte sizes and one 4-byte checksum make 12, a second checksum makes 16.
    EXPECT_GE(at - sizes, 12);
    EXPECT_LE(at - sizes, 16);
}

TEST(SplashCodec, FullScreenIsFourBlocksBehindATwentyByteTable) {
    std::vector<Bgr> pixels(320 * 240);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i / 320), 0x40};
    const QByteArray encoded = Encode(Bitmap(320, 240, pixels));
    ASSERT_EQ(encoded.size(), 10 + 153600);
    const QByteArray out = Compress(encoded.mid(10));
    // 153,600 bytes over blocks of 49,152 is 3.125, hence four blocks, and the table takes 4 + 4 *
    // 4 = 20 bytes.
    ASSERT_EQ(Get32(out, 0), 4u);
    int at = 20;
    QByteArray unpacked;
    for (int i = 0; i < 4; ++i) {
        const int size = static_cast<int>(Get32(out, 4 + 4 * i));
        // A size equal to the block length marks a block stored as it is, which must be copied and
        // not handed to the decoder.
        unpacked += size == 49152 ? out.mid(at, size) : Unpack(out.mid(at, size), 49152);
        at += size;
    }
    EXPECT_EQ(at, out.size());
    ASSERT_EQ(unpacked.size(), 4 * 49152);
    EXPECT_EQ(unpacked.left(153600), encoded.mid(10));
    // The fourth block: 6,144 bytes of picture, then 43,008 zeros.
    EXPECT_EQ(unpacked.mid(153600), QByteArray(43008, '\0'));
}

TEST(SplashCodec, BlockThatDoesNotShrinkIsStoredRaw) {
    std::mt19937 random(7);
    QByteArray noise(49152, '\0');
    for (char& c : noise) c = static_cast<char>(random());
    const QByteArray out = Compress(noise);
    EXPECT_EQ(out.left(8), Hex("01000000 00c00000"));
    EXPECT_EQ(out.mid(8), noise);
}

TEST(SplashCodec, BitmapErrorsInTheirOrder) {
    // b is taken by value, so each case alters its own copy and good stays usable.
    const auto with = [](QByteArray b, int at, uint32_t v) {
        Put32(b, at, v);
        return b;
    };
    const QByteArray good = Bitmap(4, 2, {});
    // The second case has a wrong depth and a wrong width and must give 3, so the depth is looked
    // at before the dimensions. good is 54 + 2 * 12 = 78 bytes long, so with an offset of 60 its
    // rows would end at 84.
    struct Case {
        const char* name;
        QByteArray bitmap;
        int error;
    } const cases[] = {
        {"not BM", "XM" + good.mid(2), 2},
        {"8 bits and too wide", with(with(good, 28, 8), 18, 400), 3},
        {"run-length compressed", with(good, 30, 1), 4},
        {"321 wide", Bitmap(321, 1, {}), 1},
        {"241 high", Bitmap(1, 241, {}), 1},
        {"top-down", with(good, 22, static_cast<uint32_t>(-2)), 1},
        {"no width", with(good, 18, 0), 1},
        {"header cut short", good.left(40), 5},
        {"last row cut short", good.left(good.size() - 1), 5},
        {"data offset beyond the rows", with(good, 10, 60), 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray encoded;
        EXPECT_EQ(_encodeBMP24to16(c.bitmap, encoded), c.error);
    }
    EXPECT_EQ(vmset::BitmapErrorText(2),
              "Incorrect Bitmap format. Make sure that file is a correct bitmap file.");
    EXPECT_EQ(vmset::BitmapErrorText(5), "Invalid bitmap file!");
}

TEST(SplashCodec, ScreenSizesAndSeriesByType) {
    // The low half of the type counts as well: 0x68000000 is a 480x272 Nuvoton screen, while
    // 0x68000001 is 320x240 and in neither series.
    struct Case {
        uint32_t type;
        int width, height;
        bool atmel, nuvoton;
    } const cases[] = {
        {6000, 320, 240, false, false},      {0x65000003, 480, 272, false, true},
        {0x68000000, 480, 272, false, true}, {0x68000001, 320, 240, false, false},
        {0x65010001, 320, 240, false, true}, {0x65200002, 272, 480, true, false},
        {0x65210002, 320, 240, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const vmset::LcdDimension d = vmset::get_lcd_dimension(c.type);
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, c.height);
        EXPECT_EQ(vmset::is_atmel(c.type), c.atmel);
        EXPECT_EQ(vmset::is_nuvoton(c.type), c.nuvoton);
    }
}

TEST(SplashCodec, NuvotonFilesCarryLengthAndSum) {
    // Builds a 20-byte header, with the length at 12 and the sum at 16, and the data words 1 and 2
    // behind it; their sum is the 3 that passes. The guard keeps the words from being written past
    // a shorter array.
    const auto file = [](uint32_t length, uint32_t sum, int data_bytes) {
        QByteArray b(20 + data_bytes, '\0');
        Put32(b, 12, length);
        Put32(b, 16, sum);
        if (data_bytes >= 8) Put32(b, 20, 1), Put32(b, 24, 2);
        return b;
    };
    struct Case {
        const char* name;
        uint32_t type;
        QByteArray data;
        int ok;
    } const cases[] = {
        {"sum 3 passes", 0x65000001, file(8, 3, 8), 1},
        {"sum 4 refused", 0x65000001, file(8, 4, 8), 0},
        {"length 0", 0x65000001, file(0, 0, 8), 0},
        {"length beyond the file", 0x65000001, file(12, 3, 8), 0},
        {"longer than 480 x 272 x 2", 0x65000001, file(480 * 272 * 2 + 4, 3, 8), 0},
        {"header cut short", 0x65010001, QByteArray(19, '\0'), 0},
        {"a type of no series takes anything", 0x70000000, QByteArray(3, '\0'), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vmset::check_splash(c.type, c.data), c.ok);
    }
}

TEST(SplashCodec, AtmelFilesUnpackBoundedAndNameTheScreen) {
    // The unpacked picture has its BM mark at byte 12 and width and height right behind it; those
    // are compared with the screen of the type.
    const auto picture = [](int size, uint32_t width, uint32_t height) {
        QByteArray b(size, '\x33');
        b[12] = 'B', b[13] = 'M';
        Put32(b, 14, width);
        Put32(b, 18, height);
        return b;
    };
    // The limit is 524,288 unpacked bytes: one byte more is refused although the mark and sizes
    // are right. Chopping three bytes takes off the stream's end marker, so what was unpacked by
    // then must not be accepted.
    struct Case {
        const char* name;
        uint32_t type;
        QByteArray file;
        int ok;
    } const cases[] = {
        {"272 x 480 on 0x6520", 0x65200001, Lzo(picture(1000, 272, 480)), 1},
        {"272 x 480 on 0x6521", 0x65210001, Lzo(picture(1000, 272, 480)), 0},
        {"320 x 240 on 0x6521", 0x65210001, Lzo(picture(1000, 320, 240)), 1},
        {"unpacks to exactly the limit", 0x65200001, Lzo(picture(524288, 272, 480)), 1},
        {"unpacks beyond the limit", 0x65200001, Lzo(picture(524289, 272, 480)), 0},
        {"not a stream", 0x65200001, QByteArray(300, '\x42'), 0},
        {"cut short", 0x65200001, Lzo(picture(1000, 272, 480)).chopped(3), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vmset::check_splash(c.type, c.file), c.ok);
    }
}

TEST(SplashCodec, ExtensionsWithoutRegardToCase) {
    // Only the last suffix counts, so pic.bmp.txt is not a BMP.
    EXPECT_EQ(vmset::checkExtension("/a/b/PIC.bmp", "BMP"), 1);
    EXPECT_EQ(vmset::checkExtension("/a/b/pic.Bin", "BIN"), 1);
    EXPECT_EQ(vmset::checkExtension("/a/b/pic.bmp.txt", "BMP"), 0);
}

}  // namespace
