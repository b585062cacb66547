// Relay links end to end through libQZPCCOMM.so on loopback: the fake relay server, a fake
// terminal reached by direct TCP, by reliable UDP through its endpoint, or relayed.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "link_test_util.h"
#include "qzpccomm.h"
#include "testing/fake_relay.h"
#include "testing/fake_terminal.h"
#include "testing/rudp_terminal.h"

namespace {

using namespace linktest;
using fake::Bytes;
using fake::Phase;
using fake::RelayFault;
using fake::RelayPacket;

// The value fits in 16 bits. The login message built by hand further down relies on that, since it
// fills in two password bytes and leaves the rest zero.
constexpr uint32_t kPassword = 0x4321;
constexpr uint16_t kCmdBoth = 0x30;  // takes 100 KB, answers a result and 100 KB
constexpr uint32_t kBig = 100 * 1024;

// i * 7 alone repeats every 256 bytes, so i >> 9 shifts the pattern by one every 512 bytes. With
// seed 1, byte 0 and byte 256 are both 1 but byte 512 is 2, so blocks lost or swapped at such
// distances show up in a comparison.
Bytes Pattern(size_t n, uint8_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 9));
    return b;
}

// The way to the terminal that the scripted server leaves open. The tests expect an open to report
// status 5 for Direct, 1 for Udp and 4 for Relayed.
enum class Path { Direct, Udp, Relayed };

// Fixture with one relay server and two terminals. Direct TCP and reliable UDP both end at
// `terminal`, while relayed links end at `relayed`, so a fault injected into one does not touch
// the other. A test sets the server's script first, then opens and uses the link inside
// OnNewThread.
class Relay : public ::testing::Test {
  protected:
    // The ports are known once the servers have started, and ScriptFor and Open read them from the
    // members. A port of 0 means a start failed, and the test ends here.
    void SetUp() override {
        SetTranseiveCallback(nullptr);
        serverPort = server.Start();
        ASSERT_NE(serverPort, 0);
        tcpPort = terminal.Listen("127.0.0.1");
        ASSERT_NE(tcpPort, 0);
        udpPort = udpEnd.Start();
        ASSERT_NE(udpPort, 0);
        // Both terminals get the same script, so BothWays works on whichever path was opened. The
        // phases must stay in the order of the calls there: take 100 KB, answer a result with
        // value 5, send 100 KB of seed 2.
        for (fake::FakeTerminal* t : {&terminal, &relayed}) {
            fake::Script both;
            both.phases = {Phase{Phase::RecvBig, 0, 0, {}, kBig}, Phase{Phase::Exe, 0, 5, {}, 0},
                           Phase{Phase::SendBig, 0, 0, Pattern(kBig, 2), 0}};
            t->SetHandler(kCmdBoth, fake::Scripted(both));
        }
    }
    void TearDown() override { SetTranseiveCallback(nullptr); }

    // Paths are closed off by what the server tells the client. Unless the path is Direct, the
    // peer port is one where nobody listens, so the TCP tries fail. Unless it is Udp, udpFound is
    // 0 and the hole punching finds nothing, which leaves the relay. The UDP port and the relay
    // terminal are filled in for every path.
    fake::RelayScript ScriptFor(Path path) {
        fake::RelayScript s;
        s.password = kPassword;
        s.machineId = 1;
        s.peerPort = path == Path::Direct ? tcpPort : nobody.port();
        s.udpPort = udpPort;
        s.udpFound = path == Path::Udp ? 1 : 0;
        s.relayTerminal = &relayed;
        return s;
    }

    // Gives the link's key, or 0 on failure. The default keys are the same on every call, so a
    // second open while the first link stands is refused; a test that needs two links passes its
    // own keys.
    uint32_t Open(int* status, uint32_t key1 = 0x11111111, uint32_t key2 = 0x22222222) {
        return StartP2pX(kLocal1, serverPort, kPassword, key1, key2, status);
    }

    // One command with 100 KB each way.
    static bool BothWays() {
        // The two directions use different seeds, so data that merely came back as an echo would
        // not pass. The calls below are chained with &&: the first failure ends the exchange, and
        // the received data is compared after it has arrived in full.
        const Bytes out = Pattern(kBig, 1);
        Bytes in(kBig);
        uint16_t result = 1;
        uint32_t value = 0;
        return SendCommandX(kCmdBoth, 0, 0, 5000) && SendBigDataX(out.data(), kBig) &&
               RecExeResultX(&result, &value, 5000) && value == 5 &&
               RecBigDataX(in.data(), kBig, 5000) && in == Pattern(kBig, 2);
    }

    fake::FakeRelayServer server;
    fake::FakeTerminal terminal{fake::Options{1, kPassword}};
    fake::FakeTerminal relayed{fake::Options{1, kPassword}};
    // Takes `terminal` when constructed, so it must be declared after it. Members are destroyed in
    // reverse order, which also means this end goes away before the terminal it serves.
    fake::RudpTerminal udpEnd{terminal};
    uint16_t serverPort = 0;
    uint16_t tcpPort = 0;
    uint16_t udpPort = 0;
    const UnusedPort nobody;  // the direct path the server names, where nobody listens
};

TEST_F(Relay, EachPathGivesItsStatusAndCarriesExchanges) {
    struct Case {
        const char* name;
        Path path;
        int status;
        fake::FakeTerminal* peer;
    };
    const Case cases[] = {
        {"direct TCP", Path::Direct, 5, &terminal},
        {"reliable UDP", Path::Udp, 1, &terminal},
        {"relayed", Path::Relayed, 4, &relayed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.SetScript(ScriptFor(c.path));
        c.peer->ClearEvents();
        OnNewThread([&] {
            int status = -1;
            const uint32_t key = Open(&status);
            // Relay link keys start at 0x10001. The exact value depends on the opens made earlier
            // in the process, so a lower bound is checked here.
            EXPECT_GE(key, 0x10001u);
            EXPECT_EQ(status, c.status);
            if (!key) return;
            EXPECT_TRUE(BothWays());
            EXPECT_TRUE(BothWays());  // the channel stays usable
            EndX();
        });
        // Type 12 is the hole-punching packet. A direct connect makes it needless, but the relayed
        // case punches too, because the relay is tried after the punching has failed.
        const size_t punches = server.CountFromClients(12);
        EXPECT_EQ(punches == 0, c.path == Path::Direct) << punches;
        // Type 10 asks for the relay. It must be sent once on the relayed path and not at all when
        // a better path was found.
        EXPECT_EQ(server.CountFromClients(10), c.path == Path::Relayed ? 1u : 0u);
        // Reset the counters of the next case.
        server.Stop();
        // A restart may give another port, and the next Open reads it from this member.
        serverPort = server.Start();
    }
}

TEST_F(Relay, ShortLongAndStrangersDatagramsChangeNothing) {
    server.SetScript(ScriptFor(Path::Udp));
    OnNewThread([&] {
        int status = -1;
        ASSERT_NE(Open(&status), 0u);
        ASSERT_EQ(status, 1);
        // The PC's UDP port is the one its hole-punching packets came from.
        uint16_t pcPort = 0;
        // The log is in order, so the port of the last hole-punching packet is kept.
        for (const RelayPacket& p : server.Log())
            if (p.udp && p.fromClient) pcPort = p.udpSourcePort;
        ASSERT_NE(pcPort, 0);
        const int stranger = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(kLocal1);
        to.sin_port = htons(pcPort);
        // A segment that would reset the connection, were it taken.
        const Bytes rst = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0x04, 0, 0};
        // The first two datagrams come from the link's real peer, so they have to be dropped for
        // their size: 11 bytes is one less than the 12-byte segment above, and 513 is too long.
        // The third has a valid size but comes from another socket, so it has to be dropped for
        // its source.
        for (int i = 0; i < 3; ++i) {
            udpEnd.SendRaw(Bytes(11, 0));
            udpEnd.SendRaw(Bytes(513, 0x04));
            ::sendto(stranger, rst.data(), rst.size(), 0, reinterpret_cast<sockaddr*>(&to),
                     sizeof to);
        }
        ::close(stranger);
        // A full exchange after the stray datagrams shows that the connection was neither reset
        // nor fed wrong data.
        EXPECT_TRUE(BothWays());
        EndX();
    });
}

TEST_F(Relay, FailedCommandReopensTheRelayLink) {
    struct Case {
        const char* name;
        Path path;
    };
    const Case cases[] = {{"direct TCP", Path::Direct}, {"reliable UDP", Path::Udp}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.SetScript(ScriptFor(c.path));
        OnNewThread([&] {
            int status = -1;
            ASSERT_NE(Open(&status), 0u);
            // Read after the first open, so the reopening accounts for the one extra connection.
            // The server is not restarted between the cases, which is why the count is relative.
            const int connectionsBefore = server.Connections();
            // The terminal refuses once: the link opens again through the relay server and
            // sends the command a second time.
            terminal.InjectFault(fake::FaultSpec{fake::Fault::Refuse});
            // The caller sees no failure: the refusal and the reopening happen inside the command
            // call.
            EXPECT_TRUE(BothWays());
            EXPECT_EQ(server.Connections(), connectionsBefore + 1);
            EndX();
        });
    }
}

// Another thread's opens match the keys of every relay link in the registry while the first
// link reopens: its keys are not written meanwhile. The opening thread waits for nothing the
// first one does after its open, so the thread sanitizer sees every write that the registry's
// lock does not order.
TEST_F(Relay, OpensReadTheKeysOfALinkThatReopens) {
    server.SetScript(ScriptFor(Path::Direct));
    // `opened` says the first link stands, `done` that its exchange is over or its open failed,
    // and `stopped` that the other thread makes no more opens.
    std::atomic<bool> opened{false};
    std::atomic<bool> done{false};
    std::atomic<bool> stopped{false};
    std::thread first([&] {
        int status = -1;
        const bool ok = Open(&status) != 0;
        EXPECT_TRUE(ok);
        opened = ok;
        if (ok) {
            // Refused once: the link opens again through the server, and its login answer
            // comes late.
            terminal.InjectFault({fake::Fault::Refuse});
            // Faults are used up in the order they are injected. The delay of 300 ms stretches the
            // reopening, so that many opens of the other thread, one about every millisecond, fall
            // into it.
            terminal.InjectFault({fake::Fault::Delay, 300});
            EXPECT_TRUE(BothWays());
        }
        // Also set when the open failed; otherwise the wait for `opened` or `done` below would
        // never end.
        done = true;
        // The link stands until the other thread has stopped opening.
        while (ok && !stopped.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EndX();
    });
    // Opening with the same keys before the first link stands could take the pair away from it, so
    // the second thread starts after this wait.
    while (!opened.load() && !done.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    OnNewThread([&] {
        // The same keys: refused while the first link stands.
        for (int status = -1; opened.load() && !done.load();) {
            // An open may still be under way when `done` is set. The first thread keeps its link
            // until `stopped`, so that late open must be refused as well.
            EXPECT_EQ(Open(&status), 0u);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        stopped = true;
    });
    first.join();
}

TEST_F(Relay, FailuresGiveTheirStatus) {
    struct Case {
        const char* name;
        uint32_t pairing;
        uint32_t password;
        uint32_t relayedPassword;
        int status;
    };
    // Pairing 0 stands for a peer the server does not know. In the second case the server names
    // password 0x4322 where the client has 0x4321. In the third the server's answer fits, but the
    // terminal behind the relay expects 0x4322 and refuses the login.
    const Case cases[] = {
        {"peer not found", 0, kPassword, kPassword, 2},
        {"password differs", 77, kPassword + 1, kPassword, 3},
        {"relayed login refused", 77, kPassword, kPassword + 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A terminal of its own for each case, because the password is fixed at construction.
        fake::FakeTerminal refusing{fake::Options{1, c.relayedPassword}};
        fake::RelayScript s = ScriptFor(Path::Relayed);
        s.pairing = c.pairing;
        s.password = c.password;
        s.machineId = 9;
        s.relayTerminal = &refusing;
        server.SetScript(s);
        OnNewThread([&] {
            int status = -1;
            const auto t0 = std::chrono::steady_clock::now();
            EXPECT_EQ(Open(&status), 0u);
            EXPECT_EQ(status, c.status);
            EXPECT_LT(ElapsedMs(t0), 8000);  // seen at once, not after the 10 s wait
        });
    }
}

TEST_F(Relay, UnreachableServerFailsBothOpens) {
    const UnusedPort held;
    // Hides the fixture's member of the same name; here it is the port number itself.
    const uint16_t nobody = held.port();
    OnNewThread([&] {
        int status = 99;
        EXPECT_EQ(StartP2pX(kLocal1, nobody, kPassword, 5, 6, &status), 0u);
        EXPECT_EQ(status, 1);  // the worker ran
        // The nines, like the 99 in status, make it visible that a failed call writes its outputs:
        // the dates must come back as zeros rather than untouched.
        int d[6] = {9, 9, 9, 9, 9, 9};
        status = 99;
        EXPECT_EQ(
            PrepareP2pX(kLocal1, nobody, 5, 6, &d[0], &d[1], &d[2], &d[3], &d[4], &d[5], &status),
            0);
        for (int v : d) EXPECT_EQ(v, 0);
    });
}

TEST_F(Relay, RegistrationRefusedEndsStartAtOnce) {
    fake::RelayScript s = ScriptFor(Path::Direct);
    s.registration = 0;
    server.SetScript(s);
    OnNewThread([&] {
        int status = -1;
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(Open(&status), 0u);
        // Far below the 10 s an unanswered open waits, so the refusal itself must have ended it.
        EXPECT_LT(ElapsedMs(t0), 2000);
        EXPECT_EQ(status, 1);
    });
}

TEST_F(Relay, ServerMessageFaults) {
    struct Case {
        const char* name;
        RelayFault fault;  // on the RegisterPeerRes, then on the NewUserLogin
        bool onLogin;
        bool opens;
    };
    // A split message is put together again and the link opens. An unknown type or a closed
    // connection ends the open without a link, and before the 10 s wait has run out.
    const Case cases[] = {
        {"registration split", RelayFault::Split, false, true},
        {"login answer split", RelayFault::Split, true, true},
        {"unknown type", RelayFault::UnknownType, true, false},
        {"close", RelayFault::Close, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.SetScript(ScriptFor(Path::Direct));
        // One fault is used up per server message. None lets the RegisterPeerRes pass, so that the
        // fault injected next hits the NewUserLogin.
        if (c.onLogin) server.InjectFault(RelayFault::None);
        server.InjectFault(c.fault);
        OnNewThread([&] {
            int status = -1;
            const auto t0 = std::chrono::steady_clock::now();
            const uint32_t key = Open(&status);
            EXPECT_EQ(key != 0, c.opens);
            EXPECT_LT(ElapsedMs(t0), 8000);
            if (key) {
                EXPECT_EQ(status, 5);
                EndX();
            }
        });
    }
}

TEST_F(Relay, EveryMessageSplitStillConnects) {
    server.SetSplitAll(true);
    // The UDP path makes the open depend on one more server message than the direct path, the
    // NewUserUdp, so that one is split too.
    server.SetScript(ScriptFor(Path::Udp));
    OnNewThread([&] {
        int status = -1;
        ASSERT_NE(Open(&status), 0u);
        EXPECT_EQ(status, 1);
        EndX();
    });
}

TEST_F(Relay, KeepAliveAndLoginInOneReceiveAreBothHandled) {
    fake::RelayScript s = ScriptFor(Path::Direct);
    // The server leaves the search for the peer unanswered, so the message built below is the one
    // answer the client gets.
    s.answerFind = false;
    server.SetScript(s);
    OnNewThread([&] {
        int status = -1;
        std::thread answer([&] {
            // Type 3 is the client's search for the peer. Answering before it was sent would test
            // a different order. An ASSERT that fails here leaves this thread's function alone;
            // the open then ends without its answer.
            ASSERT_TRUE(server.WaitFor([](const std::vector<RelayPacket>& log) {
                for (const auto& p : log)
                    if (p.fromClient && p.type == 3) return true;
                return false;
            }));
            // Four zero bytes are a whole keep-alive. Sent in one buffer with the 116-byte login,
            // they check that the client goes on to the second message after handling the first.
            Bytes both(4, 0);
            Bytes login(116, 0);
            login[0] = 4;
            std::memcpy(login.data() + 4, "127.0.0.1", 9);
            // The port is little-endian, low byte first: 40000 = 0x9C40 would be stored as 0x40,
            // 0x9C.
            login[36] = static_cast<uint8_t>(tcpPort);
            login[37] = static_cast<uint8_t>(tcpPort >> 8);
            login[40] = 77;
            login[52] = 1;
            // 0x4321 is stored as 0x21 at 56 and 0x43 at 57.
            login[56] = kPassword & 0xFF;
            login[57] = kPassword >> 8;
            both.insert(both.end(), login.begin(), login.end());
            server.SendRaw(both);
        });
        EXPECT_NE(Open(&status), 0u);
        // Joined before status is checked and before the lambda ends, since destroying a thread
        // that is still joinable ends the program.
        answer.join();
        EXPECT_EQ(status, 5);
        EndX();
    });
}

TEST_F(Relay, NoAnswerToKeysZeroAfterTenSeconds) {
    server.SetScript(ScriptFor(Path::Direct));
    OnNewThread([&] {
        int status = -1;
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(StartP2pX(kLocal1, serverPort, kPassword, 0, 0, &status), 0u);
        // The bound is 100 ms under the 10 s wait, to allow for timer rounding.
        EXPECT_GE(ElapsedMs(t0), 9900);
        EXPECT_EQ(status, 1);
    });
    // With both keys zero the client registers but sends no search for a peer, so no answer can
    // come and the wait runs its full length.
    EXPECT_EQ(server.CountFromClients(3), 0u);
}

TEST_F(Relay, PrepareGivesTheServerDatesAndKeepsItsRegistration) {
    fake::RelayScript s = ScriptFor(Path::Direct);
    s.date1 = "20140610";
    s.date2 = "20151231";
    server.SetScript(s);
    OnNewThread([&] {
        int d[6] = {};
        int status = -1;
        ASSERT_EQ(PrepareP2pX(kLocal1, serverPort, 5, 6, &d[0], &d[1], &d[2], &d[3], &d[4], &d[5],
                              &status),
                  1);
        // The server's text holds year, month and day in 4, 2 and 2 digits: "20140610" becomes
        // 2014, 6 and 10.
        EXPECT_EQ(d[0], 2014);
        EXPECT_EQ(d[1], 6);
        EXPECT_EQ(d[2], 10);
        EXPECT_EQ(d[3], 2015);
        EXPECT_EQ(d[4], 12);
        EXPECT_EQ(d[5], 31);
        EXPECT_EQ(status, 1);
        ASSERT_EQ(PrepareP2pX(kLocal1, serverPort, 5, 6, &d[0], &d[1], &d[2], &d[3], &d[4], &d[5],
                              &status),
                  1);
    });
    EXPECT_EQ(server.CountFromClients(1), 1u);  // registered once
    // Type 11 is sent once per Prepare, while the registration and the connection of the first
    // call serve the second as well.
    EXPECT_EQ(server.CountFromClients(11), 2u);
    EXPECT_EQ(server.Connections(), 1);
}

TEST_F(Relay, RelayKeysAndPairsOncePerProcess) {
    server.SetScript(ScriptFor(Path::Direct));
    OnNewThread([&] {
        int status = 0;
        const uint32_t first = Open(&status, 1, 2);
        // An exact value, so the test needs a process in which 0x10001 is still free.
        EXPECT_EQ(first, 0x10001u);
        EXPECT_EQ(Open(&status, 1, 2), 0u);  // the pair is linked already
        const uint32_t second = Open(&status, 3, 4);
        // The refused open in between has not used up a key.
        EXPECT_EQ(second, 0x10002u);
        // EndX takes no key. SetMachineIDX chooses the link it ends, so each of the two links is
        // selected before its EndX.
        SetMachineIDX(first);
        EndX();
        SetMachineIDX(second);
        EndX();
    });
}

}  // namespace
