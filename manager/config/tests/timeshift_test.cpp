// ATTSetup.INI: defaults, user shifts, schedules, counts held in range.
#include <gtest/gtest.h>

#include "config/mod_tsainifile.h"
#include "testing/program_folder_test.h"

namespace {

using managertest::ProgramFolderTest;

using namespace Mod_TSAIniFile;

// SystemSetup is made before each test because opening a file for writing does not create its
// folder; a test that needs writes to fail removes it again.
class TimeShiftFile : public ProgramFolderTest {
  protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        MakeFolder("SystemSetup");
    }
    void WriteAtt(const QByteArray& text) { WriteFile("SystemSetup/ATTSetup.INI", text); }
    QByteArray Att() { return ReadFile("SystemSetup/ATTSetup.INI"); }
    TimeShiftConfig config;
};

// Slots 1 to 40 in order, each followed by a comma, the last one too: thirty hold values and ten
// are empty, which makes 40 commas.
const char kWeekday[] =
    "0,0,1,1,1,1,1,0,0,All,540,0,1080,0,All,1080,540,1440,1,720,780,1,0,480,1,1140,1440,0,0,0,"
    ",,,,,,,,,,";

TEST_F(TimeShiftFile, NoFileGivesDefaults) {
    const QString users[] = {"00000001", "00000002"};
    EXPECT_EQ(LoadTSASetup(users, config), QStringList({"1", "1"}));
    // The counts default to 3, yet all ten names are filled, and schedule 10 below has values as
    // well, so raising a count later uncovers usable entries.
    EXPECT_EQ(config.TotalTS, 3);
    for (int t = 1; t <= 10; ++t) {
        EXPECT_EQ(config.TSName[t], QStringLiteral("TS-%1").arg(t));
        EXPECT_EQ(config.TotalWS[t], 3);
    }
    // Schedule 2, the Saturday half day, and 3, Sundays and holidays.
    EXPECT_EQ(config.WorkSchedule[4][2][8], "1");
    EXPECT_EQ(config.WorkSchedule[4][2][16], "720");
    EXPECT_EQ(config.WorkSchedule[4][2][19], "0");
    EXPECT_EQ(config.WorkSchedule[4][3][1], "1");
    EXPECT_EQ(config.WorkSchedule[4][3][28], "2");
    EXPECT_EQ(config.WorkSchedule[4][3][30], "1080");
    EXPECT_EQ(config.WorkSchedule[4][10][3], "1");

    // With no file present, the save creates it and writes just the one schedule asked for, under
    // the key shift-schedule.
    ASSERT_TRUE(fnc_SaveWorkSchedule(1, 1, config));
    EXPECT_EQ(Att(), QByteArray("[WORKSCHEDULE]\r\n1-1=") + kWeekday + "\r\n");
}

// Shifts 1 to 10 are accepted. 0, 11, an empty value, text, the fraction 3.5 and a user without a
// key (E) all give "1", while spaces around the 7 are ignored.
TEST_F(TimeShiftFile, UserShifts) {
    WriteAtt("[USERTIMESHIFT]\r\nA=0\r\nB=11\r\nC=\r\nD=10\r\nF=x\r\nG= 7 \r\nH=3.5\r\n");
    const QString users[] = {"A", "B", "C", "D", "E", "F", "G", "H"};
    EXPECT_EQ(LoadTSASetup(users, config), QStringList({"1", "1", "1", "10", "1", "1", "7", "1"}));
}

// The empty slots must survive a load and a save, so the file is compared byte for byte.
TEST_F(TimeShiftFile, ScheduleWithEmptyTailIsWrittenBackUnchanged) {
    WriteAtt(QByteArray("[WORKSCHEDULE]\r\n2-3=") + kWeekday + "\r\n");
    LoadTSASetup({}, config);
    EXPECT_EQ(config.WorkSchedule[2][3][1], "0");
    EXPECT_EQ(config.WorkSchedule[2][3][40], "");
    const QByteArray before = Att();
    ASSERT_TRUE(fnc_SaveWorkSchedule(2, 3, config));
    EXPECT_EQ(Att(), before);
}

// The two values given replace slots 1 and 2 only; slots 8 and 10 still hold what the defaults put
// there.
TEST_F(TimeShiftFile, ShortScheduleKeepsRemainingDefaults) {
    WriteAtt("[WORKSCHEDULE]\r\n1-2=1,1\r\n");
    LoadTSASetup({}, config);
    EXPECT_EQ(config.WorkSchedule[1][2][1], "1");
    EXPECT_EQ(config.WorkSchedule[1][2][2], "1");
    EXPECT_EQ(config.WorkSchedule[1][2][8], "1");
    EXPECT_EQ(config.WorkSchedule[1][2][10], "All");
}

// Numbers outside 1 to 10 move to the nearer limit: 99 becomes 10, 0 and -4 become 1. Text such as
// abc is no number and leaves the default 3, and an empty name falls back to TS-1.
TEST_F(TimeShiftFile, NamesAndCounts) {
    WriteAtt(
        "[CONFIG]\r\nTotalTS=99\r\nTSName1=\r\nTSName2=Night\r\nTotalWS1=0\r\nTotalWS2=abc\r\n"
        "TotalWS3=-4\r\nTotalWS4=10\r\n");
    LoadTSASetup({}, config);
    EXPECT_EQ(config.TotalTS, 10);
    EXPECT_EQ(config.TSName[1], "TS-1");
    EXPECT_EQ(config.TSName[2], "Night");
    EXPECT_EQ(config.TotalWS[1], 1);
    EXPECT_EQ(config.TotalWS[2], 3);
    EXPECT_EQ(config.TotalWS[3], 1);
    EXPECT_EQ(config.TotalWS[4], 10);
}

TEST_F(TimeShiftFile, SaveConfigAndOneSchedule) {
    fnc_DefaultTimeShifts(config);
    config.TotalTS = 2;
    ASSERT_TRUE(SaveTSAConfig(config));
    QByteArray expected = "[CONFIG]\r\nTotalTS=2\r\n";
    for (int t = 1; t <= 10; ++t) {
        expected += QStringLiteral("TSName%1=TS-%1\r\nTotalWS%1=3\r\n").arg(t).toLatin1();
    }
    // Comparing the whole text also fixes the key order: the total first, then name and count in
    // turn for each shift.
    EXPECT_EQ(Att(), expected);

    ASSERT_TRUE(fnc_SaveWorkSchedule(2, 3, config));
    EXPECT_EQ(Att().count("[WORKSCHEDULE]"), 1);
    EXPECT_EQ(Att().count("-"), 1 + 10);  // the key 2-3 and the ten names "TS-n"
    EXPECT_EQ(ReadIniATT("WORKSCHEDULE", "2-3").count(u','), 40);
}

// A comma inside a field would split it in two on the next load and shift each later slot by one,
// so the save is refused. Shift 11 and schedule 0 lie outside the tables. None of the three calls
// may leave anything in the file.
TEST_F(TimeShiftFile, RefusedSchedules) {
    fnc_DefaultTimeShifts(config);
    config.WorkSchedule[1][1][10] = QStringLiteral("Gate, North");
    EXPECT_FALSE(fnc_SaveWorkSchedule(1, 1, config));
    EXPECT_FALSE(fnc_SaveWorkSchedule(11, 1, config));
    EXPECT_FALSE(fnc_SaveWorkSchedule(1, 0, config));
    EXPECT_TRUE(Att().isEmpty());
}

TEST_F(TimeShiftFile, FailedWritesAreReported) {
    // Without its folder the file cannot be created, so each of the three ways to write has to
    // return false.
    ASSERT_TRUE(QDir(Path("SystemSetup")).removeRecursively());
    fnc_DefaultTimeShifts(config);
    EXPECT_FALSE(SaveTSAConfig(config));
    EXPECT_FALSE(fnc_SaveWorkSchedule(1, 1, config));
    EXPECT_FALSE(WriteIniATT("USERTIMESHIFT", "00000001", "2"));
}

// A shift written for a user comes back through the normal load, which shows that both use the
// same section and key.
TEST_F(TimeShiftFile, UserShiftWrite) {
    ASSERT_TRUE(WriteIniATT("USERTIMESHIFT", "00000001", "4"));
    const QString users[] = {"00000001"};
    EXPECT_EQ(LoadTSASetup(users, config), QStringList({"4"}));
}

}  // namespace
