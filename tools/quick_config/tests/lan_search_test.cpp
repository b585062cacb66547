// The LAN search and apply over loopback UDP against the fake terminals' responder.
#include "lan_search.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "testing/lan_responder.h"

namespace zentrim {
namespace {

constexpr uint32_t kLoopback1 = 0x7F000001, kLoopback2 = 0x7F000002;

// The steady clock cannot be set back, so the time bounds hold even if the system time changes.
// duration_cast cuts toward zero: 1999.9 ms counts as 1999 and fails a lower bound of 2000.
int64_t MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
}

fake::LanIdentity Terminal(uint32_t low, uint32_t machine) {
    fake::LanIdentity id;
    id.uniqueLow = low;
    id.uniqueHigh = 1;
    id.machineId = machine;
    id.ip = 0xC0A80100 + machine;
    id.mask = 0xFFFFFF00;
    id.gateway = 0xC0A80101;
    id.port = 5005;
    id.firmware = "FW 2.31";
    return id;
}

class LanSearchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        port_ = responder_.Start();
        ASSERT_NE(port_, 0);
    }
    LanTargets From(std::vector<uint32_t> locals) const {
        return LanTargets{std::move(locals), kLoopback1, port_};
    }
    std::vector<DeviceDiscoverResponse> Search(const LanTargets& targets, uint32_t ms, int* count) {
        std::vector<DeviceDiscoverResponse> found;
        *count = SearchDevices(targets, ms,
                               [&](const DeviceDiscoverResponse& r) { found.push_back(r); });
        return found;
    }
    fake::LanResponder responder_;
    uint16_t port_ = 0;
};

TEST_F(LanSearchTest, RepliesAcceptedOrDropped) {
    struct Case {
        const char* name;
        std::vector<uint32_t> locals;
        size_t length;
        std::optional<uint32_t> firstWord;
        bool broadcast;
        int expected;
    };
    const Case cases[] = {
        {"two addresses, repeated answers", {kLoopback1, kLoopback2}, 136, {}, false, 1},
        {"100 bytes dropped", {kLoopback1}, 100, {}, false, 0},
        {"200 bytes, first 136 used", {kLoopback1}, 200, {}, false, 1},
        {"wrong first word dropped", {kLoopback1}, 136, 0xAA8FCB85u, false, 0},
        {"broadcast to 127.255.255.255", {kLoopback1}, 136, {}, true, 1},
    };
    responder_.AddIdentity(Terminal(0x0A0B0C0D, 7));
    // One responder serves all the cases, so each pass sets all three reply options again; an
    // empty firstWord also takes back the word an earlier case had set. The request counter runs
    // on through the cases, hence the difference from before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        responder_.SetReplyLength(c.length);
        responder_.SetFirstWord(c.firstWord);
        responder_.SetBroadcastReplies(c.broadcast);
        const size_t before = responder_.SearchRequests();
        int count = -1;
        const auto found = Search(From(c.locals), 1200, &count);
        EXPECT_EQ(count, c.expected);
        ASSERT_EQ(found.size(), static_cast<size_t>(c.expected));
        // Every round went out from every local address and was answered each time.
        EXPECT_GE(responder_.SearchRequests() - before, 2 * c.locals.size());
        if (!found.empty()) {
            EXPECT_EQ(found[0].UniqueIdLow, 0x0A0B0C0Du);
            EXPECT_EQ(found[0].MachineId, 7u);
            EXPECT_EQ(FirmwareText(found[0]), "FW 2.31");
        }
    }
}

TEST_F(LanSearchTest, EveryTerminalOnce) {
    responder_.AddIdentity(Terminal(1, 1));
    responder_.AddIdentity(Terminal(2, 2));
    int count = 0;
    const auto found = Search(From({kLoopback1}), 1200, &count);
    EXPECT_EQ(count, 2);
    ASSERT_EQ(found.size(), 2u);
    // Answers may arrive in either order, so the test adds the IDs: 1 + 2 is 3 either way, while
    // one terminal listed twice would give 2 or 4.
    EXPECT_EQ(found[0].UniqueIdLow + found[1].UniqueIdLow, 3u);
}

TEST(LanSearch, BroadcastReachesEveryTerminalOnThePort) {
    fake::LanResponder a, b;
    a.AddIdentity(Terminal(1, 1));
    b.AddIdentity(Terminal(2, 2));
    // The first responder starts with port 0 and the second with the port the first one returned,
    // because a broadcast goes to one port number and both have to be listening on it.
    const uint16_t port = a.StartShared("127.0.0.2", 0);
    ASSERT_NE(port, 0);
    ASSERT_EQ(b.StartShared("127.0.0.3", port), port);
    std::vector<uint32_t> machines;
    const int count = SearchDevices(LanTargets{{kLoopback1}, 0x7FFFFFFF, port}, 700,
                                    [&](const auto& r) { machines.push_back(r.MachineId); });
    EXPECT_EQ(count, 2);
    std::sort(machines.begin(), machines.end());
    EXPECT_EQ(machines, (std::vector<uint32_t>{1, 2}));
}

TEST_F(LanSearchTest, SearchTimesThatSendNothing) {
    responder_.AddIdentity(Terminal(1, 1));
    // Read as signed 32-bit numbers, 2147483648 is -2147483648 and 4294967295 is -1. These times,
    // like 0, are expected to end the search before its first request.
    for (uint32_t ms : {0u, 2147483648u, 4294967295u}) {
        SCOPED_TRACE(ms);
        const auto start = std::chrono::steady_clock::now();
        int count = -1;
        Search(From({kLoopback1}), ms, &count);
        EXPECT_EQ(count, 0);
        EXPECT_LT(MsSince(start), 1000);
    }
    // The predicate is watched for 300 ms rather than checked once, since a stray datagram may
    // reach the responder's records a little after SearchDevices has returned.
    EXPECT_FALSE(
        responder_.WaitFor([](const fake::LanResponder& r) { return !r.Requests().empty(); },
                           std::chrono::milliseconds(300)));
}

TEST_F(LanSearchTest, DefaultSearchSendsAboutFourTimes) {
    responder_.SetSilent(true);
    const auto start = std::chrono::steady_clock::now();
    int count = -1;
    Search(From({kLoopback1}), 2000, &count);
    const int64_t took = MsSince(start);
    EXPECT_EQ(count, 0);
    EXPECT_GE(took, 2000);  // the search time whole, never a part of a millisecond less
    EXPECT_LT(took, 4000);
    // The result of this wait is ignored: it only gives the responder time to record the last
    // request. The range below decides, four sends in 2000 ms being one about every 500 ms, with
    // one more or fewer allowed for timing.
    responder_.WaitFor([](const fake::LanResponder& r) { return r.SearchRequests() >= 4; });
    EXPECT_GE(responder_.SearchRequests(), 3u);
    EXPECT_LE(responder_.SearchRequests(), 5u);
}

TEST_F(LanSearchTest, SilentApplyFailsAfterFiveSeconds) {
    responder_.SetSilent(true);
    DeviceSetRequest request;
    request.UniqueIdLow = 5;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ApplyNetworkSettings(From({kLoopback1}), request), 0);
    const int64_t took = MsSince(start);
    EXPECT_GE(took, 5000);
    EXPECT_LT(took, 8000);
    responder_.WaitFor([](const fake::LanResponder& r) { return r.SetRequests() >= 10; });
    EXPECT_GE(responder_.SetRequests(), 9u);
    EXPECT_LE(responder_.SetRequests(), 11u);
}

TEST_F(LanSearchTest, ApplyThenSearchShowsTheNewIdentity) {
    responder_.AddIdentity(Terminal(0x0A0B0C0D, 7));
    DeviceSetRequest request;
    request.UniqueIdLow = 0x0A0B0C0D;
    request.UniqueIdHigh = 1;
    request.MachineId = 9;
    request.IpAddress = 0xC0A80132;
    request.SubnetMask = 0xFFFF0000;
    request.Gateway = 0xC0A80001;
    request.Port = 4370;
    request.Language = 3;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ApplyNetworkSettings(From({kLoopback1}), request), 1);
    // An answer ends the wait, so a successful apply takes well under the 5 s of a silent one.
    EXPECT_LT(MsSince(start), 3000);
    int count = 0;
    const auto found = Search(From({kLoopback1}), 700, &count);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].MachineId, 9u);
    EXPECT_EQ(AddressText(found[0].IpAddress), "192.168.001.050");
    EXPECT_EQ(AddressText(found[0].SubnetMask), "255.255.000.000");
    EXPECT_EQ(found[0].Port, 4370u);
    EXPECT_EQ(found[0].Language, 3u);
}

// A LAN host that answers the first search as fast as it can, each answer with a new unique
// ID, for at most 8 s or 400,000 answers.
class FloodingHost {
  public:
    // Binding with port 0 lets the system pick a free port, which getsockname reads back. port is
    // set only once all three calls have succeeded, so 0 tells the test that the host is not
    // running. The thread starts last, when the socket is ready for it.
    FloodingHost() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(kLoopback1);
        socklen_t len = sizeof a;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return;
        port = ntohs(a.sin_port);
        thread_ = std::thread([this] { Flood(); });
    }
    // The thread has to be joined before the socket is closed, since Flood uses the descriptor to
    // its end. stop_ is read only in the sending loop, so without a request the join waits for
    // poll to time out, up to 5 s.
    ~FloodingHost() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    uint16_t port = 0;

  private:
    void Flood() {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 5000) != 1) return;
        uint8_t request[2048];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        if (::recvfrom(fd_, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&from), &len) <
            0)
            return;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
        DeviceDiscoverResponse record{};
        for (uint32_t id = 1; id <= 400000 && !stop_ && std::chrono::steady_clock::now() < end;
             ++id) {
            // A new low half makes each record a different terminal, so none can be dropped as a
            // repeat.
            record.UniqueIdLow = id;
            const DiscoverBytes bytes = EncodeDiscoverResponse(record);
            ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&from), len);
        }
    }
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(LanSearch, AFloodOfNewTerminalsEndsAtTheSearchTimeWithTheListBounded) {
    FloodingHost host;
    ASSERT_NE(host.port, 0);
    bool full = false;
    int listed = 0;
    const auto start = std::chrono::steady_clock::now();
    const int count = SearchDevices(
        LanTargets{{kLoopback1}, kLoopback1, host.port}, 1000, [&](const auto&) { ++listed; },
        &full);
    const int64_t took = MsSince(start);
    // The two bounds hold the search to its 1000 ms: a full list must not end it early, and
    // answers that keep coming must not prolong it.
    EXPECT_GE(took, 1000);
    EXPECT_LT(took, 3000);  // not the 8 s the host goes on for
    EXPECT_EQ(count, kMaxDevicesListed);
    EXPECT_EQ(listed, kMaxDevicesListed);
    EXPECT_TRUE(full);
}

TEST_F(LanSearchTest, NoAddressListNoTraffic) {
    responder_.AddIdentity(Terminal(1, 1));
    int count = -1;
    std::vector<DeviceDiscoverResponse> found;
    count = SearchDevices(std::nullopt, 2000, [&](const auto& r) { found.push_back(r); });
    EXPECT_EQ(count, 0);
    EXPECT_EQ(ApplyNetworkSettings(std::nullopt, DeviceSetRequest{}), 0);
    EXPECT_TRUE(responder_.Requests().empty());
}

TEST(LanTargets, FromTheEnvironment) {
    ::setenv("ZENTRIM_SEARCH_FROM", "127.0.0.1,127.0.0.2", 1);
    ::setenv("ZENTRIM_SEARCH_TO", "127.0.0.1:30517", 1);
    auto targets = LanTargetsFromEnvironment();
    ASSERT_TRUE(targets);
    EXPECT_EQ(targets->localAddresses, (std::vector<uint32_t>{kLoopback1, kLoopback2}));
    EXPECT_EQ(targets->destination, kLoopback1);
    EXPECT_EQ(targets->port, 30517);
    // ZENTRIM_SEARCH_FROM still holds a good list here, so the refusal comes from the destination:
    // no port, an empty port, 70000 above 65535, a name instead of a dotted address, and port 0.
    for (const char* bad :
         {"127.0.0.1", "127.0.0.1:", "127.0.0.1:70000", "host:20517", "127.0.0.1:0"}) {
        ::setenv("ZENTRIM_SEARCH_TO", bad, 1);
        EXPECT_FALSE(LanTargetsFromEnvironment()) << bad;
    }
    ::setenv("ZENTRIM_SEARCH_TO", "127.0.0.1:30517", 1);
    ::setenv("ZENTRIM_SEARCH_FROM", "127.0.0.1,,", 1);
    // The destination is good again, so the empty entries after the commas are what is refused.
    EXPECT_FALSE(LanTargetsFromEnvironment());
    ::unsetenv("ZENTRIM_SEARCH_FROM");
    ::unsetenv("ZENTRIM_SEARCH_TO");
    // Unset, the real interfaces and the broadcast destination; nothing is sent here.
    targets = LanTargetsFromEnvironment();
    ASSERT_TRUE(targets);
    EXPECT_EQ(targets->destination, 0xFFFFFFFFu);
    EXPECT_EQ(targets->port, kLanPort);
}

}  // namespace
}  // namespace zentrim
