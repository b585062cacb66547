// The firmware upgrade's three forms through the real link against the fake terminal, with a
// clock that does not sleep.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>
#include <deque>
#include <functional>

#include "firmware_upgrade.h"
#include "link_test_util.h"
#include "terminal_ops.h"
#include "testing/fake_device.h"
#include "testing/fake_media.h"

namespace {

using namespace linktest;
using vmset::Qzpccomm;

// Records the reports, and lets a test step in during an upload: on_poll runs inside the operation
// at each poll, which is how a file is cut while it is being sent.
class RecordingView : public vmset::OperationView {
  public:
    void Status(const QString& text) override { statuses << text; }
    void Progress(int position) override { positions.push_back(position); }
    void Poll() override {
        if (on_poll) on_poll();
    }
    std::function<void()> on_poll;
    QStringList statuses;
    std::vector<int> positions;
};

// Reads give the queued times first, then the time the sleeps have added up to.
class FakeClock : public vmset::WaitClock {
  public:
    // A queued time also becomes the present one, so later sleeps count on from the last queued
    // value.
    int64_t NowMs() override {
        if (!queued.empty()) {
            now = queued.front();
            queued.pop_front();
        }
        return now;
    }
    // The total is kept apart from now, because a queued time replaces now and would lose the
    // sleeps before it.
    void Sleep(int ms) override {
        now += ms;
        slept += ms;
    }
    std::deque<int64_t> queued;
    int64_t now = 0;
    int64_t slept = 0;
};

// The mark goes first with its low byte leading: 0x60004657 becomes 57 46 00 60. The payload is
// the part that the terminal should get.
QByteArray Marked(uint32_t mark, int payload) {
    QByteArray b(4 + payload, '\x3C');
    for (int i = 0; i < 4; ++i) b[i] = static_cast<char>(mark >> (8 * i));
    return b;
}

// Builds the 16-byte header that sector files are checked by: four fixed bytes, and the type's
// upper half at offsets 14 and 15, low byte first, so 0x6501 becomes 01 65. A size of 15 leaves
// the half out, which makes a header that is too short; the size must be at least 4.
QByteArray Sector(uint16_t half, int size) {
    QByteArray b(size, '\x7E');
    const char head[4] = {0x57, 0x42, 0x5A, static_cast<char>(0xA5)};
    for (int i = 0; i < 4; ++i) b[i] = head[i];
    if (size >= 16) b[14] = static_cast<char>(half), b[15] = static_cast<char>(half >> 8);
    return b;
}

// Runs the upgrade against a fake terminal whose type, piece size and results each test sets. The
// questions that the upgrade puts to its surroundings, whether the terminal is back and whether to
// go on, are answered from the fixture's fields, so no test waits or needs a person.
class FirmwareUpgrade : public ::testing::Test {
  protected:
    void SetUp() override {
        port_ = terminal_.Listen("127.0.0.1");
        ASSERT_NE(port_, 0);
        media_.SetPieceSize(1024);
    }
    // The name stays the same, so each call replaces the file before it.
    QString File(const QByteArray& bytes) {
        QFile f(dir_.filePath("fw.bin"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return f.fileName();
    }
    // The type is what the terminal reports at info index 100, the one that QueryDeviceType reads.
    // A failed connection gives -2, which no test expects. Neither probes_ nor confirmed_ is reset
    // here, so a test with several runs has to do it where it matters.
    int Run(uint32_t type, const QString& path) {
        device_.SetInfo(100, static_cast<int32_t>(type));
        int rc = -1;
        OnNewThread([&] {
            CVMSetProfile p;
            p.ip_address = kLocal1;
            p.tcp_port = port_;
            vmset::FirmwareContext c{Qzpccomm(), view_, clock_,
                                     [&] {
                                         ++probes_;
                                         // The terminal counts as restarted from the probe with
                                         // this number on; 3 means two misses and then an answer.
                                         return probes_ >= answer_at_probe_ ? 1 : 0;
                                     },
                                     [&](const QString&, qint64 size, uint32_t t) {
                                         confirmed_ = {size, t};
                                         return confirm_;
                                     }};
            rc = vmset::ConnectTerminal(Qzpccomm(), p) ? vmset::DoFWUpgrade(c, path, 1) : -2;
            Qzpccomm().EndX();
        });
        return rc;
    }
    // Counts the upgrade announcements that reached the terminal. Zero shows that a file was
    // refused before the exchange began, not merely before its first piece.
    size_t UpgradeCommands() const {
        size_t n = 0;
        for (const fake::Event& e : terminal_.Events())
            if (e.kind == fake::Event::CommandReceived && e.cmd.code == 0x0501) ++n;
        return n;
    }
    std::vector<size_t> PieceSizes() const {
        std::vector<size_t> sizes;
        for (const fake::Bytes& p : media_.FirmwarePieces()) sizes.push_back(p.size());
        return sizes;
    }

    // Each of these takes the ones above it by reference, so the order of declaration must stay.
    fake::FakeTerminal terminal_;
    fake::FakeDevice device_{terminal_};
    fake::FakeMedia media_{terminal_, device_};
    uint16_t port_ = 0;
    QTemporaryDir dir_;
    RecordingView view_;
    FakeClock clock_;
    int probes_ = 0;
    int answer_at_probe_ = 1;
    bool confirm_ = true;
    // A size of -1 stands for "not asked", since no real file has it.
    std::pair<qint64, uint32_t> confirmed_{-1, 0};
};

TEST_F(FirmwareUpgrade, MarkedFileReportsBeforeEachSegmentThenWaits) {
    // The first reading of the clock gives 0 and the second 7900; after these the sleeps move it
    // on.
    clock_.queued = {0, 7900};  // the upload took 7.9 s
    answer_at_probe_ = 3;
    ASSERT_EQ(Run(6000, File(Marked(0x60004657, 3000))), 1);
    // The file is 3,004 bytes long, and the announced length leaves out the 4 of the mark.
    EXPECT_EQ(media_.FirmwareLength(), 3000u);
    EXPECT_EQ(PieceSizes(), (std::vector<size_t>{1024, 1024, 952}));
    EXPECT_EQ(media_.FirmwarePieces()[0][0], 0x3C);  // the mark is not sent
    QStringList want{"Progress =   0% ...", "Progress =  34% ...", "Progress =  68% ..."};
    // Nine texts of the first countdown, then three of the second, which ends at the third probe.
    // Twelve texts match the 12,000 ms slept.
    for (int s = 9; s >= 1; --s) want << QString("Don't Power Off, please wait... (%1s)").arg(s);
    for (int s = 10; s >= 8; --s) want << QString("Waiting for restart... (%1s)").arg(s);
    EXPECT_EQ(view_.statuses, want);
    EXPECT_EQ(probes_, 3);
    EXPECT_EQ(clock_.slept, 12000);
}

// The second countdown runs out after ten probes without an answer. The result is still 1, because
// the upload itself was accepted.
TEST_F(FirmwareUpgrade, MarkedTerminalThatNeverReturnsStillSucceeds) {
    answer_at_probe_ = 100;
    ASSERT_EQ(Run(6101, File(Marked(0x61014657, 10))), 1);
    EXPECT_EQ(probes_, 10);
    EXPECT_EQ(view_.statuses.last(), "Waiting for restart... (1s)");
}

TEST_F(FirmwareUpgrade, SectorFileReportsAfterEachSegment) {
    QByteArray file = Sector(0x6501, 3000);
    // The i / 1024 term makes the segments differ: 7 x 1024 is a multiple of 256, so without it
    // the pattern would repeat in each segment and swapped ones would go unnoticed.
    for (int i = 16; i < file.size(); ++i) file[i] = static_cast<char>(i * 7 + i / 1024);
    ASSERT_EQ(Run(0x65010002, File(file)), 1);
    EXPECT_EQ(PieceSizes(), (std::vector<size_t>{1024, 1024, 952}));
    QByteArray sent;  // the header is sent too
    for (const fake::Bytes& p : media_.FirmwarePieces())
        sent.append(reinterpret_cast<const char*>(p.data()), static_cast<qsizetype>(p.size()));
    EXPECT_EQ(sent, file);
    // This form reports after each segment, so the list starts at 34% and reaches 100%, unlike the
    // marked form's 0, 34 and 68.
    EXPECT_EQ(view_.statuses,
              (QStringList{"Progress =  34% ...", "Progress =  68% ...", "Progress = 100% ..."}));
    EXPECT_EQ(view_.positions.back(), 10000);
}

// A plain file has no mark or header to compare with the type, so the technician is shown its size
// and the type and decides. A refusal has its own result, apart from the 0 of a failure, and comes
// before the upgrade command. This form sends no status texts.
TEST_F(FirmwareUpgrade, PlainFileIsSentOnlyWhenConfirmed) {
    confirm_ = false;
    const QString path = File(QByteArray(2048, '\x11'));
    EXPECT_EQ(Run(0x65200001, path), vmset::kUpgradeCancelled);
    EXPECT_EQ(confirmed_, (std::pair<qint64, uint32_t>{2048, 0x65200001}));
    EXPECT_EQ(UpgradeCommands(), 0u);
    confirm_ = true;
    ASSERT_EQ(Run(0x65210001, path), 1);
    EXPECT_EQ(media_.FirmwareLength(), 2048u);
    EXPECT_EQ(PieceSizes(), (std::vector<size_t>{1024, 1024}));
    EXPECT_TRUE(view_.statuses.isEmpty());
}

TEST_F(FirmwareUpgrade, FileThatEndsEarlyWhileSentFails) {
    struct Case {
        const char* name;
        uint32_t type;
        QByteArray file;
    } const cases[] = {
        {"sector file", 0x65000001, Sector(0x6500, 4096)},
        {"plain file", 0x65200001, QByteArray(4096, '\x11')},
        {"marked file", 6000, Marked(0x60004657, 4096)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, because the case before left it cut to 1,500 bytes.
        const QString path = File(c.file);
        // Cleared so that the last position checked below belongs to this case.
        view_.positions.clear();
        // Cut once the first segment is through: the second was read by then, the third cannot
        // be.
        view_.on_poll = [&] { QFile::resize(path, 1500); };
        EXPECT_EQ(Run(c.type, path), 0);
        EXPECT_EQ(PieceSizes(), (std::vector<size_t>{1024, 1024}));
        // A position of 10000 would tell the technician that the upload was complete.
        EXPECT_NE(view_.positions.back(), 10000);
        // The hook refers to path, which ends with this turn of the loop.
        view_.on_poll = nullptr;
    }
}

// Each file fails on its mark, its header or its length. That has to happen before the upgrade
// command, and before the technician is asked, so that nobody is asked to confirm a file that
// cannot be sent.
TEST_F(FirmwareUpgrade, RefusedFilesSendNothing) {
    struct Case {
        const char* name;
        uint32_t type;
        QByteArray file;
    } const cases[] = {
        {"6100 file on a 6000 terminal", 6000, Marked(0x61004657, 100)},
        {"marked file shorter than its mark", 6100, QByteArray("\x57\x46\x00", 3)},
        {"marked file that is only its mark", 6000, Marked(0x60004657, 0)},
        {"sector file of another type half", 0x65010000, Sector(0x6500, 100)},
        {"sector file without its header word", 0x68000000, QByteArray(100, '\x57')},
        {"sector file shorter than its header", 0x65000000, Sector(0x6500, 15)},
        {"sector file that is only its header", 0x65000000, Sector(0x6500, 16)},
        {"empty plain file", 0x65200001, QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        confirmed_ = {-1, 0};
        EXPECT_EQ(Run(c.type, File(c.file)), 0);
        EXPECT_EQ(UpgradeCommands(), 0u);
        EXPECT_TRUE(media_.FirmwarePieces().empty());
        EXPECT_EQ(confirmed_.first, -1) << "the technician was asked about it";
    }
    EXPECT_EQ(Run(6000, dir_.filePath("missing.bin")), 0);
    EXPECT_EQ(UpgradeCommands(), 0u);
}

// Files refused before more than their first bytes are read: the marked form's mark is
// checked first, and every form's length must fit the four bytes it travels in (sparse files,
// so nothing large is written). A FIFO or a folder is never opened.
TEST_F(FirmwareUpgrade, LargeFilesAndFilesThatAreNoFilesAreRefusedUnread) {
    // Growing the file by resize leaves a hole, so even gigabytes take up next to no disk space
    // where the file system supports it.
    const auto sparse = [&](const char* name, const QByteArray& head, qint64 size) {
        QFile f(dir_.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(head);
        EXPECT_TRUE(f.resize(size));
        return f.fileName();
    };
    const QString fifo = dir_.filePath("fifo.bin");
    // Opening a FIFO for reading waits for a writer, and none comes here, so code that opened it
    // would hang instead of returning 0.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    constexpr qint64 kGiB = qint64{1} << 30;
    // The sizes are picked to look harmless if cut to 32 bits: a payload of 4 GiB + 4 would turn
    // into 4 bytes, and 4 GiB into 0.
    struct Case {
        const char* name;
        uint32_t type;
        QString path;
    } const cases[] = {
        {"1 GiB marked for another terminal", 6000,
         sparse("wrong.bin", Marked(0x61004657, 0), kGiB)},
        {"marked payload of 4 GiB + 4", 6000,
         sparse("huge.bin", Marked(0x60004657, 0), 4 * kGiB + 8)},
        {"sector file of 4 GiB", 0x65000001, sparse("sector.bin", Sector(0x6500, 16), 4 * kGiB)},
        {"FIFO", 6000, fifo},
        {"FIFO as a plain file", 0x65200001, fifo},
        {"folder", 0x65000001, dir_.path()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        confirmed_ = {-1, 0};
        EXPECT_EQ(Run(c.type, c.path), 0);
        EXPECT_EQ(UpgradeCommands(), 0u);
        EXPECT_EQ(confirmed_.first, -1) << "the technician was asked about it";
    }
}

// A segment size of 0 would never move the upload on, and one above the send buffer would not fit
// in it, so both end the upgrade after the announcement and before the first piece.
TEST_F(FirmwareUpgrade, SegmentSizesOutsideTheSendBufferSendNoPiece) {
    struct Case {
        uint32_t type;
        QByteArray file;
        uint32_t piece;
    } const cases[] = {
        {6000, Marked(0x60004657, 100), 0},        {0x65000001, Sector(0x6500, 100), 0},
        {0x65000001, Sector(0x6500, 100), 524289}, {0x65200001, QByteArray(100, 1), 0},
        {0x65200001, QByteArray(100, 1), 540673},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.piece);
        media_.SetPieceSize(c.piece);
        EXPECT_EQ(Run(c.type, File(c.file)), 0);
        EXPECT_TRUE(media_.FirmwarePieces().empty());
    }
    // One byte less than the refused 524,289. The 100-byte file then goes out as a single short
    // piece.
    media_.SetPieceSize(524288);  // the largest that fits is taken
    EXPECT_EQ(Run(0x65000001, File(Sector(0x6500, 100))), 1);
}

// A marked file is read a segment at a time while it is sent, so its size costs no memory: a
// segment (or a whole shorter file) beyond the 16 MiB the tool reads at once is refused before
// any piece goes out; a file of 2.5 GiB (sparse) is announced whole and sent piece by piece
// until the terminal refuses one.
TEST_F(FirmwareUpgrade, MarkedFilesAreReadASegmentAtATime) {
    const auto sparse = [&](qint64 size) {
        QFile f(dir_.filePath("large.bin"));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(Marked(0x60004657, 0));
        EXPECT_TRUE(f.resize(size));
        return f.fileName();
    };
    constexpr qint64 kMiB = qint64{1} << 20;
    // What counts is the amount read at once, the smaller of segment and payload: 16 MiB + 1 is
    // refused for 32 MiB but works for 100 bytes, which go out as one piece. At exactly 16 MiB, 32
    // MiB make two pieces.
    struct Case {
        const char* name;
        qint64 size;
        uint32_t piece;
        size_t pieces;  // sent before the end
        int result;
    } const cases[] = {
        {"segment of 16 MiB + 1 for 32 MiB", 32 * kMiB + 4, 16 * kMiB + 1, 0, 0},
        {"segment of 16 MiB + 1 for a smaller file", 100 + 4, 16 * kMiB + 1, 1, 1},
        {"segment of 16 MiB for 32 MiB", 32 * kMiB + 4, 16 * kMiB, 2, 1},
        {"2.5 GiB, refused at the fourth segment", 2560 * kMiB + 4, 65536, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        media_.SetPieceSize(c.piece);
        // Only the last case gets as far as a fourth piece. The first case expects 0 as well, but
        // it ends before any piece, so the setting does not touch it.
        media_.SetFirmwareResult(4, c.result == 0 ? 0 : 1);
        EXPECT_EQ(Run(6000, sparse(c.size)), c.result);
        // The refused fourth piece is counted too, since the terminal had received it before it
        // answered.
        EXPECT_EQ(media_.FirmwarePieces().size(), c.pieces);
        if (c.pieces > 0) {
            // The mark is left out again. The largest length is 2,684,354,560, beyond a signed
            // 32-bit number, so it has to stay unsigned all the way.
            EXPECT_EQ(media_.FirmwareLength(), static_cast<uint32_t>(c.size - 4));
        }
    }
}

}  // namespace
