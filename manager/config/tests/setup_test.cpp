// Setup.INI: the first run against a hand-written file, the edge cases as a table, and the
// rules every save keeps.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <ostream>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <functional>

#include "config/mod_setup.h"
#include "config/odbc_text.h"
#include "config/secret_store.h"
#include "config/setup_keys.h"
#include "testing/program_folder_test.h"

namespace {

using managertest::ProgramFolderTest;

// Runs the loading and saving of Setup.INI in the test's program folder and checks both the
// SetupConfig in memory and the bytes on disk. SetupFile prepares the folder and reads or writes
// the file; SetupLoad feeds it a table of short files, each with its own check. Entries parses the
// file without the code under test, so a fault shared by reader and writer still shows. LoadSetup
// can write as well: it creates a missing file and seals clear passwords, so bytes read after it
// may differ from those a test wrote.
struct IniEntry {
    QString section, key, value;
    bool operator==(const IniEntry&) const = default;
};

// A reading of the file independent of the code under test: sections and keys in file order.
std::vector<IniEntry> Entries(const QByteArray& bytes) {
    std::vector<IniEntry> out;
    QString section;
    // Splits on CRLF only, so a line ended by a bare line feed stays joined to the next one and
    // spoils the comparison.
    for (const QString& line : QString::fromUtf8(bytes).split(QStringLiteral("\r\n"))) {
        if (line.startsWith(u'[')) {
            // In "[MAP-SET]" the closing bracket is at index 8, so seven characters from index 1
            // are taken.
            section = line.mid(1, line.indexOf(u']') - 1);
        } else if (line.contains(u'=')) {
            // The first equals sign divides the line; "k=a=b" gives the key k and the value a=b.
            const qsizetype eq = line.indexOf(u'=');
            out.push_back({section, line.left(eq), line.mid(eq + 1)});
        }
    }
    return out;
}

// Only neighbours are merged: a section that comes back later in the file is listed again, which
// shows a section written in two places.
std::vector<QString> Sections(const std::vector<IniEntry>& entries) {
    std::vector<QString> out;
    for (const IniEntry& e : entries) {
        if (out.empty() || out.back() != e.section) out.push_back(e.section);
    }
    return out;
}

// The struct starts zeroed and the result of stat is not looked at, so a missing file gives 0 and
// fails a comparison with 0600.
mode_t Mode(const QString& path) {
    struct stat st {};
    ::stat(path.toLocal8Bit().constData(), &st);
    return st.st_mode & 0777;
}

class SetupFile : public ProgramFolderTest {
  protected:
    void SetUp() override {
        ProgramFolderTest::SetUp();
        // Without this folder the first load cannot write its file and returns false, as
        // FailedWritesAreReported shows.
        MakeFolder("SystemSetup");
    }
    void WriteSetup(const QStringList& lines) {
        // The last line gets its ending too, so that no case becomes a file cut inside its last
        // line by accident.
        WriteFile("SystemSetup/Setup.INI", lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
    }
    QByteArray SetupBytes() { return ReadFile("SystemSetup/Setup.INI"); }
};

TEST_F(SetupFile, FirstRunWritesTheWholeFileWithDefaults) {
    SetupConfig config;
    ASSERT_TRUE(Mod_Setup::LoadSetup(config));

    QFile golden(GOLDEN_DIR "/Setup.INI");
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    std::vector<IniEntry> expected = Entries(golden.readAll());
    std::vector<IniEntry> actual = Entries(SetupBytes());

    // Compared before the sizes, so that a missing section is reported by name. The size check
    // after it must be fatal, as the loop indexes both lists.
    EXPECT_EQ(Sections(actual), Sections(expected));
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].section.toStdString() + " " + expected[i].key.toStdString());
        EXPECT_EQ(actual[i].section, expected[i].section);
        EXPECT_EQ(actual[i].key, expected[i].key);
        // The golden file marks a secret by its clear text, since the sealed text depends on the
        // installation's key. The prefix has 12 characters, so "<protected: 7395>" gives 7395 once
        // the final bracket is chopped off.
        if (expected[i].value.startsWith(QLatin1String("<protected: "))) {
            EXPECT_TRUE(SecretStore::IsProtected(actual[i].value)) << actual[i].value.toStdString();
            EXPECT_EQ(SecretStore::Reveal(actual[i].value), expected[i].value.mid(12).chopped(1));
        } else {
            EXPECT_EQ(actual[i].value, expected[i].value);
        }
    }
    // It holds a secret: only its owner reads it, and the key file likewise.
    EXPECT_EQ(Mode(Mod_Setup::SetupFilePath()), 0600u);
    EXPECT_EQ(Mode(SecretStore::KeyFile()), 0600u);
    EXPECT_FALSE(SetupBytes().contains("7395"));

    // A second start reads the same values back.
    SetupConfig again;
    ASSERT_TRUE(Mod_Setup::LoadSetup(again));
    // The first config came from the defaults and this one from the file they were written to, so
    // equality shows that each compared setting survives the round trip.
    EXPECT_TRUE(again == config);
    EXPECT_EQ(config.PASSWORD, "7395");
    EXPECT_EQ(config.IntegrationPassword, "7395");
    EXPECT_EQ(config.SYNCTIME, 1);
    EXPECT_EQ(config.MapName[1], "Map-01");
    EXPECT_EQ(config.MapPicture[99], "None");
}

// One row of the table: lines without endings, and a check run on the loaded config. The name
// becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct LoadCase {
    const char* name;
    QStringList file;
    std::function<void(const SetupConfig&)> check;
};

// Test names and failure messages show the case name, not its bytes.
void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

// TEST_P needs the parameter interface, which SetupFile lacks because its other tests take no
// parameter.
class SetupLoad : public SetupFile, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(SetupLoad, Reads) {
    WriteSetup(GetParam().file);
    SetupConfig config;
    ASSERT_TRUE(Mod_Setup::LoadSetup(config));
    GetParam().check(config);
}

// Longer than the 254 characters that LongValueCut expects to be kept.
const QString k300 = QString(300, u'x');

INSTANTIATE_TEST_SUITE_P(
    EdgeCases, SetupLoad,
    ::testing::Values(
        LoadCase{"CardFacilityAbsent",
                 {"[GENERAL]", "CARDTYPE=3"},
                 [](const SetupConfig& c) {
                     // An absent key gives the default 1, while the next case shows that a written
                     // 0 is kept and not taken for absent.
                     EXPECT_EQ(c.CARDFACILITY, 1);
                     EXPECT_EQ(c.CARDTYPE, 3);
                 }},
        LoadCase{"CardFacilityZero",
                 {"[GENERAL]", "CARDFACILITY=0"},
                 [](const SetupConfig& c) { EXPECT_EQ(c.CARDFACILITY, 0); }},
        LoadCase{"FunctionKeyNames",
                 {"[FUNKEY]", "FUNCTION5=", "FUNCTION6=Exit"},
                 [](const SetupConfig& c) {
                     // An empty value counts as absent and gives the default name. Defaults run in
                     // rows of ten with the second number from 0: key 5 is F1-4, key 11 is F2-0
                     // and key 40 is F4-9.
                     EXPECT_EQ(c.FunctionKeyNames[5], "F1-4");
                     EXPECT_EQ(c.FunctionKeyNames[6], "Exit");
                     EXPECT_EQ(c.FunctionKeyNames[40], "F4-9");
                     EXPECT_EQ(c.FunctionKeyNames[11], "F2-0");
                 }},
        LoadCase{"Colours",
                 {"[EVENT]", "COLOR1=&HFF", "COLOR2=12.5", "COLOR5=33abc"},
                 [](const SetupConfig& c) {
                     // The &H prefix marks a hexadecimal number, so &HFF is 255.
                     EXPECT_EQ(c.EventLevelColor[1], 255);
                     EXPECT_EQ(c.EventLevelColor[2], 12);  // rounded half to even
                     // Colours 3, 4 and 7 are not in the file and show their defaults.
                     EXPECT_EQ(c.EventLevelColor[3], 0);
                     EXPECT_EQ(c.EventLevelColor[4], 16711680);
                     // A colour takes the leading digits and drops the rest, unlike LANGUAGE=1x in
                     // NotAWholeNumber, which falls back to its default.
                     EXPECT_EQ(c.EventLevelColor[5], 33);
                     EXPECT_EQ(c.EventLevelColor[7], 255);
                 }},
        LoadCase{"InterZero",
                 {"[INTERFACE]", "INTER=0"},
                 [](const SetupConfig& c) {
                     // The text has one character, so positions 2 to 13 lie beyond its end and
                     // must read as off.
                     for (int p = 1; p <= 13; ++p) EXPECT_FALSE(InterOn(c, p)) << p;
                 }},
        LoadCase{"InterSecondOnly",
                 {"[INTERFACE]", "INTER=01"},
                 [](const SetupConfig& c) {
                     // Positions count from one: "01" has 0 at position 1 and 1 at position 2.
                     EXPECT_FALSE(InterOn(c, 1));
                     EXPECT_TRUE(InterOn(c, 2));
                     EXPECT_FALSE(InterOn(c, 12));
                 }},
        LoadCase{"InterTenthZero",
                 {"[INTERFACE]", "INTER=0000000000"},
                 [](const SetupConfig& c) { EXPECT_EQ(InterChar(c, 10), u'0'); }},
        LoadCase{"InterTenthOne",
                 {"[INTERFACE]", "INTER=0000000001"},
                 [](const SetupConfig& c) { EXPECT_EQ(InterChar(c, 10), u'1'); }},
        LoadCase{"InterTenthBeyond",
                 {"[INTERFACE]", "INTER=000"},
                 [](const SetupConfig& c) { EXPECT_TRUE(InterChar(c, 10).isNull()); }},
        LoadCase{"PortZero",
                 {"[tovandb]", "ip=10.1.2.3", "db=SITE", "id=u", "pw=p", "port=0"},
                 [](const SetupConfig& c) {
                     // Port 0 leaves the port out; any attribute after the server follows
                     // directly.
                     EXPECT_EQ(c.IntegrationConnectionText,
                               "DRIVER={SQL SERVER};SERVER=10.1.2.3;UID=u;PWD=p;DATABASE=SITE");
                 }},
        LoadCase{"Port1433",
                 {"[tovandb]", "ip=10.1.2.3", "port=1433"},
                 [](const SetupConfig& c) {
                     // The port follows the server after a comma, and the user, password and
                     // database missing from the file come from the defaults.
                     EXPECT_EQ(c.IntegrationConnectionText,
                               "DRIVER={SQL SERVER};SERVER=10.1.2.3,1433;UID=sa;PWD=7395;"
                               "DATABASE=MARLO_QN");
                 }},
        LoadCase{"ConnectionValuesCannotAddAttributes",
                 {"[tovandb]", "pw=x;DATABASE=master", "db=a}b", "port=0"},
                 [](const SetupConfig& c) {
                     // A value with a semicolon or a closing brace is put in braces and its
                     // closing braces are doubled, so DATABASE=master remains part of the
                     // password.
                     EXPECT_TRUE(c.IntegrationConnectionText.endsWith(
                         ";PWD={x;DATABASE=master};DATABASE={a}}b}"));
                 }},
        LoadCase{
            "DoorModeWithFinalComma",
            {"[SPECIALFUNCTION]",
             "DoorMode=1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25,26,27,"
             "28,29,30,31,32,33,34,35,36,37,38,39,40,41,42,43,44,45,46,47,48,49,50,51,52,53,54,"
             "55,56,57,58,59,60,"},
            [](const SetupConfig& c) {
                // The comma after 60 opens an empty 61st element, which must neither shift the
                // others nor be stored past the table's end.
                for (int i = 0; i < 60; ++i) {
                    EXPECT_EQ(c.SpecialFunctionTables.DoorMode[i], i + 1);
                }
            }},
        LoadCase{"ListsUnusableElementsKeepDefaults",
                 {"[SPECIALFUNCTION]", "NoActFkey=1,300,x,", "DayLight=24,3,", "BellTime1=7,"},
                 [](const SetupConfig& c) {
                     // Only the 1 is usable: 300 does not fit in eight bits, x is no number and
                     // the last element is empty, so those three keep 255.
                     const std::array<uint8_t, 4> fkeys{1, 255, 255, 255};
                     EXPECT_EQ(c.SpecialFunctionTables.NoActFkey, fkeys);
                     EXPECT_EQ(c.SpecialFunctionTables.DayLight[0], 24);
                     EXPECT_EQ(c.SpecialFunctionTables.DayLight[1], 3);
                     // The file gives two elements; the third and fourth keep their defaults.
                     EXPECT_EQ(c.SpecialFunctionTables.DayLight[2], 1);
                     EXPECT_EQ(c.SpecialFunctionTables.DayLight[3], 0);
                     // BellTime1 fills the table from index 40, so its 7 lands there and the
                     // element just before it is untouched.
                     EXPECT_EQ(c.SpecialFunctionTables.BellTime[39], 255);
                     EXPECT_EQ(c.SpecialFunctionTables.BellTime[40], 7);
                 }},
        LoadCase{"Maps",
                 {"[MAP-SET]", "1000=1,Hall, East,", "7003=3,Door A,500,700,7,", "7004=2,B,9,"},
                 [](const SetupConfig& c) {
                     // A key is the map number times 1000 plus the door number, with 0 for the map
                     // itself: 1000 describes map 1, and 7003 is door 3 of map 7.
                     EXPECT_EQ(c.MapEnabled[1], 1);
                     EXPECT_EQ(c.MapName[1], "Hall");  // a comma ends the name
                     // There is no 7000 record, so map 7 keeps its defaults although two of its
                     // doors are given.
                     EXPECT_EQ(c.MapEnabled[7], 0);
                     EXPECT_EQ(c.MapName[7], "Map-07");
                     EXPECT_EQ(c.MapPicture[7], "None");
                     EXPECT_EQ(c.MapDoorController[7][3], 3);
                     EXPECT_EQ(c.MapDoorControllerText[7][3], "Door A");
                     EXPECT_EQ(c.MapDoorX[7][3], 500);
                     EXPECT_EQ(c.MapDoorY[7][3], 700);
                     EXPECT_EQ(c.MapDoorMap[7][3], 7);
                     // The record 7004 ends after X, so Y stays at its default.
                     EXPECT_EQ(c.MapDoorX[7][4], 9);
                     EXPECT_EQ(c.MapDoorY[7][4], 0);
                     EXPECT_EQ(c.MapDoorControllerText[7][5], "0");
                 }},
        LoadCase{"LongValueCut",
                 {"[GENERAL]", "FONTNAME=" + k300},
                 [](const SetupConfig& c) { EXPECT_EQ(c.FONTNAME, QString(254, u'x')); }},
        LoadCase{"NotAWholeNumber",
                 {"[GENERAL]", "LANGUAGE=1x", "CARDTYPE=99999"},
                 [](const SetupConfig& c) {
                     EXPECT_EQ(c.LANGUAGE, 0);
                     EXPECT_EQ(c.CARDTYPE, 0);  // outside the 16-bit field
                 }},
        LoadCase{"MdbPassword",
                 {"[CUSTOM]", "MDBPassword=abc"},
                 [](const SetupConfig& c) { EXPECT_EQ(c.MDBPassword, "abc"); }},
        LoadCase{"MdbPasswordNone",
                 {"[CUSTOM]", "MDBPassword=None"},
                 [](const SetupConfig& c) { EXPECT_EQ(c.MDBPassword, ""); }},
        LoadCase{"PlainPasswordsOfOlderFiles",
                 {"[DATABASE]", "PASSWORD=pw1", "[tovandb]", "pw=pw2"},
                 [](const SetupConfig& c) {
                     // A value without the protected form is taken as clear text.
                     EXPECT_EQ(c.PASSWORD, "pw1");
                     EXPECT_EQ(c.IntegrationPassword, "pw2");
                 }},
        LoadCase{"NamesAnyCase",
                 {"[general]", "fontname=Courier", "[Interface]", "inter=1"},
                 [](const SetupConfig& c) {
                     EXPECT_EQ(c.FONTNAME, "Courier");
                     EXPECT_TRUE(InterOn(c, 1));
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SetupFile, DoorRecordWithoutYKeepsYAndMap) {
    WriteSetup({"[MAP-SET]", "2001=1,A,10,20,2,"});
    SetupConfig config;
    ASSERT_TRUE(Mod_Setup::LoadSetup(config));
    // The same config is loaded a second time. This record stops after X, so X becomes 30 while Y
    // and the map keep the 20 and 2 of the first load instead of going back to defaults.
    WriteSetup({"[MAP-SET]", "2001=1,A,30,"});
    ASSERT_TRUE(Mod_Setup::LoadSetup(config));
    EXPECT_EQ(config.MapDoorX[2][1], 30);
    EXPECT_EQ(config.MapDoorY[2][1], 20);
    EXPECT_EQ(config.MapDoorMap[2][1], 2);
}

TEST_F(SetupFile, SaveKeepsOtherLinesAndLineEndings) {
    const QByteArray before =
        "; site notes\r\n[EXAMINATION]\r\nexam=1\r\n[GENERAL]\r\nLANGUAGE=1\r\nSiteKey=kept\r\n"
        "[ATTENDANCE]\r\nWeekDayDisplay=1\r\n";
    WriteFile("SystemSetup/Setup.INI", before);
    SetupConfig config;
    ASSERT_TRUE(Mod_Setup::LoadSetup(config));
    EXPECT_EQ(config.ExaminationMode, 1);
    config.MDBPassword = QStringLiteral("abc");
    // Saving repeatedly shows that lines are neither duplicated nor moved and that the file does
    // not drift from one save to the next.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(Mod_Setup::SaveSetup(config));

    const QByteArray after = SetupBytes();
    EXPECT_TRUE(
        after.startsWith("; site notes\r\n[EXAMINATION]\r\nexam=1\r\n[GENERAL]\r\n"
                         "LANGUAGE=1\r\nSiteKey=kept\r\n"));
    EXPECT_TRUE(after.contains("[ATTENDANCE]\r\nWeekDayDisplay=1\r\n"));
    // The save writes None in place of the password set in memory above.
    EXPECT_TRUE(after.contains("\r\nMDBPassword=None\r\n"));
    EXPECT_FALSE(after.contains("abc"));
    // Equal counts mean that no line ends in a bare line feed.
    EXPECT_EQ(after.count("\n"), after.count("\r\n"));
    EXPECT_EQ(Mod_Setup::ReadIniSetup("EXAMINATION", "exam"), "1");
}

TEST_F(SetupFile, PasswordIsStoredProtectedAndReadBack) {
    SetupConfig config;
    ASSERT_TRUE(Mod_Setup::LoadSetup(config));
    // The semicolon also starts a comment line in this file, so it must survive inside a value.
    config.PASSWORD = QStringLiteral("s3cret;pw");
    ASSERT_TRUE(Mod_Setup::SaveSetup(config));
    EXPECT_FALSE(SetupBytes().contains("s3cret"));
    // ReadIniSetup gives the text as stored, still sealed; only LoadSetup turns it back into the
    // password.
    const QString stored = Mod_Setup::ReadIniSetup("DATABASE", "PASSWORD");
    EXPECT_TRUE(SecretStore::IsProtected(stored));

    SetupConfig again;
    ASSERT_TRUE(Mod_Setup::LoadSetup(again));
    EXPECT_EQ(again.PASSWORD, "s3cret;pw");
}

TEST_F(SetupFile, ClearSecretsOfOlderFilesAreTakenOnceAndSealed) {
    WriteSetup({"; site notes", "[DATABASE]", "PASSWORD=pw1", "[COMMUNICATION]",
                "ISCommTypeTcpIp=1", "DefaultPassword=77", "[SITE]", "x=1"});
    // The first start finds clear text and seals it during the load, the second reads the sealed
    // values. Both must give the same config.
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        SetupConfig config;
        ASSERT_TRUE(Mod_Setup::LoadSetup(config));
        EXPECT_EQ(config.PASSWORD, "pw1");
        EXPECT_EQ(config.DefaultPassword, "77");
        EXPECT_EQ(config.ISCommTypeTcpIp, 1);
        const QByteArray bytes = SetupBytes();
        EXPECT_FALSE(bytes.contains("pw1"));
        // Searched with its equals sign, so that a 77 elsewhere in the file does not count.
        EXPECT_FALSE(bytes.contains("=77"));
        // Sealing replaces the value where it stands; the comment above it and the unknown section
        // below stay.
        EXPECT_TRUE(bytes.startsWith("; site notes\r\n[DATABASE]\r\nPASSWORD="));
        EXPECT_TRUE(bytes.contains("[SITE]\r\nx=1\r\n"));
        EXPECT_TRUE(
            SecretStore::IsProtected(Mod_Setup::ReadIniSetup("COMMUNICATION", "DefaultPassword")));
    }
}

TEST_F(SetupFile, ProtectedValueOfAnotherInstallationIsNotUsed) {
    SetupConfig config;
    ASSERT_TRUE(Mod_Setup::LoadSetup(config));
    config.PASSWORD = QStringLiteral("mine");
    ASSERT_TRUE(Mod_Setup::SaveSetup(config));
    ASSERT_TRUE(QFile::remove(SecretStore::KeyFile()));
    // With the key file gone, Protect makes a new key, and the password sealed under the old one
    // can no longer be revealed.
    ASSERT_TRUE(SecretStore::Protect("other"));  // a new key

    SetupConfig again;
    ASSERT_TRUE(Mod_Setup::LoadSetup(again));
    EXPECT_EQ(again.PASSWORD, "7395");  // unreadable: the setting's default
}

TEST_F(SetupFile, ABrokenFileIsToldAndLeftAsItIs) {
    const struct {
        const char* name;
        // The garbage row holds zero bytes, so it passes its length of 17 explicitly; a plain C
        // string would end at the first zero.
        QByteArray bytes;
        bool folder;
        const char* problem;
    } cases[] = {
        {"whole", "[COMMUNICATION]\r\nISCommTypeTcpIp=1\r\n", false, ""},
        {"a hand-made file with one key", "[OTHERS]\r\nClientEnable=1\r\n", false, ""},
        {"zero length", "", false, "it is empty"},
        {"blank lines", "\r\n \r\n", false, "it is empty"},
        {"cut inside its last line", "[COMMUNICATION]\r\nISCommTypeTcpIp=1\r\n[DATA", false,
         "it is cut short"},
        {"garbage", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\n", 17), false,
         "it holds no known setting"},
        {"a folder", "", true, "it is not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed whole for each case, since a row may leave a folder under the name of the file.
        QDir(Path("SystemSetup")).removeRecursively();
        MakeFolder("SystemSetup");
        if (c.folder)
            MakeFolder("SystemSetup/Setup.INI");
        else
            WriteFile("SystemSetup/Setup.INI", c.bytes);
        SetupConfig config;
        // The result is not checked, as the table mixes good and broken files; the reported
        // problem and the untouched bytes are what count.
        Mod_Setup::LoadSetup(config);
        EXPECT_EQ(Mod_Setup::SetupFileProblem(), QLatin1String(c.problem));
        if (c.folder) {
            EXPECT_TRUE(QFileInfo(Path("SystemSetup/Setup.INI")).isDir());
        } else {
            // This holds for the good files too: the file with one key is not filled up with the
            // missing settings.
            EXPECT_EQ(SetupBytes(), c.bytes) << "the file is not overwritten";
        }
    }
    EXPECT_TRUE(Mod_Setup::SetupFileProblemText("it is empty")
                    .contains("could not be read (it is empty). The program runs on the default "
                              "settings: serial communication"));
    QDir(Path("SystemSetup")).removeRecursively();
    MakeFolder("SystemSetup");
    EXPECT_EQ(Mod_Setup::SetupFileProblem(), "") << "a missing file is a first start";
}

TEST_F(SetupFile, FailedWritesAreReported) {
    // With the folder gone there is nowhere to create the file, so the load and each kind of save
    // must report failure.
    ASSERT_TRUE(QDir(Path("SystemSetup")).removeRecursively());
    SetupConfig config;
    EXPECT_FALSE(Mod_Setup::LoadSetup(config));
    EXPECT_EQ(config.FONTNAME, "Arial");  // the defaults stay in memory
    EXPECT_FALSE(Mod_Setup::SaveSetup(config));
    EXPECT_FALSE(Mod_Setup::SaveMapSetup(config));
    EXPECT_FALSE(Mod_Setup::WriteIniSetup("ATTENDANCE", "WeekDayDisplay", "1"));
}

TEST_F(SetupFile, ValueThatWouldBreakTheFileIsRefused) {
    SetupConfig config;
    ASSERT_TRUE(Mod_Setup::LoadSetup(config));
    const QByteArray before = SetupBytes();
    // Written as it is, this value would end its line and open a second DATABASE section with its
    // own TYPE. The save is refused as a whole, before the file changes.
    config.FunctionKeyNames[3] = QStringLiteral("F\r\n[DATABASE]\r\nTYPE=2");
    EXPECT_FALSE(Mod_Setup::SaveSetup(config));
    EXPECT_EQ(SetupBytes(), before);
}

TEST_F(SetupFile, MapSetupWritesEveryMapAndDoor) {
    SetupConfig config;
    ASSERT_TRUE(Mod_Setup::LoadSetup(config));
    config.MapEnabled[7] = 1;
    config.MapName[7] = QStringLiteral("Lobby");
    config.MapDoorController[7][3] = 3;
    config.MapDoorControllerText[7][3] = QStringLiteral("Door A");
    config.MapDoorX[7][3] = 500;
    config.MapDoorY[7][3] = 700;
    config.MapDoorMap[7][3] = 7;
    ASSERT_TRUE(Mod_Setup::SaveMapSetup(config));

    int set = 0, bmp = 0;
    for (const IniEntry& e : Entries(SetupBytes())) {
        set += e.section == "MAP-SET";
        bmp += e.section == "MAP-BMP";
    }
    // Each of the 99 maps has one record of its own and 20 for its doors, 2079 in all, and one
    // picture entry in MAP-BMP.
    EXPECT_EQ(set, 99 * 21);
    EXPECT_EQ(bmp, 99);
    EXPECT_EQ(Mod_Setup::ReadIniSetup("MAP-SET", "1000"), "0,Map-01,");
    EXPECT_EQ(Mod_Setup::ReadIniSetup("MAP-SET", "7000"), "1,Lobby,");
    // A door record holds controller, text, X, Y and map, each followed by a comma; an untouched
    // door is written as five zeros.
    EXPECT_EQ(Mod_Setup::ReadIniSetup("MAP-SET", "7003"), "3,Door A,500,700,7,");
    EXPECT_EQ(Mod_Setup::ReadIniSetup("MAP-SET", "99020"), "0,0,0,0,0,");
    EXPECT_EQ(Mod_Setup::ReadIniSetup("MAP-BMP", "7000"), "None");

    SetupConfig again;
    ASSERT_TRUE(Mod_Setup::LoadSetup(again));
    EXPECT_TRUE(again == config);
}

TEST_F(SetupFile, FileNameInAnyCase) {
    // On a file system that tells case apart this is another name than Setup.INI, and the load
    // must find it by comparing without case.
    WriteFile("SystemSetup/setup.ini", "[GENERAL]\r\nFONTNAME=Courier\r\n");
    SetupConfig config;
    ASSERT_TRUE(Mod_Setup::LoadSetup(config));
    EXPECT_EQ(config.FONTNAME, "Courier");
    EXPECT_FALSE(QFile::exists(Path("SystemSetup/Setup.INI")));  // not created beside it
}

TEST(SetupInter, SettingBeyondTheEndExtendsWithZeros) {
    SetupConfig config;
    config.INTER = QStringLiteral("0");
    // Position 3 lies beyond the single character, so position 2 is filled with 0 first: "0"
    // becomes "001".
    SetInter(config, 3, true);
    EXPECT_EQ(config.INTER, "001");
    SetInter(config, 1, true);
    // From "101", switching position 3 off only changes its character; the text is not shortened.
    SetInter(config, 3, false);
    EXPECT_EQ(config.INTER, "100");
}

TEST(SetupKeysTable, EveryKeyOnce) {
    QStringList seen;
    for (const SetupKey& k : SetupKeys()) {
        // Upper case on both parts, because names are read in any case and two keys that differ
        // only in case would be the same setting.
        const QString name = k.section.toUpper() + u'/' + k.key.toUpper();
        EXPECT_FALSE(seen.contains(name)) << name.toStdString();
        seen << name;
    }
    // Each map counts 22 keys, its own record, 20 doors and a picture, which makes 2178 of the
    // 2296 in total.
    EXPECT_EQ(seen.size(), 27 + 24 + 40 + 7 + 7 + 99 * 22 + 4 + 5 + 2 + 2);
}

}  // namespace

namespace {

TEST(OdbcText, ValuesThatCouldAddAttributesAreBraced) {
    // Semicolons, equals signs, braces and outer spaces call for braces, while an empty value
    // stays empty. Only closing braces are doubled: {x} becomes {{x}}}.
    const struct {
        const char* value;
        const char* text;
    } cases[] = {{"sa", "sa"},        {"", ""},          {"p;DATABASE=x", "{p;DATABASE=x}"},
                 {"a}b", "{a}}b}"},   {"{x}", "{{x}}}"}, {"a=b", "{a=b}"},
                 {" pad ", "{ pad }"}};
    for (const auto& c : cases) EXPECT_EQ(OdbcText::Value(c.value), c.text) << c.value;
}

}  // namespace
