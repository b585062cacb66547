// The client monitoring protocol's pieces: which file a request names, the event line and the
// gathering of request bytes, on a clock the test drives.
#include <gtest/gtest.h>

#include "monitor/client_protocol.h"
#include "testing/program_folder_test.h"

namespace {

using monitor::ClientFile;

// Each value is cast down to one char, so numbers above 127 keep their bit pattern: 255 becomes
// the byte FF.
QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) out.append(static_cast<char>(v));
    return out;
}

class ClientProtocol : public managertest::ProgramFolderTest {};

// Each request is a code byte and four parameter bytes. Only code 5 reads the parameters: two
// bytes for the year, then month and day, each printed with at least two digits. So 20, 24, 3, 7
// gives 2024-03-07, while 255, 0, 100, 9 gives 25500-100-09. A day without a file still gets a
// path.
TEST_F(ClientProtocol, RequestsNameTheSixFiles) {
    MakeFolder("History");
    WriteFile("History/h2024-03-07.txt", "x");  // a day file named in other letters
    const struct {
        const char* name;
        QByteArray request;
        ClientFile kind;
        QString path;
    } cases[] = {
        {"database", Bytes({1, 0, 0, 0, 0}), ClientFile::Database, "Database/Database.MDB"},
        {"settings", Bytes({2, 0, 0, 0, 0}), ClientFile::Setup, "SystemSetup/Setup.INI"},
        {"in/out is 3", Bytes({3, 0, 0, 0, 0}), ClientFile::InOut, "SystemSetup/QDXUSetup.INI"},
        {"time shift is 4", Bytes({4, 0, 0, 0, 0}), ClientFile::TimeShift,
         "SystemSetup/ATTSetup.INI"},
        {"day file", Bytes({5, 20, 24, 3, 7}), ClientFile::HistoryDay, "History/h2024-03-07.txt"},
        {"day without file", Bytes({5, 20, 24, 12, 31}), ClientFile::HistoryDay,
         "History/H2024-12-31.TXT"},
        {"numbers over two digits", Bytes({5, 255, 0, 100, 9}), ClientFile::HistoryDay,
         "History/H25500-100-09.TXT"},
        {"language", Bytes({6, 0, 0, 0, 0}), ClientFile::Language,
         "MultiLanguage/LANGUAGE_KOR.TXT"},
        {"code 0", Bytes({0, 0, 0, 0, 0}), ClientFile::None, ""},
        {"code 7", Bytes({7, 0, 0, 0, 0}), ClientFile::None, ""},
        {"four bytes", Bytes({2, 0, 0, 0}), ClientFile::None, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = monitor::FileOfRequest(c.request, dir.path(), "LANGUAGE_KOR.TXT");
        EXPECT_EQ(file.kind, c.kind);
        // The table holds paths relative to the program folder. For None the expected path is an
        // empty string, not the bare folder that Path("") would build on.
        EXPECT_EQ(file.path, c.kind == ClientFile::None ? QString() : Path(c.path));
    }
}

TEST_F(ClientProtocol, TheLanguageFileIsOneNameInItsFolder) {
    // The name is joined to a folder, so anything that could lead out of it, or name no file at
    // all, must give None: separators of either kind, the parent folder and the empty name.
    for (const char* name : {"../SystemSetup/Setup.INI", "/etc/passwd", "..", "", "a\\b"}) {
        EXPECT_EQ(monitor::FileOfRequest(Bytes({6, 0, 0, 0, 0}), dir.path(), name).kind,
                  ClientFile::None)
            << name;
    }
}

TEST(EventLine, FieldsInTheProtocolOrder) {
    EventRecord e{"SYS",  "2024-03-07", "23:59:59", "Door 1", "Alarm", "None",
                  "None", "None",       "[Card]",   "Open",   "F2-1",  "ALARM (FIRE)"};
    // Date, time and place come after the name; the function key before the door mode.
    EXPECT_EQ(monitor::EventLine(e),
              "SYS||Alarm||2024-03-07||23:59:59||Door 1||None||None||None||F2-1||[Card]||Open||"
              "ALARM (FIRE)");
}

TEST(RequestGatherer, FiveBytesMakeARequest) {
    // One arrival or timer tick at a set time, with the request it should complete; an empty
    // request means nothing is complete yet.
    struct Step {
        int64_t at_ms;
        QByteArray bytes;  // empty: the quiet timer fires
        QByteArray request;
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"whole", {{0, Bytes({2, 0, 0, 0, 0}), Bytes({2, 0, 0, 0, 0})}}},
        {"split within the quiet time",
         {{0, Bytes({2, 0}), {}}, {30, Bytes({0, 0, 0}), Bytes({2, 0, 0, 0, 0})}}},
        {"byte by byte",
         {{0, Bytes({1}), {}},
          {90, Bytes({2}), {}},
          {180, Bytes({3}), {}},
          {270, Bytes({4}), {}},
          {360, Bytes({5}), Bytes({1, 2, 3, 4, 5})}}},
        {"quiet too long", {{0, Bytes({2, 0}), {}}, {100, {}, {}}, {101, Bytes({0, 0, 0}), {}}}},
        {"six at once",
         {{0, Bytes({2, 0, 0, 0, 0, 0}), {}}, {1, Bytes({2, 0, 0, 0, 0}), Bytes({2, 0, 0, 0, 0})}}},
        {"past five",
         {{0, Bytes({2, 0, 0}), {}}, {10, Bytes({0, 0, 0}), {}}, {20, Bytes({9, 9}), {}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        monitor::RequestGatherer g;
        for (const Step& s : c.steps) {
            if (s.bytes.isEmpty()) {
                g.Expire(s.at_ms);
                continue;
            }
            // Expiry runs before the arrival at the same time, so stale bytes go before new ones
            // are added. The quiet time counts from the last arrival: the byte-by-byte case takes
            // 360 ms in all, yet no gap exceeds 90 ms. Going past five bytes, at once or as 3 + 3,
            // drops everything gathered.
            g.Expire(s.at_ms);
            EXPECT_EQ(g.Arrive(s.bytes, s.at_ms).toHex(' '), s.request.toHex(' ')) << s.at_ms;
        }
    }
}

TEST(RequestGatherer, ExpiresOnlyAfterTheQuietTime) {
    monitor::RequestGatherer g;
    g.Arrive(Bytes({2, 0}), 1000);
    // The limit is 100 ms and is inclusive: 99 ms after the arrival the two bytes are kept, at 100
    // ms they are dropped.
    EXPECT_FALSE(g.Expire(1099));
    EXPECT_TRUE(g.Pending());
    EXPECT_TRUE(g.Expire(1100));
    EXPECT_FALSE(g.Pending());
}

}  // namespace
