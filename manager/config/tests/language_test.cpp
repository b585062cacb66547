// The text table: built-in texts against a hand-made list, language files as a table of cases,
// event-name translation.
#include <gtest/gtest.h>

#include <ostream>

#include <QAbstractButton>
#include <QFile>
#include <QMessageBox>
#include <map>

#include "config/mod_languagetable.h"
#include "config/number_text.h"
#include "testing/program_folder_test.h"

namespace {

using managertest::ProgramFolderTest;

using Mod_LanguageTable::Table;

// Gives a new table on every call, so a test can change one and compare it with an untouched one.
Table Defaults() {
    Table table;
    Mod_LanguageTable::SetDefaultLanguage(table);
    return table;
}

TEST(LanguageTable, BuiltInTextsEqualTheList) {
    QFile golden(GOLDEN_DIR "/builtin_texts.txt");
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    std::map<int, QString> expected;
    for (const QByteArray& line : golden.readAll().split('\n')) {
        if (line.isEmpty()) continue;
        // Splits at the first bar only, so a bar inside the text would stay part of it.
        const qsizetype bar = line.indexOf('|');
        expected[line.left(bar).toInt()] = QString::fromUtf8(line.mid(bar + 1));
    }
    // Lines that repeat a number fall together in the map, so this count catches repeated entries
    // as well as missing ones.
    ASSERT_EQ(expected.size(), 305u);
    const Table table = Defaults();
    for (int i = 1; i <= 305; ++i) EXPECT_EQ(table[i], expected[i]) << "text " << i;
    EXPECT_TRUE(table[0].isEmpty());
    // Entry 306 has no built-in text; it is filled from a language file. Entry 0 is not used by
    // the files either, see IndexZero below.
    EXPECT_TRUE(table[306].isEmpty());
    // The leading blank belongs to the built-in text and must not be trimmed.
    EXPECT_EQ(table[295], " Auto save enroll user data on Database");
}

struct FileCase {
    const char* name;
    // Raw bytes, because the encoding is part of the case: code page 949 unless the file starts
    // with the UTF-8 mark EF BB BF. A line that cannot be decoded, such as a lone lead byte C7, is
    // skipped with a warning and the other lines still load.
    QByteArray file;
    std::map<int, QString> changed;  // every other entry keeps its built-in text
    // Skipped lines that are reported. An index of 0, 307 or "abc" is passed over silently and
    // does not count here.
    size_t warnings;
};

// Test names and failure messages show the case name, not its bytes.
void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

// Joins the program folder and the recorded message boxes to the parameter, so each case runs as a
// test of its own with its own fixture.
class LanguageFileLoad : public ProgramFolderTest,
                         public ::testing::WithParamInterface<FileCase> {};

TEST_P(LanguageFileLoad, Overlays) {
    const FileCase& c = GetParam();
    WriteFile("lang.txt", c.file);
    Table table = Defaults();
    // Skipped lines do not make the load fail; false is for a file that cannot be read.
    EXPECT_TRUE(Mod_LanguageTable::LoadLanguageFile(Path("lang.txt"), table));
    const Table defaults = Defaults();
    // Goes through the whole table, so a line that wrote to a wrong entry shows up as well as one
    // that was not stored.
    for (int i = 0; i < LanguageTexts::kTableSize; ++i) {
        const auto it = c.changed.find(i);
        EXPECT_EQ(table[i], it == c.changed.end() ? defaults[i] : it->second) << "text " << i;
    }
    if (c.warnings == 0) {
        EXPECT_TRUE(boxes.shown.empty());
    } else {
        // All skipped lines of one file in one box.
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].title, "ERROR");
        EXPECT_TRUE(boxes.shown[0].text.startsWith("[ERROR in MultiLanguage File]("));
        // Counts one "line " per skipped line, so this relies on the heading not containing that
        // word.
        EXPECT_EQ(boxes.shown[0].text.count(QStringLiteral("line ")),
                  static_cast<qsizetype>(c.warnings));
    }
}

// Fields are index, a second one that is not used, and the text; a line with fewer than three is
// reported. The index is rounded, 11.5 to 12, and one too large for 16 bits, such as 40000, is
// reported. Exactly "Null" keeps the old text, while "null" is stored and an empty field empties
// the entry. Text ends at the next comma. The UTF-8 mark stands in a literal of its own because a
// hex escape would otherwise take in the digits of "12".
INSTANTIATE_TEST_SUITE_P(
    Cases, LanguageFileLoad,
    ::testing::Values(
        FileCase{"Plain", "12,x,Hello\r\n", {{12, "Hello"}}, 0},
        FileCase{"Text306", "306,x,Second scanner\r\n", {{306, "Second scanner"}}, 0},
        FileCase{"TwoFieldsOnly", "12,x\r\n13,x,Ok\r\n", {{13, "Ok"}}, 1},
        FileCase{"IndexOnly", "12\r\n", {}, 1}, FileCase{"IndexNotANumber", "abc,x,Hi\r\n", {}, 0},
        FileCase{"IndexZero", "0,x,Hi\r\n", {}, 0}, FileCase{"Index307", "307,x,Hi\r\n", {}, 0},
        FileCase{"IndexBeyond16Bits", "40000,x,Hi\r\n14,x,Fine\r\n", {{14, "Fine"}}, 1},
        FileCase{"NullKeeps", "12,x,Null\r\n", {}, 0},
        FileCase{"LowerNullStored", "12,x,null\r\n", {{12, "null"}}, 0},
        FileCase{"EmptyTextEmpties", "12,x,\r\n", {{12, ""}}, 0},
        FileCase{"BlanksAndExtraFields", "  12  ,, word  , more words\r\n", {{12, "word"}}, 0},
        FileCase{"LaterLineWins", "12,x,First\r\n12,x,Second\r\n", {{12, "Second"}}, 0},
        FileCase{
            "EmptyAndBlankLines", "12,x,A\r\n\r\n   \r\n13,x,B\r\n", {{12, "A"}, {13, "B"}}, 0},
        FileCase{"LfAndCrLineEnds", "12,x,A\n13,x,B\r14,x,C", {{12, "A"}, {13, "B"}, {14, "C"}}, 0},
        FileCase{"RoundedIndex", "11.5,x,A\r\n", {{12, "A"}}, 0},
        FileCase{"Cp949",
                 "12,x,\xc7\xd1\xb1\xb9\xbe\xee\r\n13,x,Plain\r\n",
                 {{12, "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4"}, {13, "Plain"}},
                 0},
        FileCase{"Cp949BadLine", "12,x,\xc7\xd1\r\n13,x,\xc7\r\n", {{12, "\xed\x95\x9c"}}, 1},
        FileCase{"Utf8WithMark",
                 "\xef\xbb\xbf"
                 "12,x,\xed\x95\x9c\r\n",
                 {{12, "\xed\x95\x9c"}},
                 0},
        FileCase{"SeveralBadLines", "12\r\n13,x\r\n14,x,Ok\r\n99999,x,y\r\n", {{14, "Ok"}}, 3}),
    [](const auto& info) { return std::string(info.param.name); });

// The load fails as a whole, but the table stays usable with its former texts, and the user sees
// one box.
TEST_F(ProgramFolderTest, UnreadableLanguageFileKeepsTextsAndWarns) {
    Table table = Defaults();
    EXPECT_FALSE(Mod_LanguageTable::LoadLanguageFile(Path("missing.txt"), table));
    EXPECT_EQ(table[12], "Access Event");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_TRUE(boxes.shown[0].text.startsWith("[ERROR in MultiLanguage File]("));
}

// Loading lays a file over the table and does not go back to the built-in texts first, so entry 12
// from the first file survives the second.
TEST_F(ProgramFolderTest, ChangedLanguageKeepsTextsTheNewFileLacks) {
    WriteFile("a.txt", "12,x,From A\r\n");
    WriteFile("b.txt", "13,x,From B\r\n");
    Table table = Defaults();
    Mod_LanguageTable::LoadLanguageFile(Path("a.txt"), table);
    Mod_LanguageTable::LoadLanguageFile(Path("b.txt"), table);
    EXPECT_EQ(table[12], "From A");
    EXPECT_EQ(table[13], "From B");
}

// The files the program folder ships: line n gives entry n in three fields, CR LF after each,
// and the start-up step loads every line of the file the setting chooses, without a box.
struct ShippedFile {
    int language;                 // the LANGUAGE setting that chooses it
    const char* source;           // the user-defined file starts as the English one
    const char* first_line;       // the bytes, worked out by hand
    std::map<int, QString> some;  // entries checked after loading
};

// The ASSERT lines leave this helper only; the calling test goes on after a failure here.
void CheckLines(const QByteArray& bytes) {
    ASSERT_TRUE(bytes.endsWith("\r\n"));
    // Dropping the last LF avoids an empty piece at the end of the split. The CR stays on each
    // line and is checked below.
    const QList<QByteArray> lines = bytes.chopped(1).split('\n');
    // One line per entry from 1 on; entry 0 has none.
    ASSERT_EQ(lines.size(), LanguageTexts::kTableSize - 1);
    for (int n = 1; n <= lines.size(); ++n) {
        const QByteArray& line = lines[n - 1];
        SCOPED_TRACE(line.toStdString());
        EXPECT_TRUE(line.endsWith('\r'));
        EXPECT_EQ(line.count('\r'), 1);
        EXPECT_TRUE(line.startsWith(QByteArray::number(n) + ','));
        // A comma in the text would cut it short without a word.
        EXPECT_EQ(line.count(','), 2);
    }
}

TEST_F(ProgramFolderTest, ShippedLanguageFiles) {
    const std::map<int, QString> english = {{1, "Granted"},
                                            {295, " Auto save enroll user data on Database"},
                                            {306, "Get Finger Template (Second Scanner)"}};
    // Language 2 has no file of its own in the source folder. It loads the English bytes under the
    // user-defined file's name, which shows that the setting picks the right name.
    const ShippedFile files[] = {
        {0, "LANGUAGE_ENG.TXT", "1,Granted,Granted\r\n", english},
        {2, "LANGUAGE_ENG.TXT", "1,Granted,Granted\r\n", english},
        {1,
         "LANGUAGE_KOR.TXT",
         "1,Granted,\xc7\xe3\xb0\xa1\r\n",                           // code page 949
         {{1, "\xed\x97\x88\xea\xb0\x80"},                           // 허가
          {8, "\xec\x9d\x91\xeb\x8b\xb5 \xec\x97\x86\xec\x9d\x8c"},  // 응답 없음
          {98, "ID"},
          {295,  // 등록 사용자 데이터를 데이터베이스에 자동 저장
           "\xeb\x93\xb1\xeb\xa1\x9d \xec\x82\xac\xec\x9a\xa9\xec\x9e\x90 "
           "\xeb\x8d\xb0\xec\x9d\xb4\xed\x84\xb0\xeb\xa5\xbc "
           "\xeb\x8d\xb0\xec\x9d\xb4\xed\x84\xb0\xeb\xb2\xa0\xec\x9d\xb4\xec\x8a\xa4\xec\x97\x90 "
           "\xec\x9e\x90\xeb\x8f\x99 \xec\xa0\x80\xec\x9e\xa5"},
          {306,  // 지문 템플릿 가져오기 (두 번째 스캐너)
           "\xec\xa7\x80\xeb\xac\xb8 \xed\x85\x9c\xed\x94\x8c\xeb\xa6\xbf "
           "\xea\xb0\x80\xec\xa0\xb8\xec\x98\xa4\xea\xb8\xb0 (\xeb\x91\x90 "
           "\xeb\xb2\x88\xec\xa7\xb8 \xec\x8a\xa4\xec\xba\x90\xeb\x84\x88)"}}}};
    MakeFolder("MultiLanguage");
    for (const ShippedFile& f : files) {
        SCOPED_TRACE(f.language);
        QFile file(QStringLiteral(LANGUAGE_DIR "/") + QLatin1String(f.source));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_TRUE(bytes.startsWith(f.first_line));
        CheckLines(bytes);

        WriteFile("MultiLanguage/" + Mod_LanguageTable::LanguageFileFor(f.language), bytes);
        // Starts from the built-in texts each time, since a load keeps what the file lacks and the
        // last language would otherwise fill gaps.
        Table table = Defaults();
        Mod_LanguageTable::LoadStartupLanguage(f.language, table);
        EXPECT_TRUE(boxes.shown.empty());
        for (const auto& [n, text] : f.some) EXPECT_EQ(table[n], text) << "text " << n;
        // Entry 306 is the telling one here: it is empty by default, so it passes only if the
        // shipped file supplies it.
        for (int n = 1; n < LanguageTexts::kTableSize; ++n) {
            EXPECT_FALSE(table[n].isEmpty()) << "text " << n;
        }
    }
}

TEST_F(ProgramFolderTest, EnglishFileRepeatsTheBuiltInTexts) {
    Table table = Defaults();
    Mod_LanguageTable::LoadLanguageFile(QStringLiteral(LANGUAGE_DIR "/LANGUAGE_ENG.TXT"), table);
    // The file adds entry 306, which the built-in texts lack. Once it is cleared, the tables must
    // be equal in every entry.
    table[306].clear();
    EXPECT_EQ(table, Defaults());
}

TEST_F(ProgramFolderTest, StartupLanguage) {
    Table table = Defaults();
    // Nothing is in the folder yet. The chosen file name is still set, the missing file is told in
    // one box, and the texts stay the built-in ones.
    Mod_LanguageTable::LoadStartupLanguage(1, table);
    EXPECT_EQ(Mod_LanguageTable::LanguageFileName(), "LANGUAGE_KOR.TXT");
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, "[ERROR] No Language file, Please Re-Setup");
    EXPECT_EQ(boxes.shown[0].title, "ERROR");
    EXPECT_EQ(table[1], "Granted");

    MakeFolder("MultiLanguage");
    // The name on disk is in lower case while the setting asks for LANGUAGE_KOR.TXT, so the file
    // has to be found regardless of case.
    WriteFile("MultiLanguage/language_kor.txt", "1,x,\xc7\xe3\xb0\xa1\r\n");  // 허가
    Mod_LanguageTable::LoadStartupLanguage(1, table);
    EXPECT_EQ(table[1], "\xed\x97\x88\xea\xb0\x80");
    // Still the one box from the first call; a successful load adds none.
    EXPECT_EQ(boxes.shown.size(), 1u);
}

// Qt's own texts follow the language: the message boxes' buttons are Korean with Korean chosen,
// and English again with any other language.
TEST_F(ProgramFolderTest, QtTextsFollowTheLanguage) {
    // Builds a new box on each call, so the button text is made under the translation in force at
    // that moment.
    const auto yes = [] {
        QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("x"),
                        QMessageBox::Yes | QMessageBox::No);
        return box.button(QMessageBox::Yes)->text();
    };
    const QString english = yes();
    ASSERT_EQ(english, QStringLiteral("&Yes"));
    Table table = Defaults();
    // This test writes no language file, so the table's texts cannot change here. Qt's own
    // translation must switch all the same.
    Mod_LanguageTable::LoadStartupLanguage(1, table);
    EXPECT_TRUE(yes().startsWith(QStringLiteral("\uc608"))) << yes().toStdString();  // 예
    Mod_LanguageTable::LoadStartupLanguage(2, table);
    // Going back must remove the Korean translation, not merely add another one on top.
    EXPECT_EQ(yes(), english);
    EXPECT_TRUE(Mod_LanguageTable::LoadQtTranslation(1));
    EXPECT_NE(yes(), english);
    EXPECT_TRUE(Mod_LanguageTable::LoadQtTranslation(0));
    EXPECT_EQ(yes(), english);
}

// A setting outside the known ones, such as 7, falls back to English for both the file and the
// name shown.
TEST(LanguageChoice, FileAndDisplayName) {
    const struct {
        int language;
        const char* file;
        const char* shown;
    } cases[] = {{0, "LANGUAGE_ENG.TXT", "English"},
                 {1, "LANGUAGE_KOR.TXT", "Korean"},
                 {2, "LANGUAGE_USER.TXT", "User define"},
                 {7, "LANGUAGE_ENG.TXT", "English"}};
    for (const auto& c : cases) {
        EXPECT_EQ(Mod_LanguageTable::LanguageFileFor(c.language), c.file);
        EXPECT_EQ(Mod_LanguageTable::LanguageDisplayName(c.language), c.shown);
    }
}

TEST(TranslateEventName, Table) {
    Table table = Defaults();
    // Differs from the built-in text, so "Enrolled" below proves that the name is looked up in the
    // table passed in.
    table[53] = QStringLiteral("Enrolled");
    const struct {
        const char* name;
        const char* shown;
    } cases[] = {{"Granted", "Granted"},
                 {"Denied", "Denied"},
                 {"UserEnroll", "Enrolled"},
                 {"UserDelete", "Delete User"},
                 {"SettingChange", "Setting Change"},
                 {"Operating", "Operating"},
                 {"Alarm", "Alarm"},
                 {"Start", "Start"},
                 {"No Response", "No Response"},
                 {"Unknown Event Data", "Unknown Event Data"},
                 {"granted", "granted"},
                 {"Granted ", "Granted "},
                 {"Message", "Message"}};
    for (const auto& c : cases) {
        EXPECT_EQ(Mod_LanguageTable::fnc_TranslateEventName(c.name, table), c.shown) << c.name;
    }
}

// Val skips blanks even between digits, stops at the first character that does not fit and gives 0
// when nothing does. &H and &O mark hexadecimal and octal. Four hexadecimal digits are read as
// signed 16 bits, so &HFFFF is -1, while the longer &HFF0000 stays positive. D works as an
// exponent sign like E.
TEST(NumberText, LeadingNumber) {
    const struct {
        const char* text;
        double value;
    } cases[] = {{"12", 12},    {" 1 2 ", 12}, {"12abc", 12},  {"-3.5", -3.5},         {"abc", 0},
                 {"", 0},       {"&HFF", 255}, {"&HFFFF", -1}, {"&HFF0000", 16711680}, {"&O17", 15},
                 {"1e3", 1000}, {"1D2", 100}};
    for (const auto& c : cases) EXPECT_EQ(NumberText::Val(c.text), c.value) << c.text;
    // Halves go to the even neighbour, 2.5 to 2 and 3.5 to 4. A value outside the limits gives no
    // result rather than being held to the nearest limit.
    EXPECT_EQ(NumberText::Round(2.5, -10, 10), 2);
    EXPECT_EQ(NumberText::Round(3.5, -10, 10), 4);
    EXPECT_EQ(NumberText::Round(40000, INT16_MIN, INT16_MAX), std::nullopt);
    // Unlike Val, StrictInt accepts blanks around the number but not inside it, so "4 2" is
    // refused rather than read as 42.
    EXPECT_EQ(NumberText::StrictInt(" 42 ", 0, 100), 42);
    EXPECT_EQ(NumberText::StrictInt("4 2", 0, 100), std::nullopt);
    EXPECT_EQ(NumberText::StrictInt("101", 0, 100), std::nullopt);
}

}  // namespace
