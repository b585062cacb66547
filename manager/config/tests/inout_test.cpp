// QDXUSetup.INI: the building tree, its defaults and counts.
#include <gtest/gtest.h>

#include "config/mod_userinoutinifile.h"
#include "testing/program_folder_test.h"

namespace {

using managertest::ProgramFolderTest;

using namespace Mod_UserInOutiniFile;

class InOutFile : public ProgramFolderTest {
  protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        // Saving needs this folder; FailedSaveIsReported removes it to make the save fail.
        MakeFolder("SystemSetup");
        // The tests expect this text as the default InFKey and OutFKey.
        setup.FunctionKeyNames[1] = QStringLiteral("F1-0");
    }
    void WriteQdxu(const QByteArray& text) { WriteFile("SystemSetup/QDXUSetup.INI", text); }
    QByteArray Qdxu() { return ReadFile("SystemSetup/QDXUSetup.INI"); }
    SetupConfig setup;
    InOutConfig config;
};

// Indexes start at 1. Default names fill the slots beyond the counts too, up to ROOM-10, while a
// building beyond the count has no departments: DeptCount[3] is 0.
TEST_F(InOutFile, NoFileGivesTwoOfEach) {
    fnc_ReadInOutSetup(config, setup);
    EXPECT_EQ(config.BuildingCount, 2);
    for (int b = 1; b <= 2; ++b) {
        EXPECT_EQ(config.Building[b].Name, QStringLiteral("BLDG-%1").arg(b));
        EXPECT_EQ(config.DeptCount[b], 2);
        for (int d = 1; d <= 2; ++d) {
            EXPECT_EQ(config.Dept[b][d].Name, QStringLiteral("DEPT-%1").arg(d));
            EXPECT_EQ(config.RoomCount[b][d], 2);
            for (int r = 1; r <= 2; ++r) {
                const InOutPlace& room = config.Room[b][d][r];
                EXPECT_EQ(room.Name, QStringLiteral("ROOM-%1").arg(r));
                EXPECT_EQ(room.InController, "None");
                EXPECT_EQ(room.OutController, "None");
                EXPECT_EQ(room.InFKey, "F1-0");
                EXPECT_EQ(room.OutFKey, "F1-0");
            }
        }
    }
    EXPECT_EQ(config.Room[10][10][10].Name, "ROOM-10");
    EXPECT_EQ(config.DeptCount[3], 0);
}

// The file does hold a [BLDG02], but NUM=1 stops the reading before it, so building 2 keeps its
// default name.
TEST_F(InOutFile, BuildingsBeyondTheCountAreNotRead) {
    WriteQdxu("[TOTALBLDG]\r\nNUM=1\r\n[BLDG01]\r\nNAME=  Main  \r\n[BLDG02]\r\nNAME=Annex\r\n");
    fnc_ReadInOutSetup(config, setup);
    EXPECT_EQ(config.BuildingCount, 1);
    EXPECT_EQ(config.Building[1].Name, "Main");  // blanks around it are lost
    EXPECT_EQ(config.Building[2].Name, "BLDG-2");
}

// Numbers are held to 0 to 10: 50, 11 and 99 become 10, and -3 becomes 0. Text that is no number
// gives the default 2 instead. NUM has to be at least 3 here for building 3 to be read.
TEST_F(InOutFile, CountsHeldInRange) {
    WriteQdxu(
        "[TOTALBLDG]\r\nNUM=50\r\n[BLDG01]\r\nDEPTNUM=-3\r\n[BLDG02]\r\nDEPTNUM=abc\r\n"
        "[BLDG03]\r\nDEPTNUM=11\r\n[DEPT0301]\r\nROOMNUM=99\r\n");
    fnc_ReadInOutSetup(config, setup);
    EXPECT_EQ(config.BuildingCount, 10);
    EXPECT_EQ(config.DeptCount[1], 0);
    EXPECT_EQ(config.DeptCount[2], 2);
    EXPECT_EQ(config.DeptCount[3], 10);
    EXPECT_EQ(config.RoomCount[3][1], 10);
}

TEST_F(InOutFile, SaveWritesTheTreeAndLeavesOldSections) {
    fnc_DefaultInOutSetup(config, setup);
    config.BuildingCount = 3;
    config.DeptCount[3] = 4;
    config.RoomCount[3][4] = 2;
    config.Room[3][4][2].InController = QStringLiteral("Gate");
    ASSERT_TRUE(fnc_SaveInOutSetup(config));
    EXPECT_TRUE(Qdxu().startsWith(
        "[TOTALBLDG]\r\nNUM=3\r\n[BLDG01]\r\nDEPTNUM=2\r\nNAME=BLDG-1\r\nINCONTROLLER=None\r\n"
        "INFKEY=F1-0\r\nOUTCONTROLLER=None\r\nOUTFKEY=F1-0\r\n[DEPT0101]\r\nROOMNUM=2\r\n"
        "NAME=DEPT-1\r\n"));
    // Section names carry two digits per level: ROOM030402 is building 3, department 4, room 2.
    EXPECT_EQ(fnc_GetInOutIni("ROOM030402", "INCONTROLLER"), "Gate");

    // Saving with fewer departments does not delete the sections of the dropped ones. The stale
    // "Gate" stays in the file, and it is the count that keeps it from being read back.
    config.DeptCount[3] = 2;
    ASSERT_TRUE(fnc_SaveInOutSetup(config));
    EXPECT_TRUE(Qdxu().contains("[DEPT0303]"));
    EXPECT_TRUE(Qdxu().contains("[DEPT0304]"));

    // A fresh config, so that "Gate" could come back only from the file and not from memory.
    InOutConfig again;
    fnc_ReadInOutSetup(again, setup);
    EXPECT_EQ(again.DeptCount[3], 2);
    EXPECT_EQ(again.Room[3][4][2].InController, "None");  // beyond the count: not read
}

TEST_F(InOutFile, FailedSaveIsReported) {
    // Without its folder the file cannot be written. Both the whole save and the single put must
    // return false.
    ASSERT_TRUE(QDir(Path("SystemSetup")).removeRecursively());
    fnc_DefaultInOutSetup(config, setup);
    EXPECT_FALSE(fnc_SaveInOutSetup(config));
    EXPECT_FALSE(fnc_PutInOutIni("TOTALBLDG", "NUM", "1"));
}

}  // namespace
