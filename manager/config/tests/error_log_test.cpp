// The yearly error log, byte for byte.
#include <gtest/gtest.h>

#include "config/error_log.h"
#include "config/log_throttle.h"
#include "testing/program_folder_test.h"

namespace {

using managertest::ProgramFolderTest;

using mdl_function::CaughtError;
using mdl_function::fnc_ErrorLog;

// Closes each block; at 56 characters plus the line end it takes 58 bytes.
const QByteArray kRule(56, '=');

// Two calls append two blocks to one file. The blanks around the message and the source are
// trimmed, the date is written month first, and the lines end in CR LF.
TEST_F(ProgramFolderTest, ErrorLogBlocks) {
    const QDateTime at(QDate(2019, 9, 27), QTime(14, 5, 9));
    ASSERT_TRUE(fnc_ErrorLog({-2147217843, "  Login failed.  ", " Microsoft OLE DB "},
                             "mdl_Function - fnc_dbopen_err", at));
    ASSERT_TRUE(fnc_ErrorLog({13, "Type mismatch", "Portora_DUZE"}, "F_UserSend - Send_err", at));
    EXPECT_EQ(ReadFile("err_2019.txt"),
              "Err Date = 09-27-2019 14:05:09\r\n"
              "Err Code : -2147217843\r\n"
              "Err Proj : Login failed.\r\n"
              "Err File : Microsoft OLE DB\r\n"
              "Err Position : mdl_Function - fnc_dbopen_err\r\n" +
                  kRule + "\r\n" +
                  "Err Date = 09-27-2019 14:05:09\r\n"
                  "Err Code : 13\r\n"
                  "Err Proj : Type mismatch\r\n"
                  "Err File : Portora_DUZE\r\n"
                  "Err Position : F_UserSend - Send_err\r\n" +
                  kRule + "\r\n");
}

// The year of the time passed in picks the file, not the clock. The two times lie two seconds
// apart across New Year, and the count of 1 shows that the second block did not also go into the
// 2019 file.
TEST_F(ProgramFolderTest, ErrorLogNewYearNewFile) {
    ASSERT_TRUE(
        fnc_ErrorLog({1, "a", "b"}, "p", QDateTime(QDate(2019, 12, 31), QTime(23, 59, 59))));
    ASSERT_TRUE(fnc_ErrorLog({2, "c", "d"}, "q", QDateTime(QDate(2020, 1, 1), QTime(0, 0, 1))));
    EXPECT_TRUE(ReadFile("err_2019.txt").startsWith("Err Date = 12-31-2019 23:59:59\r\n"));
    EXPECT_TRUE(ReadFile("err_2020.txt").startsWith("Err Date = 01-01-2020 00:00:01\r\n"));
    EXPECT_EQ(ReadFile("err_2019.txt").count("Err Date"), 1);
}

// The folder does not exist, so the file cannot be created. The caller learns of it from the false
// return; no message box may appear.
TEST_F(ProgramFolderTest, ErrorLogUnwritableComesBack) {
    ProgramFolder::Set(Path("missing-folder"));
    EXPECT_FALSE(fnc_ErrorLog({1, "a", "b"}, "p", QDateTime::currentDateTime()));
    EXPECT_TRUE(boxes.shown.empty());
}

TEST_F(ProgramFolderTest, ErrorLogFullIsMovedAsideKeepingOneOldFile) {
    const QDateTime at(QDate(2019, 9, 27), QTime(14, 5, 9));
    // An old file already stands here, so the move has to replace it rather than fail on the taken
    // name.
    WriteFile("err_2019.old.txt", "older");
    // The file is still 100 bytes below the cap, but the block about to be written takes 150 (32 +
    // 3 * 14 + 18 + 58), so the move must come before the cap itself is reached.
    const QByteArray full(mdl_function::kErrorLogCap - 100, 'f');
    WriteFile("err_2019.txt", full);
    ASSERT_TRUE(fnc_ErrorLog({1, "a", "b"}, "p", at));
    EXPECT_EQ(ReadFile("err_2019.old.txt").size(), full.size());
    EXPECT_TRUE(ReadFile("err_2019.txt").startsWith("Err Date = 09-27-2019 14:05:09\r\n"));
    // Below the cap, blocks are appended.
    ASSERT_TRUE(fnc_ErrorLog({2, "c", "d"}, "q", at));
    EXPECT_EQ(ReadFile("err_2019.txt").count("Err Date"), 2);
    EXPECT_EQ(ReadFile("err_2019.old.txt").size(), full.size());
}

// Escaping keeps a peer's text on one log line, so a CR LF in it cannot start a false "Err Code"
// line. The backslash is escaped too: otherwise a typed \x0D would look the same as an escaped
// carriage return. The dots are added only when something was cut.
TEST(PeerTextForLog, ControlCharactersEscapedAndLongTextsCut) {
    const struct {
        const char* name;
        QString text;
        int max;
        QString logged;
    } cases[] = {
        {"plain", "X|3|10.0.0.3|77|1|Kim", 200, "X|3|10.0.0.3|77|1|Kim"},
        {"line ends", "a\r\nErr Code : 0", 200, "a\\x0D\\x0AErr Code : 0"},
        {"other controls", QString::fromUtf8("a\x01\x1b\x7f\xc2\x85"), 200,
         "a\\x01\\x1B\\x7F\\x85"},
        {"line separator", QString::fromUtf16(u"a\u2028b"), 200, "a\\u2028b"},
        {"backslash", "a\\x0D", 200, "a\\x5Cx0D"},
        {"cut", QString(10, u'z'), 4, "zzzz..."},
        {"not cut at the limit", QString(4, u'z'), 4, "zzzz"},
        {"hangul kept", QString::fromUtf8("\xea\xb9\x80"), 200, QString::fromUtf8("\xea\xb9\x80")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mdl_function::PeerTextForLog(c.text, c.max), c.logged);
    }
}

TEST(LogThrottle, OneLinePerKeyAndPeriodWithTheCountHeldBack) {
    LogThrottle throttle(60000);
    int held = -1;
    EXPECT_TRUE(throttle.Allow("10.0.0.1", 0, &held));
    EXPECT_EQ(held, 0);
    // Refused calls are counted even though no pointer for the count is passed.
    for (int i = 1; i <= 5; ++i) EXPECT_FALSE(throttle.Allow("10.0.0.1", i * 1000));
    EXPECT_TRUE(throttle.Allow("10.0.0.2", 6000, &held)) << "another peer has its own minute";
    EXPECT_EQ(held, 0);
    EXPECT_FALSE(throttle.Allow("10.0.0.1", 59999));
    // The period runs from the last line let through, at 0, and its end is inclusive: 59999 is
    // refused and 60000 passes. Held back were the five calls at 1000 to 5000 and the one at
    // 59999, 6 in all.
    EXPECT_TRUE(throttle.Allow("10.0.0.1", 60000, &held));
    EXPECT_EQ(held, 6);
    EXPECT_EQ(LogThrottle::HeldBackNote(held), " (6 more not logged)");
    EXPECT_EQ(LogThrottle::HeldBackNote(0), "");
}

}  // namespace
