/*
 * Sends a request over UDP from a set of local addresses and gathers the answers until a time
 * limit. LanTargetsFromEnvironment yields the addresses and the destination; SearchDevices and
 * ApplyNetworkSettings each open BroadcastSockets from them and give RunRounds an encoded packet
 * and a callback. RunRounds alternates sending and receiving, and the callback decides when to
 * stop: a search uses its whole time, a setting ends at the first acknowledgement. Both block the
 * calling thread, and missing targets give 0.
 */
#include "lan_search.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <set>
#include <utility>

#include "platform/steady_clock.h"

namespace zentrim {

namespace {

using Clock = std::chrono::steady_clock;

// UDP may lose a packet, so the request is repeated; the 5000 ms of a setting allow at most ten
// sends, at 0, 500 and so on up to 4500 ms.
constexpr auto kResend = std::chrono::milliseconds(500);
constexpr int32_t kApplyTimeMs = 5000;
// Replies are read whole into this; longer datagrams are cut, which still accepts them.
constexpr size_t kReceiveBytes = 2048;

// Takes address and port in host order, first octet in the top byte, and is where they turn into
// network order.
sockaddr_in Ipv4(uint32_t address, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    a.sin_port = htons(port);
    return a;
}

// Returns a bound socket that the caller must close, or -1 with nothing left open. Port 0 lets the
// system choose one. The socket is non-blocking so that Receive can read until nothing is left.
int OpenUdp(uint32_t address, uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    const int on = 1;
    const sockaddr_in a = Ipv4(address, port);
    // Both options matter: without SO_BROADCAST the system refuses to send to a broadcast address,
    // and SO_REUSEADDR, set before bind on both sockets, lets the wildcard socket share the port
    // of the unicast one.
    if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A socket per local address sends and takes the replies addressed to it. Linux gives a
// socket bound to a unicast address no broadcasts, so a wildcard socket on the same port
// takes the replies that terminals broadcast back.
class BroadcastSockets {
  public:
    // An address that cannot be opened is skipped and the others still work. getsockname finds the
    // port the system chose, which the wildcard socket needs; if that second socket fails, the
    // sender still takes replies addressed to it.
    explicit BroadcastSockets(const LanTargets& targets)
        : destination_(Ipv4(targets.destination, targets.port)) {
        for (uint32_t local : targets.localAddresses) {
            const int fd = OpenUdp(local, 0);
            if (fd < 0) continue;
            sockaddr_in bound{};
            socklen_t len = sizeof bound;
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
            senders_.push_back(fd);
            fds_.push_back(fd);
            const int wildcard = OpenUdp(INADDR_ANY, ntohs(bound.sin_port));
            if (wildcard >= 0) fds_.push_back(wildcard);
        }
    }
    ~BroadcastSockets() {
        // Every sender is in fds_ too, so closing fds_ alone closes each socket once.
        for (int fd : fds_) ::close(fd);
    }
    BroadcastSockets(const BroadcastSockets&) = delete;
    BroadcastSockets& operator=(const BroadcastSockets&) = delete;

    // Errors of sending are left for the next round.
    void SendAll(const uint8_t* bytes, size_t size) {
        for (int fd : senders_)
            ::sendto(fd, bytes, size, 0, reinterpret_cast<const sockaddr*>(&destination_),
                     sizeof destination_);
    }

    // Waits until `until` for datagrams and hands each one from an IPv4 sender to take; stops
    // early when take returns true. It never goes past `until`, however fast datagrams come.
    bool Receive(Clock::time_point until, const std::function<bool(const uint8_t*, size_t)>& take) {
        std::vector<pollfd> polls;
        for (int fd : fds_) polls.push_back({fd, POLLIN, 0});
        // A timeout and an error both come back as false, and RunRounds then looks at the clock
        // again. With no sockets at all, poll simply sleeps out the time.
        if (::poll(polls.data(), polls.size(), platform::PollMsLeft(until)) <= 0) return false;
        uint8_t buffer[kReceiveBytes];
        for (const pollfd& p : polls) {
            if (!(p.revents & POLLIN)) continue;
            // One poll can announce several waiting datagrams, so each ready socket is drained,
            // with the clock checked before each read.
            while (Clock::now() < until) {
                sockaddr_storage from{};
                socklen_t fromLen = sizeof from;
                const ssize_t n = ::recvfrom(p.fd, buffer, sizeof buffer, 0,
                                             reinterpret_cast<sockaddr*>(&from), &fromLen);
                // Normally means the queue is empty, as the socket does not block.
                if (n < 0) break;
                if (from.ss_family != AF_INET || fromLen != sizeof(sockaddr_in)) continue;
                if (take(buffer, static_cast<size_t>(n))) return true;
            }
        }
        return false;
    }

  private:
    sockaddr_in destination_;
    std::vector<int> senders_;
    std::vector<int> fds_;
};

// Sends every 500 ms (first at once) and waits in poll until the next send or the end;
// take returns true to finish early. Returns whether take finished it.
bool RunRounds(BroadcastSockets& sockets, int32_t limitMs, const uint8_t* bytes, size_t size,
               const std::function<bool(const uint8_t*, size_t)>& take) {
    // A limit of 0 or less makes the end equal to the start, so the loop returns before its first
    // send.
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(std::max(limitMs, 0));
    Clock::time_point nextSend = Clock::now();
    for (;;) {
        const Clock::time_point now = Clock::now();
        if (now >= end) return false;
        if (now >= nextSend) {
            sockets.SendAll(bytes, size);
            // Counted from the present moment, not from the planned one, so a late round is not
            // followed by a burst of sends.
            nextSend = now + kResend;
        }
        // Waits for whichever comes first: with a limit of 1200 ms, sends go out at about 0, 500
        // and 1000 ms and the last wait is some 200 ms.
        if (sockets.Receive(std::min(nextSend, end), take)) return true;
    }
}

// Returns the IPv4 address of every interface that has one, loopback included, in host order.
std::optional<std::vector<uint32_t>> InterfaceAddresses() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return std::nullopt;
    std::vector<uint32_t> out;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        // getifaddrs may list an interface without an address, so the pointer is tested before the
        // family.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        out.push_back(ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr));
    }
    ::freeifaddrs(list);
    return out;
}

std::optional<uint32_t> ParseAddress(const std::string& text) {
    in_addr a{};
    if (::inet_pton(AF_INET, text.c_str(), &a) != 1) return std::nullopt;
    return ntohl(a.s_addr);
}

}  // namespace

std::optional<std::vector<uint32_t>> ParseAddressList(const std::string& text) {
    std::vector<uint32_t> out;
    size_t from = 0;
    for (;;) {
        const size_t comma = text.find(',', from);
        // For the last item comma is npos, and the oversized count makes substr take the rest of
        // the text.
        auto address = ParseAddress(text.substr(from, comma - from));
        if (!address) return std::nullopt;
        out.push_back(*address);
        if (comma == std::string::npos) return out;
        from = comma + 1;
    }
}

std::optional<std::pair<uint32_t, uint16_t>> ParseDestination(const std::string& text) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) return std::nullopt;
    auto address = ParseAddress(text.substr(0, colon));
    const std::string port = text.substr(colon + 1);
    if (!address || port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    // At most five digits get here, so the value is no more than 99999 and cannot overflow before
    // the range check.
    const unsigned long value = std::strtoul(port.c_str(), nullptr, 10);
    if (value == 0 || value > 0xFFFF) return std::nullopt;
    return std::make_pair(*address, static_cast<uint16_t>(value));
}

// An unset or empty variable selects the default. A malformed one yields nothing instead of
// falling back, so the operations then return 0.
std::optional<LanTargets> LanTargetsFromEnvironment() {
    LanTargets targets;
    const char* from = std::getenv("ZENTRIM_SEARCH_FROM");
    auto addresses = from && *from ? ParseAddressList(from) : InterfaceAddresses();
    if (!addresses) return std::nullopt;
    targets.localAddresses = *addresses;
    if (const char* to = std::getenv("ZENTRIM_SEARCH_TO"); to && *to) {
        auto destination = ParseDestination(to);
        if (!destination) return std::nullopt;
        targets.destination = destination->first;
        targets.port = destination->second;
    }
    return targets;
}

int SearchDevices(const std::optional<LanTargets>& targets, uint32_t searchTimeMs,
                  const DeviceFound& found, bool* listFull) {
    if (listFull) *listFull = false;
    if (!targets) return 0;
    BroadcastSockets sockets(*targets);
    const SearchRequestBytes request = EncodeSearchRequest();
    // Terminals may answer every round, and on more than one socket; both words of the unique ID
    // together decide whether a record is new.
    std::set<std::pair<uint32_t, uint32_t>> seen;
    int count = 0;
    // The search time is a signed count: one with the top bit set searches not at all.
    RunRounds(sockets, static_cast<int32_t>(searchTimeMs), request.data(), request.size(),
              [&](const uint8_t* bytes, size_t size) {
                  auto record = DecodeDiscoverResponse(bytes, size);
                  if (!record || seen.contains({record->UniqueIdLow, record->UniqueIdHigh}))
                      return false;
                  // Repeats were dropped above, so the flag is set only when a further, unlisted
                  // terminal answers after the list is full.
                  if (count == kMaxDevicesListed) {
                      if (listFull) *listFull = true;
                      return false;
                  }
                  seen.emplace(record->UniqueIdLow, record->UniqueIdHigh);
                  ++count;
                  // Runs inside the receive loop, so time spent in the callback comes out of the
                  // search time.
                  found(*record);
                  return false;
              });
    return count;
}

// Returns 1 once an acknowledgement arrives and 0 when time runs out. The same request is resent
// until then, so a terminal may receive it several times.
int ApplyNetworkSettings(const std::optional<LanTargets>& targets,
                         const DeviceSetRequest& request) {
    if (!targets) return 0;
    BroadcastSockets sockets(*targets);
    const SetRequestBytes bytes = EncodeSetRequest(request);
    // Any terminal's acknowledgement counts: the protocol carries no proof of who answered.
    return RunRounds(sockets, kApplyTimeMs, bytes.data(), bytes.size(),
                     [](const uint8_t* reply, size_t size) { return IsSetAck(reply, size); })
               ? 1
               : 0;
}

}  // namespace zentrim
