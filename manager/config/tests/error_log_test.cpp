// The yearly error log, byte for byte.
#include <gtest/gtest.h>

#include "config/error_log.h"
#include "testing/program_folder_test.h"

namespace {

using managertest::ProgramFolderTest;

using mdl_function::CaughtError;
using mdl_function::fnc_ErrorLog;

const QByteArray kRule(56, '=');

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

TEST_F(ProgramFolderTest, ErrorLogNewYearNewFile) {
    ASSERT_TRUE(
        fnc_ErrorLog({1, "a", "b"}, "p", QDateTime(QDate(2019, 12, 31), QTime(23, 59, 59))));
    ASSERT_TRUE(fnc_ErrorLog({2, "c", "d"}, "q", QDateTime(QDate(2020, 1, 1), QTime(0, 0, 1))));
    EXPECT_TRUE(ReadFile("err_2019.txt").startsWith("Err Date = 12-31-2019 23:59:59\r\n"));
    EXPECT_TRUE(ReadFile("err_2020.txt").startsWith("Err Date = 01-01-2020 00:00:01\r\n"));
    EXPECT_EQ(ReadFile("err_2019.txt").count("Err Date"), 1);
}

TEST_F(ProgramFolderTest, ErrorLogUnwritableComesBack) {
    ProgramFolder::Set(Path("missing-folder"));
    EXPECT_FALSE(fnc_ErrorLog({1, "a", "b"}, "p", QDateTime::currentDateTime()));
    EXPECT_TRUE(boxes.shown.empty());
}

}  // namespace
