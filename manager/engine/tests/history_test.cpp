// The history writers: day-file lines byte for byte, the History table, the photo log names.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <optional>
#include <vector>

#include "data/mod_database.h"
#include "engine/event_history.h"
#include "engine/history_reader.h"
#include "engine/path_component.h"
#include "engine/photo_log.h"
#include "testing/engine_world.h"
#include "testing/special_file.h"

namespace {

using managertest::EngineWorld;

// The initialisers are positional, so their order must match the members of EventRecord; it is
// also the order of the fields in a day-file line and of the columns in the History table. Many
// tests compare against these exact values, so a change here changes expected file names, paths
// and counts throughout.
EventRecord Access() {
    return {"ACC",     "2019-09-27", "08:05:09", "Gate 1", "Granted", "00000123",
            "Ann Lee", "Sales",      "[Card]",   "Close",  "F1-0",    "by CD [LT]"};
}

// It has the same date as Access() and is one second later, so both land in H2019-09-27.TXT and a
// swapped order shows up. Its type and event name differ, which the tests on copying and on
// reading only granted events depend on.
EventRecord System() {
    return {"SYS",  "2019-09-27", "08:05:10", "Gate 1", "SettingChange", "5",
            "None", "None",       "None",     "None",   "None",          "SET_DOOR_TIME (5 sec.)"};
}

class History : public ::testing::Test {
  protected:
    // Creates the missing parent folders and replaces whatever the file held. The QFile closes
    // when the method returns, so the bytes are on disk before the next statement of the test. A
    // failed ASSERT_TRUE leaves only this helper; the test itself would go on.
    void Write(const QString& relative, const QByteArray& bytes) {
        const QString path = ProgramFolder::Join(world.folder.path(), relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    // The columns stand in the order of the EventRecord members because TableRowsAndOutages reads
    // them back by position from SELECT *. The same statement rebuilds the table after that test
    // has dropped it.
    static constexpr const char* kCreateHistory =
        "CREATE TABLE History (EventType TEXT, EventDate TEXT, EventTime TEXT, EventPlace TEXT, "
        "EventName TEXT, EventUserID TEXT, EventUserName TEXT, EventUserDept TEXT, EventDoorMode "
        "TEXT, EventDoorState TEXT, EventFunKeyName TEXT, EventDesc TEXT)";
    // The main database with an empty History table, connected, and the history kept there.
    void UseHistoryTable() {
        // Because the assertions in here return only from this method, callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop the whole test when the setup does not succeed.
        const QString file = ProgramFolder::Join(world.folder.path(), "Database/Database.MDB");
        // SQLite creates a missing database file but not a missing folder, so the folder has to
        // exist before the open.
        QDir(world.folder.path()).mkpath("Database");
        {
            // The inner block ends the life of this handle before removeDatabase is called; Qt
            // warns that a connection is still in use if a QSqlDatabase or query on it is alive at
            // that point.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "make");
            db.setDatabaseName(file);
            ASSERT_TRUE(db.open());
            QSqlQuery(db).exec(kCreateHistory);
            db.close();
        }
        QSqlDatabase::removeDatabase("make");
        // The connection is made from a copy with DatabaseType 0, which leaves the shared setup
        // alone. The shared value becomes 1 only after the connect succeeded, and from then on
        // History_Save puts events into the table instead of the day file.
        SetupConfig config = ::Setup();
        config.DatabaseType = 0;
        ASSERT_TRUE(Mod_Database::fnc_DBConnect(config));
        ::Setup().DatabaseType = 1;
    }

    // Declared before history, which is built from world.site and, as members are destroyed in
    // reverse order, goes first. Swapping the two would build the history from a world that does
    // not exist yet.
    EngineWorld world;
    engine::EventHistory history{world.site};
};

// One pair of quotes encloses the whole line, not each field, and the line ends in CR LF after the
// closing quote.
TEST_F(History, DayFileBytes) {
    history.History_Save(Access());
    history.History_Save(System());
    EXPECT_EQ(world.File("History/H2019-09-27.TXT"),
              QByteArray("\"ACC,2019-09-27,08:05:09,Gate 1,Granted,00000123,Ann Lee,Sales,[Card],"
                         "Close,F1-0,by CD [LT]\"\r\n"
                         "\"SYS,2019-09-27,08:05:10,Gate 1,SettingChange,5,None,None,None,None,"
                         "None,SET_DOOR_TIME (5 sec.)\"\r\n"));
    // The event's own date names the file, whatever today is.
    EventRecord late = Access();
    late.EventDate = "2019-09-26";
    history.History_Save(late);
    EXPECT_TRUE(world.File("History/H2019-09-26.TXT").startsWith("\"ACC,2019-09-26,"));
}

// Holding the day file may change how it is written but not what others see: order, place and time
// of each line must be the same as without a hold. The expected bytes are built with HistoryLine
// so that only order and placement are tested here.
TEST_F(History, HeldDayFileIsWrittenThroughInOrder) {
    const QByteArray access = engine::HistoryLine(Access());
    const QByteArray system = engine::HistoryLine(System());
    EventRecord late = Access();
    late.EventDate = "2019-09-28";
    const QByteArray next = engine::HistoryLine(late);
    history.History_Save(Access());
    {
        const engine::EventHistory::DayFileHold outer(history);
        // Holds on one history may be nested; saves must keep working while both are alive, and
        // after the inner one has gone the outer one still counts.
        const engine::EventHistory::DayFileHold inner(history);
        history.History_Save(System());
        // On disk as soon as it is saved: a program that ends here loses no line.
        EXPECT_EQ(world.File("History/H2019-09-27.TXT"), access + system);
        // A new date in the run goes to its own day file, and back again.
        history.History_Save(late);
        history.History_Save(Access());
        EXPECT_EQ(world.File("History/H2019-09-28.TXT"), next);
        EXPECT_EQ(world.File("History/H2019-09-27.TXT"), access + system + access);
    }
    // Others appending in between keep their place: each line goes to the end of the file.
    {
        // The second writer appends while the hold is in force. If the history wrote at a position
        // it remembered from its last line, the next save would overwrite "other"; writing at the
        // current end of the file keeps it.
        const engine::EventHistory::DayFileHold hold(history);
        history.History_Save(System());
        QFile other(ProgramFolder::Join(world.folder.path(), "History/H2019-09-27.TXT"));
        ASSERT_TRUE(other.open(QIODevice::WriteOnly | QIODevice::Append));
        other.write("other\r\n");
        other.close();
        history.History_Save(Access());
    }
    // Saved after the hold has ended, to show that its release leaves the file in a state where a
    // plain save still appends.
    history.History_Save(System());
    EXPECT_EQ(world.File("History/H2019-09-27.TXT"),
              access + system + access + system + "other\r\n" + access + system);
}

// Events that cannot be written wait, in their order, until the day file can be written; the
// operator is told once.
TEST_F(History, DayFileThatCannotBeWritten) {
    // Both ways of writing go through the same outage. Each pass removes the day file at its end,
    // so the second starts from the same empty state as the first.
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held" : "not held");
        world.boxes.shown.clear();
        // An optional lets the hold exist in only one of the passes, and it lives until the end of
        // the pass, so the outage and the recovery both happen under it.
        std::optional<engine::EventHistory::DayFileHold> hold;
        if (held) hold.emplace(history);
        // A folder in place of the day file.
        ASSERT_TRUE(QDir(world.folder.path()).mkpath("History/H2019-09-27.TXT"));
        // Opening a folder for writing fails, so these two saves cannot reach the disk and have to
        // wait.
        history.History_Save(Access());
        history.History_Save(System());
        EXPECT_TRUE(history.Waiting());
        ASSERT_TRUE(QDir(world.folder.path()).rmdir("History/H2019-09-27.TXT"));
        // By now the obstacle is gone, yet two older events still wait, so this one has to line up
        // behind them. Its own user number makes it distinguishable from the first event in the
        // file.
        EventRecord later = Access();
        later.EventUserID = "00000999";
        history.History_Save(later);
        // Retry is polled because the queue lets a while pass after a failure before it tries
        // again, so the first calls may return false. The limit of 60 seconds turns an endless
        // wait into a failed comparison below, and qWait keeps the event loop running meanwhile.
        QElapsedTimer clock;
        clock.start();
        while (!history.Retry() && clock.elapsed() < 60000) QTest::qWait(20);
        EXPECT_EQ(world.File("History/H2019-09-27.TXT"), engine::HistoryLine(Access()) +
                                                             engine::HistoryLine(System()) +
                                                             engine::HistoryLine(later));
        // For the day file the outage is reported in the error log alone; a message box appears
        // only in the tests that use the table.
        EXPECT_TRUE(world.boxes.shown.empty());
        ASSERT_TRUE(QFile::remove(world.folder.path() + "/History/H2019-09-27.TXT"));
    }
    // Two passes with one report each make 2, although each pass had at least two events that
    // could not be written.
    EXPECT_EQ(world.ErrorLog().count("the history cannot be written"), 2);
    EXPECT_EQ(world.ErrorLog().count("the history is written again"), 2);
}

// A day file that cannot be written holds back its own day's events alone, in their order:
// another day's are written at once. What waits is in the spool of its day, which a next start
// takes up ahead of anything newer of that day.
TEST_F(History, OneDayThatCannotBeWrittenHoldsBackItsOwnEventsAlone) {
    // The user number serves as a serial number of the save, so the expected files can be read as
    // an order: 1, 3, 6 for one day and 2, 4, 5 for the other.
    const auto of = [](const QString& date, const QString& user) {
        EventRecord e = Access();
        e.EventDate = date;
        e.EventUserID = user;
        return e;
    };
    const QString spool =
        ProgramFolder::Join(world.folder.path(), "History/Journal/H2019-09-26.wait");
    // An optional makes it possible to end this history in the middle of the test, standing in for
    // the end of the program, and then to start another on the same folder.
    std::optional<engine::EventHistory> first;
    first.emplace(world.site);
    {
        // The saves alternate between the blocked day and the free one, so the hold has to change
        // files each time and a failure on one day must not stop the next write to the other.
        const engine::EventHistory::DayFileHold hold(*first);
        ASSERT_TRUE(QDir(world.folder.path()).mkpath("History/H2019-09-26.TXT"));
        first->History_Save(of("2019-09-26", "1"));
        first->History_Save(of("2019-09-27", "2"));
        first->History_Save(of("2019-09-26", "3"));
        first->History_Save(of("2019-09-27", "4"));
    }
    first->History_Save(of("2019-09-27", "5"));
    EXPECT_EQ(world.File("History/H2019-09-27.TXT"),
              engine::HistoryLine(of("2019-09-27", "2")) +
                  engine::HistoryLine(of("2019-09-27", "4")) +
                  engine::HistoryLine(of("2019-09-27", "5")));
    EXPECT_TRUE(first->Waiting());
    EXPECT_TRUE(QFile::exists(spool));
    EXPECT_TRUE(world.ErrorLog().contains("H2019-09-26.TXT"));
    // An end of the program: the next start finds them, ahead of anything newer of their day.
    first.reset();
    // Started while the folder still blocks the day file, so events 1 and 3 can only come to it
    // from the spool.
    engine::EventHistory next(world.site);
    ASSERT_TRUE(QDir(world.folder.path()).rmdir("History/H2019-09-26.TXT"));
    // The day file could be opened again at this moment, but 1 and 3 are older and still waiting.
    // Writing 6 directly would put it ahead of them, so it has to join the queue.
    next.History_Save(of("2019-09-26", "6"));
    EXPECT_TRUE(world.File("History/H2019-09-26.TXT").isEmpty()) << "none overtakes";
    QElapsedTimer clock;
    clock.start();
    while (!next.Retry() && clock.elapsed() < 60000) QTest::qWait(20);
    EXPECT_EQ(world.File("History/H2019-09-26.TXT"),
              engine::HistoryLine(of("2019-09-26", "1")) +
                  engine::HistoryLine(of("2019-09-26", "3")) +
                  engine::HistoryLine(of("2019-09-26", "6")));
    // The spool goes once its events are in the day file; if it stayed, another start would find
    // the same events again.
    EXPECT_FALSE(QFile::exists(spool));
}

// A spool an earlier run left cut in its last event (the end of the program in its write) gives
// its whole events; one that is no spool is put aside and named in the error log; one cut in
// its header goes.
TEST_F(History, SpoolsAnEarlierRunLeft) {
    const QString journal = ProgramFolder::Join(world.folder.path(), "History/Journal");
    {
        engine::EventHistory first(world.site);
        ASSERT_TRUE(QDir(world.folder.path()).mkpath("History/H2019-09-27.TXT"));
        first.History_Save(Access());
        first.History_Save(System());
        ASSERT_TRUE(QDir(world.folder.path()).rmdir("History/H2019-09-27.TXT"));
    }
    QFile cut(journal + "/H2019-09-27.wait");
    ASSERT_TRUE(cut.open(QIODevice::Append));
    // The length is given because the text contains zero bytes: without it the QByteArray would
    // end after the first byte. Four leading bytes and the 13 of "half an event" make 17.
    cut.write(QByteArray("\x40\0\0\0half an event", 17));
    cut.close();
    Write("History/Journal/H2019-09-28.wait", "not a spool at all, longer than its header");
    Write("History/Journal/H2019-09-29.wait", "");
    // Built only after the three spools are in place, since a history takes up what an earlier run
    // left when it starts.
    engine::EventHistory next(world.site);
    QElapsedTimer clock;
    clock.start();
    while (!next.Retry() && clock.elapsed() < 60000) QTest::qWait(20);
    EXPECT_EQ(world.File("History/H2019-09-27.TXT"),
              engine::HistoryLine(Access()) + engine::HistoryLine(System()));
    // Of the three spools only the one that could not be understood is left, under a new name that
    // keeps its content. The day that was recovered and the empty file leave nothing behind.
    EXPECT_EQ(QDir(journal).entryList(QDir::Files), QStringList({"H2019-09-28.wait.unreadable"}));
    EXPECT_EQ(world.ErrorLog().count("H2019-09-28.wait.unreadable"), 1);
}

// The queue writes a long backlog a slice at each call, on from where the last call stopped,
// each event once and each day in its order; after a failure it waits a while before it tries
// again.
TEST(HistoryQueue, ABacklogGoesASliceAtATimeAndAFailureWaits) {
    // Stands in for the real writers so that the queue can be tested without day files or a table.
    // It records what it is given in order, and refuses everything while refuse is set.
    struct Lines : engine::HistoryWrites {
        engine::Stored Write(const EventRecord& e, const engine::WritePlace*,
                             QString* error) override {
            if (refuse) {
                *error = "refused";
                return engine::Stored::Failed;
            }
            written << e.EventDate + ' ' + e.EventUserID;
            return engine::Stored::Written;
        }
        // Nothing is written to disk by this writer, so there is nothing to sync.
        void SyncDayFiles() override {}
        QStringList written;
        bool refuse = false;
    } lines;
    // The writer and the folder are declared before the queue and therefore outlive it.
    QTemporaryDir dir;
    engine::HistoryQueue queue(lines, dir.path());
    QStringList expected[2];
    for (int i = 0; i < 3000; ++i) {
        EventRecord e = Access();
        // Every third event belongs to the earlier day: 0, 3, 6 and so on go to 2019-09-26, which
        // makes 1000 there and 2000 on 2019-09-27, interleaved as they are added.
        e.EventDate = i % 3 ? "2019-09-27" : "2019-09-26";
        e.EventUserID = QString::number(i);
        queue.Add(e, nullptr);
        expected[i % 3 ? 1 : 0] << e.EventDate + ' ' + e.EventUserID;
    }
    using Clock = engine::HistoryQueue::Clock;
    // The deadline is already reached when the call begins, so nothing may be written and both
    // days must be reported as held.
    engine::HistoryQueue::Retried r = queue.Retry(true, Clock::now());
    EXPECT_EQ(r.written, 0) << "no time left for a slice";
    EXPECT_EQ(r.held, QStringList({"2019-09-26", "2019-09-27"}));
    int calls = 0;
    // Each call gets only 200 microseconds, so the backlog is spread over calls and each has to
    // resume where the previous one stopped. The cap on calls keeps a queue that makes no progress
    // from looping for ever.
    while (!r.all && calls < 100000) {
        ++calls;
        r = queue.Retry(false, Clock::now() + std::chrono::microseconds(200));
    }
    EXPECT_TRUE(r.all);
    // Every recorded entry begins with its date, so the filter picks out one day. Only the order
    // within a day is compared; how the two days interleave is left open.
    EXPECT_EQ(lines.written.filter("2019-09-26"), expected[0]);
    EXPECT_EQ(lines.written.filter("2019-09-27"), expected[1]);
    // Together with the two lists above, the total shows that no event was written twice and none
    // was added under another date.
    EXPECT_EQ(lines.written.size(), 3000);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty()) << "the spools go";

    lines.refuse = true;
    queue.Add(Access(), nullptr);
    // Taken before the failing call, so the time measured from here is never shorter than the time
    // since the failure. If it is still below kRetryEvery at the check, the wait cannot have
    // ended.
    const Clock::time_point failed = Clock::now();
    r = queue.Retry(true);
    EXPECT_FALSE(r.all);
    EXPECT_EQ(r.error, "refused");
    lines.refuse = false;
    // The writer would accept the event now, so zero written can only come from the wait after the
    // failure.
    r = queue.Retry();
    // Unless the machine was too busy to come back within the wait.
    if (Clock::now() - failed < engine::HistoryQueue::kRetryEvery) {
        EXPECT_EQ(r.written, 0) << "tried again a while later";
    }
}

TEST_F(History, ALineAfterACutLastLineStandsOnItsOwn) {
    const QByteArray whole = engine::HistoryLine(System());
    // This line has neither a closing quote nor a line end, as after a write that stopped halfway.
    // A line simply appended would merge with it and be lost to the reader too.
    const QByteArray cut = "\"ACC,2019-09-27,09:00";
    const QByteArray line = engine::HistoryLine(Access());
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held" : "not held");
        // Write replaces the file, so both passes start from the same cut state although the pass
        // before has added lines.
        Write("History/H2019-09-27.TXT", whole + cut);
        Write("History/HGrantedAccess.TXT", cut);
        {
            std::optional<engine::EventHistory::DayFileHold> hold;
            if (held) hold.emplace(history);
            history.History_Save(Access());
            // The second save finds a file that ends properly, so the separating CR LF must appear
            // once, before the first new line, and not again.
            history.History_Save(Access());
        }
        history.HistoryGranted_Save(Access());
        EXPECT_EQ(world.File("History/H2019-09-27.TXT"), whole + cut + "\r\n" + line + line);
        EXPECT_EQ(world.File("History/HGrantedAccess.TXT"), cut + "\r\n" + line);
        // Of the four lines in the day file, the SYS line is a SettingChange and the cut one ends
        // before its event name, so only the two new ones count as Granted.
        int granted = 0;
        EXPECT_TRUE(engine::ReadHistoryDay(QDate(2019, 9, 27), "Granted",
                                           [&](const engine::HistoryFields&) { ++granted; }));
        EXPECT_EQ(granted, 2) << "the cut line is skipped, the new ones are listed";
    }
}

// A day file is read with its line ends and commas found in one pass over the file's bytes:
// each line must come out in the same fields as the line splitter gives it on its own, whatever
// its shape, wherever the file's blocks cut it.
TEST_F(History, DayFileLinesSplitAsEachLineAlone) {
    const QByteArray access = engine::HistoryLine(Access());
    const QByteArray odd[] = {
        access,
        access.left(access.size() - 2) + "\n",  // LF only
        access.left(access.size() - 2) + "\r\r\n",
        "\"ACC,2019-09-27,08:05\r\n",  // cut
        "ACC,2019-09-27,08:05:09,Gate 1,Granted,00000123,Ann Lee,Sales,[Card],Close,F1\r\n",
        "\"ACC,2019-09-27,08:05:09,Gate 1,Granted,00000123,Ann Lee,Sales,[Card],Close,F1\"\n",
        "\"ACC,2019-09-27,08:05:09,Gate 1,Granted,00000123,Ann Lee,Sales,[Card],Close,\"\r\n",
        "\"ACC,2019-09-27,08:05:09,Gate 1,Granted,00000123,Ann Lee,Sales,[Card],Close\"\r\n",
        "\"ACC,,,,Granted,,,,,,,,,,,,,,\"\r\n",  // more commas than fields
        "\"\"\r\n",
        "\"\r\n",
        "\r\n",
        "\n",
        ",\"\r\n",
        "\",\r\n",
        "\"ACC,2019-09-27,08:05:09,Gate 1,Granted,00000123,\xC3\x9Clk\xC3\xBC \xE5\xBC\xA0,"
        "\xB0\xA1\xB0\xA2,[Card],Close,F1,by CD\"\r\n",  // UTF-8 and legacy names
        "\"ACC,2019-09-27,08:05:09,Gate 1,Granted,00000123," + QByteArray(70000, 'x') +
            ",Sales,[Card],Close,F1,by CD\"\r\n",  // longer than a block
    };
    QByteArray file;
    std::vector<QByteArray> lines;
    // Repeated with the lines shifted a byte at a time, so that commas and line ends fall on
    // every place of a sixteen-byte step and across the blocks the file is read in.
    for (int shift = 0; file.size() < 3 * 65536; ++shift)
        for (const QByteArray& line : odd) {
            const QByteArray shifted =
                line.startsWith('"') ? QByteArray(shift % 17, ' ') + line : line;
            file += shifted;
            // Only the LF is taken off; a CR before it stays in the expected line. The splitter is
            // thus given exactly the bytes between two line feeds, which is what the reader must
            // match.
            lines.push_back(shifted.chopped(1));
        }
    // With no LF at its end, this line is found only if the reader also delivers what is left over
    // when the file ends.
    const QByteArray unterminated = "\"ACC,2019-09-27,08:05:09,Gate 1,Granted";
    for (const bool terminated : {true, false}) {
        SCOPED_TRACE(terminated ? "last line ended" : "last line cut");
        Write("History/H2019-09-27.TXT", terminated ? file : file + unterminated);
        std::vector<QByteArray> expected = lines;
        if (!terminated) expected.push_back(unterminated);
        size_t at = 0;
        EXPECT_EQ(engine::ReadHistoryFile(QDate(2019, 9, 27),
                                          [&](const engine::HistoryFields& got) {
                                              // Stops the callback when more lines arrive than
                                              // were written, before the vector is read past its
                                              // end. Too few lines are caught by the comparison of
                                              // at after the read.
                                              ASSERT_LT(at, expected.size());
                                              // Shortened to 80 bytes so that the line with a
                                              // 70000-byte name does not fill the failure message.
                                              SCOPED_TRACE(expected[at].left(80).toStdString());
                                              engine::HistoryFields want;
                                              engine::SplitHistoryLine(expected[at++], want);
                                              EXPECT_EQ(got.count, want.count);
                                              EXPECT_EQ(got.line, want.line);
                                              EXPECT_EQ(got.rest, want.rest);
                                              // All the fields are compared, also those past
                                              // count, so a short line must not show leftovers of
                                              // the line before it.
                                              for (int i = 0; i < engine::kHistFields; ++i)
                                                  EXPECT_EQ(got.field[i], want.field[i]) << i;
                                          }),
                  engine::DayFileRead::Read);
        EXPECT_EQ(at, expected.size());
    }
}

// A comma would add a field and a line break would add a line, so the one becomes a semicolon and
// the other a space. CR LF together gives one space, while CR and LF apart give one each: ",\r\n,"
// becomes "; ;". Quotes stay, and the Unicode line separators count as breaks.
TEST_F(History, FieldsCannotBreakALine) {
    const std::pair<const char*, const char*> cases[] = {
        {"plain", "plain"},
        {"a,b", "a;b"},
        {"two\r\nlines", "two lines"},
        {"cr\rlf\n", "cr lf "},
        {"say \"hi\"", "say \"hi\""},
        {"ünïcode", "ünïcode"},
        {"line\u2028sep", "line sep"},
        {"para\u2029graph", "para graph"},
        {"next\u0085line", "next line"},
        {",\r\n,", "; ;"},
    };
    for (const auto& [field, written] : cases)
        EXPECT_EQ(engine::CleanHistoryField(field), written) << field;
    EventRecord e = Access();
    e.EventUserName = "Lee, Ann\r\nB";
    e.EventDesc = "x,y";
    const QByteArray line = engine::HistoryLine(e);
    EXPECT_EQ(line.count("\r\n"), 1);
    // Twelve fields are joined by eleven commas. The commas typed into the name and the
    // description would have made it fourteen.
    EXPECT_EQ(QString::fromUtf8(line).split(u',').size(), 12);
    EXPECT_TRUE(line.contains(",Lee; Ann B,"));
}

// An event whose date or time names no moment is filed under no day: its line goes to the
// error log.
TEST_F(History, DatesThatAreNoDate) {
    // The pairs cover shapes as well as values: a path instead of a date, one-digit parts, a
    // trailing space, slashes, February 29 in a year that is not a leap year, second 60 and year
    // 0000. As the date becomes part of a file name, it has to be checked before any path is built
    // from it.
    for (const auto& [date, time] :
         {std::pair{"../../x", "08:00:00"}, std::pair{"2026-13-45", "08:00:00"},
          std::pair{"-5-12-17", "08:00:00"}, std::pair{"2026-12-17", "99:00:00"},
          std::pair{"2025-02-29", "08:00:00"}, std::pair{"2026-2-17", "08:00:00"},
          std::pair{"2026-12-17", "8:00:00"}, std::pair{"2026-12-17", "23:59:60"},
          std::pair{"2026-12-17 ", "08:00:00"}, std::pair{"2026-12-1x", "08:00:00"},
          std::pair{"2026/12/17", "08:00:00"}, std::pair{"0000-01-01", "08:00:00"}}) {
        SCOPED_TRACE(date);
        EventRecord e = Access();
        e.EventDate = date;
        e.EventTime = time;
        history.History_Save(e);
        // Such an event must not be queued either: no later attempt could file it, and it would
        // keep the history waiting for good.
        EXPECT_FALSE(history.Waiting());
        EXPECT_TRUE(world.ErrorLog().contains(QString(date) + "," + time));
    }
    EXPECT_EQ(QDir(world.folder.path() + "/History")
                  .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList());
    // The last moments of a leap day and of a day are moments.
    EventRecord e = Access();
    e.EventDate = "2024-02-29";
    e.EventTime = "23:59:59";
    history.History_Save(e);
    EXPECT_EQ(world.File("History/H2024-02-29.TXT").count("\r\n"), 1);
}

// Opening a FIFO blocks while nobody has the other end open, which would hang the program at a
// save. EndsWithin limits the time, so a blocking open shows as a failure and not as a test that
// never ends.
TEST_F(History, AFifoInPlaceOfTheDayFileIsAnUnreadableFile) {
    using namespace std::chrono_literals;
    const QString path = ProgramFolder::Join(world.folder.path(), "History/H2019-09-27.TXT");
    ASSERT_TRUE(managertest::MakeFifo(path));
    EXPECT_TRUE(managertest::EndsWithin(5s, path, [&] {
        history.History_Save(Access());
        // The first save went without a hold; this one goes with it, as both ways have to cope
        // with the FIFO.
        const engine::EventHistory::DayFileHold hold(history);
        history.History_Save(Access());
        EXPECT_TRUE(history.Waiting());
    }));
    EXPECT_TRUE(managertest::EndsWithin(5s, path, [&] {
        EXPECT_EQ(engine::ReadHistoryFile(QDate(2019, 9, 27), [](const auto&) {}),
                  engine::DayFileRead::Unreadable);
    }));
}

// Three saves leave two lines: the one made while a folder stood in the way is dropped, not kept
// for later. The SYS event is written as well, so the choice of which events belong in this file
// lies with the caller.
TEST_F(History, GrantedFileFailuresAreSilent) {
    QDir(world.folder.path()).mkpath("History/HGrantedAccess.TXT");
    history.HistoryGranted_Save(Access());
    QDir(world.folder.path()).rmdir("History/HGrantedAccess.TXT");
    history.HistoryGranted_Save(Access());
    history.HistoryGranted_Save(System());
    EXPECT_EQ(world.File("History/HGrantedAccess.TXT").count("\r\n"), 2);
}

TEST_F(History, TableRowsAndOutages) {
    ASSERT_NO_FATAL_FAILURE(UseHistoryTable());

    EventRecord e = Access();
    // An apostrophe, a comma and quotes must all come back unchanged: the table needs no cleaning
    // of separators, unlike a day-file line.
    e.EventUserName = "O'Neil, \"Al\"";
    history.History_Save(e);
    EXPECT_TRUE(world.File("History/H2019-09-27.TXT").isEmpty());
    QSqlQuery q(Mod_Database::MainConnection());
    ASSERT_TRUE(q.exec("SELECT * FROM History"));
    ASSERT_TRUE(q.next());
    const QStringList expected = {"ACC",     "2019-09-27", "08:05:09",       "Gate 1",
                                  "Granted", "00000123",   "O'Neil, \"Al\"", "Sales",
                                  "[Card]",  "Close",      "F1-0",           "by CD [LT]"};
    for (int c = 0; c < 12; ++c) EXPECT_EQ(q.value(c).toString(), expected[c]) << c;
    // Ends the SELECT; SQLite refuses to drop a table while a statement is still reading from it.
    q.finish();

    // An outage: one box and one error-log line for it, its rows written once the table is
    // back, then a box again for the next outage.
    ASSERT_TRUE(QSqlQuery(Mod_Database::MainConnection()).exec("DROP TABLE History"));
    history.History_Save(Access());
    history.History_Save(System());
    // Two rows failed but the outage is one, so there is a single box.
    ASSERT_EQ(world.boxes.shown.size(), 1u);
    EXPECT_TRUE(
        world.boxes.shown[0].text.startsWith("[ERROR] Write History DataBase error message:"));
    EXPECT_EQ(world.boxes.shown[0].title, "ERROR");
    EXPECT_EQ(world.ErrorLog().count("the history cannot be written"), 1);
    QSqlQuery(Mod_Database::MainConnection()).exec(kCreateHistory);
    QElapsedTimer clock;
    clock.start();
    while (!history.Retry() && clock.elapsed() < 60000) QTest::qWait(20);
    // Written after the backlog is through; the box count stays at 1 because this save succeeds.
    history.History_Save(Access());
    EXPECT_EQ(world.boxes.shown.size(), 1u);
    QSqlQuery rows(Mod_Database::MainConnection());
    ASSERT_TRUE(rows.exec("SELECT EventType FROM History"));
    QStringList types;
    while (rows.next()) types << rows.value(0).toString();
    // The row saved first went with the dropped table. What remains are the two that waited, in
    // their order, and then the new one.
    EXPECT_EQ(types, QStringList({"ACC", "SYS", "ACC"}));
    rows.finish();
    // Closing the connection starts a second outage. The first ended when the waiting rows were
    // written, so the operator is told again and the count goes to 2.
    Mod_Database::fnc_DBClose();
    history.History_Save(Access());
    EXPECT_EQ(world.boxes.shown.size(), 2u);
}

// The table refuses the rows of one day: they wait, in their order, and the rows of every
// other day go in at once.
TEST_F(History, TableRowsRefusedForOneDayHoldBackThatDayAlone) {
    ASSERT_NO_FATAL_FAILURE(UseHistoryTable());
    // The trigger makes SQLite reject inserts for one date while the table itself works, so the
    // failure belongs to the rows and not to the connection.
    ASSERT_TRUE(
        QSqlQuery(Mod_Database::MainConnection())
            .exec("CREATE TRIGGER Refuse BEFORE INSERT ON History WHEN "
                  "NEW.EventDate = '2019-09-26' BEGIN SELECT RAISE(ABORT, 'archived'); END"));
    const auto of = [](const QString& date, const QString& user) {
        EventRecord e = Access();
        e.EventDate = date;
        e.EventUserID = user;
        return e;
    };
    const auto rows = [] {
        QStringList users;
        QSqlQuery q(Mod_Database::MainConnection());
        EXPECT_TRUE(q.exec("SELECT EventUserID FROM History"));
        while (q.next()) users << q.value(0).toString();
        return users;
    };
    history.History_Save(of("2019-09-26", "1"));
    history.History_Save(of("2019-09-27", "2"));
    history.History_Save(of("2019-09-26", "3"));
    history.History_Save(of("2019-09-27", "4"));
    EXPECT_EQ(rows(), QStringList({"2", "4"}));
    EXPECT_TRUE(history.Waiting());
    EXPECT_EQ(world.boxes.shown.size(), 1u);
    ASSERT_TRUE(QSqlQuery(Mod_Database::MainConnection()).exec("DROP TRIGGER Refuse"));
    QElapsedTimer clock;
    clock.start();
    while (!history.Retry() && clock.elapsed() < 60000) QTest::qWait(20);
    // The rows come back in the order they were inserted: 2 and 4 went in at once, 1 and 3 only
    // after the trigger was dropped, still in their own order.
    EXPECT_EQ(rows(), QStringList({"2", "4", "1", "3"}));
    Mod_Database::fnc_DBClose();
}

// The copy needs both conditions: INTER as in the first case and an access event. Each of the
// other two cases changes one of them and must leave no trace of the call.
TEST_F(History, SiteHistoryCopy) {
    struct Case {
        const char* inter;
        EventRecord event;
        bool copied;
    };
    const Case cases[] = {
        {"0000001", Access(), true},
        {"0000001", System(), false},
        {"0000000", Access(), false},
    };
    for (const Case& c : cases) {
        // Cleared for each case, since a call left from the first would make the later ones look
        // copied.
        world.trace.clear();
        ::Setup().INTER = c.inter;
        history.History_Save(c.event);
        EXPECT_EQ(world.trace.contains("fnc_quenbydoor_event"), c.copied) << c.inter;
    }
}

// Only separators and characters such as the colon and the tab are replaced, one underscore for
// each. Dots stay inside a longer name, so "../up" becomes ".._up", but a name that is empty or
// consists of "." or ".." as a whole becomes "_", as it would otherwise point to the folder itself
// or its parent.
TEST_F(History, PathComponents) {
    const std::pair<const char*, const char*> cases[] = {
        {"Gate 1", "Gate 1"}, {"a/b", "a_b"},     {"a\\b", "a_b"}, {"..", "_"},
        {".", "_"},           {"", "_"},          {"c:d", "c_d"},  {"tab\there", "tab_here"},
        {"v1.2", "v1.2"},     {"../up", ".._up"},
    };
    for (const auto& [name, clean] : cases)
        EXPECT_EQ(engine::CleanPathComponent(name), clean) << name;
}

TEST_F(History, PhotoNames) {
    // User numbers are padded to eight digits, 123 giving 00000123, and a negative one gives eight
    // zeros.
    const QString root = world.folder.path() + "/PhotoLog/";
    EXPECT_EQ(engine::PhotoPath("Gate 1", 2019, 9, 27, 8, 5, 9, engine::PhotoUserText(123)),
              root + "Gate 1/2019-09-27/08H05M09S_00000123.jpg");
    EXPECT_EQ(engine::PhotoPath("../Gate", 2019, 9, 27, 23, 59, 0, engine::PhotoUserText(-1)),
              root + ".._Gate/2019-09-27/23H59M00S_00000000.jpg");
    struct Case {
        QStringList row;
        QString path;
    };
    // The path found from a listed row must equal the one the photo was stored under, so the first
    // row repeats the values used above. User texts that are no plain number, like "-00000001" and
    // "../1", give zeros; a row without a time or with too few columns gives an empty path.
    const Case rows[] = {
        {{"2019-09-27 08:05:09", "Gate 1", "Granted", "00000123"},
         root + "Gate 1/2019-09-27/08H05M09S_00000123.jpg"},
        {{"2019-09-27 08:05:09", "Gate 1", "Denied", "-00000001"},
         root + "Gate 1/2019-09-27/08H05M09S_00000000.jpg"},
        {{"2019-09-27 08:05:09", "a/..", "Granted", "../1"},
         root + "a_../2019-09-27/08H05M09S_00000000.jpg"},
        {{"2019-09-27", "Gate 1", "Granted", "1"}, ""},
        {{"x"}, ""},
    };
    for (const Case& c : rows)
        EXPECT_EQ(engine::RowPhotoPath(c.row), c.path) << c.row.join('|').toStdString();
}

}  // namespace
