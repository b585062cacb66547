// The client monitoring server over loopback, against clients written here that speak the
// protocol's bytes.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <QDir>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "config/mod_languagetable.h"
#include "monitor/client_server.h"
#include "testing/program_folder_test.h"

namespace {

using monitor::ClientServer;
using monitor::ClientServerOptions;

// An upper bound, not a delay: the waits end as soon as their condition holds, so a generous value
// costs time only when a test fails.
constexpr int kWaitMs = 20000;

QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) out.append(static_cast<char>(v));
    return out;
}

// Every field holds a distinct value, so a swapped or dropped field shows up in the expected line.
EventRecord Granted() {
    EventRecord e;
    e.EventType = "ACC";
    e.EventName = "Granted";
    e.EventDate = "2024-03-07";
    e.EventTime = "08:15:02";
    e.EventPlace = "Gate-A";
    e.EventUserID = "00000042";
    e.EventUserName = "Kim Lee";
    e.EventUserDept = "Dev";
    e.EventFunKeyName = "F1-0";
    e.EventDoorMode = "[Card]";
    e.EventDoorState = "Close";
    e.EventDesc = "by CD";
    return e;
}

// A client on the test's thread: it reads only while the test waits.
class Client {
  public:
    // Binding must come before connecting, since it fixes the source address the server sees. The
    // tests use other 127.x addresses here to appear as different peers on one machine.
    explicit Client(uint16_t port, const QHostAddress& from = {}) {
        if (!from.isNull()) socket.bind(from);
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    bool Connected() { return socket.waitForConnected(kWaitMs); }
    void Send(const QByteArray& bytes) {
        socket.write(bytes);
        // Pushes the bytes to the system now, without waiting for the event loop to run.
        socket.flush();
    }
    // Everything received until `count` bytes have come, or the time is up.
    QByteArray Receive(qsizetype count, int ms = kWaitMs) {
        (void)QTest::qWaitFor(
            [&] {
                // Reading inside the predicate collects bytes while the wait runs the event loop,
                // which also drives the server on this same thread.
                got += socket.readAll();
                return got.size() >= count;
            },
            ms);
        got += socket.readAll();
        // Returns and empties the buffer in one step. Bytes beyond `count` are returned too, so a
        // comparison with the expected reply also catches a reply that is too long.
        return std::exchange(got, {});
    }
    // What arrives within a quiet spell in which nothing should.
    QByteArray Silence(int ms = 300) {
        // Waits the whole spell, since the absence of bytes can't be detected any sooner. Bytes
        // left from before would be returned as well.
        QTest::qWait(ms);
        got += socket.readAll();
        return std::exchange(got, {});
    }
    bool ClosedByServer() {
        // The constructor has already started the connection, so the unconnected state here means
        // that it ended, or never came about.
        return QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; },
                               kWaitMs);
    }
    QTcpSocket socket;
    QByteArray got;
};

// A client on its own thread with a blocking socket, reading (or not) while the server's
// thread keeps pushing.
class ThreadClient {
  public:
    // The buffer size is set before connecting, because the window offered to the server is based
    // on it. A small one makes unread data pile up on the server's side sooner.
    ThreadClient(uint16_t port, bool reads, int receive_buffer = 0) : reads_(reads) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (receive_buffer)
            setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
        // A receive that gets nothing for 30 seconds fails and ends the reading loop, so a silent
        // server can't hang the thread.
        timeval tv{30, 0};
        setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The kernel completes this connect from the listen queue even before the server's event
        // loop has run. Connected() therefore doesn't mean that a slot is taken, and the tests
        // wait for UsedSlots() as well.
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~ThreadClient() {
        // The thread must be gone before the descriptor is closed, or it could go on reading from
        // a number that has been given to something else.
        Stop();
        ::close(fd_);
    }
    bool Connected() const { return connected_; }
    // The server may already have closed this client. MSG_NOSIGNAL turns the resulting SIGPIPE,
    // which would end the test process, into an error that is ignored here.
    void Send(const QByteArray& bytes) { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // Reads until `count` bytes or the peer closes; slow readers sleep between reads.
    void Start(qsizetype count, int pause_us = 0) {
        // With `reads` false the loop is skipped and the thread finishes at once.
        thread_ = std::thread([this, count, pause_us] {
            std::vector<char> buf(64 * 1024);
            while (reads_ && received_.size() < count) {
                const ssize_t n = ::recv(fd_, buf.data(), buf.size(), 0);
                if (n <= 0) break;
                received_.append(buf.data(), n);
                // The atomic count is what the test's thread may watch while bytes come in; the
                // byte array itself belongs to the reading thread until it is done.
                count_ += n;
                if (pause_us) std::this_thread::sleep_for(std::chrono::microseconds(pause_us));
            }
            // Set last, so that a test that sees Done() can read the whole of Received().
            done_ = true;
        });
    }
    void Stop() {
        // Shutting the socket down wakes a blocked receive, so the join doesn't have to wait for
        // the receive timeout. A thread that was never started, or already joined, is skipped.
        if (thread_.joinable()) {
            ::shutdown(fd_, SHUT_RDWR);
            thread_.join();
        }
    }
    bool Done() const { return done_; }
    qsizetype Count() const { return count_; }
    // To be read only after Done() or Stop(), because the thread appends to it without a lock.
    const QByteArray& Received() const { return received_; }

  private:
    int fd_ = -1;
    bool connected_ = false;
    bool reads_;
    std::thread thread_;
    std::atomic<bool> done_{false};
    std::atomic<qsizetype> count_{0};
    QByteArray received_;
};

// The descriptors this process holds.
int OpenDescriptors() {
    // The System filter is needed for entries that lead to sockets and pipes rather than regular
    // files. The listing may count its own descriptor too, so only the difference between two
    // calls means anything.
    return static_cast<int>(
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

// Points the temporary folder at `path` while it lives, so that the copies made there are known.
struct TempFolder {
    // The old value is saved before the new one is set, and the destructor puts it back even when
    // a failed assertion leaves the test early.
    explicit TempFolder(const QString& path) : previous(qgetenv("TMPDIR")) {
        qputenv("TMPDIR", path.toLocal8Bit());
    }
    ~TempFolder() {
        // An unset variable and an empty one both read as empty here, and both end up unset.
        if (previous.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", previous);
    }
    QByteArray previous;
};

class ClientServerTest : public managertest::ProgramFolderTest {
  protected:
    void SetUp() override {
        managertest::ProgramFolderTest::SetUp();
        MakeFolder("SystemSetup");
        MakeFolder("History");
        MakeFolder("Database");
        MakeFolder("MultiLanguage");
    }
    // A server on a port the system picks, listening once this returns.
    std::unique_ptr<ClientServer> Start(ClientServerOptions options = {}) {
        // Port 0 lets the system choose a free port, so tests don't collide; server->Port() tells
        // the clients which one it was. A port set by the caller is overwritten, which is why the
        // test of a busy port builds its server itself.
        options.port = 0;
        if (options.bind.isEmpty()) options.bind = "127.0.0.1";
        auto server = std::make_unique<ClientServer>(options);
        // Listening begins once the event loop runs, so the wait is needed before Port() is of
        // use.
        EXPECT_TRUE(QTest::qWaitFor([&] { return server->Listening(); }, kWaitMs));
        return server;
    }
    // A database of about `megabytes` MB of random pages.
    void MakeDatabase(int megabytes) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(Path("Database/Database.MDB").toUtf8().constData(), &db), SQLITE_OK);
        // Each row is a blob of 65536 bytes, so 16 rows make one megabyte: 8 megabytes ask for 128
        // rows, and the file is somewhat larger through SQLite's own pages.
        const std::string sql =
            "CREATE TABLE t (b BLOB); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM "
            "n WHERE i < " +
            std::to_string(megabytes * 16) + ") INSERT INTO t SELECT randomblob(65536) FROM n;";
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    // `used_after` is the total of used slots expected once this client is in. Waiting for it
    // after each connect makes the order of slots certain: the first client has slot 1, the second
    // slot 2.
    std::unique_ptr<Client> Connect(ClientServer& server, int used_after) {
        auto c = std::make_unique<Client>(server.Port());
        EXPECT_TRUE(c->Connected());
        EXPECT_TRUE(QTest::qWaitFor([&] { return server.UsedSlots() == used_after; }, kWaitMs));
        return c;
    }
};

// A found file is answered with its content, the five request bytes and the bytes 9 7 5 3; a
// missing or empty one with a single 0. The parameter bytes come back unchanged even where the
// code ignores them, as in 6 9 9 9 9.
TEST_F(ClientServerTest, AnswersEachRequestAsTheProtocolSays) {
    const QByteArray setup = "[OTHERS]\r\nClientEnable=1\r\n";
    WriteFile("SystemSetup/Setup.INI", setup);
    WriteFile("SystemSetup/QDXUSetup.INI", "");
    WriteFile("MultiLanguage/LANGUAGE_ENG.TXT", "1=Granted\r\n");
    // A process-wide setting that the server looks up for code 6, so each test that depends on it
    // sets its own value.
    Mod_LanguageTable::LanguageFileName() = "LANGUAGE_ENG.TXT";
    const QString day = Path("History/H2024-03-07.TXT");
    const QString absent = Path("History/H2024-03-08.TXT");
    struct Case {
        const char* name;
        QByteArray request;
        QByteArray reply;
        QString message;  // empty: the slot's message stays as it was
    };
    // In the day requests 0x14 0x18 is 20 and 24, so the year 2024, and 0x1E is 30: the 30th of
    // February is not checked as a date, it just names a file that isn't there.
    const Case cases[] = {
        {"settings", Bytes({2, 0, 0, 0, 0}), setup + Bytes({2, 0, 0, 0, 0, 9, 7, 5, 3}),
         "File Download : " + Path("SystemSetup/Setup.INI")},
        {"day file", Bytes({5, 0x14, 0x18, 3, 7}),
         Bytes({0x61, 0x62, 0x63, 5, 0x14, 0x18, 3, 7, 9, 7, 5, 3}), "File Download : " + day},
        {"day without history", Bytes({5, 0x14, 0x18, 3, 8}), Bytes({0}),
         "File not Present : " + absent},
        {"no such day", Bytes({5, 0x14, 0x18, 2, 0x1E}), Bytes({0}),
         "File not Present : " + Path("History/H2024-02-30.TXT")},
        {"empty file", Bytes({3, 1, 2, 3, 4}), Bytes({0}),
         "File not Present : " + Path("SystemSetup/QDXUSetup.INI")},
        {"missing file", Bytes({4, 0, 0, 0, 0}), Bytes({0}),
         "File not Present : " + Path("SystemSetup/ATTSetup.INI")},
        {"language file", Bytes({6, 9, 9, 9, 9}),
         QByteArray("1=Granted\r\n") + Bytes({6, 9, 9, 9, 9, 9, 7, 5, 3}),
         "File Download : " + Path("MultiLanguage/LANGUAGE_ENG.TXT")},
    };
    WriteFile("History/H2024-03-07.TXT", "abc");
    auto server = Start();
    QSignalSpy messages(server.get(), &ClientServer::SlotMessage);
    auto client = Connect(*server, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared before each request, so that the count below covers this case alone.
        messages.clear();
        client->Send(c.request);
        EXPECT_EQ(client->Receive(c.reply.size()).toHex(' '), c.reply.toHex(' '));
        // Fatal on purpose: the next lines index the first message. Its arguments are the slot
        // number, counted from 1, and the text.
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0][0].toInt(), 1);
        EXPECT_EQ(messages[0][1].toString(), c.message);
    }
    EXPECT_TRUE(client->Silence(50).isEmpty());
    EXPECT_TRUE(ErrorLog().isEmpty()) << "a download is no error: " << ErrorLog().toStdString();
}

TEST_F(ClientServerTest, DropsWhatIsNoRequest) {
    WriteFile("SystemSetup/Setup.INI", "x");
    // This path leads to a file that exists. Even so the answer must be silence, not the file and
    // not the 0 byte that stands for a missing file.
    Mod_LanguageTable::LanguageFileName() = "../SystemSetup/Setup.INI";
    const QByteArray answered = Bytes({2, 0, 0, 0, 0});
    const QByteArray reply = QByteArray("x") + answered + Bytes({9, 7, 5, 3});
    const std::pair<const char*, QByteArray> cases[] = {
        {"four bytes", Bytes({2, 0, 0, 0})},
        {"six bytes", Bytes({2, 0, 0, 0, 0, 0})},
        {"code 0", Bytes({0, 0, 0, 0, 0})},
        {"code 7", Bytes({7, 0, 0, 0, 0})},
        {"language file outside its folder", Bytes({6, 0, 0, 0, 0})},
    };
    auto server = Start();
    auto client = Connect(*server, 1);
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        client->Send(bytes);
        // The spell is also longer than the quiet time, so the four bytes of the first case have
        // expired before the next request. Without that pause 4 + 5 bytes would run together as
        // nine and be dropped.
        EXPECT_TRUE(client->Silence().isEmpty());
        // Nothing of it is left over to spoil the next request.
        client->Send(answered);
        EXPECT_EQ(client->Receive(reply.size()).toHex(' '), reply.toHex(' '));
    }
    EXPECT_EQ(server->UsedSlots(), 1) << "a bad request keeps the client";
}

TEST_F(ClientServerTest, GathersASplitRequestWithinTheQuietTime) {
    WriteFile("SystemSetup/Setup.INI", "x");
    auto server = Start();
    auto client = Connect(*server, 1);
    client->Send(Bytes({2, 0}));
    // The pause makes the two halves arrive as separate reads, yet stays well within the quiet
    // time.
    QTest::qWait(30);
    client->Send(Bytes({0, 0, 0}));
    // Ten bytes: one of content, five of the request and four of the end mark.
    EXPECT_EQ(client->Receive(10).toHex(' '),
              QByteArray("x").toHex(' ') + " 02 00 00 00 00 09 07 05 03");
    // Three bytes now, three more after the quiet time: two broken requests, no reply.
    client->Send(Bytes({2, 0, 0}));
    QTest::qWait(250);
    client->Send(Bytes({0, 0, 2}));
    EXPECT_TRUE(client->Silence().isEmpty());
}

TEST_F(ClientServerTest, TenSlotsAndTheEleventhClientClosed) {
    auto server = Start();
    QSignalSpy changes(server.get(), &ClientServer::SlotChanged);
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 1; i <= 10; ++i) clients.push_back(Connect(*server, i));
    for (int i = 1; i <= 10; ++i) EXPECT_TRUE(server->SlotUsed(i)) << i;
    // The system accepts the connection before the server can turn it away, so the refusal shows
    // as a close, not as a failed connect.
    Client eleventh(server->Port());
    EXPECT_TRUE(eleventh.ClosedByServer());
    EXPECT_EQ(server->UsedSlots(), 10);
    EXPECT_TRUE(ErrorLog().contains("all ten slots are used")) << ErrorLog().toStdString();

    // The vector counts from 0 and the slots from 1, so clients[3] sits on slot 4.
    clients[3]->socket.disconnectFromHost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server->SlotUsed(4); }, kWaitMs));
    // Slot 4 is the only free one. The total goes from 9 back to 10, which is what this call waits
    // for.
    auto next = Connect(*server, 10);
    EXPECT_TRUE(server->SlotUsed(4));
    // The signal carries the slot number and whether it is now in use; the last one is the
    // newcomer taking slot 4.
    EXPECT_EQ(changes.last()[0].toInt(), 4);
    EXPECT_TRUE(changes.last()[1].toBool());
    // The newcomer is served on the freed slot.
    WriteFile("SystemSetup/Setup.INI", "y");
    next->Send(Bytes({2, 0, 0, 0, 0}));
    EXPECT_EQ(next->Receive(10).size(), 10);
}

TEST_F(ClientServerTest, RefusesPeersOutsideClientAllow) {
    ClientServerOptions options;
    options.allow = "127.0.0.1";
    auto server = Start(options);
    // The whole 127.x range is local on Linux, so this client reaches the same server from an
    // address that is not on the list.
    Client stranger(server->Port(), QHostAddress("127.0.0.2"));
    EXPECT_TRUE(stranger.ClosedByServer());
    EXPECT_EQ(server->UsedSlots(), 0);
    EXPECT_TRUE(ErrorLog().contains("127.0.0.2")) << ErrorLog().toStdString();
    EXPECT_TRUE(ErrorLog().contains("refused"));
    // Getting slot 1 shows that the refused client never held one.
    auto friendly = Connect(*server, 1);
    EXPECT_TRUE(server->SlotUsed(1));
}

TEST_F(ClientServerTest, EveryClientGetsTheEventLine) {
    auto server = Start();
    auto first = Connect(*server, 1);
    auto second = Connect(*server, 2);
    server->SendActiveEvent(Granted());
    // No terminator follows the last field, so a receiver can only go by length, as the reads
    // below do.
    const QByteArray line =
        "ACC||Granted||2024-03-07||08:15:02||Gate-A||00000042||Kim Lee||Dev||F1-0||[Card]||"
        "Close||by CD";
    EXPECT_EQ(first->Receive(line.size()), line);
    EXPECT_EQ(second->Receive(line.size()), line);
    // In the legacy code page: "김" is B1 E8 in CP949; U+0E01 has no place there.
    EventRecord e = Granted();
    // The name is one Hangul syllable, a space and U+0E01, given as UTF-8 bytes so that the source
    // file's encoding doesn't matter.
    e.EventUserName = QString::fromUtf8("\xea\xb9\x80 \xe0\xb8\x81");
    server->SendActiveEvent(e);
    // Two bytes for the syllable, a space and a question mark for the letter without a code: four
    // bytes in place of the seven of "Kim Lee", so this line is three bytes shorter.
    const QByteArray legacy = QByteArray(line).replace("Kim Lee", "\xb1\xe8 ?");
    EXPECT_EQ(first->Receive(legacy.size()).toHex(' '), legacy.toHex(' '));
}

TEST_F(ClientServerTest, ANeverReadingClientIsDroppedWhileAnotherGetsEveryLine) {
    auto server = Start();
    // Connected first so that it gets slot 1 and the reader slot 2, which the checks at the end
    // rely on. Its thread is never started, so nothing is read from it.
    ThreadClient stuck(server->Port(), false, 4096);
    ASSERT_TRUE(stuck.Connected());
    ThreadClient reader(server->Port(), true);
    ASSERT_TRUE(reader.Connected());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->UsedSlots() == 2; }, kWaitMs));
    EventRecord e = Granted();
    e.EventDesc = QString(1000, u'x');
    const QByteArray line = monitor::EventLine(e);
    constexpr int kLines = 10000;
    reader.Start(line.size() * kLines);
    // Events come no faster than a healthy client takes them; a loaded machine may starve
    // the reader for a while, which must not look like a stuck client.
    for (int i = 1; i <= kLines; ++i) {
        server->SendActiveEvent(e);
        if (i % 50 == 0) {
            ASSERT_TRUE(
                QTest::qWaitFor([&] { return reader.Count() >= line.size() * (i - 200); }, 60000));
        }
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return reader.Done(); }, 60000));
    EXPECT_EQ(reader.Received().size(), line.size() * kLines);
    EXPECT_EQ(reader.Received().count(line), kLines);
    EXPECT_TRUE(server->SlotUsed(2)) << "the reading client stays";
    EXPECT_FALSE(server->SlotUsed(1)) << "the stuck client is closed";
    EXPECT_TRUE(ErrorLog().contains("bytes waiting")) << ErrorLog().toStdString();
}

TEST_F(ClientServerTest, ALinePushedDuringALargeReplyFollowsItsEndMark) {
    // 50 MB can't fit into the socket buffers, so the reply is still being sent when the event is
    // pushed.
    QByteArray day;
    const QByteArray row = "\"ACC,2024-03-07,08:00:00,Gate,Granted,00000001,A,B,C,D,E,F\"\r\n";
    while (day.size() < 50 * 1024 * 1024) day += row;
    WriteFile("History/H2024-03-07.TXT", day);
    auto server = Start();
    ThreadClient client(server->Port(), true);
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->UsedSlots() == 1; }, kWaitMs));
    const QByteArray request = Bytes({5, 0x14, 0x18, 3, 7});
    const QByteArray line = monitor::EventLine(Granted());
    // The nine bytes between content and line are the five of the request and the four of the end
    // mark.
    const qsizetype total = day.size() + 9 + line.size();
    QSignalSpy started(server.get(), &ClientServer::SlotMessage);
    // The thread takes at most 64 KB per read and then sleeps 500 microseconds. 50 MB need at
    // least 800 reads, so the transfer lasts 0.4 seconds or more.
    client.Start(total, 500);
    client.Send(request);
    // The reply is under way when the event comes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.size() == 1; }, kWaitMs));
    server->SendActiveEvent(Granted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.Done(); }, 120000));
    const QByteArray& got = client.Received();
    ASSERT_EQ(got.size(), total);
    // Compared inside EXPECT_TRUE so that a mismatch doesn't print 50 MB twice.
    EXPECT_TRUE(got.first(day.size()) == day);
    EXPECT_EQ(got.sliced(day.size(), 9).toHex(' '), "05 14 18 03 07 09 07 05 03");
    EXPECT_EQ(got.sliced(day.size() + 9), line);
    EXPECT_TRUE(server->SlotUsed(1));
}

TEST_F(ClientServerTest, TheServedDatabaseIsWholeWhileAWriterInserts) {
    // The copy's folder is this test's own, so that what is left there is known.
    MakeFolder("tmp");
    const QByteArray previous_tmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", Path("tmp").toLocal8Bit());
    // Restores the variable on every way out, including the early return of a failed ASSERT.
    struct RestoreTmp {
        QByteArray value;
        ~RestoreTmp() {
            if (value.isEmpty())
                qunsetenv("TMPDIR");
            else
                qputenv("TMPDIR", value);
        }
    } restore{previous_tmp};
    const QString db_path = Path("Database/Database.MDB");
    {
        // The table is made and the connection closed before the writer starts, so the thread
        // finds its table there.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(db_path.toUtf8().constData(), &db), SQLITE_OK);
        ASSERT_EQ(
            sqlite3_exec(db, "CREATE TABLE t (n INTEGER, pad TEXT)", nullptr, nullptr, nullptr),
            SQLITE_OK);
        sqlite3_close(db);
    }
    std::atomic<bool> stop{false};
    std::atomic<int> inserted{0};
    std::thread writer;
    // A std::thread destroyed while joinable ends the process, and a failed ASSERT returns early.
    // This object is declared after the thread and so destroyed before it: it tells the writer to
    // stop, then joins. After the normal join further down, nothing is left to join.
    struct Joiner {
        std::atomic<bool>& stop;
        std::thread& thread;
        ~Joiner() {
            stop = true;
            if (thread.joinable()) thread.join();
        }
    } joiner{stop, writer};
    writer = std::thread([&] {
        sqlite3* db = nullptr;
        sqlite3_open(db_path.toUtf8().constData(), &db);
        // Lets the writer wait up to five seconds for a lock held by another connection, such as a
        // reader copying the file, instead of failing at once.
        sqlite3_busy_timeout(db, 5000);
        for (int i = 0; i < 100000 && !stop; ++i) {
            // Both rows go into one transaction, so every committed state has as many rows with n
            // = 1 as with n = 2. A copy with unequal counts has caught half a transaction.
            if (sqlite3_exec(db,
                             "BEGIN; INSERT INTO t VALUES (1, hex(randomblob(2000))); "
                             "INSERT INTO t VALUES (2, hex(randomblob(2000))); COMMIT;",
                             nullptr, nullptr, nullptr) == SQLITE_OK)
                ++inserted;
            // A writer as a site has one: a pause between transactions. One that commits again
            // at once holds every reader's lock off on a busy machine, whose waits then never
            // land in the gap, and the copy is starved rather than torn.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        sqlite3_close(db);
    });
    // Waits until commits are really flowing, so that the request falls among writes and not
    // before them.
    ASSERT_TRUE(QTest::qWaitFor([&] { return inserted > 20; }, kWaitMs));
    auto server = Start();
    auto client = Connect(*server, 1);
    const QByteArray request = Bytes({1, 0, 0, 0, 0});
    QByteArray reply;
    client->Send(request);
    // The size of a growing database can't be known beforehand, so the reply's end is recognised
    // by the request bytes and the end mark.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            reply += client->socket.readAll();
            return reply.endsWith(request + Bytes({9, 7, 5, 3}));
        },
        60000));
    stop = true;
    writer.join();
    // Removing the nine closing bytes leaves the database file alone.
    WriteFile("copy.db", reply.chopped(9));
    sqlite3* copy = nullptr;
    ASSERT_EQ(sqlite3_open(Path("copy.db").toUtf8().constData(), &copy), SQLITE_OK);
    std::string check;
    // A sound database gives the single row "ok"; otherwise each problem is a row, and the
    // callback joins them all so the failure text shows them.
    sqlite3_exec(
        copy, "PRAGMA integrity_check",
        [](void* out, int, char** values, char**) {
            *static_cast<std::string*>(out) += values[0];
            return 0;
        },
        &check, nullptr);
    // Starts at -1 so that a query that fails, and never calls back, can't pass for the wanted 0.
    int pairs = -1;
    sqlite3_exec(
        copy, "SELECT (SELECT count(*) FROM t WHERE n = 1) - (SELECT count(*) FROM t WHERE n = 2)",
        [](void* out, int, char** values, char**) {
            *static_cast<int*>(out) = std::atoi(values[0]);
            return 0;
        },
        &pairs, nullptr);
    sqlite3_close(copy);
    EXPECT_EQ(check, "ok");
    EXPECT_EQ(pairs, 0) << "the copy is one state: no half transaction";
    // The copy was a private temporary file, gone once sent.
    EXPECT_EQ(QDir(Path("tmp")).entryList(QDir::Files), QStringList());
}

// Follows the listener from a taken port to a working one: the first state shown is the port with
// the reason after a colon, the last the port alone.
TEST_F(ClientServerTest, APortInUseIsShownLoggedAndRetried) {
    QTcpServer blocker;
    ASSERT_TRUE(blocker.listen(QHostAddress::LocalHost, 0));
    ClientServerOptions options;
    options.port = blocker.serverPort();
    options.bind = "127.0.0.1";
    options.retry_ms = 200;
    // Built directly, because Start() would replace the port and wait for a listening server.
    ClientServer server(options);
    // The spy is attached after construction and must still see the first state, so the server has
    // to report it from the event loop, not from its constructor.
    QSignalSpy states(&server, &ClientServer::ListenerChanged);
    ASSERT_TRUE(QTest::qWaitFor([&] { return states.size() >= 1; }, kWaitMs));
    EXPECT_TRUE(
        states[0][0].toString().startsWith("Port = " + QString::number(options.port) + " : "))
        << states[0][0].toString().toStdString();
    EXPECT_FALSE(server.Listening());
    EXPECT_TRUE(ErrorLog().contains("F_PanelServer - Listen"));
    // Releases the port; from here only the server's own retry, set to 200 ms above, can make it
    // listen.
    blocker.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.Listening(); }, kWaitMs));
    EXPECT_EQ(states.last()[0].toString(), "Port = " + QString::number(options.port));
    Client client(options.port);
    EXPECT_TRUE(client.Connected());
}

}  // namespace

namespace {

// Two clients keep asking and never read. The limit of one copy must hold all the while, the stall
// time must close both, and their files and descriptors must be gone afterwards.
TEST_F(ClientServerTest, ClientsThatAskForTheDatabaseAndNeverReadHoldOneCopyAndAreClosed) {
    MakeFolder("tmp");
    TempFolder temp(Path("tmp"));
    MakeDatabase(8);
    ClientServerOptions options;
    options.stall_ms = 2000;
    options.max_copies = 1;
    auto server = Start(options);
    // With buffers this small an 8 MB database can't be delivered to a client that doesn't read,
    // so the reply stays unfinished.
    ThreadClient first(server->Port(), false, 4096);
    ThreadClient second(server->Port(), false, 4096);
    ASSERT_TRUE(first.Connected());
    ASSERT_TRUE(second.Connected());
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->UsedSlots() == 2; }, kWaitMs));
    // Taken with both connections open, as the baseline for the two comparisons below.
    const int descriptors = OpenDescriptors();
    const QByteArray request = Bytes({1, 0, 0, 0, 0});
    auto copies = [&] { return QDir(Path("tmp")).entryList(QDir::Files).size(); };
    qsizetype most_copies = 0;
    int most_descriptors = 0;
    // A request every 30 ms from each, for about a second and a half.
    for (int i = 0; i < 50 && server->UsedSlots() == 2; ++i) {
        first.Send(request);
        second.Send(request);
        QTest::qWait(30);
        // Copies come and go between rounds, so the highest count seen is kept, not the last one.
        most_copies = std::max(most_copies, copies());
        most_descriptors = std::max(most_descriptors, OpenDescriptors());
    }
    EXPECT_LE(most_copies, 1);
    EXPECT_LE(most_descriptors, descriptors + 2) << "one copy open for sending, no more";
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->UsedSlots() == 0; }, kWaitMs));
    // One line for each client; the stall time of 2000 ms appears as 2 s.
    EXPECT_EQ(ErrorLog().count("nothing read for 2 s while a reply waits"), 2)
        << ErrorLog().toStdString();
    EXPECT_EQ(copies(), 0);
    // The two client connections on the server's side are closed by now too, so the count may not
    // exceed the baseline.
    EXPECT_LE(OpenDescriptors(), descriptors);

    // A reader is served the database whole after them.
    auto reader = Connect(*server, 1);
    reader->Send(request);
    QByteArray reply;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            reply += reader->socket.readAll();
            return reply.endsWith(request + Bytes({9, 7, 5, 3}));
        },
        60000));
    // The rows alone hold 128 x 65536 bytes, exactly 8 MB, so a whole database can't be smaller.
    EXPECT_GE(reply.size(), 8 * 1024 * 1024);
}

TEST_F(ClientServerTest, AConnectStormCostsTheLogALineAMinutePerPeer) {
    ClientServerOptions options;
    options.allow = "127.0.0.1";
    // Set to three seconds so that the test can wait past the interval.
    options.refusal_log_ms = 3000;
    auto server = Start(options);
    constexpr int kStorm = 40;
    for (int i = 0; i < kStorm; ++i) {
        Client stranger(server->Port(), QHostAddress("127.0.0.2"));
        // Each refusal is complete before the next client comes, so exactly 40 are made from this
        // address.
        ASSERT_TRUE(stranger.ClosedByServer()) << i;
    }
    // The interval is kept for each address: this first refusal gets its own line although the
    // storm of the other address is being counted.
    Client other(server->Port(), QHostAddress("127.0.0.3"));
    ASSERT_TRUE(other.ClosedByServer());
    // Just past the interval, so the next refusal is written again and brings along the count of
    // those held back.
    QTest::qWait(3100);
    Client late(server->Port(), QHostAddress("127.0.0.2"));
    ASSERT_TRUE(late.ClosedByServer());
    const QString log = ErrorLog();
    EXPECT_EQ(log.count("127.0.0.3"), 1);
    // Every refusal of 127.0.0.2 is written or counted in a later line, and most are counted.
    int lines = 0, counted = 0;
    // Takes one log line up to its carriage return. The count at the end is optional; where it is
    // absent the capture is empty and converts to 0.
    static const QRegularExpression line(
        R"(127\.0\.0\.2:\d+ refused: [^\r]*?(?: \((\d+) more not logged\))?\r)");
    for (const auto& m : line.globalMatch(log)) {
        ++lines;
        counted += m.captured(1).toInt();
    }
    // If the storm fits in one interval, the first refusal is written, 39 are held back and the
    // late one reports them: 2 lines + 39 counted = 41, the 40 of the storm and the late one. On a
    // slow machine there are more lines and fewer counted, with the same sum.
    EXPECT_EQ(lines + counted, kStorm + 1) << log.toStdString();
    EXPECT_GE(lines, 2);
    EXPECT_LE(lines, kStorm / 4);
}

}  // namespace
