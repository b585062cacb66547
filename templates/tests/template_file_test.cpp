/*
 * Checks how fingerprint template records are built, checked, named, read and written, one file at
 * a time and in batches. The first tests work in memory: they lay out records by hand from word
 * lists and compare them with what TemplateFile builds or accepts. The later ones use the
 * TemplateFileOnDisk fixture, which gives each test a fresh temporary folder, and judge a write by
 * the bytes and the directory entries it leaves. The last ones fork children that write batches
 * into that folder, to see what kills and concurrent writers do to the files.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "templates/template_file.h"

namespace {

namespace fs = std::filesystem;
using TemplateFile::ReadStatus;
using TemplateFile::TemplateRecord;

using Bytes = std::vector<uint8_t>;

// These fill offsets 0 to 7 of a record, so the template starts at 8 and the checksum at 8 + 1404
// = 1412, for 1416 bytes in all.
const Bytes kMagicBytes = {0x51, 0x75, 0x6F, 0x72, 0x69, 0x64, 0x61, 0x6E};  // "Quoridan"

// 351 little-endian words.
Bytes TemplateOfWords(const std::vector<uint32_t>& words) {
    // The length follows the input: the kill test passes a single word to get the four stored
    // bytes of a checksum, so 0xEFF1 becomes F1 EF 00 00.
    Bytes bytes;
    for (uint32_t w : words) {
        for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<uint8_t>(w >> (8 * k)));
    }
    return bytes;
}

// Word i holds i, so no two words are alike and a piece of the template that lands in the wrong
// place shows in a comparison, which a constant fill would hide.
std::vector<uint32_t> CountingWords() {
    std::vector<uint32_t> words(351);
    for (uint32_t i = 0; i < words.size(); ++i) words[i] = i;
    return words;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The bytes must not be longer than the record, because std::copy checks no bounds. A shorter
// input would leave zeros at the end.
TemplateRecord AsRecord(const Bytes& bytes) {
    TemplateRecord record{};
    std::copy(bytes.begin(), bytes.end(), record.begin());
    return record;
}

// The span only views the bytes, so the vector must outlive it, and its size must be exactly
// kTemplateSize: a fixed-extent span built from another length is undefined behaviour.
std::span<const uint8_t, TemplateFile::kTemplateSize> AsTemplate(const Bytes& bytes) {
    return std::span<const uint8_t, TemplateFile::kTemplateSize>(bytes.data(), bytes.size());
}

// The checksum is kept as the four bytes that stand in the record, lowest first, so that a wrong
// byte order fails as well as a wrong sum.
struct ChecksumCase {
    const char* what;
    std::vector<uint32_t> words;
    Bytes checksum;
};

// Each index must be below 351, as the assignment is unchecked. Setting words 0 and 350 to
// 0xFFFFFFFE and 1 gives a sum of 0xFFFFFFFF only if both ends of the template are counted.
std::vector<uint32_t> Words(std::initializer_list<std::pair<size_t, uint32_t>> set,
                            uint32_t fill = 0) {
    std::vector<uint32_t> words(351, fill);
    for (const auto& [index, value] : set) words[index] = value;
    return words;
}

// 0 + 1 + ... + 350 = 61425 = 0xEFF1; 351 x 0xFFFFFFFF wraps to 2^32 - 351 = 0xFFFFFEA1.
const ChecksumCase kChecksumCases[] = {
    {"counting words", CountingWords(), {0xF1, 0xEF, 0x00, 0x00}},
    {"sum exactly 4294967295", Words({{0, 0xFFFFFFFE}, {350, 1}}), {0xFF, 0xFF, 0xFF, 0xFF}},
    {"sum wraps", Words({}, 0xFFFFFFFF), {0xA1, 0xFE, 0xFF, 0xFF}},
    {"all zero", Words({}), {0x00, 0x00, 0x00, 0x00}},
};

// Building and checking are each held against the hand-made layout and not against each other, so
// a mistake shared by both cannot cancel out.
TEST(TemplateRecord, BuiltRecordEqualsTheLayoutByHand) {
    for (const ChecksumCase& c : kChecksumCases) {
        SCOPED_TRACE(c.what);
        const Bytes templateBytes = TemplateOfWords(c.words);
        const Bytes byHand = Concat({kMagicBytes, templateBytes, c.checksum});
        // This must be an ASSERT: AsRecord would write past the record if the hand-made bytes were
        // too long.
        ASSERT_EQ(byHand.size(), 1416u);
        EXPECT_EQ(TemplateFile::BuildTemplateRecord(AsTemplate(templateBytes)), AsRecord(byHand));
        EXPECT_EQ(TemplateFile::CheckTemplateRecord(AsRecord(byHand)),
                  TemplateFile::RecordCheck::Ok);
    }
}

// One byte is changed at a time, at both ends of the magic, the template and the checksum. Each
// new value differs from the good one: offset 1411 is the high byte of word 350, which is 0 in the
// counting words, so 0x80 there is real damage.
TEST(TemplateRecord, DamagedRecordIsRefused) {
    const Bytes good = Concat({kMagicBytes, TemplateOfWords(CountingWords()), {0xF1, 0xEF, 0, 0}});
    const struct {
        const char* what;
        size_t offset;
        uint8_t value;
        TemplateFile::RecordCheck check;
    } cases[] = {
        {"lower-case magic", 0, 'q', TemplateFile::RecordCheck::BadMagic},
        {"last magic byte", 7, 'N', TemplateFile::RecordCheck::BadMagic},
        {"first template byte", 8, 0x01, TemplateFile::RecordCheck::BadChecksum},
        {"last template byte", 1411, 0x80, TemplateFile::RecordCheck::BadChecksum},
        {"checksum low byte", 1412, 0xF2, TemplateFile::RecordCheck::BadChecksum},
        {"checksum high byte", 1415, 0x01, TemplateFile::RecordCheck::BadChecksum},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes damaged = good;
        damaged[c.offset] = c.value;
        EXPECT_EQ(TemplateFile::CheckTemplateRecord(AsRecord(damaged)), c.check);
    }
}

// The limit is on the number and not on the length of the text: "000000042" has nine digits but
// still becomes 00000042, while "123456789" does not fit into eight. Anything but digits gives no
// name, which keeps separators and dots out of the path.
TEST(TemplateFileName, UserIdsBecomeEightDigitNames) {
    const struct {
        const char* userId;
        std::optional<std::string> name;
    } cases[] = {
        {"42", "00000042.dat"},       {"00000042", "00000042.dat"}, {"000000042", "00000042.dat"},
        {"99999999", "99999999.dat"}, {"0", "00000000.dat"},        {"123456789", std::nullopt},
        {"", std::nullopt},           {"../42", std::nullopt},      {"4/2", std::nullopt},
        {"4 2", std::nullopt},        {"-42", std::nullopt},        {"42.dat", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.userId);
        EXPECT_EQ(TemplateFile::TemplateFileName(c.userId), c.name);
    }
}

// The finger picks the folder and the user ID the file name. An ID without a valid name gives no
// path at all, so "../x" is not joined to the program folder.
TEST(TemplateFileName, PathsUnderTheProgramFolder) {
    const fs::path program = "/opt/portora";
    EXPECT_EQ(TemplateFile::TemplateFilePath(program, TemplateFile::Finger::First, "42"),
              fs::path("/opt/portora/FingerTemplete/00000042.dat"));
    EXPECT_EQ(TemplateFile::TemplateFilePath(program, TemplateFile::Finger::Second, "00000042"),
              fs::path("/opt/portora/FingerTemplete1/00000042.dat"));
    EXPECT_EQ(TemplateFile::TemplateFilePath(program, TemplateFile::Finger::First, "../x"),
              std::nullopt);
}

class TemplateFileOnDisk : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the folder's real name over the six X characters, so it needs a writable
        // string, and dir can be set only afterwards. If it fails, the ASSERT leaves dir empty and
        // the test body does not run.
        std::string pattern = (fs::temp_directory_path() / "template_file_test.XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    // The name may contain a subfolder, which must already exist. A failed ASSERT leaves only this
    // helper and not the test that called it.
    void Put(const std::string& name, const Bytes& bytes) const {
        std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good());
    }
    // A file that does not exist reads as empty, so comparing the result with expected contents
    // also fails when the file is missing.
    Bytes Get(const std::string& name) const {
        std::ifstream in(dir / name, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Hidden files in the folder: the temporary files beside the template files.
    int Temporaries() const {
        int n = 0;
        // directory_iterator leaves out "." and "..", so the leading dot counts only real entries.
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().filename().string().front() == '.') ++n;
        return n;
    }

    fs::path dir;
};

// A bare template of 1404 bytes must come back as the same full record as the 1416-byte file, with
// magic and checksum filled in. Each refused file must leave the record all zero, so a caller gets
// no half-read data.
TEST_F(TemplateFileOnDisk, ReadAcceptsWholeRecordsAndBareTemplatesOnly) {
    const Bytes templateBytes = TemplateOfWords(CountingWords());
    const Bytes record = Concat({kMagicBytes, templateBytes, {0xF1, 0xEF, 0x00, 0x00}});
    Bytes badSum = record;
    // Turns the low checksum byte from F1 into F0 and leaves the length and the magic right, so
    // only the checksum can be the reason for refusal.
    badSum[1412] ^= 0x01;
    Bytes badMagic = record;
    badMagic[0] = 'X';
    const struct {
        const char* what;
        std::optional<Bytes> content;  // nullopt: no file
        ReadStatus status;
    } cases[] = {
        {"whole record", record, ReadStatus::Record},
        {"bare template", templateBytes, ReadStatus::BareTemplate},
        {"wrong checksum", badSum, ReadStatus::BadChecksum},
        {"wrong magic", badMagic, ReadStatus::BadMagic},
        {"one byte short", Bytes(record.begin(), record.end() - 1), ReadStatus::BadLength},
        {"100 bytes", Bytes(100, 0x11), ReadStatus::BadLength},
        {"empty", Bytes{}, ReadStatus::BadLength},
        {"one byte long", Concat({record, {0x00}}), ReadStatus::BadLength},
        {"2000 bytes", Concat({record, Bytes(584, 0x22)}), ReadStatus::BadLength},
        {"no file", std::nullopt, ReadStatus::Missing},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case has a file name of its own, so the "no file" case cannot find a file that an
        // earlier case wrote.
        const std::string name = std::string(c.what) + ".dat";
        if (c.content) Put(name, *c.content);
        const TemplateFile::ReadResult result = TemplateFile::ReadTemplateFile(dir / name);
        EXPECT_EQ(result.status, c.status);
        const bool ok = c.status == ReadStatus::Record || c.status == ReadStatus::BareTemplate;
        EXPECT_EQ(result.ok(), ok);
        EXPECT_EQ(result.record, ok ? AsRecord(record) : TemplateRecord{});
    }
}

// Something stands at the path but cannot be read as a file, and that must be told apart from
// Missing.
TEST_F(TemplateFileOnDisk, FolderInPlaceOfTheFileIsUnreadable) {
    fs::create_directory(dir / "00000042.dat");
    EXPECT_EQ(TemplateFile::ReadTemplateFile(dir / "00000042.dat").status, ReadStatus::Unreadable);
}

// The old files differ in length because a write over the old contents without truncation would
// show here: 1416 new bytes over 2000 would leave 584 stale ones at the end.
TEST_F(TemplateFileOnDisk, WriteLeavesExactlyTheRecord) {
    const Bytes record =
        Concat({kMagicBytes, TemplateOfWords(CountingWords()), {0xF1, 0xEF, 0x00, 0x00}});
    const struct {
        const char* what;
        std::optional<Bytes> old;
    } cases[] = {
        {"no old file", std::nullopt},
        {"longer old file", Bytes(2000, 0x5A)},
        {"old bare template", Bytes(1404, 0x5A)},
        {"same length", Bytes(1416, 0x5A)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.old) {
            Put("00000042.dat", *c.old);
            // The old file is made readable by everyone, so the check for owner-only access below
            // proves that the mode is not taken over from it.
            fs::permissions(dir / "00000042.dat", fs::perms(0644));
        }
        std::string error;
        EXPECT_TRUE(TemplateFile::WriteTemplateFile(dir / "00000042.dat", AsRecord(record), &error))
            << error;
        EXPECT_EQ(Get("00000042.dat"), record);
        // A fingerprint template is personal data, whatever the old file's mode was.
        EXPECT_EQ(fs::status(dir / "00000042.dat").permissions(),
                  fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1)
            << "no temporary file is left beside it";
        fs::remove(dir / "00000042.dat");
    }
}

// The write does not create the parent folder: it reports an error, and the test folder stays
// empty.
TEST_F(TemplateFileOnDisk, WriteIntoAMissingFolderFailsAndLeavesNothing) {
    std::string error;
    EXPECT_FALSE(TemplateFile::WriteTemplateFile(dir / "FingerTemplete" / "00000042.dat",
                                                 TemplateRecord{}, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(fs::is_empty(dir));
}

// Add only collects: until Flush the folder holds just the old file, with no temporary file yet. A
// batch destroyed without Flush drops its files and changes nothing.
TEST_F(TemplateFileOnDisk, ABatchReplacesTheOldFilesOnlyWhenFlushed) {
    const Bytes record =
        Concat({kMagicBytes, TemplateOfWords(CountingWords()), {0xF1, 0xEF, 0x00, 0x00}});
    const Bytes old(2000, 0x5A);
    const auto entries = [&] {
        return std::distance(fs::directory_iterator(dir), fs::directory_iterator());
    };
    for (const bool flush : {true, false}) {
        SCOPED_TRACE(flush ? "flushed" : "dropped");
        Put("00000042.dat", old);
        {
            // The inner block ends the batch's life before the checks below, so they also cover
            // what its destructor does.
            TemplateFile::TemplateBatch batch;
            batch.Add(dir / "00000042.dat", AsRecord(record));
            batch.Add(dir / "00000043.dat", AsRecord(record));
            EXPECT_EQ(batch.Size(), 2u);
            EXPECT_EQ(Get("00000042.dat"), old) << "readers see the old file until the end";
            EXPECT_EQ(entries(), 1);
            if (flush) {
                // Flush returns one string for each added file, in the order of the Add calls, and
                // an empty string means success. Two empty strings therefore mean that both files
                // were written.
                EXPECT_EQ(batch.Flush(), std::vector<std::string>(2));
                EXPECT_EQ(batch.Size(), 0u) << "a file is flushed once";
                EXPECT_TRUE(batch.Flush().empty());
            }
        }
        EXPECT_EQ(Get("00000042.dat"), flush ? record : old);
        EXPECT_EQ(fs::exists(dir / "00000043.dat"), flush);
        EXPECT_EQ(entries(), flush ? 2 : 1) << "no temporary file is left beside them";
        fs::remove(dir / "00000043.dat");
    }
}

// A file that cannot be put in place is that file's failure alone: the others of its batch are
// replaced, and nothing is left beside any of them.
TEST_F(TemplateFileOnDisk, AFileThatCannotBePutInPlaceFailsAloneAndLeavesNothing) {
    const Bytes record =
        Concat({kMagicBytes, TemplateOfWords(CountingWords()), {0xF1, 0xEF, 0x00, 0x00}});
    // A folder in the file's place: everything succeeds up to the rename.
    fs::create_directories(dir / "00000042.dat" / "inside");
    Put("00000043.dat", Bytes(1416, 0x5A));
    TemplateFile::TemplateBatch batch;
    // The two failing files stand second and last, so the third shows that a failure does not stop
    // the files after it.
    batch.Add(dir / "00000041.dat", AsRecord(record));
    batch.Add(dir / "00000042.dat", TemplateRecord{});
    batch.Add(dir / "00000043.dat", AsRecord(record));
    batch.Add(dir / "Missing" / "00000044.dat", AsRecord(record));
    const std::vector<std::string> errors = batch.Flush();
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors[0], "");
    EXPECT_NE(errors[1].find("cannot rename over the old file"), std::string::npos) << errors[1];
    EXPECT_EQ(errors[2], "");
    EXPECT_NE(errors[3].find("cannot create a temporary file beside"), std::string::npos)
        << errors[3];
    EXPECT_EQ(Get("00000041.dat"), record);
    EXPECT_EQ(Get("00000043.dat"), record);
    // The three entries are 00000041.dat, the folder 00000042.dat and 00000043.dat. A leftover
    // temporary file or a newly made "Missing" folder would raise the count.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);
    EXPECT_TRUE(fs::exists(dir / "00000042.dat" / "inside"));

    // The same through the one-file write.
    std::string error;
    EXPECT_FALSE(TemplateFile::WriteTemplateFile(dir / "00000042.dat", TemplateRecord{}, &error));
    EXPECT_NE(error.find("cannot rename over the old file"), std::string::npos) << error;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);
}

// A write that fails (here a file-size limit stands for a full disk) is that file's failure: the
// old file stays whole and nothing is left beside it.
TEST_F(TemplateFileOnDisk, AWriteThatFailsKeepsTheOldFile) {
    const Bytes record =
        Concat({kMagicBytes, TemplateOfWords(CountingWords()), {0xF1, 0xEF, 0x00, 0x00}});
    const Bytes old(1416, 0x5A);
    Put("00000042.dat", old);
    Put("00000043.dat", old);
    TemplateFile::TemplateBatch batch;
    batch.Add(dir / "00000042.dat", AsRecord(record));
    batch.Add(dir / "00000043.dat", AsRecord(record));
    std::vector<std::string> errors;
    {
        struct sigaction ignore = {}, before = {};
        // Going over the file-size limit raises SIGXFSZ, which by default ends the process. With
        // the signal ignored, the write fails with an error that the batch can report.
        ignore.sa_handler = SIG_IGN;
        ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &before), 0);
        rlimit limit{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
        rlimit small = limit;
        // 1000 bytes is less than the 1416 of a record, so no temporary file can be completed.
        // Only the soft limit is lowered, because an unprivileged process could not raise the hard
        // limit again.
        small.rlim_cur = 1000;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        errors = batch.Flush();
        // The limit goes back before any check runs, since it holds for the whole process and
        // would also cut off test output that goes to a file.
        setrlimit(RLIMIT_FSIZE, &limit);
        sigaction(SIGXFSZ, &before, nullptr);
    }
    ASSERT_EQ(errors.size(), 2u);
    for (const std::string& e : errors) EXPECT_NE(e.find("cannot write"), std::string::npos) << e;
    EXPECT_EQ(Get("00000042.dat"), old);
    EXPECT_EQ(Get("00000043.dat"), old);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

// A program killed at any moment of its batches leaves every file old and whole or new and
// whole, and what it leaves beside them goes with the next batch there: children write batches
// over the same files until they are killed, each at another moment, every other one as soon as
// a temporary file is there.
TEST_F(TemplateFileOnDisk, AKillMidBatchLeavesEachFileOldOrNewAndWhole) {
    constexpr int kFiles = 40;
    constexpr int kKills = 20;
    std::vector<Bytes> versions;
    for (uint32_t v = 0; v < 2; ++v) {
        std::vector<uint32_t> words = CountingWords();
        // Version 1 has 1000 added to every word, so its sum is 61425 + 351000 = 412425. The
        // versions differ in each word, and a file mixed from both equals neither.
        for (uint32_t& w : words) w += v * 1000;
        const Bytes bytes = TemplateOfWords(words);
        versions.push_back(
            Concat({kMagicBytes, bytes, TemplateOfWords({TemplateFile::TemplateChecksum(bytes)})}));
    }
    // The index must stay below 90: 10 + i then has two digits and the name has eight, from
    // 00000010.dat to 00000049.dat for the 40 files.
    const auto name = [](int i) { return "000000" + std::to_string(10 + i) + ".dat"; };
    for (int i = 0; i < kFiles; ++i) Put(name(i), versions[0]);
    int leftBehind = 0;
    for (int round = 0; round < kKills; ++round) {
        SCOPED_TRACE(round);
        // The pipe tells the parent that the child has flushed a whole batch, so the kill falls
        // into running work and not into the child's start.
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            // The child loops until it is killed. Batch 0 writes version 1, batch 1 version 0 and
            // so on, so each batch changes the contents of every file.
            for (uint32_t batchNo = 0;; ++batchNo) {
                TemplateFile::TemplateBatch batch;
                for (int i = 0; i < kFiles; ++i)
                    batch.Add(dir / name(i), AsRecord(versions[(batchNo + 1) % 2]));
                // The child leaves through _exit, so it never returns into the test framework.
                // Code 3 means a failed flush and 4 a failed pipe write, and the parent prints the
                // code if the child was not killed by a signal.
                for (const std::string& e : batch.Flush())
                    if (!e.empty()) _exit(3);
                if (batchNo == 0 && write(ready[1], "x", 1) != 1) _exit(4);
            }
        }
        // The parent must close its own write end: if the child died before writing, the read
        // below would otherwise wait forever instead of returning 0.
        close(ready[1]);
        char c = 0;
        ASSERT_EQ(read(ready[0], &c, 1), 1) << "the child flushed a first batch";
        close(ready[0]);
        if (round % 2 == 0) {
            // Each kill a little later into the batches than the one before.
            std::this_thread::sleep_for(std::chrono::microseconds(997 * round));
        } else {
            // Polls without sleeping, because a temporary file lives only briefly. The deadline
            // keeps a child that never makes one from hanging the test.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (Temporaries() == 0 && std::chrono::steady_clock::now() < deadline) {
            }
        }
        kill(child, SIGKILL);
        int status = 0;
        // The files are read only after the child has been reaped, so nothing can still be writing
        // them.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
        for (int i = 0; i < kFiles; ++i) {
            const Bytes now = Get(name(i));
            EXPECT_TRUE(now == versions[0] || now == versions[1]) << name(i);
        }
        // A temporary file may be renamed between being seen and the kill, so no single round has
        // to leave one. Only the total over all rounds must be above zero.
        leftBehind += Temporaries();
    }
    EXPECT_GT(leftBehind, 0) << "no kill came while a temporary file was there";
    // This batch writes one file, yet the temporary files of the other names must go too: the
    // clean-up covers the folder and not just the batch's own files.
    TemplateFile::TemplateBatch next;
    next.Add(dir / name(0), AsRecord(versions[0]));
    EXPECT_EQ(next.Flush(), std::vector<std::string>(1));
    EXPECT_EQ(Temporaries(), 0) << "the next batch leaves no temporary file of a killed one";
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), kFiles);
}

// A batch removes from its folder only what killed batches left there: no file of another name,
// kind or owner, and nothing while another program's batch writes into the folder (that one's
// temporary files are not leftovers).
TEST_F(TemplateFileOnDisk, ABatchRemovesOnlyTheLeftoversOfKilledBatches) {
    const fs::path outside = dir / "outside";
    fs::create_directory(outside);
    Put("outside/00000045.dat", Bytes(1416, 0x45));
    const fs::path folder = dir / "FingerTemplete";
    fs::create_directory(folder);
    enum Kind { File, Empty, Folder, Link, Foreign };
    // A leftover's name is a dot, eight digits, ".dat." and six letters or digits. The near misses
    // each break one part of that, such as five or seven characters at the end, seven digits in
    // front or a letter among them. The folder and the link have a matching name, so only their
    // kind can spare them.
    const struct {
        const char* name;
        Kind kind;
        bool leftover;
    } cases[] = {
        {".00000042.dat.AbC123", File, true},
        {".00000042.dat.zZ09aQ", File, true},
        {".99999999.dat.000000", Empty, true},  // killed before its write
        {"00000042.dat", File, false},
        {".00000042.dat", File, false},
        {".00000042.dat.AbC12", File, false},
        {".00000042.dat.AbC1234", File, false},
        {".0000042.dat.AbC123", File, false},
        {".0000004x.dat.AbC123", File, false},
        {".00000042.txt.AbC123", File, false},
        {".00000042.dat.AbC-23", File, false},
        {".00000042.dat-AbC123", File, false},
        {"x00000042.dat.AbC123", File, false},
        {".00000044.dat.AbC123", Folder, false},
        {".00000045.dat.AbC123", Link, false},
        {".00000046.dat.AbC123", Foreign, false},
    };
    const bool root = geteuid() == 0;  // only root can give a file another owner
    const auto put = [&] {
        for (const auto& c : cases) {
            const fs::path path = folder / c.name;
            // Clears what the round before left, so that both rounds start alike. For a link,
            // remove_all deletes the link itself and not the file it points to.
            fs::remove_all(path);
            switch (c.kind) {
                case File:
                case Foreign:
                    Put("FingerTemplete/" + std::string(c.name), Bytes(1416, 0x5A));
                    if (c.kind == Foreign && root) {
                        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
                    }
                    break;
                case Empty:
                    Put("FingerTemplete/" + std::string(c.name), {});
                    break;
                case Folder:
                    fs::create_directory(path);
                    break;
                case Link:
                    // The link leads to a regular file outside the folder, whose bytes are
                    // compared at the end of each round to show that nothing was done through the
                    // link.
                    fs::create_symlink(outside / "00000045.dat", path);
                    break;
            }
        }
    };
    // The batch writes 00000043.dat, a name that is not among the cases, so an entry that vanishes
    // was removed by the clean-up. The all-zero record is written without error: a batch does not
    // check the magic or checksum of what it is given.
    const auto batch = [&] {
        TemplateFile::TemplateBatch b;
        b.Add(folder / "00000043.dat", TemplateRecord{});
        return b.Flush();
    };
    for (const bool otherBatch : {true, false}) {
        SCOPED_TRACE(otherBatch ? "while another batch writes there" : "alone");
        put();
        // A flock belongs to the open file description, so this descriptor can play the other
        // program although the batch runs in the same process.
        const int held = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        if (otherBatch) {
            // A shared lock on the folder stands for another batch at work. The batch below must
            // still succeed, only without removing leftovers. In the second round the folder is
            // open but not locked, which must not hold the clean-up back.
            ASSERT_EQ(flock(held, LOCK_SH), 0);
        }
        EXPECT_EQ(batch(), std::vector<std::string>(1));
        // Closing the descriptor releases the lock, so this has to wait until the batch is done.
        close(held);
        for (const auto& c : cases) {
            const bool gone = c.leftover && !otherBatch;
            // symlink_status looks at the link itself, so the result does not depend on its
            // target.
            EXPECT_EQ(fs::exists(fs::symlink_status(folder / c.name)), !gone) << c.name;
        }
        EXPECT_EQ(Get("outside/00000045.dat"), Bytes(1416, 0x45));
    }
    if (!root) std::printf("(not root: a file of another owner was one of this user's)\n");
}

// Batches of several programs into one folder at once all succeed: none removes a temporary file
// that another is still writing.
TEST_F(TemplateFileOnDisk, BatchesOfSeveralProgramsAtOnceAllSucceed) {
    constexpr int kPrograms = 3;
    constexpr int kBatches = 60;
    constexpr int kFiles = 8;
    const auto name = [](int i) { return "000000" + std::to_string(10 + i) + ".dat"; };
    std::vector<pid_t> children;
    for (int p = 0; p < kPrograms; ++p) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int b = 0; b < kBatches; ++b) {
                TemplateFile::TemplateBatch batch;
                for (int i = 0; i < kFiles; ++i)
                    batch.Add(dir / name(i), AsRecord(Bytes(1416, static_cast<uint8_t>(p))));
                for (const std::string& e : batch.Flush())
                    if (!e.empty()) _exit(3);
            }
            // Returning here instead would run the rest of the test and then TearDown in the
            // child, which would delete the folder under the other programs.
            _exit(0);
        }
        children.push_back(child);
    }
    // Every child must have ended before the folder is examined, or a temporary file still in use
    // would be counted as left behind.
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    EXPECT_EQ(Temporaries(), 0);
    // Which program wrote a file last depends on timing, so only the full length is checked and
    // not the fill byte.
    for (int i = 0; i < kFiles; ++i) EXPECT_EQ(Get(name(i)).size(), 1416u) << name(i);
}

}  // namespace
