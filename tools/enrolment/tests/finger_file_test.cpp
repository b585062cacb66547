// The user ID from the command line and the finger files, against bytes worked out by hand.
#include "finger_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <vector>

#include "user_id.h"

namespace ravix {
namespace {

namespace fs = std::filesystem;
using TemplateFile::Finger;

// An ID is one to eight digits, with at most one ".dat" after them; anything else gives 0, which
// also stands for "no user". Two rows guard against wrapping: 4294967338 is 2^32 + 42 and
// 18446744073709551658 is 2^64 + 42, and both would turn into 42 if the overflow went unnoticed.
TEST(UserId, FromTheArgument) {
    struct Case {
        const char* argument;
        uint32_t id;
    };
    const Case cases[] = {
        {"00000042.dat", 42},
        {"42.dat", 42},
        {"42", 42},
        {"99999999.dat", 99999999},
        {"", 0},
        {"abc", 0},
        {"1e3.dat", 0},
        {"-5.dat", 0},
        {"4294967338.dat", 0},
        {"123456789.dat", 0},
        {"00000000.dat", 0},
        {".dat", 0},
        {"42.dat.dat", 0},
        {"4 2.dat", 0},
        {"18446744073709551658", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(UserIdFromArgument(c.argument), c.id) << c.argument;
}

// Copies n bytes starting at from. The caller keeps from + n within the record's 1416 bytes.
std::vector<uint8_t> Bytes(const TemplateFile::TemplateRecord& r, size_t from, size_t n) {
    return std::vector<uint8_t>(r.begin() + from, r.begin() + from + n);
}

TEST(FingerFile, RecordsByHand) {
    std::array<uint8_t, TemplateFile::kTemplateSize> zero{};
    const auto r42 = FingerRecord(42, zero);
    EXPECT_EQ(Bytes(r42, 0, 8),
              (std::vector<uint8_t>{0x51, 0x75, 0x6F, 0x72, 0x69, 0x64, 0x61, 0x6E}));
    EXPECT_EQ(Bytes(r42, 8, 4), (std::vector<uint8_t>{0x2A, 0, 0, 0}));
    // The last word is the sum of the template's words, with the ID in place of the first. All
    // others are zero here, so the sum is 42, or 0x2A; the eight leading bytes aren't counted.
    EXPECT_EQ(Bytes(r42, 1412, 4), (std::vector<uint8_t>{0x2A, 0, 0, 0}));

    std::array<uint8_t, TemplateFile::kTemplateSize> merged{};
    merged[0] = 0x77;  // the first word gives way to the ID
    // Makes the second word 0xFFFFFFFF, so that the sum has to overflow.
    for (int i = 4; i < 8; ++i) merged[i] = 0xFF;
    const auto big = FingerRecord(12345678, merged);
    // 12345678 is 0x00BC614E, stored low byte first.
    EXPECT_EQ(Bytes(big, 8, 4), (std::vector<uint8_t>{0x4E, 0x61, 0xBC, 0x00}));
    // 12345678 + 0xFFFFFFFF wraps at 32 bits to 12345677, or 0x00BC614D. Had the 0x77 stayed in
    // the first word, the sum would differ.
    EXPECT_EQ(Bytes(big, 1412, 4), (std::vector<uint8_t>{0x4D, 0x61, 0xBC, 0x00}));
}

// The folder name holds the test's name as well as the process ID, so no two tests of this fixture
// share one.
class FingerFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("ravix_finger_" + std::to_string(::getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
    std::array<uint8_t, TemplateFile::kTemplateSize> merged{};
};

TEST_F(FingerFileTest, BothFoldersCreatedAndReadBack) {
    std::string error;
    ASSERT_TRUE(SaveFinger(folder, Finger::First, 42, merged, &error)) << error;
    ASSERT_TRUE(SaveFinger(folder, Finger::Second, 42, merged, &error)) << error;
    for (const char* sub : {"FingerTemplete", "FingerTemplete1"}) {
        const fs::path path = folder / sub / "00000042.dat";
        EXPECT_EQ(fs::file_size(path), 1416u) << sub;
        EXPECT_EQ(TemplateFile::ReadTemplateFile(path).status, TemplateFile::ReadStatus::Record);
    }
}

// Folders the tool creates are its owner's only, whatever the umask lets through; a folder that
// was there keeps its mode.
TEST_F(FingerFileTest, CreatedFoldersAreOwnerOnly) {
    // A folder made with default permissions would come out as 0755 under this umask, so 0700
    // below can only come from the tool itself.
    const mode_t old = ::umask(022);
    // 0750 differs from the 0700 given to new folders, so a change to this existing one would
    // show.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    // Two levels are missing, which checks that the parents created on the way are closed to
    // others too.
    const fs::path program = folder / "site" / "program";
    std::string error;
    // The result is kept and asserted later: an ASSERT here could leave the test before the umask
    // is put back, and the tests after it would run with the wrong one.
    const bool saved = SaveFinger(program, Finger::First, 42, merged, &error) &&
                       SaveFinger(program, Finger::Second, 42, merged, &error);
    ::umask(old);
    ASSERT_TRUE(saved) << error;
    const auto mode = [](const fs::path& p) {
        struct stat st {};
        ::stat(p.c_str(), &st);
        // Drops the file type and keeps the permission bits, including set-ID and sticky.
        return st.st_mode & 07777;
    };
    for (const fs::path& created :
         {folder / "site", program, program / "FingerTemplete", program / "FingerTemplete1"})
        EXPECT_EQ(mode(created), 0700u) << created;
    EXPECT_EQ(mode(folder), 0750u);
    EXPECT_EQ(mode(program / "FingerTemplete" / "00000042.dat"), 0600u);
}

TEST_F(FingerFileTest, LongerOldFileReplacedWhole) {
    fs::create_directories(folder / "FingerTemplete");
    const fs::path path = folder / "FingerTemplete" / "00000042.dat";
    // Longer than a record, so writing over it without cutting it would leave 3000 bytes instead
    // of 1416.
    std::ofstream(path, std::ios::binary) << std::string(3000, 'x');
    std::string error;
    ASSERT_TRUE(SaveFinger(folder, Finger::First, 42, merged, &error)) << error;
    EXPECT_EQ(fs::file_size(path), 1416u);
    EXPECT_TRUE(TemplateFile::ReadTemplateFile(path).ok());
}

TEST_F(FingerFileTest, FailedWriteGivesItsReason) {
    // A file where the folder should be: nothing can be created below it.
    std::ofstream(folder / "FingerTemplete") << "in the way";
    std::string error;
    // The call must return false and fill in error, the text the caller has for explaining the
    // failure.
    EXPECT_FALSE(SaveFinger(folder, Finger::First, 42, merged, &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace ravix
