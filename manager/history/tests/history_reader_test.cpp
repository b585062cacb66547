// The history reader: lines split into fields, texts decoded, values matched as the writer
// stores them, times and dates of fields, and the day files found and read.
#include <gtest/gtest.h>

#include <QDir>
#include <algorithm>
#include <iterator>

#include "engine/event_history.h"
#include "engine/history_reader.h"
#include "testing/program_folder_test.h"

namespace {

using namespace engine;

TEST(HistoryLine, SplitIntoTwelveFields) {
    const char* const expected[] = {"ACC",     "2024-05-02", "08:50:12", "Main Door",
                                    "Granted", "00000042",   "Kim",      "Dev",
                                    "[Card]",  "Close",      "F1-0",     "None"};
    const char* const lines[] = {
        "\"ACC,2024-05-02,08:50:12,Main Door,Granted,00000042,Kim,Dev,[Card],Close,F1-0,None\""
        "\r\n",
        "\"ACC,2024-05-02,08:50:12,Main Door,Granted,00000042,Kim,Dev,[Card],Close,F1-0,None\""
        "\n",
        "ACC,2024-05-02,08:50:12,Main Door,Granted,00000042,Kim,Dev,[Card],Close,F1-0,None"};
    for (const char* text : lines) {
        SCOPED_TRACE(text);
        HistoryFields line;
        ASSERT_TRUE(SplitHistoryLine(text, line));
        EXPECT_EQ(line.count, 12);
        for (int i = 0; i < kHistFields; ++i) EXPECT_EQ(line.field[i], expected[i]) << i;
        EXPECT_EQ(line.rest, "None");
    }
}

TEST(HistoryLine, PieceCountsAndTheJoinedDescription) {
    const std::pair<const char*, int> cases[] = {
        {"\"ACC,d,t,p,Granted,1,n,dp,m,s,F1,a,b\"\r\n", 13},
        {"\"ACC,d,t,p,Granted,1,n,dp,m,s,F1\"\r\n", 11},
        {"\"ACC,d,t,p,Granted,1,n,dp,m,s,F1,a,b,c\"\r\n", 14},
        {"\"ACC,d,t,p,Gr\"\r\n", 5},
        {"\r\n", 1},
    };
    for (const auto& [text, count] : cases) {
        HistoryFields line;
        SplitHistoryLine(text, line);
        EXPECT_EQ(line.count, count) << text;
    }
    HistoryFields line;
    SplitHistoryLine("\"ACC,d,t,p,Granted,1,n,dp,m,s,F1,a,b\"\r\n", line);
    EXPECT_EQ(line.field[kHistDesc], "a");
    EXPECT_EQ(line.rest, "a,b");
}

TEST(HistoryLine, LegacyCodePageLines) {
    // "김철수" and "개발" in CP949; the same line in UTF-8 stays UTF-8.
    const QByteArray legacy =
        "\"ACC,2024-05-02,08:50:12,Main Door,Granted,00000042,\xB1\xE8\xC3\xB6\xBC\xF6,"
        "\xB0\xB3\xB9\xDF,[Card],Close,F1-0,None\"\r\n";
    HistoryFields line;
    ASSERT_TRUE(SplitHistoryLine(legacy, line));
    const HistoryDecoder text(line);
    EXPECT_EQ(text(line.field[kHistUserName]), QString::fromUtf8("김철수"));
    EXPECT_EQ(text(line.field[kHistUserDept]), QString::fromUtf8("개발"));
    EXPECT_TRUE(HistoryValue(QString::fromUtf8("김철수")).Matches(line.field[kHistUserName]));

    const QByteArray utf8 = QString::fromLatin1(legacy).toUtf8();  // bytes read as Latin-1
    ASSERT_TRUE(SplitHistoryLine(utf8, line));
    EXPECT_EQ(HistoryDecoder(line)(line.field[kHistUserName]),
              QString::fromLatin1("\xB1\xE8\xC3\xB6\xBC\xF6"));
}

TEST(HistoryLine, ValuesMatchAsTheWriterStoresThem) {
    EventRecord e{"ACC",      "2024-05-02", "08:50:12", "Main Door", "Granted", "00000042",
                  "Kim, Lee", "R&D, Seoul", "[Card]",   "Close",     "F1-0",    "None"};
    HistoryFields line;
    const QByteArray written = HistoryLine(e);
    ASSERT_TRUE(SplitHistoryLine(written, line));
    EXPECT_EQ(line.count, 12);
    EXPECT_TRUE(HistoryValue("Kim, Lee").Matches(line.field[kHistUserName]));
    EXPECT_TRUE(HistoryValue("R&D, Seoul").Matches(line.field[kHistUserDept]));
    EXPECT_FALSE(HistoryValue("Kim").Matches(line.field[kHistUserName]));
}

TEST(HistoryLine, TimesAndDates) {
    const std::pair<const char*, int> times[] = {
        {"08:50:12", 530}, {"23:59:30", 1439}, {"00:00:00", 0},  {"8:5", 485},  {"08:50", 530},
        {"24:00:00", -1},  {"08:60:00", -1},   {"08:50:61", -1}, {"ab:cd", -1}, {"", -1},
        {"085012", -1},    {"-1:00:00", -1},   {"08:5x:00", -1}};
    for (const auto& [text, minute] : times) EXPECT_EQ(HistoryMinute(text), minute) << text;
    const std::pair<const char*, int> exact[] = {
        {"08:50:12", 31812}, {"23:59:59", 86399}, {"00:00:00", 0},  {"8:50:12", -1},
        {"08:50", -1},       {"24:00:00", -1},    {"08:60:00", -1}, {"08:50:60", -1},
        {"08:50:12 ", -1},   {"08-50-12", -1},    {"0a:50:12", -1}};
    for (const auto& [text, second] : exact) EXPECT_EQ(HistorySecond(text), second) << text;
    EXPECT_EQ(HistoryDate("2024-05-02"), QDate(2024, 5, 2));
    for (const char* bad : {"2024-13-02", "2024-02-30", "2024/05/02", "24-05-02", "", "05-02-2024"})
        EXPECT_FALSE(HistoryDate(bad).isValid()) << bad;
}

class DayFiles : public managertest::ProgramFolderTest {};

TEST_F(DayFiles, FoundReadAndFailed) {
    MakeFolder("History");
    WriteFile("History/h2024-05-02.txt", "\"a,b\"\r\n\"c,d\"");  // last line without its end
    std::vector<QByteArray> seen;
    const auto keep = [&](const HistoryFields& line) { seen.push_back(line.line.toByteArray()); };
    EXPECT_EQ(ReadHistoryFile(QDate(2024, 5, 2), keep), DayFileRead::Read);
    EXPECT_EQ(seen, (std::vector<QByteArray>{"a,b", "c,d"}));
    EXPECT_EQ(ReadHistoryFile(QDate(2024, 5, 3), keep), DayFileRead::Missing);
    MakeFolder("History/H2024-05-04.TXT");
    EXPECT_EQ(ReadHistoryFile(QDate(2024, 5, 4), keep), DayFileRead::Unreadable);
    // The in/out panel's reader still waits for the unfinished last line.
    seen.clear();
    EXPECT_TRUE(ReadHistoryDay(QDate(2024, 5, 2), "", keep));
    EXPECT_TRUE(seen.empty()) << "two pieces are no event";
}

// The in/out panel's reader tests the event name on the raw line before it fills the fields:
// the lines it hands out, and their fields, are those a split of every line would give.
TEST_F(DayFiles, EventNameTestedOnTheRawLine) {
    MakeFolder("History");
    const char* const lines[] = {
        "\"ACC,2024-05-02,08:00:00,Gate,Granted,00000001,A,B,C,D,F1,by CD\"\r\n",
        "\"ACC,2024-05-02,08:00:01,Gate,Granted,00000002,A,B,C,D,F1\"\r\n",  // eleven
        "\"ACC,2024-05-02,08:00:02,Gate,Granted,00000003,A,B,C,D\"\r\n",     // ten
        "\"ACC,2024-05-02,08:00:03,Gate,Granted ,00000004,A,B,C,D,F1,E\"\r\n",
        "\"ACC,2024-05-02,08:00:04,Gate,granted,00000005,A,B,C,D,F1,E\"\r\n",
        "\"ACC,2024-05-02,08:00:05,Gate,Denied,00000006,A,B,C,D,F1,E\"\r\n",
        "ACC,2024-05-02,08:00:06,Gate,Granted,00000007,A,B,C,D,F1,E,F,G\n",  // no quotes, more
        "\"Granted,Granted,Granted,Granted\"\r\n",
        "\r\n",
        "\"ACC,2024-05-02,08:00:08,Gate,Granted,00000008,A,B,C,D,F1,E\""};  // unfinished
    QByteArray file;
    for (const char* line : lines) file += line;
    WriteFile("History/H2024-05-02.TXT", file);
    struct Seen {
        QByteArray line, id, fkey, rest;
        int count;
        bool operator==(const Seen&) const = default;
    };
    auto read = [](QByteArrayView name) {
        std::vector<Seen> seen;
        EXPECT_TRUE(ReadHistoryDay(QDate(2024, 5, 2), name, [&](const HistoryFields& f) {
            EXPECT_EQ(f.day, "2024-05-02");
            seen.push_back({f.line.toByteArray(), f.field[kHistUserID].toByteArray(),
                            f.field[kHistFunKeyName].toByteArray(), f.rest.toByteArray(), f.count});
        }));
        return seen;
    };
    const Seen first{"ACC,2024-05-02,08:00:00,Gate,Granted,00000001,A,B,C,D,F1,by CD", "00000001",
                     "F1", "by CD", 12},
        eleven{"ACC,2024-05-02,08:00:01,Gate,Granted,00000002,A,B,C,D,F1", "00000002", "F1", "",
               11},
        more{"ACC,2024-05-02,08:00:06,Gate,Granted,00000007,A,B,C,D,F1,E,F,G", "00000007", "F1",
             "E,F,G", 14};
    EXPECT_EQ(read("Granted"), (std::vector<Seen>{first, eleven, more}));
    const std::vector<Seen> every = read("");
    ASSERT_EQ(every.size(), 6u) << "every line of eleven pieces or more";
    EXPECT_EQ(every[2].id, "00000004");
    EXPECT_EQ(every[5], more);
}

TEST(HistoryLine, EightDigitNumbers) {
    const std::pair<const char*, int> cases[] = {
        {"00000042", 42}, {"99999999", 99999999}, {"00000000", 0},   {"12345678", 12345678},
        {"0000004a", -1}, {"0000042", -1},        {"000000420", -1}, {"/0000000", -1},
        {":0000000", -1}, {"0000 042", -1},       {"", -1},
    };
    for (const auto& [id, number] : cases) EXPECT_EQ(EightDigitNumber(id), number) << id;
}

// The passage fields of the lines of 2024-05-02 as the general reader splits them, and as the
// passage reader finds them.
using Fields = std::array<QByteArray, 5>;
std::vector<Fields> GeneralFields(QByteArrayView name) {
    std::vector<Fields> seen;
    EXPECT_TRUE(ReadHistoryDay(QDate(2024, 5, 2), name, [&](const HistoryFields& f) {
        seen.push_back({f.field[kHistTime].toByteArray(), f.field[kHistPlace].toByteArray(),
                        f.field[kHistName].toByteArray(), f.field[kHistUserID].toByteArray(),
                        f.field[kHistFunKeyName].toByteArray()});
    }));
    return seen;
}
std::vector<Fields> PassageFields(QByteArrayView name, PassageSkip* skip = nullptr) {
    std::vector<Fields> seen;
    EXPECT_TRUE(ReadHistoryPassageRuns(
        QDate(2024, 5, 2), name,
        [&](std::span<const HistoryPassage> run) {
            for (const HistoryPassage& p : run)
                seen.push_back({p.time.toByteArray(), p.place.toByteArray(), p.name.toByteArray(),
                                p.user_id.toByteArray(), p.fun_key.toByteArray()});
        },
        skip));
    return seen;
}
// Users of every odd number up to 127.
constexpr uint64_t kOddNumbers[] = {0xAAAAAAAAAAAAAAAAull, 0xAAAAAAAAAAAAAAAAull};
bool Odd(const Fields& f) {
    const int number = EightDigitNumber(f[3]);
    return number >= 0 && number % 2 == 1;
}

// The passage reader finds only the fields the in/out panel reads: for every odd line shape, and
// with the block boundary at every byte of it, it hands out the lines and fields the general
// reader does.
TEST_F(DayFiles, PassagesAsTheGeneralReaderSplitsThem) {
    MakeFolder("History");
    const QByteArray long_desc(70000, 'x');
    const QByteArray cases[] = {
        "\"ACC,2024-05-02,08:00:00,Gate,Granted,00000001,A,B,C,D,F1,by CD\"\r\n",
        "\"ACC,2024-05-02,08:00:01,Gate,Granted,00000002,A,B,C,D,F1\"\r\n",  // eleven pieces
        "\"ACC,2024-05-02,08:00:02,Gate,Granted,00000003,A,B,C,D\"\r\n",     // ten
        "ACC,2024-05-02,08:00:03,Gate,Granted,00000004,A,B,C,D,F1,E,F,G\n",  // no quotes, more
        "\"ACC,2024-05-02,08:00:04,Gate,Granted,00000005,A,B,C,D,\"\r\n",    // empty last key
        "\"ACC,2024-05-02,08:00:05,Gate,Granted,00000006,A,B,C,D,F1\"\r\r\n",
        "\"ACC,2024-05-02,08:00:06,Gate,Granted,00000007,A,B,C,D,F1\"\"\n",  // two quotes
        "\"ACC,2024-05-02,08:00:07,Gate,Granted,00000008,A,B,C,D,F1\"\r\"\n",
        "\"ACC,,,,Granted,,,,,,,\"\r\n",  // every field empty
        "\",,,,,,,,,,\"\r\n",             // no event name
        "\"ACC,2024-05-02,08:00:08,Gate,Denied,00000009,A,B,C,D,F1,E\"\r\n",
        "\"ACC,2024-05-02,08:00:09,Gate,Granted ,00000010,A,B,C,D,F1,E\"\r\n",
        "\"ACC,2024-05-02,08:00:10,Gate,Granted,000000\"11,A,B,\rC,D,F\"1\"\r\n",
        "\"ACC,2024-05-02,8:0:11,G,a,t,e,Granted,12,A,B,C,D,F1,E\"\r\n",  // commas in the place
        "\"ACC,2024-05-02,08:00:12,Gate,Granted,00000013,A,B,C,D,F1," + long_desc + "\"\r\n",
        // a description of nothing but commas, whole steps of them
        "\"ACC,2024-05-02,08:00:15,Gate,Granted,00000016,A,B,C,D,F1," + QByteArray(200, ',') +
            "\"\r\n",
        "\"ACC,2024-05-02,08:00:13,Gate,Granted,00000014,A,B,C,D,F1,E\"",  // unfinished
        "\"ACC,2024-05-02,08:00:14,Gate,Granted,00000015,A,B,C,D,F1",      // unfinished, eleven
    };
    const QByteArray after = "\"ACC,2024-05-02,09:00:00,Hall,Granted,00000099,A,B,C,D,F2,E\"\r\n";
    // Users of every odd number up to 127 left out: the others' lines as before, the ones left
    // out counted once each, a line cut by the block's end too.
    constexpr qsizetype kBlock = 1 << 16;
    for (size_t c = 0; c < std::size(cases); ++c) {
        const QByteArray& line = cases[c];
        const bool last = !line.endsWith('\n');
        // Before the line, one line of no pieces that puts the block's end at each byte of it.
        const qsizetype longest = std::min<qsizetype>(line.size(), 200);
        for (qsizetype cut = 0; cut <= longest; ++cut) {
            SCOPED_TRACE(testing::Message() << "case " << c << ", block end at byte " << cut);
            const QByteArray file =
                QByteArray(kBlock - cut - 1, ' ') + '\n' + line + (last ? QByteArray() : after);
            WriteFile("History/h2024-05-02.txt", file);
            for (const char* name : {"Granted", ""}) {
                SCOPED_TRACE(name);
                const std::vector<Fields> expected = GeneralFields(name);
                ASSERT_EQ(PassageFields(name), expected);
                std::vector<Fields> kept;
                std::copy_if(expected.begin(), expected.end(), std::back_inserter(kept),
                             [&](const Fields& f) { return !Odd(f); });
                PassageSkip skip{kOddNumbers, 0};
                ASSERT_EQ(PassageFields(name, &skip), kept);
                EXPECT_EQ(skip.skipped, static_cast<int>(expected.size() - kept.size()));
                if (cut == 0 && c == 0) {
                    ASSERT_EQ(expected.size(), 2u) << "the case and the next";
                }
            }
        }
    }
    EXPECT_FALSE(
        ReadHistoryPassageRuns(QDate(2024, 5, 3), "", [](std::span<const HistoryPassage>) {}));
}

// Many lines in a row, their fields of every length around the 64 bytes the passage reader
// looks at a time, so that its pieces and windows end at every place of a line: the same lines
// and fields as the general reader.
TEST_F(DayFiles, PassagesOfManyLinesOfEveryLength) {
    MakeFolder("History");
    QByteArray file;
    for (int i = 0; i < 3000; ++i) {
        const QByteArray id = QByteArray::number(i % 128).rightJustified(i % 11 ? 8 : 3, '0');
        const QByteArray place(i % 67, 'p'), user(i * 7 % 71, 'u'), desc(i * 13 % 131, 'd');
        const QByteArray name = i % 17 ? "Granted" : "Denied";
        QByteArray line = "\"ACC,2024-05-02,08:00:00," + place + ',' + name + ',' + id + ',' +
                          user + ",Dept,[Card],Close,F" + QByteArray::number(i % 3);
        if (i % 5) line += ',' + desc;                    // else eleven pieces
        if (i % 23 == 0) line += ",a,b,c";                // more
        if (i % 29 == 0) line.truncate(line.size() / 3);  // fewer
        line += i % 7 ? "\"\r\n" : "\"\r\r\n";
        if (i % 31 == 0) line += "\r\n";  // and an empty line
        file += line;
    }
    WriteFile("History/h2024-05-02.txt", file);
    for (const char* name : {"Granted", ""}) {
        SCOPED_TRACE(name);
        const std::vector<Fields> expected = GeneralFields(name);
        ASSERT_GT(expected.size(), 1000u);
        EXPECT_EQ(PassageFields(name), expected);
        std::vector<Fields> kept;
        std::copy_if(expected.begin(), expected.end(), std::back_inserter(kept),
                     [&](const Fields& f) { return !Odd(f); });
        PassageSkip skip{kOddNumbers, 0};
        EXPECT_EQ(PassageFields(name, &skip), kept);
        EXPECT_EQ(skip.skipped, static_cast<int>(expected.size() - kept.size()));
    }
}

}  // namespace
