// The splash upgrade through the real link against the fake terminal: the BMP form with its
// progress and messages, ready files checked by series, and the refusals that send nothing.
#include <gtest/gtest.h>
#include <lzo/lzo1x.h>

#include <QFile>
#include <QTemporaryDir>
#include <random>

#include "link_test_util.h"
#include "splash_upgrade.h"
#include "terminal_ops.h"
#include "testing/fake_device.h"
#include "testing/fake_media.h"

namespace {

using namespace linktest;
using vmset::Qzpccomm;

// Keeps what the upgrade reports, in call order, so the tests can compare whole sequences. Run
// puts a fresh one in place before each upload.
class RecordingView : public vmset::OperationView {
  public:
    void Status(const QString& text) override { statuses << text; }
    void Progress(int position) override { positions.push_back(position); }
    void Poll() override {}
    QStringList statuses;
    std::vector<int> positions;
};

void Put32(QByteArray& b, int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}

// A 24-bit BMP of one colour, or of noise.
QByteArray Bitmap(int width, int height, bool noise = false) {
    const int stride = (3 * width + 3) / 4 * 4;
    QByteArray b(54 + stride * height, '\0');
    b[0] = 'B', b[1] = 'M';
    Put32(b, 2, static_cast<uint32_t>(b.size()));
    Put32(b, 10, 54);
    Put32(b, 14, 40);
    Put32(b, 18, static_cast<uint32_t>(width));
    Put32(b, 22, static_cast<uint32_t>(height));
    b[26] = 1, b[28] = 24;
    std::mt19937 random(5);
    // x counts bytes here, not pixels; x % 3 == 2 is the red byte, so without noise the picture is
    // pure red and the 1x1 case gives the known 239-byte splash. Row padding stays zero.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < 3 * width; ++x)
            b[54 + y * stride + x] =
                noise ? static_cast<char>(random()) : (x % 3 == 2 ? '\xFF' : 0);
    return b;
}

// A Nuvoton-series ready file: length 8, the words 1 and 2, the given sum, then filler.
QByteArray Nuvoton(uint32_t sum, int size = 3000, uint32_t length = 8) {
    // size must be at least 28, since the last word written ends there.
    QByteArray b(size, '\x5E');
    Put32(b, 12, length);
    Put32(b, 16, sum);
    Put32(b, 20, 1);
    Put32(b, 24, 2);
    return b;
}

QByteArray Atmel(uint32_t width, uint32_t height) {
    QByteArray picture(2000, '\x21');
    picture[12] = 'B', picture[13] = 'M';
    Put32(picture, 14, width);
    Put32(picture, 18, height);
    EXPECT_EQ(lzo_init(), LZO_E_OK);
    // 4,000 bytes are above the LZO worst case for this input, 2000 + 125 + 67 = 2,192.
    std::vector<unsigned char> work(LZO1X_1_MEM_COMPRESS), out(4000);
    lzo_uint size = 0;
    lzo1x_1_compress(reinterpret_cast<const unsigned char*>(picture.constData()),
                     static_cast<lzo_uint>(picture.size()), out.data(), &size, work.data());
    return QByteArray(reinterpret_cast<const char*>(out.data()), static_cast<qsizetype>(size));
}

class SplashUpgrade : public ::testing::Test {
  protected:
    void SetUp() override {
        port_ = terminal_.Listen("127.0.0.1");
        ASSERT_NE(port_, 0);
        media_.SetPieceSize(1024);
    }
    // Truncation matters because cases write the same name again. The QFile closes when it goes
    // out of scope, so the bytes are flushed before a caller opens the returned path.
    QString File(const QString& name, const QByteArray& bytes) {
        QFile f(dir_.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return f.fileName();
    }
    // Gives the result of DoSplashUpgrade (1 sent, 0 refused or failed), -2 when no connection
    // came about, or -1 if the body never got that far. The type is set on the fake device, from
    // where the upgrade has to ask for it.
    int Run(uint32_t type, const QString& path) {
        device_.SetInfo(100, static_cast<int32_t>(type));
        view_ = RecordingView();
        messages_.clear();
        int rc = -1;
        OnNewThread([&] {
            CVMSetProfile p;
            p.ip_address = kLocal1;
            p.tcp_port = port_;
            vmset::SplashContext c{Qzpccomm(), view_,
                                   [this](const QString& text) { messages_ << text; }};
            rc = vmset::ConnectTerminal(Qzpccomm(), p) ? vmset::DoSplashUpgrade(c, path) : -2;
            // Runs whether or not the connection succeeded, so a failed run ends its link like the
            // others.
            Qzpccomm().EndX();
        });
        return rc;
    }
    // Counts since the fixture was made, over all its runs, so a test that sends something and
    // runs again has to compare with an earlier count.
    size_t SplashCommands() const {
        size_t n = 0;
        for (const fake::Event& e : terminal_.Events())
            if (e.kind == fake::Event::CommandReceived && e.cmd.code == 0x0512) ++n;
        return n;
    }
    QByteArray Received() const {
        QByteArray all;
        for (const fake::Bytes& p : media_.SplashPieces())
            all.append(reinterpret_cast<const char*>(p.data()), static_cast<qsizetype>(p.size()));
        return all;
    }
    std::vector<size_t> PieceSizes() const {
        std::vector<size_t> sizes;
        for (const fake::Bytes& p : media_.SplashPieces()) sizes.push_back(p.size());
        return sizes;
    }

    // The order matters: the device is built on the terminal and the media on both, and they are
    // destroyed in reverse.
    fake::FakeTerminal terminal_;
    fake::FakeDevice device_{terminal_};
    fake::FakeMedia media_{terminal_, device_};
    uint16_t port_ = 0;
    QTemporaryDir dir_;
    RecordingView view_;
    QStringList messages_;
};

TEST_F(SplashUpgrade, BitmapIsSentEncodedWithProgressBeforeEachSegment) {
    media_.SetPieceSize(100);
    ASSERT_EQ(Run(6100, File("red.BMP", Bitmap(1, 1))), 1);
    EXPECT_EQ(media_.SplashLength(), 239u);
    EXPECT_EQ(PieceSizes(), (std::vector<size_t>{100, 100, 39}));
    const QByteArray got = Received();
    EXPECT_EQ(got.left(18), QByteArray::fromHex("424d 01000000 01000000 01000000 dd000000"));
    EXPECT_EQ(got.mid(18, 8), QByteArray::fromHex("031f000000000020"));
    EXPECT_EQ(got.right(3), QByteArray::fromHex("110000"));
    // With 239 bytes in pieces of 100 the reports come at 0, 100 and 200 bytes: 100 / 239 is 41
    // percent and 4184 of 10,000, 200 / 239 is 83 percent and 8368, all rounded down. There is no
    // closing report after the last piece.
    EXPECT_EQ(view_.statuses, (QStringList{"Splash updrading   0% ...", "Splash updrading  41% ...",
                                           "Splash updrading  83% ..."}));
    EXPECT_EQ(view_.positions, (std::vector<int>{0, 4184, 8368}));
    EXPECT_TRUE(messages_.isEmpty());
}

TEST_F(SplashUpgrade, ReadyFilesThatPassTheirCheckAreSentUnchanged) {
    struct Case {
        const char* name;
        uint32_t type;
        QByteArray file;
    } const cases[] = {
        {"Nuvoton, sum 3", 0x65000001, Nuvoton(3)},
        {"Atmel, 272 x 480", 0x65200001, Atmel(272, 480)},
        {"a type of no series", 0x70000001, QByteArray(1500, '\x01')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Run(c.type, File("splash.bin", c.file)), 1);
        EXPECT_EQ(media_.SplashLength(), static_cast<uint32_t>(c.file.size()));
        EXPECT_EQ(Received(), c.file);
        EXPECT_TRUE(view_.statuses.isEmpty());
        // Unlike the bitmap form, a ready file shows no status text and ends at the full 10,000.
        EXPECT_EQ(view_.positions.back(), 10000);
    }
    // The pieces are those of the last upload only, the 1,500-byte file: 1,024 + 476.
    EXPECT_EQ(PieceSizes(), (std::vector<size_t>{1024, 476}));
}

TEST_F(SplashUpgrade, RefusedFilesSendNothing) {
    QByteArray big = Bitmap(320, 240);
    // The bitmap itself is 54 + 960 * 240 = 230,454 bytes; zeros bring it to one byte above the
    // 307,400 allowed, with header and rows still correct.
    big.append(QByteArray(307401 - big.size(), '\0'));
    QByteArray cut = Bitmap(10, 10);
    cut.chop(1);
    // The Nuvoton length case is given 480 * 272 * 2 + 30 = 261,150 bytes so that its header and
    // the 261,124 announced bytes do fit in the file. The noise bitmap stays below the file limit,
    // but its 153,600 bytes of random pixels do not pack into 65,536.
    struct Case {
        const char* name;
        uint32_t type;
        QString file_name;
        QByteArray file;
        QString message;  // empty: none, "*": any
    } const cases[] = {
        {"Nuvoton sum off by one", 0x65000001, "s.bin", Nuvoton(4), ""},
        {"Nuvoton length beyond its screen", 0x65000001, "s.bin",
         Nuvoton(3, 480 * 272 * 2 + 30, 480 * 272 * 2 + 4), ""},
        {"Atmel file of another size", 0x65200001, "s.bin", Atmel(320, 240), ""},
        {"Atmel file that is no stream", 0x65210001, "s.bin", QByteArray(400, '\x42'), ""},
        {"bitmap for a ready-file terminal", 0x70000001, "s.bmp", Bitmap(2, 2),
         "Please select a splash file (*.bin)!"},
        {"ready file for a bitmap terminal", 6000, "s.bin", Nuvoton(3),
         "Please select a bitmap file!"},
        {"321 pixels wide", 6000, "s.bmp", Bitmap(321, 2),
         "Incorrect Bitmap dimension. Make sure the bitmap's dimension is 320*240"},
        {"longer than 307,400 bytes", 6000, "s.bmp", big, "Invalid bitmap file!"},
        {"rows cut short", 6101, "s.bmp", cut, "Invalid bitmap file!"},
        {"noise beyond 64 KB", 6000, "s.bmp", Bitmap(320, 240, true), "*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Run(c.type, File(c.file_name, c.file)), 0);
        EXPECT_EQ(SplashCommands(), 0u);
        if (c.message == "*") {
            ASSERT_EQ(messages_.size(), 1);
            EXPECT_TRUE(messages_[0].startsWith("Compressed size of Splash file is too large.["));
            EXPECT_TRUE(messages_[0].endsWith("kb]\r\nIt should be smaller or equal to 64Kb"));
        } else {
            // An empty message means the refusal is silent: the list must be empty, not hold an
            // empty text.
            EXPECT_EQ(messages_, c.message.isEmpty() ? QStringList{} : QStringList{c.message});
        }
    }
}

TEST_F(SplashUpgrade, SegmentSizesOutsideTheSendBufferSendNoPiece) {
    struct Case {
        uint32_t type;
        QString name;
        QByteArray file;
        uint32_t piece;
    } const cases[] = {
        {0x65000001, "s.bin", Nuvoton(3), 0},
        {0x65000001, "s.bin", Nuvoton(3), 524289},
        {0x70000001, "s.bin", QByteArray(100, 1), 0},
        {6000, "s.bmp", Bitmap(4, 4), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.piece);
        // The segment size comes from the terminal, so the command may already have gone out when
        // the size is found to be unusable; hence only the pieces are checked. 524,289 is one more
        // than the largest size taken, and 0 would never get through a file.
        media_.SetPieceSize(c.piece);
        EXPECT_EQ(Run(c.type, File(c.name, c.file)), 0);
        EXPECT_TRUE(media_.SplashPieces().empty());
    }
    media_.SetPieceSize(524288);  // the largest that fits is taken
    EXPECT_EQ(Run(0x65000001, File("s.bin", Nuvoton(3))), 1);
}

// A ready file is read a segment at a time while it is sent, and its check reads no more than
// it can look at (sparse files of gigabytes, so nothing large is written): an Atmel file longer
// than any stream within its limit is refused unread; a Nuvoton file whose checked start passes
// is announced whole and sent piece by piece until the terminal refuses one, as is a file for a
// type of no series.
TEST_F(SplashUpgrade, LargeReadyFilesAreReadASegmentAtATime) {
    // A 64-bit base is needed, as 3 << 30 does not fit in a 32-bit int.
    constexpr qint64 kGiB = qint64{1} << 30;
    struct Case {
        const char* name;
        uint32_t type;
        QByteArray head;
        qint64 size;
        size_t pieces;
    } const cases[] = {
        {"Atmel, 3 GiB", 0x65200001, Atmel(272, 480), 3 * kGiB, 0},
        {"Nuvoton, 2.5 GiB", 0x65000001, Nuvoton(3), 5 * kGiB / 2, 3},
        {"a type of no series, 2.5 GiB", 0x70000001, QByteArray(100, 1), 5 * kGiB / 2, 3},
    };
    // The third piece of an upload is refused, which ends the gigabyte uploads after 3,072 bytes.
    media_.SetSplashResult(3, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t commands = SplashCommands();
        const QString path = File("large.bin", c.head);
        // The file keeps its valid head and is extended with zeros; File cuts the previous case's
        // file back first.
        ASSERT_TRUE(QFile::resize(path, c.size));
        EXPECT_EQ(Run(c.type, path), 0);
        EXPECT_EQ(SplashCommands() - commands, c.pieces > 0 ? 1u : 0u);
        EXPECT_EQ(media_.SplashPieces().size(), c.pieces);
        if (c.pieces > 0) {
            // 2.5 GiB is 2,684,354,560: above the signed 32-bit range but within the unsigned one,
            // so the announced length is still exact.
            EXPECT_EQ(media_.SplashLength(), static_cast<uint32_t>(c.size));
        }
    }
}

TEST_F(SplashUpgrade, RefusedSegmentEndsTheUpload) {
    media_.SetPieceSize(100);
    media_.SetSplashResult(2, 0);
    EXPECT_EQ(Run(6000, File("red.bmp", Bitmap(1, 1))), 0);
    // The refused second piece counts as received; the last 39 bytes are not sent.
    EXPECT_EQ(PieceSizes(), (std::vector<size_t>{100, 100}));
}

}  // namespace
