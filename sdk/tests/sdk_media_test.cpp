// Company name, background picture, user photos and sensor enrolment through the real SDK and
// link against the fake terminal.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>

#include "raw_peer.h"
#include "sdk_test_util.h"
#include "testing/fake_media.h"

#ifndef SDK_GOLDEN_DIR
#error "SDK_GOLDEN_DIR names the folder of the golden files"
#endif

namespace {

using fake::MediaCommand;
using sdktest::Bytes;
using sdktest::CommandsSeen;
using sdktest::LastError;
using sdktest::Text;

// Repeats the fixture's constant at namespace scope so that SendName, a free function outside the
// fixture, can use it too.
constexpr uint32_t kMachine = sdktest::ConnectedTerminal::kMachine;

// Each TEST_F gets its own connected terminal with the media commands added, so stored photos,
// pictures and one-time refusals do not carry over between tests.
class Media : public sdktest::ConnectedTerminal {
  protected:
    // Built from the base class's terminal and device, which exist by then because base members
    // are constructed first.
    fake::FakeMedia media{terminal, device};
    // Counts how often the terminal saw a command. Zero after a failed call shows that the SDK
    // refused the arguments without sending that command.
    size_t Seen(MediaCommand c) const { return CommandsSeen(terminal, static_cast<uint16_t>(c)); }
};

// Reads a little-endian word: 88 77 66 55 gives 0x55667788. The top byte is cast before its shift
// because a value of 0x80 or more would reach the sign bit of an int. The caller must make sure
// that at + 3 is inside b.
uint32_t Get32(const Bytes& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The process ID keeps test programs running side by side apart, and the serial number keeps apart
// the files of one run.
std::string TempPath(const char* stem) {
    static int serial = 0;
    return testing::TempDir() + stem + std::to_string(::getpid()) + "_" + std::to_string(serial++) +
           ".bmp";
}

// ---- user photos

TEST_F(Media, PhotoSentIsPaddedToWholeWords) {
    uint8_t photo[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(_SetUserPhoto(kMachine, 42, 5, photo), 1);
    EXPECT_EQ(LastError(kMachine), 0);
    // The length announced is the padded one: 5 bytes round up to 8, and the terminal stores the
    // three zeros with the photo.
    EXPECT_EQ(media.PhotoLengthSent(), 8u);
    EXPECT_EQ(media.UserPhoto(42), (Bytes{1, 2, 3, 4, 5, 0, 0, 0}));
}

TEST_F(Media, PhotoArgumentsRefusedBeforeAnyExchange) {
    uint8_t photo[4] = {};
    struct Case {
        const char* name;
        uint32_t userId;
        int32_t size;
        uint8_t* buffer;
        int32_t error;
    };
    // Each row breaks one rule and leaves the other arguments valid, so the error can come only
    // from that rule. A bad size gives 501, while a bad user ID or a missing buffer gives 103.
    const Case cases[] = {
        {"size 0", 1, 0, photo, 501},
        {"negative size", 1, -4, photo, 501},
        {"user ID 100000000", 100000000, 4, photo, 103},
        {"no buffer", 1, 4, nullptr, 103},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(_SetUserPhoto(kMachine, c.userId, c.size, c.buffer), 0);
        EXPECT_EQ(LastError(kMachine), c.error);
    }
    EXPECT_EQ(Seen(MediaCommand::WriteUserPhoto), 0u);
}

TEST_F(Media, PhotoReadIntoTheCallersBuffer) {
    const Bytes stored = sdktest::Pattern(3000, 4);
    media.SetUserPhoto(42, stored);
    // The 0xEE filler differs from the zeros a stray write might leave, so the check of byte 3000
    // can show that nothing was written past the photo.
    Bytes buffer(4096, 0xEE);
    // The size goes in as the room in the buffer and comes back as the length of the photo.
    int32_t size = static_cast<int32_t>(buffer.size());
    EXPECT_EQ(_GetUserPhoto(kMachine, 42, &size, buffer.data()), 1);
    EXPECT_EQ(LastError(kMachine), 0);
    ASSERT_EQ(size, 3000);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 3000), stored);
    EXPECT_EQ(buffer[3000], 0xEE);
}

// A user without a photo is a success with size 0, not an error.
TEST_F(Media, UserWithoutPhotoGivesSizeZero) {
    int32_t size = 100;
    Bytes buffer(100);
    EXPECT_EQ(_GetUserPhoto(kMachine, 43, &size, buffer.data()), 1);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(LastError(kMachine), 0);
    // No data block followed: the next exchange finds the link clean.
    media.SetUserPhoto(43, Bytes{9, 8, 7});
    // The first call left 0 here, which would now be taken as the room in the buffer.
    size = 100;
    EXPECT_EQ(_GetUserPhoto(kMachine, 43, &size, buffer.data()), 1);
    EXPECT_EQ(size, 3);
}

TEST_F(Media, PhotoLargerThanTheBufferIsReadOffAndRefused) {
    media.SetUserPhoto(42, sdktest::Pattern(3000, 4));
    Bytes buffer(1000, 0xEE);
    int32_t size = 1000;
    EXPECT_EQ(_GetUserPhoto(kMachine, 42, &size, buffer.data()), 0);
    EXPECT_EQ(LastError(kMachine), 102);
    // A refused photo leaves the caller's buffer untouched, with not even the first 1000 bytes
    // filled in.
    EXPECT_EQ(buffer, Bytes(1000, 0xEE));
    // The photo's bytes were taken off the link, so the next exchange works.
    media.SetUserPhoto(44, Bytes{1, 2});
    size = 1000;
    EXPECT_EQ(_GetUserPhoto(kMachine, 44, &size, buffer.data()), 1);
    EXPECT_EQ(size, 2);
}

TEST_F(Media, PhotoReadArgumentsChecked) {
    Bytes buffer(10);
    // Separate variables, so that a call which changes its size cannot alter the input of a later
    // case.
    int32_t size = 10, negative = -1, some = 10;
    EXPECT_EQ(_GetUserPhoto(kMachine, 100000000, &size, buffer.data()), 0);
    EXPECT_EQ(LastError(kMachine), 103);
    EXPECT_EQ(_GetUserPhoto(kMachine, 1, nullptr, buffer.data()), 0);
    EXPECT_EQ(_GetUserPhoto(kMachine, 1, &negative, buffer.data()), 0);
    EXPECT_EQ(_GetUserPhoto(kMachine, 1, &some, nullptr), 0);
    EXPECT_EQ(LastError(kMachine), 103);
    EXPECT_EQ(Seen(MediaCommand::ReadUserPhoto), 0u);
}

// Checks the exact bytes on the wire, which the fake terminal does not show. The peer follows a
// fixed script, so an extra, missing or resized block from the SDK breaks the test.
TEST(MediaWire, FiveBytePhoto) {
    sdktest::RawPeer peer(1, 0x7F000007);
    Bytes size, data;
    peer.Serve([&](sdktest::RawPeer& p) {
        p.Read(16);
        p.Ack();
        p.Exe(1, 0);
        // 10 bytes are 4 of header, the 4-byte size and a 2-byte sum. The photo block below has
        // 14, as its payload is the 8 padded bytes.
        size = p.Read(10);
        p.Exe(1, 0);
        data = p.Read(14);
        p.Exe(1, 0);
    });
    Text address(u"127.0.0.7");
    ASSERT_EQ(_ConnectTcpip(1, address.get(), peer.Port(), 0), 1);
    uint8_t photo[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(_SetUserPhoto(1, 9, 5, photo), 1);
    // The script fills size and data by reference, so they may be compared only once it has
    // finished.
    peer.Join();
    _Disconnect(1);
    // The last two bytes are the little-endian sum of all bytes before them, header included: 5A +
    // A5 + 01 + 08 = 0x0108. The photo block adds 1 to 5 in place of the 8, which gives 0x010F.
    EXPECT_EQ(size, (Bytes{0x5A, 0xA5, 0x01, 0x00, 0x08, 0x00, 0x00, 0x00, 0x08, 0x01}));
    EXPECT_EQ(data, (Bytes{0x5A, 0xA5, 0x01, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x00, 0x00, 0x00,
                           0x0F, 0x01}));
}

// ---- background picture

// A 24-bit bitmap file of width x height (negative: top row first) whose pixel (x, y), y
// counted from the top, is (r, g, b) = (x, y, x + y).
class BitmapFile {
  public:
    // bits and compression change only their header fields; the pixels are laid out as 24-bit
    // whatever is given. cut drops that many bytes from the end of the file.
    BitmapFile(int32_t width, int32_t height, uint16_t bits = 24, uint32_t compression = 0,
               long cut = 0)
        : path_(TempPath("background_")) {
        const int32_t rows = height < 0 ? -height : height;
        // Bitmap rows are padded to whole 4-byte words. Width 5 gives (120 + 31) / 32 * 4 = 16
        // bytes, which is 15 of pixels and one of padding.
        const size_t stride = (static_cast<size_t>(width) * 24 + 31) / 32 * 4;
        // 54 bytes of header come before the pixels. Header fields not set below, the pixel offset
        // among them, stay zero.
        Bytes f(54 + stride * static_cast<size_t>(rows), 0);
        f[0] = 'B';
        f[1] = 'M';
        Put(f, 18, static_cast<uint32_t>(width));
        // A negative height is stored in two's complement, so -3 becomes 0xFFFFFFFD; the sign
        // marks a file with its top row first.
        Put(f, 22, static_cast<uint32_t>(height));
        f[28] = static_cast<uint8_t>(bits);
        Put(f, 30, compression);
        for (int32_t i = 0; i < rows; ++i) {
            // Maps the row in the file to the row in the picture. With height 3 the first stored
            // row is y = 2, with height -3 it is y = 0.
            const int32_t y = height < 0 ? i : rows - 1 - i;
            for (int32_t x = 0; x < width; ++x) {
                uint8_t* p = &f[54 + stride * static_cast<size_t>(i) + 3 * static_cast<size_t>(x)];
                // Bitmaps store blue, green, red, so the bytes run opposite to the (r, g, b) of
                // the class comment.
                p[0] = static_cast<uint8_t>(x + y);
                p[1] = static_cast<uint8_t>(y);
                p[2] = static_cast<uint8_t>(x);
            }
        }
        f.resize(f.size() - static_cast<size_t>(cut));
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the SDK opens it.
        std::ofstream(path_, std::ios::binary)
            .write(reinterpret_cast<const char*>(f.data()), static_cast<std::streamsize>(f.size()));
    }
    // The file lives as long as the object, so the object must outlast the SDK call that reads it.
    // A copy would delete the same file, which is why the table of cases below holds pointers.
    ~BitmapFile() { std::remove(path_.c_str()); }
    // Turns each byte into one UTF-16 unit, which is right for ASCII paths.
    std::u16string Path() const { return std::u16string(path_.begin(), path_.end()); }

  private:
    static void Put(Bytes& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    std::string path_;
};

// The same pixels as BitmapFile draws, in the form the terminal gets: red, green, blue, top row
// first and no row padding. A 5 x 3 picture is 45 bytes.
Bytes ExpectedPixels(int width, int height) {
    Bytes rgb;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            rgb.push_back(static_cast<uint8_t>(x));
            rgb.push_back(static_cast<uint8_t>(y));
            rgb.push_back(static_cast<uint8_t>(x + y));
        }
    return rgb;
}

TEST_F(Media, BackgroundSentAsRgbRowsTopFirst) {
    media.SetScreen(5, 3);
    // Both row orders must give the same bytes on the terminal.
    for (int32_t height : {3, -3}) {
        SCOPED_TRACE(height);
        BitmapFile file(5, height);
        Text path(file.Path());
        EXPECT_EQ(_SetBackgroundImage(kMachine, path.get()), 1);
        EXPECT_EQ(LastError(kMachine), 0);
        EXPECT_EQ(media.Background(), ExpectedPixels(5, 3));
    }
}

TEST_F(Media, UnfitPicturesSendNoPixels) {
    media.SetScreen(5, 3);
    struct Case {
        const char* name;
        std::unique_ptr<BitmapFile> file;
        int32_t error;
    };
    // The screen is 5 x 3 and a row takes 16 bytes, so a cut of 16 loses one row. A cut of 1 loses
    // only the last padding byte and is still refused.
    Case cases[] = {
        {"no file", nullptr, 504},
        {"one row short of its pixels", std::make_unique<BitmapFile>(5, 3, 24, 0, 16), 505},
        {"one byte short of its pixels", std::make_unique<BitmapFile>(5, 3, 24, 0, 1), 505},
        {"32 bits per pixel", std::make_unique<BitmapFile>(5, 3, 32), 507},
        {"compressed", std::make_unique<BitmapFile>(5, 3, 24, 1), 508},
        {"one pixel narrower", std::make_unique<BitmapFile>(4, 3), 506},
        {"one row lower", std::make_unique<BitmapFile>(5, 2), 506},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Text path(c.file ? c.file->Path() : u"/nonexistent/picture.bmp");
        EXPECT_EQ(_SetBackgroundImage(kMachine, path.get()), 0);
        EXPECT_EQ(LastError(kMachine), c.error);
    }
    EXPECT_EQ(Seen(MediaCommand::WriteBackground), 0u);
    EXPECT_FALSE(media.Background());
}

TEST_F(Media, BackgroundRefusalsAndNoPath) {
    EXPECT_EQ(_SetBackgroundImage(kMachine, nullptr), 0);
    EXPECT_EQ(LastError(kMachine), 103);
    media.SetScreen(5, 3);
    BitmapFile file(5, 3);
    Text path(file.Path());
    // The SDK asks for the screen size before it sends the picture, so each step is refused in
    // turn. Both give 501, and the last call shows that the link still works after them.
    media.RefuseOnce(MediaCommand::ReadScreenSize);
    EXPECT_EQ(_SetBackgroundImage(kMachine, path.get()), 0);
    EXPECT_EQ(LastError(kMachine), 501);
    media.RefuseOnce(MediaCommand::WriteBackground);
    EXPECT_EQ(_SetBackgroundImage(kMachine, path.get()), 0);
    EXPECT_EQ(LastError(kMachine), 501);
    EXPECT_EQ(_SetBackgroundImage(kMachine, path.get()), 1);
}

// ---- company name

struct Name {
    // No value is passed as a null string, which differs from an empty one.
    std::optional<std::u16string> text;
    std::optional<std::u16string> face = u"DejaVu Sans";
    float points = 12;
    int32_t style = 0;
};

// Fills the remaining arguments with fixed, easily recognised values that
// BlankNamesSendNothingDrawn looks for in what was sent. Both strings are freed before returning,
// so tests must look at the terminal's copy.
int32_t SendName(const Name& n, int32_t x = 5) {
    BSTR text = n.text ? PortoraAllocString(n.text->data(), static_cast<uint32_t>(n.text->size()))
                       : nullptr;
    BSTR face = n.face ? PortoraAllocString(n.face->data(), static_cast<uint32_t>(n.face->size()))
                       : nullptr;
    const int32_t ok =
        _SetCompanyName(kMachine, &text, 0x1234, x, 0x55667788, &face, n.points, n.style, -7, 99);
    PortoraFreeString(text);
    PortoraFreeString(face);
    return ok;
}

TEST_F(Media, BlankNamesSendNothingDrawn) {
    // Empty, white space only and null text are all accepted and send the same thing.
    for (const Name& n : {Name{u""}, Name{u" \t  "}, Name{std::nullopt}}) {
        EXPECT_EQ(SendName(n, 31), 1);
        const auto sent = media.Company();
        ASSERT_TRUE(sent);
        EXPECT_EQ(sent->p16, 0x1234);
        EXPECT_EQ(sent->p32, 0x55667788u);
        EXPECT_EQ(sent->text, Bytes(64, 0));
        EXPECT_EQ(sent->bitmap, Bytes(4096, 0));
        // The x passed in fills the first little-endian word; with nothing drawn, the other three
        // words are zero.
        EXPECT_EQ(sent->position, (Bytes{31, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
        Bytes extension(32, 0);
        // -7 as a little-endian word is F9 FF FF FF, and 99 follows in the next one.
        extension[0] = 0xF9;
        extension[1] = extension[2] = extension[3] = 0xFF;
        extension[4] = 99;
        EXPECT_EQ(sent->extension, extension);
    }
}

TEST_F(Media, NameArgumentsChecked) {
    // A null string is allowed, as the blank names show; only a null pointer to the string is
    // refused. So here the other pointer is the single bad argument.
    BSTR face = nullptr;
    EXPECT_EQ(_SetCompanyName(kMachine, nullptr, 0, 0, 0, &face, 12, 0, 0, 0), 0);
    EXPECT_EQ(LastError(kMachine), 103);
    BSTR text = nullptr;
    EXPECT_EQ(_SetCompanyName(kMachine, &text, 0, 0, 0, nullptr, 12, 0, 0, 0), 0);
    EXPECT_EQ(LastError(kMachine), 103);
    EXPECT_EQ(Seen(MediaCommand::WriteCompany), 0u);
}

TEST_F(Media, NameTextTrimmedCutAndRefused) {
    EXPECT_EQ(SendName({u"ACME  \t"}), 1);
    Bytes text(64, 0);
    // The text travels as little-endian UTF-16, so an ASCII letter takes the even byte and leaves
    // the odd one zero.
    for (size_t i = 0; i < 4; ++i) text[2 * i] = static_cast<uint8_t>("ACME"[i]);
    EXPECT_EQ(media.Company()->text, text);

    // The field has 64 bytes, or 32 units, so 31 of the 40 letters are kept and the last unit
    // stays zero.
    EXPECT_EQ(SendName({std::u16string(40, u'W'), u"DejaVu Sans", 6}), 1);
    const Bytes cut = media.Company()->text;
    EXPECT_EQ(cut[60], 'W');  // unit 30, the last kept
    EXPECT_EQ(cut[62], 0);    // the terminating zero

    media.RefuseOnce(MediaCommand::WriteCompany);
    EXPECT_EQ(SendName({u"ACME"}), 0);
    EXPECT_EQ(LastError(kMachine), 501);
}

TEST_F(Media, AbsentFaceAndStylesStillDraw) {
    // A null face, a style of 3, and an empty face with size 0 must each still put some ink in the
    // bitmap.
    for (const Name& n : {Name{u"Name", std::nullopt}, Name{u"Name", u"DejaVu Sans", 12, 3},
                          Name{u"Name", u"", 0}}) {
        EXPECT_EQ(SendName(n), 1);
        const Bytes bitmap = media.Company()->bitmap;
        EXPECT_NE(std::accumulate(bitmap.begin(), bitmap.end(), 0), 0);
    }
}

// The ink box and rows of a name in DejaVu Sans 12 pt, as '#' and '.' over the box's columns.
std::string Picture(const fake::FakeMedia::CompanyName& sent) {
    const uint32_t top = Get32(sent.position, 4), sum = Get32(sent.position, 8),
                   bottom = Get32(sent.position, 12);
    std::ostringstream out;
    out << "box top " << top << " left+right " << sum << " bottom " << bottom << "\n";
    // bottom is inclusive. The bitmap has 120 bytes a row, so its 4096 bytes hold 34 whole rows of
    // 960 columns, and the limits keep the reads inside it.
    for (uint32_t row = 0; row + top <= bottom && row < 34; ++row) {
        for (uint32_t x = 0; x <= sum && x < 960; ++x)
            out << ((sent.bitmap[row * 120 + x / 8] >> (x % 8)) & 1 ? '#' : '.');
        out << "\n";
    }
    return out.str();
}

TEST_F(Media, NameInDejaVuSansMatchesItsGoldenBitmap) {
    // Stops here on failure, as the next line reads the recorded name without checking that there
    // is one.
    ASSERT_EQ(SendName({u"Portora 2026"}), 1);
    const std::string picture = Picture(*media.Company());
    std::ifstream golden(std::string(SDK_GOLDEN_DIR) + "/company_name_dejavu_sans_12pt.txt");
    std::stringstream expected;
    // If the golden file cannot be read, expected stays empty and the comparison fails, since a
    // picture has at least its box line. The failure message prints the picture.
    expected << golden.rdbuf();
    EXPECT_EQ(picture, expected.str()) << picture;
}

// ---- sensor enrolment

TEST_F(Media, SensorEnrolmentRoundTrip) {
    EXPECT_EQ(_LumidigmEnrollStart(kMachine), 1);
    EXPECT_TRUE(media.Enrolling());
    const Bytes block = sdktest::Pattern(1416, 8);
    media.SetTemplate(block);
    EXPECT_EQ(_LumidigmEnrollEnd(kMachine), 1);
    EXPECT_FALSE(media.Enrolling());
    // The call takes no length, so the caller must provide the full 1416 bytes.
    Bytes got(1416);
    EXPECT_EQ(_LumidigmGetTemplate(kMachine, got.data()), 1);
    EXPECT_EQ(got, block);
    media.RefuseOnce(MediaCommand::SensorTemplate);
    EXPECT_EQ(_LumidigmGetTemplate(kMachine, got.data()), 0);
    EXPECT_EQ(LastError(kMachine), 501);
    media.RefuseOnce(MediaCommand::SensorStart);
    EXPECT_EQ(_LumidigmEnrollStart(kMachine), 0);
    EXPECT_EQ(LastError(kMachine), 501);
}

// Grey 128 with 2 x 2 checkers of 0 and 255 on rows 250-329, columns 150-209: shrunk by 1.25
// and mirrored they cover rows 216-279 and columns 124-171, which the window at (116, 20)
// shows as rows 100-163 and columns 104-151.
TEST_F(Media, SensorImageArrivesAsTheWindowOnItsTexture) {
    Bytes image(352 * 544, 128);
    for (int r = 250; r <= 329; ++r)
        for (int c = 150; c <= 209; ++c) image[r * 352 + c] = (r / 2 + c / 2) % 2 ? 0 : 255;
    EXPECT_EQ(_LumidigmSetImage(kMachine, 0x0BADCAFE, 352, 544, image.data()), 1);
    const auto sent = media.SensorImages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, 0x0BADCAFEu);
    const Bytes& w = sent[0].second;
    ASSERT_EQ(w.size(), 65536u);
    for (int row = 0; row < 256; ++row)
        for (int col = 0; col < 256; ++col)
            if (row < 100 || row > 163 || col < 104 || col > 151) {
                // Stops at the first wrong pixel instead of reporting thousands.
                ASSERT_EQ(w[row * 256 + col], 128) << row << ", " << col;
            }
    // Column 104 shows source column 208.75, and each step right goes back 1.25. Column 105 falls
    // at 207.5, halfway between 255 and 0, which is cut to 127. Column 108 falls at 203.75 and
    // takes a quarter of 255, cut to 63.
    EXPECT_EQ(Bytes(w.begin() + 100 * 256 + 100, w.begin() + 100 * 256 + 110),
              (Bytes{128, 128, 128, 128, 0, 127, 255, 0, 63, 255}));
    EXPECT_EQ(Bytes(w.begin() + 163 * 256 + 100, w.begin() + 163 * 256 + 110),
              (Bytes{128, 128, 128, 128, 255, 127, 0, 255, 191, 0}));
    // Row 130 is 30 rows into the patch, and 30 * 1.25 = 37.5 falls midway between source rows 287
    // and 288. Their checkers are opposite, so every pixel comes to half of 255.
    EXPECT_EQ(Bytes(w.begin() + 130 * 256 + 104, w.begin() + 130 * 256 + 152), Bytes(48, 127));
    // The sum also covers the patch rows not compared above.
    EXPECT_EQ(std::accumulate(w.begin(), w.end(), uint64_t{0}), 8386136u);
}

TEST_F(Media, SensorImageResultsAndSizes) {
    const Bytes image(352 * 544, 50);
    media.SetSensorResults(0, 1);  // the first Result is not looked at
    EXPECT_EQ(_LumidigmSetImage(kMachine, 1, 352, 544, const_cast<uint8_t*>(image.data())), 1);
    // The second result decides: 0 there makes the call fail with 501.
    media.SetSensorResults(1, 0);
    EXPECT_EQ(_LumidigmSetImage(kMachine, 1, 352, 544, const_cast<uint8_t*>(image.data())), 0);
    EXPECT_EQ(LastError(kMachine), 501);
    media.SetSensorResults(1, 1);
    // 352 wide: the whole frame is read whatever the height given.
    EXPECT_EQ(_LumidigmSetImage(kMachine, 1, 352, 12, const_cast<uint8_t*>(image.data())), 1);
    EXPECT_EQ(media.SensorImages().back().second, Bytes(65536, 50));
    // 353 and 545 are one past the largest width and height; zero and negative sizes are refused
    // as well.
    for (auto [width, height] : {std::pair{353, 10}, {351, 545}, {0, 10}, {10, 0}, {-3, 10}}) {
        EXPECT_EQ(_LumidigmSetImage(kMachine, 1, width, height, const_cast<uint8_t*>(image.data())),
                  0);
        EXPECT_EQ(LastError(kMachine), 103);
    }
    EXPECT_EQ(_LumidigmSetImage(kMachine, 1, 100, 100, nullptr), 0);
    EXPECT_EQ(LastError(kMachine), 103);
    // Counts the two accepted images and the one the terminal answered with a failure; calls
    // refused for their arguments add nothing.
    EXPECT_EQ(media.SensorImages().size(), 3u);
}

// Machine numbers above 999 connect but take no sensor command.
TEST(MediaMachine, OutOfRangeMachineGets103) {
    // 1000 is the first number past the limit. The fixture's machine number is fixed, so this test
    // builds its own station.
    sdktest::Station station(1000, "127.0.0.1");
    fake::FakeMedia media(station.terminal, station.device);
    ASSERT_EQ(station.Connect(), 1);
    EXPECT_EQ(_LumidigmEnrollStart(1000), 0);
    EXPECT_EQ(LastError(1000), 103);
    EXPECT_EQ(_LumidigmEnrollEnd(1000), 0);
    Bytes block(1416);
    EXPECT_EQ(_LumidigmGetTemplate(1000, block.data()), 0);
    EXPECT_EQ(LastError(1000), 103);
    // Neither command code reached the terminal, so the machine number is checked before they are
    // sent.
    EXPECT_EQ(CommandsSeen(station.terminal, 0x300) + CommandsSeen(station.terminal, 0x303), 0u);
    _Disconnect(1000);
}

}  // namespace
