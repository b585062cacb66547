// The relay client inside the link: its timers on a test clock, Stop in every phase of an
// open, and the ends of a handed-over socket.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "comm_base.h"
#include "link_test_util.h"
#include "relay_client.h"
#include "relay_transport.h"
#include "testing/fake_relay.h"
#include "testing/fake_terminal.h"
#include "trace.h"

// Connects to one chosen port are refused a given number of times before they go through;
// every other connect goes through. The direct path's tries leave no trace a test could wait
// for, so the refusals happen here, in the order the tries are made.
std::atomic<uint16_t> g_refusedPort{0};
std::atomic<int> g_refusalsLeft{0};
std::atomic<int> g_triesToPort{0};

extern "C" int connect(int fd, const sockaddr* address, socklen_t length) {
    using Connect = int (*)(int, const sockaddr*, socklen_t);
    static const auto real = reinterpret_cast<Connect>(::dlsym(RTLD_NEXT, "connect"));
    const uint16_t port = g_refusedPort.load();
    if (port != 0 && address && address->sa_family == AF_INET &&
        ntohs(reinterpret_cast<const sockaddr_in*>(address)->sin_port) == port) {
        g_triesToPort.fetch_add(1);
        if (g_refusalsLeft.fetch_sub(1) > 0) {
            errno = ECONNREFUSED;
            return -1;
        }
    }
    return real(fd, address, length);
}

namespace {

using namespace linktest;
using fake::RelayFault;
using fake::RelayPacket;

constexpr uint32_t kPassword = 0x99;
// Stop must end the worker at once; the bound leaves room for a loaded machine.
constexpr int64_t kStopBoundMs = 100 * 3;

std::mutex g_traceMutex;
std::vector<std::string> g_trace;
void KeepTrace(const char* line) {
    std::lock_guard lock(g_traceMutex);
    g_trace.emplace_back(line);
}

std::atomic<bool> g_giveUp{false};
int GiveUpWhenTold(int, int) {
    return g_giveUp.load() ? 0 : 1;
}

// A loopback listener whose accept queue is full: a further connect stays unanswered.
class FullListener {
  public:
    FullListener() {
        fd_ = LoopbackListener(port_, 0);
        const sockaddr_in a = LoopbackAddress(port_);
        // Fill the queue: connects that complete at once take the places.
        for (int i = 0; i < 8; ++i) {
            const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            ::connect(c, reinterpret_cast<const sockaddr*>(&a), sizeof a);
            fillers_.push_back(c);
        }
    }
    ~FullListener() {
        for (int c : fillers_) ::close(c);
        ::close(fd_);
    }
    uint16_t port() const { return port_; }

  private:
    int fd_;
    uint16_t port_ = 0;
    std::vector<int> fillers_;
};

class RelayClient : public ::testing::Test {
  protected:
    void SetUp() override {
        g_giveUp = false;
        qz::CurrentTranseiveCallback = nullptr;
        serverPort = server.Start();
        ASSERT_NE(serverPort, 0);
        relay.key1 = 1;
        relay.key2 = 2;
        Aim(serverPort);
    }
    void TearDown() override {
        qz::CurrentTranseiveCallback = &qz::DefaultTranseiveCallback;
        ::unsetenv("QZ_LINK_CONNECT_TIMEOUT_MS");
    }
    void Aim(uint16_t port) {
        relay.serverAddress = kLocal1;
        relay.serverPort = port;
    }
    int64_t TimedStop() {
        const auto t0 = std::chrono::steady_clock::now();
        relay.Stop();
        return ElapsedMs(t0);
    }
    bool Logged(uint32_t type, bool fromClient) {
        return server.WaitFor([&](const std::vector<RelayPacket>& log) {
            for (const auto& p : log)
                if (p.type == type && p.fromClient == fromClient) return true;
            return false;
        });
    }

    fake::FakeRelayServer server;
    uint16_t serverPort = 0;
    const UnusedPort nobody;  // the direct path the server names, where nobody listens
    qz::CComm conn{0, kPassword};
    qz::RelayTransport& backend = conn.Use<qz::RelayTransport>();
    qz::CCommP2P& relay = backend.Client();
};

TEST_F(RelayClient, KeepAliveAfter50sAndGivenUpAfter60sOfSilence) {
    std::atomic<int64_t> skew{0};
    relay.SetClock([&] {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() +
               skew.load();
    });
    fake::RelayScript s;
    server.SetScript(s);
    int status = -1;
    ASSERT_EQ(backend.Prepare(&status), 1);  // the worker stays registered
    const size_t before = server.CountFromClients(0);
    skew = 49000;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(server.CountFromClients(0), before);
    skew = 50100;
    EXPECT_TRUE(WaitUntil([&] { return server.CountFromClients(0) == before + 1; }));
    EXPECT_TRUE(relay.Running());
    // The server stays silent: 60 s after its last message the client gives up.
    skew = 60100;
    EXPECT_TRUE(WaitUntil([&] { return server.OpenConnections() == 0; }));
    EXPECT_FALSE(relay.Running());
    EXPECT_EQ(server.CountFromClients(0), before + 1);
}

TEST_F(RelayClient, StopEndsTheWorkerAtOnceInEveryPhase) {
    FullListener full;
    const int silentUdp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const uint16_t silentPort = BindLoopback(silentUdp);

    struct Case {
        const char* name;
        bool fullServer;          // the server's port does not answer the connect
        bool silentRegistration;  // no RegisterPeerRes
        int answerUdpAt;          // 0: the hole punching runs on
        uint32_t udpFound;        // NewUserUdp aims at a UDP port that never answers
        uint32_t waitForType;     // the open is given up once the server sent or got this
        bool fromClient;
    };
    const Case cases[] = {
        {"server connect", true, false, 0, 0, 0, true},
        {"registration", false, true, 0, 0, 1, true},
        {"hole punching", false, false, 0, 0, 12, true},
        {"reliable-UDP connect", false, false, 1, 1, 15, false},
    };
    ::setenv("QZ_LINK_CONNECT_TIMEOUT_MS", "60000", 1);
    qz::CurrentTranseiveCallback = &GiveUpWhenTold;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::RelayScript s;
        s.password = kPassword;
        s.peerPort = nobody.port();
        s.answerUdpAt = c.answerUdpAt;
        s.udpFound = c.udpFound;
        s.udpPort = silentPort;
        server.SetScript(s);
        if (c.silentRegistration) server.InjectFault(RelayFault::Silence);
        Aim(c.fullServer ? full.port() : serverPort);
        g_giveUp = false;
        std::thread opener([&] {
            int status = -1;
            EXPECT_EQ(backend.Open(&status), 0);
        });
        if (c.fullServer)
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        else
            EXPECT_TRUE(Logged(c.waitForType, c.fromClient));
        // Well inside the phase: the UDP connect waits 2000 ms, the punching 1800 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        g_giveUp = true;
        opener.join();
        EXPECT_LT(TimedStop(), kStopBoundMs);
        EXPECT_FALSE(relay.Running());
    }
    ::close(silentUdp);
}

TEST_F(RelayClient, LateUdpAnswerIsOnlyTraced) {
    fake::RelayScript s;
    s.password = kPassword;
    s.peerPort = nobody.port();
    s.answerUdpAt = 0;  // the hole punching runs out unanswered
    server.SetScript(s);
    {
        std::lock_guard lock(g_traceMutex);
        g_trace.clear();
    }
    qz::SetLinkTraceSink(&KeepTrace);
    qz::CurrentTranseiveCallback = &GiveUpWhenTold;
    std::thread late([&] {
        // Once the client has asked for the relay itself, a NewUserUdp comes too late.
        if (Logged(10, true)) {
            std::vector<uint8_t> udp(44, 0);
            udp[0] = 15;
            udp[4] = 1;
            std::memcpy(udp.data() + 8, "127.0.0.1", 9);
            server.SendRaw(udp);
        }
        WaitUntil([] {
            std::lock_guard lock(g_traceMutex);
            return std::count(g_trace.begin(), g_trace.end(), "Handle_NewUserUdp already done") > 0;
        });
        g_giveUp = true;
    });
    int status = -1;
    EXPECT_EQ(backend.Open(&status), 0);
    late.join();
    qz::SetLinkTraceSink(nullptr);
    EXPECT_EQ(server.CountFromClients(12), 10u);
    EXPECT_EQ(server.CountFromClients(10), 1u);  // the relay is asked for once
    EXPECT_TRUE(relay.Running());                // and still awaited
    std::lock_guard lock(g_traceMutex);
    EXPECT_EQ(std::count(g_trace.begin(), g_trace.end(), "Handle_NewUserUdp already done"), 1);
    EXPECT_EQ(std::count(g_trace.begin(), g_trace.end(), "udp ip = 127.0.0.1, 0"), 1);
}

TEST_F(RelayClient, HandedOverSocketClosedByPeerEndsTheTransferAtOnce) {
    // The "terminal" accepts the direct connect and hangs up at once.
    uint16_t listenerPort = 0;
    const int listener = LoopbackListener(listenerPort);
    fake::RelayScript s;
    s.password = kPassword;
    s.peerPort = listenerPort;
    s.machineId = 7;
    server.SetScript(s);
    int status = -1;
    ASSERT_EQ(backend.Open(&status), 1);
    EXPECT_EQ(status, 5);
    EXPECT_EQ(conn.MachineId(), 7);
    EXPECT_TRUE(relay.HasTakenSocket());
    EXPECT_EQ(server.CountFromClients(12), 0u);  // no hole punching after a direct connect
    const int accepted = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    ASSERT_EQ(::send(accepted, "abc", 3, 0), 3);
    ::close(accepted);
    uint8_t buf[10];
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(conn.ReadRaw(buf, 10, 5000), 3u);
    EXPECT_LT(ElapsedMs(t0), 2500);
    EXPECT_EQ(conn.ReadRaw(buf, 10, 5000), 0u);
    EXPECT_LT(ElapsedMs(t0), 2500);
    ::close(listener);
}

TEST_F(RelayClient, DirectTcpTakesTheFirstOfThreeTriesThatSucceeds) {
    // Non-blocking: a connect that never came must fail the case, not hang it.
    uint16_t terminalPort = 0;
    const int listener = LoopbackListener(terminalPort, 4, SOCK_NONBLOCK);

    struct Case {
        const char* name;
        int refused;
        bool direct;  // else the hole punching follows
    };
    const Case cases[] = {
        {"first try", 0, true},
        {"second try", 1, true},
        {"third try", 2, true},
        {"every try refused", 3, false},
    };
    qz::CurrentTranseiveCallback = &GiveUpWhenTold;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::RelayScript s;
        s.password = kPassword;
        s.peerPort = terminalPort;
        s.answerUdpAt = 0;
        server.SetScript(s);
        const size_t punchedBefore = server.CountFromClients(12);
        const int connectionsBefore = server.Connections();
        g_giveUp = false;
        g_triesToPort = 0;
        g_refusalsLeft = c.refused;
        g_refusedPort = terminalPort;
        std::thread giveUp;
        if (!c.direct) {
            giveUp = std::thread([&] {
                Logged(12, true);
                g_giveUp = true;
            });
        }
        int status = -1;
        EXPECT_EQ(backend.Open(&status), c.direct ? 1 : 0);
        if (giveUp.joinable()) giveUp.join();
        g_refusedPort = 0;
        EXPECT_EQ(g_triesToPort.load(), c.direct ? c.refused + 1 : 3);
        if (c.direct) {
            EXPECT_EQ(status, 5);
            EXPECT_TRUE(relay.HasTakenSocket());
            // The worker has ended and closed its server connection; nothing was punched.
            EXPECT_TRUE(WaitUntil([&] { return server.OpenConnections() == 0; }));
            EXPECT_EQ(server.CountFromClients(12), punchedBefore);
            const int accepted = ::accept(listener, nullptr, nullptr);
            EXPECT_GE(accepted, 0);
            ::close(accepted);
        } else {
            EXPECT_GT(server.CountFromClients(12), punchedBefore);
        }
        EXPECT_EQ(server.Connections(), connectionsBefore + 1);
        relay.Stop();
    }
    ::close(listener);
}

TEST_F(RelayClient, TakenSocketMovesAtMost64KiBPerCall) {
    uint16_t listenerPort = 0;
    const int listener = LoopbackListener(listenerPort);
    fake::RelayScript s;
    s.password = kPassword;
    s.peerPort = listenerPort;
    server.SetScript(s);
    int status = -1;
    ASSERT_EQ(backend.Open(&status), 1);
    const int accepted = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    static std::vector<std::pair<int, int>> calls;
    calls.clear();
    qz::CurrentTranseiveCallback = [](int done, int total) {
        calls.emplace_back(done, total);
        return 1;
    };
    std::vector<uint8_t> big(70000, 0x5A), back(70000);
    std::thread reader([&] {
        size_t got = 0;
        while (got < back.size()) {
            const ssize_t n = ::recv(accepted, back.data() + got, back.size() - got, 0);
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
    });
    EXPECT_EQ(conn.WriteRaw(big.data(), 70000, 5000), 70000u);
    reader.join();
    EXPECT_EQ(back, big);
    ASSERT_FALSE(calls.empty());
    EXPECT_LE(calls.front().first, 65536);
    EXPECT_EQ(calls.back(), std::make_pair(70000, 70000));
    EXPECT_DOUBLE_EQ(conn.Progress(), 100.0);
    ::close(accepted);
    ::close(listener);
}

}  // namespace
