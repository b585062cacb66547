// The firmware upgrade through the real SDK and link against the fake terminal: the three
// transfers chosen by the type code, the file checks, the terminal's piece sizes and answers,
// link faults, and the progress reported.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <string>

#include "raw_peer.h"
#include "sdk_test_util.h"
#include "testing/fake_media.h"

namespace {

using fake::Fault;
using sdktest::Bytes;
using sdktest::LastError;
using sdktest::Text;

// Runs whole firmware upgrades through the SDK against a fake terminal and compares what arrived
// with the file. Marked, Plain and Sector build the three image kinds, TempFile puts one on disk,
// and Upgrader connects a terminal of the chosen type code and starts the call. The fake media
// sets piece sizes and answers and records the pieces, while Record collects progress in g_calls,
// which each Upgrader clears. Faults are queued after connecting, since the terminal's following
// frames use them up in turn. The last two tests use RawPeer to check the frames themselves.
constexpr uint32_t kMachine = 7;
// Its image starts with a 4-byte mark that is checked but does not travel.
constexpr int32_t kMarked6100 = 6100;
// The low 8 bits may differ between terminal and file: 0x652001FF fits this type, 0x65200230 does
// not.
constexpr int32_t kPlainType = 0x65200130;
constexpr int32_t kSectorType = 0x65010007;  // high half 0x6501: the sector transfer

// Global because the progress callback is a plain function pointer and cannot capture a test's own
// list.
std::vector<std::array<int32_t, 4>> g_calls;

int32_t Record(int32_t user, int32_t kind, int32_t percent, int32_t machine) {
    g_calls.push_back({user, kind, percent, machine});
    return 0;
}

std::vector<int32_t> Percents() {
    std::vector<int32_t> p;
    for (const auto& c : g_calls) p.push_back(c[2]);
    return p;
}

// Low byte first: the mark 0x61004657 is stored as 57 46 00 61. The caller must leave four bytes
// from at.
void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A file in the test's temporary folder, removed afterwards.
class TempFile {
  public:
    // The serial number keeps files of one process apart and the process ID those of parallel
    // runs. A sparseLength extends the file past the written bytes without writing more; the added
    // range reads as zeros.
    explicit TempFile(const Bytes& bytes, uint64_t sparseLength = 0) {
        static int serial = 0;
        path_ = testing::TempDir() + "firmware_" + std::to_string(::getpid()) + "_" +
                std::to_string(serial++) + ".bin";
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        if (sparseLength) {
            EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(sparseLength)), 0);
        }
        ::close(fd);
    }
    ~TempFile() { std::remove(path_.c_str()); }
    std::u16string Path() const { return std::u16string(path_.begin(), path_.end()); }
    const std::string& Name() const { return path_; }

  private:
    std::string path_;
};

Bytes Marked(uint32_t mark, size_t imageLength) {
    Bytes b = sdktest::Pattern(imageLength + 4, 3);
    Put32(b, 0, mark);
    return b;
}

// The type word sits at 0x20EC0 (134848) and is written only if all four of its bytes fit, so a
// length of 134851 gives a file without one.
Bytes Plain(size_t length, uint32_t typeWord) {
    Bytes b = sdktest::Pattern(length, 5);
    if (length >= 0x20EC4) Put32(b, 0x20EC0, typeWord);
    return b;
}

// The header needs 16 bytes: the magic at 0 and the type at 12, of which the high half must match
// the terminal's.
Bytes Sector(size_t length, uint32_t magic, uint32_t word3) {
    Bytes b = sdktest::Pattern(length, 9);
    if (length >= 16) {
        Put32(b, 0, magic);
        Put32(b, 12, word3);
    }
    return b;
}

Bytes Join(const std::vector<Bytes>& pieces) {
    Bytes all;
    for (const Bytes& p : pieces) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// A terminal of one type code with its firmware side, connected as machine 7.
struct Upgrader {
    // The type code is item 100 of the terminal's info, which the SDK asks for before it chooses a
    // transfer.
    explicit Upgrader(int32_t type) {
        station.device.SetInfo(100, type);
        EXPECT_EQ(station.Connect(), 1);
        g_calls.clear();
    }
    ~Upgrader() {
        _Disconnect(kMachine);
        // The terminal's threads write into the media, which goes before the station.
        station.terminal.Stop();
    }
    int32_t Run(const TempFile& file, int32_t user = 44) {
        Text path(file.Path());
        return _FirmwareUpgrade(kMachine, path.get(), Record, user);
    }
    size_t UpgradesSeen() const { return sdktest::CommandsSeen(station.terminal, 0x501); }
    std::vector<size_t> PieceSizes() const {
        std::vector<size_t> sizes;
        for (const Bytes& p : media.FirmwarePieces()) sizes.push_back(p.size());
        return sizes;
    }
    // Declared before media, which is built on its terminal and device.
    sdktest::Station station{kMachine, "127.0.0.1"};
    fake::FakeMedia media{station.terminal, station.device};
};

TEST(FirmwareUpgrade, EachTransferSendsTheImageItsTypeNeeds) {
    struct Case {
        const char* name;
        int32_t type;
        Bytes file;
        uint32_t pieceSize;
        std::vector<size_t> pieces;
        // Percent is bytes sent * 100 / image length, rounded down: 65536 of 200000 gives 32.
        // Plain and sector runs report 0, then after each piece, then a closing 100; the marked
        // run lists the share sent before each piece and so stops at 80.
        std::vector<int32_t> percents;
        size_t skip;  // bytes of the file that do not travel
    };
    const Case cases[] = {
        {"marked image of 1000 bytes by 400",
         kMarked6100,
         Marked(0x61004657, 1000),
         400,
         {400, 400, 200},
         {0, 40, 80},
         4},
        {"plain image, type word differing in its low 8 bits",
         kPlainType,
         Plain(200000, 0x652001FF),
         65536,
         {65536, 65536, 65536, 3392},
         {0, 32, 65, 98, 100, 100},
         0},
        {"plain image in pieces as large as the buffer",
         kPlainType,
         Plain(140000, 0x65200100),
         135168,
         {135168, 4832},
         {0, 96, 100, 100},
         0},
        {"sector image of exactly one sector",
         kSectorType,
         Sector(4096, 0xA55A4257, 0x65010000),
         4096,
         {4096},
         {0, 100, 100},
         0},
        {"sector image in sectors as large as the buffer",
         kSectorType,
         Sector(600000, 0xA55A4257, 0x6501FFFF),
         524288,
         {524288, 75712},
         {0, 87, 100, 100},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Upgrader u(c.type);
        u.media.SetPieceSize(c.pieceSize);
        TempFile file(c.file);
        EXPECT_EQ(u.Run(file), 1);
        EXPECT_EQ(LastError(kMachine), 0);
        EXPECT_EQ(u.media.FirmwareLength(), c.file.size() - c.skip);
        EXPECT_EQ(u.PieceSizes(), c.pieces);
        EXPECT_EQ(Join(u.media.FirmwarePieces()), Bytes(c.file.begin() + c.skip, c.file.end()));
        EXPECT_EQ(Percents(), c.percents);
        for (const auto& call : g_calls) {
            EXPECT_EQ(call[0], 44);  // the caller's value back
            EXPECT_EQ(call[1], 2);   // firmware
            EXPECT_EQ(call[3], 7);   // the machine
        }
    }
}

// Every file the terminal cannot take is refused before command 0x501 goes out.
TEST(FirmwareUpgrade, UnfitFilesSendNoUpgrade) {
    struct Case {
        const char* name;
        int32_t type;
        Bytes file;
    };
    // 134851 bytes end one byte short of the type word's end, and the 15-byte sector file lacks
    // the last byte of its 16-byte header.
    const Case cases[] = {
        {"6000 mark on a 6100 terminal", kMarked6100, Marked(0x60004657, 1000)},
        {"mark with nothing after it", kMarked6100, Marked(0x61004657, 0)},
        {"mark cut short", kMarked6100, Bytes{0x57, 0x46, 0x00}},
        {"plain type word differing above its low 8 bits", kPlainType, Plain(200000, 0x65200230)},
        {"plain image that ends before its type word", kPlainType, Plain(134851, 0)},
        {"plain image of a sector terminal's type", kPlainType, Plain(200000, 0x65010130)},
        {"sector header with another magic", kSectorType, Sector(4096, 0xA55A4258, 0x65010000)},
        {"sector header of another type", kSectorType, Sector(4096, 0xA55A4257, 0x65020000)},
        {"sector image shorter than its header", kSectorType,
         Bytes{0x57, 0x42, 0x5A, 0xA5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01}},
        {"empty file", kSectorType, Bytes{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Upgrader u(c.type);
        TempFile file(c.file);
        EXPECT_EQ(u.Run(file), 0);
        EXPECT_EQ(LastError(kMachine), 501);
        // Error 501 would also fit a refusal by the terminal; the count of 0x501 shows that the
        // file check came first.
        EXPECT_EQ(u.UpgradesSeen(), 0u);
        EXPECT_TRUE(g_calls.empty());
    }
}

TEST(FirmwareUpgrade, FilesThatCannotBeReadSendNoUpgrade) {
    Upgrader u(kSectorType);
    // A missing file, a directory, a path with a zero character inside and an empty path. The
    // length 7 keeps the characters after the zero, which a plain literal would drop.
    for (const std::u16string& path :
         {std::u16string(u"/nonexistent/firmware.bin"), std::u16string(u"/"),
          std::u16string(u"/tmp\0/x", 7), std::u16string()}) {
        Text text(path);
        EXPECT_EQ(_FirmwareUpgrade(kMachine, text.get(), Record, 0), 0);
        EXPECT_EQ(LastError(kMachine), 501);
    }
    EXPECT_EQ(u.UpgradesSeen(), 0u);
}

// A file of 4 GiB or more cannot be announced in 32 bits; it is refused unread.
TEST(FirmwareUpgrade, FilesOf4GiBAreRefused) {
    Upgrader u(kSectorType);
    // Only 16 bytes are written and the rest is a hole. 0x100000000 cut to 32 bits would be 0.
    TempFile file(Sector(16, 0xA55A4257, 0x65010000), 0x100000000ull);
    EXPECT_EQ(u.Run(file), 0);
    EXPECT_EQ(LastError(kMachine), 501);
    EXPECT_EQ(u.UpgradesSeen(), 0u);
}

// The terminal names its piece size in reply to 0x501, so the command is seen once, yet no piece
// or progress follows. 135168 and 524288 themselves pass in the transfer test; one byte more fails
// here.
TEST(FirmwareUpgrade, PieceSizesOutsideTheBufferEndBeforeAnyPiece) {
    struct Case {
        const char* name;
        int32_t type;
        Bytes file;
        uint32_t pieceSize;
    };
    const Case cases[] = {
        {"plain segment 0", kPlainType, Plain(200000, 0x65200130), 0},
        {"plain segment above 135,168", kPlainType, Plain(200000, 0x65200130), 135169},
        {"sector size 0", kSectorType, Sector(4096, 0xA55A4257, 0x65010000), 0},
        {"sector size above 524,288", kSectorType, Sector(4096, 0xA55A4257, 0x65010000), 524289},
        {"marked segment 0", kMarked6100, Marked(0x61004657, 1000), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Upgrader u(c.type);
        u.media.SetPieceSize(c.pieceSize);
        TempFile file(c.file);
        EXPECT_EQ(u.Run(file), 0);
        EXPECT_EQ(LastError(kMachine), 501);
        EXPECT_EQ(u.UpgradesSeen(), 1u);
        EXPECT_TRUE(u.media.FirmwarePieces().empty());
        EXPECT_TRUE(g_calls.empty());
    }
}

// The plain transfer needs a Result of exactly 1; the other two take any non-zero Result.
TEST(FirmwareUpgrade, ResultsOtherThanOne) {
    struct Case {
        const char* name;
        int32_t type;
        Bytes file;
        // For the plain rows 0 is the answer to the announcement and n the answer to piece n.
        size_t phase;
        int16_t result;
        int32_t ok;
        // A refused piece counts, as the terminal had it before answering: plain piece 2 refused
        // gives 2.
        size_t pieces;  // received by the terminal
    };
    const Case cases[] = {
        {"plain announcement answered 2", kPlainType, Plain(200000, 0x65200130), 0, 2, 0, 0},
        {"plain piece answered 2", kPlainType, Plain(200000, 0x65200130), 1, 2, 0, 1},
        {"sector announcement answered 2", kSectorType, Sector(4096, 0xA55A4257, 0x65010000), 0, 2,
         1, 1},
        {"marked piece answered 2", kMarked6100, Marked(0x61004657, 1000), 2, 2, 1, 1},
        {"plain piece refused", kPlainType, Plain(200000, 0x65200130), 2, 0, 0, 2},
        {"sector piece refused", kSectorType, Sector(200000, 0xA55A4257, 0x65010000), 1, 0, 0, 1},
        {"marked announcement refused", kMarked6100, Marked(0x61004657, 1000), 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Upgrader u(c.type);
        // 1000 puts the marked image into one piece; 65536 splits the 200000-byte images into
        // four, so a stop after piece 1 or 2 shows.
        u.media.SetPieceSize(c.type == kMarked6100 ? 1000 : 65536);
        u.media.SetFirmwareResult(c.phase, c.result);
        TempFile file(c.file);
        EXPECT_EQ(u.Run(file), c.ok);
        EXPECT_EQ(LastError(kMachine), c.ok ? 0 : 501);
        EXPECT_EQ(u.media.FirmwarePieces().size(), c.pieces);
    }
}

// The terminal's frames after the type query: ack and result of 0x501, then one result per
// piece. A fault on the first piece's result ends the upgrade with 501, bounded in time.
TEST(FirmwareUpgrade, LinkFaultsDuringTheTransfer) {
    const Fault faults[] = {Fault::Drop, Fault::Truncate, Fault::WrongSum, Fault::OtherId,
                            Fault::Close};
    for (Fault f : faults) {
        SCOPED_TRACE(static_cast<int>(f));
        Upgrader u(kPlainType);
        u.media.SetPieceSize(65536);
        // Each entry is used up by one frame the terminal sends: ack and result of the type query,
        // then ack and result of 0x501. The fault after them meets the result of the first piece.
        for (int i = 0; i < 4; ++i) u.station.terminal.InjectFault({Fault::None});
        u.station.terminal.InjectFault({f});
        TempFile file(Plain(200000, 0x65200130));
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(u.Run(file), 0);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
        EXPECT_EQ(LastError(kMachine), 501);
        // The 0 is reported before the first piece; 32 would need its result.
        EXPECT_EQ(Percents(), std::vector<int32_t>{0});
    }
}

// The terminal flashes a marked image after the last piece: the call holds as long again as
// the upload took, in whole seconds. A 1.2 s answer makes the upload last at least that.
TEST(FirmwareUpgrade, MarkedImageWaitsAsLongAsItsUpload) {
    Upgrader u(kMarked6100);
    u.media.SetPieceSize(400);
    for (int i = 0; i < 4; ++i) u.station.terminal.InjectFault({Fault::None});
    u.station.terminal.InjectFault({Fault::Delay, 1200});
    TempFile file(Marked(0x61004657, 1000));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(u.Run(file), 1);
    // 1.2 s of upload count as 1 whole second of waiting, 2.2 s in all.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2200));
    EXPECT_EQ(Percents(), (std::vector<int32_t>{0, 40, 80}));
}

// A file cut short while it travels ends the upgrade; what was read is all that went.
TEST(FirmwareUpgrade, FileShortenedMidTransferEndsIt) {
    Upgrader u(kSectorType);
    u.media.SetPieceSize(65536);
    // Static so that the lambda can use it without a capture; with one it would not convert to the
    // callback's function pointer.
    static std::string name;
    TempFile file(Sector(200000, 0xA55A4257, 0x65010000));
    name = file.Name();
    Text path(file.Path());
    const auto cut = [](int32_t, int32_t, int32_t percent, int32_t) -> int32_t {
        // The 0 comes before the first piece, so the cut waits for the next report, 32 after 65536
        // bytes. The file then holds 34464 more, too few for a second piece of 65536.
        if (percent > 0) {
            EXPECT_EQ(::truncate(name.c_str(), 100000), 0);
        }
        g_calls.push_back({0, 0, percent, 0});
        return 0;
    };
    EXPECT_EQ(_FirmwareUpgrade(kMachine, path.get(), cut, 0), 0);
    EXPECT_EQ(LastError(kMachine), 501);
    EXPECT_EQ(u.PieceSizes(), std::vector<size_t>{65536});
    EXPECT_EQ(Percents(), (std::vector<int32_t>{0, 32}));
}

// A null callback drops the reports and nothing else; the pieces still go out, the last with the
// 500 bytes left of 2500.
TEST(FirmwareUpgrade, NoCallbackIsSkipped) {
    Upgrader u(kSectorType);
    u.media.SetPieceSize(1000);
    TempFile file(Sector(2500, 0xA55A4257, 0x65010000));
    Text path(file.Path());
    EXPECT_EQ(_FirmwareUpgrade(kMachine, path.get(), nullptr, 0), 1);
    EXPECT_EQ(u.PieceSizes(), (std::vector<size_t>{1000, 1000, 500}));
}

// 86 sectors of 500,000 bytes are 4.3e9 byte-percent, beyond 32 bits.
TEST(FirmwareUpgrade, PercentsOfLargeImagesCountIn64Bits) {
    Upgrader u(kSectorType);
    u.media.SetPieceSize(500000);
    TempFile file(Sector(16, 0xA55A4257, 0x65010000), 45000000);
    EXPECT_EQ(u.Run(file), 1);
    const std::vector<int32_t> p = Percents();
    ASSERT_EQ(p.size(), 92u);  // 0, 90 sectors, 100
    // 86 * 500000 * 100 = 4300000000 is the first product beyond unsigned 32 bits, and 43 * 500000
    // * 100 = 2150000000 the first beyond signed ones; wrapped, either would give a wrong percent.
    EXPECT_EQ(p[86], 95);
    EXPECT_EQ(p[43], 47);
    EXPECT_EQ(p[90], 100);
    EXPECT_TRUE(std::is_sorted(p.begin(), p.end()));
}

// The file is a well-formed sector image, so what ends the call is machine 12, which was not
// connected.
TEST(FirmwareUpgrade, UnregisteredMachineRecordsNothing) {
    TempFile file(Sector(4096, 0xA55A4257, 0x65010000));
    Text path(file.Path());
    EXPECT_EQ(_FirmwareUpgrade(12, path.get(), Record, 0), 0);
    EXPECT_EQ(LastError(12), 501);
}

TEST(FirmwareUpgrade, TypeQueryRefusedEndsIt) {
    Upgrader u(kSectorType);
    // The ack of the type query passes and its result arrives with a wrong sum, so the SDK has no
    // type to choose a transfer by.
    u.station.terminal.InjectFault({Fault::None});
    u.station.terminal.InjectFault({Fault::WrongSum});
    TempFile file(Sector(4096, 0xA55A4257, 0x65010000));
    EXPECT_EQ(u.Run(file), 0);
    EXPECT_EQ(LastError(kMachine), 501);
    EXPECT_EQ(u.UpgradesSeen(), 0u);
}

// The frames on the wire, as machine 1 sends them.
TEST(FirmwareWire, TypeQueryAndPlainAnnouncement) {
    sdktest::RawPeer peer(1, 0x7F000006);
    Bytes query, announce;
    peer.Serve([&](sdktest::RawPeer& p) {
        query = p.Read(16);
        p.Ack();
        p.Exe(1, static_cast<uint32_t>(kPlainType));
        announce = p.Read(16);
    });
    Text address(u"127.0.0.6");
    ASSERT_EQ(_ConnectTcpip(1, address.get(), peer.Port(), 0), 1);
    TempFile file(Plain(200000, 0x65200130));
    Text path(file.Path());
    // The script ends after the announcement and the connection closes, so the upgrade cannot
    // finish; its return value is left unread.
    _FirmwareUpgrade(1, path.get(), nullptr, 0);
    // The script's thread fills query and announce, so they may be read only after it has ended.
    peer.Join();
    _Disconnect(1);
    // Bytes 6 and 7 hold the command, 0x117, and 12 and 13 the item, 100; the last two are the sum
    // of all before them, 0x20E.
    EXPECT_EQ(query, (Bytes{0x55, 0xAA, 0x01, 0x00, 0x79, 0x19, 0x17, 0x01, 0x00, 0x00, 0x00, 0x00,
                            0x64, 0x00, 0x0E, 0x02}));
    // The length 200000 is 0x30D40, sent low byte first as 40 0D 03 00.
    EXPECT_EQ(announce, (Bytes{0x55, 0xAA, 0x01, 0x00, 0x79, 0x19, 0x01, 0x05, 0x40, 0x0D, 0x03,
                               0x00, 0x00, 0x00, 0xE8, 0x01}));
}

TEST(FirmwareWire, SectorImageSizeFrame) {
    sdktest::RawPeer peer(1, 0x7F000006);
    Bytes size;
    peer.Serve([&](sdktest::RawPeer& p) {
        p.Read(16);
        p.Ack();
        p.Exe(1, static_cast<uint32_t>(kSectorType));
        p.Read(16);
        // The sector transfer sends the size after the ack alone; the script gives no result for
        // 0x501.
        p.Ack();
        size = p.Read(10);
    });
    Text address(u"127.0.0.6");
    ASSERT_EQ(_ConnectTcpip(1, address.get(), peer.Port(), 0), 1);
    TempFile file(Sector(200000, 0xA55A4257, 0x65010000));
    Text path(file.Path());
    _FirmwareUpgrade(1, path.get(), nullptr, 0);
    peer.Join();
    _Disconnect(1);
    // Marker, machine, four bytes of length and the sum make 10 bytes; 0xFF + 1 + 0x40 + 0x0D +
    // 0x03 = 0x150.
    EXPECT_EQ(size, (Bytes{0x5A, 0xA5, 0x01, 0x00, 0x40, 0x0D, 0x03, 0x00, 0x50, 0x01}));
}

}  // namespace
