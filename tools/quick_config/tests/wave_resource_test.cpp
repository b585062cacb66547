// The wave-resource upload over the real link against the fake terminal.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>

#include "device_setter.h"
#include "quick_terminal.h"

namespace zentrim {
namespace {

// Each test gets its own fake terminal, a setter aimed at it and a temporary folder that is
// removed afterwards. File writes the upload's source and keeps the same bytes in content, for
// comparison with what the terminal received.
class WaveResourceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(t.port, 0);
        t.Aim(setter);
        ASSERT_TRUE(dir.isValid());
    }
    std::string File(const std::string& head, size_t size) {
        const std::string path = dir.filePath("wave.bin").toStdString();
        std::string bytes = head;
        // The filler counts up to 252 and starts over. Since 4096 leaves 48 when divided by 253,
        // the segments at 4096 and 8192 begin with different bytes, 48 and 96, and a swapped or
        // repeated segment shows up in the comparison.
        for (size_t i = bytes.size(); i < size; ++i) bytes.push_back(static_cast<char>(i % 253));
        bytes.resize(size);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before an upload opens it.
        std::ofstream(path, std::ios::binary) << bytes;
        content = std::vector<uint8_t>(bytes.begin(), bytes.end());
        return path;
    }
    bool CommandSent() const {
        for (const auto& e : t.terminal.Events())
            if (e.kind == fake::Event::CommandReceived && e.cmd.code == 0x0518) return true;
        return false;
    }
    QuickTerminal t;
    CDeviceSetter setter;
    QTemporaryDir dir;
    std::vector<uint8_t> content;
};

TEST_F(WaveResourceTest, SegmentsOfTheTerminalsSize) {
    t.settings.SetSegmentSize(4096);
    const std::string path = File("SERW", 10000);
    std::string status;
    std::vector<std::string> shown;
    ASSERT_EQ(setter.WriteWavResource(path, status, [&] { shown.push_back(status); }), 1);
    EXPECT_EQ(status, "Write OK");
    // Each percentage is the segment's starting offset cut to a whole number: 4096 of 10000 is
    // 40.96, shown as 40, and 8192 is 81.92, shown as 81. 100 is not shown; the final status
    // replaces the last line.
    EXPECT_EQ(shown, (std::vector<std::string>{"WavResource Updrading   0% ...",
                                               "WavResource Updrading  40% ...",
                                               "WavResource Updrading  81% ..."}));
    EXPECT_EQ(t.settings.WaveSize(), 10000u);  // the size block 10 27 00 00
    const auto segments = t.settings.WaveSegments();
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_EQ(segments[0].size(), 4096u);
    EXPECT_EQ(segments[1].size(), 4096u);
    EXPECT_EQ(segments[2].size(), 1808u);
    std::vector<uint8_t> joined;
    for (const auto& s : segments) joined.insert(joined.end(), s.begin(), s.end());
    EXPECT_EQ(joined, content);
}

TEST(UploadPercent, WholePerCentsOfLargeFiles) {
    struct Case {
        uint32_t offset, size;
        unsigned percent;
    };
    // 50,000,000 times 100 no longer fits 32 bits; the share must still be right.
    for (const Case& c : {Case{0, 10000, 0}, Case{4096, 10000, 40}, Case{8192, 10000, 81},
                          Case{43000000, 50000000, 86}, Case{4294967294u, 4294967295u, 99}}) {
        // 43000000 times 100 is 4300000000, just above the 32-bit limit of 4294967295. The last
        // case lies one byte short of the end and is cut to 99, not rounded to 100.
        EXPECT_EQ(UploadPercent(c.offset, c.size), c.percent) << c.offset;
    }
}

TEST_F(WaveResourceTest, SegmentLargerThanTheFile) {
    t.settings.SetSegmentSize(65536);
    std::string status;
    ASSERT_EQ(setter.WriteWavResource(File("SERW", 3000), status, nullptr), 1);
    ASSERT_EQ(t.settings.WaveSegments().size(), 1u);
    EXPECT_EQ(t.settings.WaveSegments()[0].size(), 3000u);
}

TEST_F(WaveResourceTest, Refusals) {
    struct Case {
        const char* name;
        std::string head;
        size_t size;
        uint32_t segment;
        const char* status;
        bool sent;
    };
    // The signature is checked before the command goes out, so the first two cases send nothing.
    // The segment size is known only from the terminal's answer, so a size of 0 is refused after
    // sending.
    const Case cases[] = {
        {"wrong signature", "SERV", 10000, 4096, "Invalid file", false},
        {"three bytes", "SER", 3, 4096, "Invalid file", false},
        {"segment size 0", "SERW", 10000, 0, "Failed to write", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.terminal.ClearEvents();
        t.settings.SetSegmentSize(c.segment);
        std::string status;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(setter.WriteWavResource(File(c.head, c.size), status, nullptr), 0);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(CommandSent(), c.sent);
        EXPECT_LT(MsSince(start), 10000);
    }
    std::string status;
    EXPECT_EQ(setter.WriteWavResource(dir.filePath("missing.bin").toStdString(), status, nullptr),
              0);
    EXPECT_EQ(status, "Failed to open the file");
}

TEST_F(WaveResourceTest, RefusedSegmentStops) {
    t.settings.SetSegmentSize(4096);
    // The terminal refuses the second segment.
    t.terminal.SetHandler(fake::kWaveResourceCommand, [](fake::Session& s, const fake::Command&) {
        // The script takes the 4-byte file size, answers with a segment size of 4096 and accepts
        // the first segment with 1; the 0 after the second one is the refusal.
        if (!s.Ack() || !s.RecvBig(4) || !s.Exe(1, 4096) || !s.RecvBig(4096) || !s.Exe(1, 0))
            return;
        if (s.RecvBig(4096)) s.Exe(0, 0);
    });
    std::string status;
    std::vector<std::string> shown;
    EXPECT_EQ(
        setter.WriteWavResource(File("SERW", 10000), status, [&] { shown.push_back(status); }), 0);
    EXPECT_EQ(status, "Failed to write");
    // Only the accepted first segment brings a progress line; the refused one brings none.
    EXPECT_EQ(shown.size(), 1u);
}

// The file shrinks once the first segment is through: the upload fails where the file ends,
// with what was read before sent whole and nothing past it.
TEST_F(WaveResourceTest, AFileThatShrinksWhileSentFails) {
    t.settings.SetSegmentSize(4096);
    const std::string path = File("SERW", 10000);
    t.terminal.SetHandler(fake::kWaveResourceCommand, [&](fake::Session& s, const fake::Command&) {
        if (!s.Ack() || !s.RecvBig(4) || !s.Exe(1, 4096) || !s.RecvBig(4096)) return;
        // The cut comes before the answer to the first segment, which the sender waits for. Of
        // 5000 bytes 904 are left after the first 4096, so a full second segment cannot be read.
        std::filesystem::resize_file(path, 5000);
        if (s.Exe(1, 0) && s.RecvBig(4096)) s.Exe(1, 0);
    });
    std::string status;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(setter.WriteWavResource(path, status, nullptr), 0);
    EXPECT_EQ(status, "Failed to write");
    EXPECT_LT(MsSince(start), 10000);
}

// A FIFO or a folder chosen as the sound set is refused at once, never opened and waited on.
TEST_F(WaveResourceTest, AFileThatIsNoRegularFileIsRefusedAtOnce) {
    const std::string fifo = dir.filePath("fifo.bin").toStdString();
    // Opening a FIFO for reading normally blocks until a writer opens it, and none ever does here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, dir.path().toStdString()}) {
        SCOPED_TRACE(path);
        std::string status;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(setter.WriteWavResource(path, status, nullptr), 0);
        EXPECT_EQ(status, "Failed to open the file");
        EXPECT_LT(MsSince(start), 10000);
    }
}

}  // namespace
}  // namespace zentrim
