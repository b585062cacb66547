// INI reading and writing by the profile-function rules, on literal file texts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <ostream>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/ini_file.h"
#include "platform/regular_file.h"

namespace {

using platform::IniDocument;

// A missing section, a missing key and an empty value all expect "", so a caller of Get cannot
// tell them apart by the result.
struct ReadCase {
    const char* name;
    std::string file;
    const char* section;
    const char* key;
    std::string expected;
};

// Test names and failure messages show the case name, not its bytes.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class IniRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IniRead, FindsValue) {
    const ReadCase& c = GetParam();
    EXPECT_EQ(IniDocument(c.file).Get(c.section, c.key), c.expected);
}

// The longest plain value a read returns is 254 bytes. In k300 the tail is a different letter, so
// a cut that kept the wrong end or one byte too many would show up in the comparison.
const std::string k254(254, 'v');
const std::string k300 = std::string(254, 'v') + std::string(46, 'w');

// The last argument turns each case name into a test name, so names must be unique in the table
// and hold only letters, digits or underscores. In the last case 253 one-byte letters are followed
// by two three-byte characters: the first is kept whole and the second dropped, so the result is
// 254 characters but 256 bytes. A buffer of 254 bytes would not hold it.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniRead,
    ::testing::Values(ReadCase{"Plain", "[A]\r\nk=v\r\n", "A", "k", "v"},
                      ReadCase{"SectionCase", "[General]\r\nk=v\r\n", "GENERAL", "k", "v"},
                      ReadCase{"KeyCase", "[A]\r\nFontName=Arial\r\n", "a", "FONTNAME", "Arial"},
                      ReadCase{"BlanksDropped", "[ A ]\r\n  k  =  two words  \r\n", "A", "k",
                               "two words"},
                      ReadCase{"LfOnly", "[A]\nk=v\n", "A", "k", "v"},
                      ReadCase{"NoFinalNewline", "[A]\r\nk=v", "A", "k", "v"},
                      ReadCase{"MissingKey", "[A]\r\nk=v\r\n", "A", "x", ""},
                      ReadCase{"MissingSection", "[A]\r\nk=v\r\n", "B", "k", ""},
                      ReadCase{"KeyOfOtherSection", "[A]\r\nk=1\r\n[B]\r\nj=2\r\n", "A", "j", ""},
                      ReadCase{"EmptyValue", "[A]\r\nk=\r\n", "A", "k", ""},
                      ReadCase{"FirstKeyWins", "[A]\r\nk=1\r\nk=2\r\n", "A", "k", "1"},
                      ReadCase{"ValueWithEquals", "[A]\r\nk=a=b\r\n", "A", "k", "a=b"},
                      ReadCase{"ValueWithComma", "[A]\r\nk=1,2,\r\n", "A", "k", "1,2,"},
                      ReadCase{"CommentNotKey", "[A]\r\n;k=1\r\nk=2\r\n", "A", "k", "2"},
                      ReadCase{"KeyBeforeAnySection", "k=1\r\n[A]\r\n", "A", "k", ""},
                      ReadCase{"Cut254", "[A]\r\nk=" + k300 + "\r\n", "A", "k", k254},
                      ReadCase{"Exactly254", "[A]\r\nk=" + k254 + "\r\n", "A", "k", k254},
                      ReadCase{"CutAtUtf8Characters",
                               "[A]\r\nk=" + std::string(253, 'v') + "\xea\xb0\x80\xea\xb0\x80\r\n",
                               "A", "k", std::string(253, 'v') + "\xea\xb0\x80"}),
    [](const auto& info) { return std::string(info.param.name); });

struct WriteCase {
    const char* name;
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;
};

// Test names and failure messages show the case name, not its bytes.
void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.name;
}

class IniWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(IniWrite, EditsInPlace) {
    const WriteCase& c = GetParam();
    IniDocument doc(c.before);
    ASSERT_TRUE(doc.Set(c.section, c.key, c.value));
    // Comparing the whole text, not just the value read back, catches damage to neighbouring
    // lines, blank lines and line endings.
    EXPECT_EQ(doc.Bytes(), c.after);
}

// Names match without regard to case, but the two kinds of line differ afterwards: a replaced key
// takes the caller's spelling (k=old set through K becomes K=new), while a section header stays as
// it was. A replaced line loses the blanks around its parts and keeps its own ending, so "x = 1 "
// with a bare LF becomes "x=2" with LF; added lines end in CR LF.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniWrite,
    ::testing::Values(WriteCase{"NewFile", "", "A", "k", "v", "[A]\r\nk=v\r\n"},
                      WriteCase{"ReplaceInPlace", "[A]\r\nx=1\r\nk=old\r\ny=2\r\n", "A", "K", "new",
                                "[A]\r\nx=1\r\nK=new\r\ny=2\r\n"},
                      WriteCase{"AppendToSection", "[A]\r\nx=1\r\n[B]\r\ny=2\r\n", "a", "k", "v",
                                "[A]\r\nx=1\r\nk=v\r\n[B]\r\ny=2\r\n"},
                      WriteCase{"AppendBeforeBlankLines", "[A]\r\nx=1\r\n\r\n[B]\r\n", "A", "k",
                                "v", "[A]\r\nx=1\r\nk=v\r\n\r\n[B]\r\n"},
                      WriteCase{"NewSectionAtEnd", "[A]\r\nx=1\r\n", "B", "k", "v",
                                "[A]\r\nx=1\r\n[B]\r\nk=v\r\n"},
                      WriteCase{"UnterminatedLastLine", "[A]\r\nx=1", "A", "k", "v",
                                "[A]\r\nx=1\r\nk=v\r\n"},
                      WriteCase{"OtherLinesKept", "; note\r\n[A]\nodd line\r\nx = 1 \n", "A", "x",
                                "2", "; note\r\n[A]\nodd line\r\nx=2\n"},
                      WriteCase{"EmptyValue", "[A]\r\nk=v\r\n", "A", "k", "", "[A]\r\nk=\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each entry would parse as something else once written: a line break starts a new line, "]"
// closes the header early, "=" moves the split between key and value, and a key of "[B]" looks
// like a header.
TEST(IniWrite, RefusesWhatCouldNotBeReadBack) {
    const struct {
        const char* section;
        const char* key;
        // A std::string with an explicit length carries the embedded NUL; as a C string that value
        // would stop at "a" and be accepted.
        std::string value;
    } bad[] = {{"A", "k", "line\r\nk2=injected"},
               {"A", "k", "a\nb"},
               {"A", "k", std::string("a\0b", 3)},
               {"A]", "k", "v"},
               {"A", "k=x", "v"},
               {"", "k", "v"},
               {"A", " ", "v"},
               {"A", "[B]", "v"},
               {"A\n", "k", "v"}};
    for (const auto& b : bad) {
        IniDocument doc("[A]\r\nk=1\r\n");
        EXPECT_FALSE(doc.Set(b.section, b.key, b.value)) << b.section << " " << b.key;
        // A refused Set must leave the document byte for byte as it was.
        EXPECT_EQ(doc.Bytes(), "[A]\r\nk=1\r\n");
    }
}

class IniFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
        char templ[] = "/tmp/ini_test.XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        dir = templ;
        path = dir + "/Test.INI";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Reads the bytes on disk without going through the INI code; a file that cannot be opened
    // gives "".
    std::string Contents() {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    mode_t Mode() {
        // Zeroed so that a failed stat yields mode 0, which matches none of the expected rights.
        struct stat st {};
        ::stat(path.c_str(), &st);
        return st.st_mode & 0777;
    }
    std::string dir, path;
};

TEST_F(IniFiles, MissingFileReadsEmptyAndWriteCreatesIt) {
    EXPECT_EQ(platform::IniRead(path, "A", "k"), "");
    ASSERT_TRUE(platform::IniWrite(path, "A", "k", "v"));
    EXPECT_EQ(Contents(), "[A]\r\nk=v\r\n");
    EXPECT_EQ(platform::IniRead(path, "a", "K"), "v");
}

TEST_F(IniFiles, MissingFolderFails) {
    EXPECT_FALSE(platform::IniWrite(dir + "/no/such/Test.INI", "A", "k", "v"));
}

TEST_F(IniFiles, OwnerOnlyFile) {
    ASSERT_TRUE(platform::IniWrite(path, "A", "k", "v", {.owner_only = true}));
    EXPECT_EQ(Mode(), 0600u);
    ::chmod(path.c_str(), 0644);
    // The option also applies to a file that already exists: rights loosened to 0644 are tightened
    // again by the next write.
    ASSERT_TRUE(platform::IniWrite(path, "A", "k", "w", {.owner_only = true}));
    EXPECT_EQ(Mode(), 0600u);
}

TEST_F(IniFiles, RewriteKeepsRights) {
    ASSERT_TRUE(platform::IniWrite(path, "A", "k", "v"));
    ::chmod(path.c_str(), 0640);
    ASSERT_TRUE(platform::IniWrite(path, "A", "k", "w"));
    EXPECT_EQ(Mode(), 0640u);
    EXPECT_EQ(Contents(), "[A]\r\nk=w\r\n");
}

// Only a file that does not exist may be treated as empty; any other read failure has to stop the
// write, or the old content would be lost.
TEST_F(IniFiles, UnreadableFileIsNotOverwritten) {
    std::filesystem::create_directory(path);  // a folder where the file should be
    EXPECT_FALSE(platform::IniWrite(path, "A", "k", "v"));
}

TEST_F(IniFiles, OnlyARegularFileIsOpened) {
    // A FIFO would hold a blocking open until a writer came.
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    platform::IniDocument doc;
    EXPECT_FALSE(platform::IniLoad(path, &doc));
    EXPECT_FALSE(platform::IniWrite(path, "A", "k", "v"));
    // The failed write must not have put a regular file in the FIFO's place.
    EXPECT_EQ(std::filesystem::status(path).type(), std::filesystem::file_type::fifo);

    const struct {
        const char* name;
        std::string path;
        int flags;
        int error;  // 0: opened
    } cases[] = {
        {"regular", dir + "/plain", O_RDWR | O_CREAT, 0},
        {"FIFO read", path, O_RDONLY, EINVAL},
        {"FIFO write", path, O_WRONLY, ENXIO},  // no reader: refused by the open itself
        {"folder", dir, O_RDONLY, EISDIR},
        {"device", "/dev/null", O_RDONLY, EINVAL},
        {"missing", dir + "/none", O_RDONLY, ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that an error left by the previous case cannot satisfy this one.
        errno = 0;
        // A non-blocking read-only open of a FIFO succeeds even without a writer, so EINVAL there
        // has to come from a check of the file type after opening. The mode matters only where
        // O_CREAT makes the file.
        const int fd = platform::OpenRegularFile(c.path.c_str(), c.flags, 0600);
        if (c.error != 0) {
            EXPECT_EQ(fd, -1);
            EXPECT_EQ(errno, c.error);
            continue;
        }
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "blocking again";
        // Close-on-exec keeps the descriptor from leaking into programs started later.
        EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
        ::close(fd);
    }
}

}  // namespace
