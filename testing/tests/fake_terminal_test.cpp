// The fake checked against frames written out by hand, so that it cannot share a mistake
// with the library it is meant to test.
#include "testing/fake_terminal.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "../src/little_endian.h"
#include "platform/byte_order.h"
#include "platform/steady_clock.h"

namespace {

using fake::Bytes;
using fake::Event;
using fake::Fault;
using fake::FaultSpec;
using std::chrono::milliseconds;

constexpr uint32_t kPassword = 0x12345678;

// A bare PC: raw bytes over loopback.
class Pc {
  public:
    // A constructor cannot use ASSERT, so the result of connect is kept for the test to check
    // through connected().
    explicit Pc(uint16_t port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof(to)) == 0;
    }
    ~Pc() { close(fd_); }
    Pc(const Pc&) = delete;
    Pc& operator=(const Pc&) = delete;

    bool connected() const { return connected_; }

    bool Send(const Bytes& b) {
        // A partial send counts as failure. MSG_NOSIGNAL turns a write to a closed peer into an
        // error instead of a SIGPIPE that would end the test program.
        return send(fd_, b.data(), b.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(b.size());
    }

    // Up to n bytes, whatever arrived within ms; closed_ tells whether the peer hung up.
    Bytes Recv(size_t n, int ms) {
        Bytes got;
        // One deadline covers the whole call, so bytes that trickle in cannot stretch it.
        auto deadline = std::chrono::steady_clock::now() + milliseconds(ms);
        while (got.size() < n) {
            const int64_t left = platform::MsLeft(deadline);
            if (left == 0) break;
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
            uint8_t buf[256];
            // Never reads past n: surplus bytes stay in the socket, where a later Recv(1, ...) can
            // find them.
            ssize_t k = recv(fd_, buf, std::min(sizeof(buf), n - got.size()), 0);
            // An orderly close gives 0 and a reset gives -1; both count as hung up. A mere
            // time-out leaves closed_ as it was.
            if (k <= 0) {
                closed_ = true;
                break;
            }
            got.insert(got.end(), buf, buf + k);
        }
        return got;
    }

    bool closed() const { return closed_; }

  private:
    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
};

bool Has(const std::vector<Event>& ev, Event::Kind kind) {
    for (const auto& e : ev) {
        if (e.kind == kind) return true;
    }
    return false;
}

// Machine 1, password 12345678h.
const Bytes kProbe = {0x55, 0xAA, 0x01, 0x00, 0x79, 0x19, 0x51, 0x00,
                      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE3, 0x01};
// The first eight bytes sum to 0x1E4 and the password's four to 0x114, together 0x2F8, stored low
// byte first as F8 02.
const Bytes kLoginRight = {0x55, 0xAA, 0x01, 0x00, 0x79, 0x19, 0x52, 0x00,
                           0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0xF8, 0x02};
const Bytes kLoginWrong = {0x55, 0xAA, 0x01, 0x00, 0x79, 0x19, 0x52, 0x00,
                           0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE4, 0x01};
// A code the terminal has no handler for by default; the scripted test below installs one for it.
const Bytes kUnknown60 = {0x55, 0xAA, 0x01, 0x00, 0x79, 0x19, 0x60, 0x00,
                          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF2, 0x01};
// The sum is right for these bytes, so only the machine id can make the terminal turn the frame
// away.
const Bytes kProbeOf2 = {0x55, 0xAA, 0x02, 0x00, 0x79, 0x19, 0x51, 0x00,
                         0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE4, 0x01};

// The result is in bytes 4 and 5. The marker bytes add up to 0xFF, the id and the result add 1
// each: 0x101.
const Bytes kAck1 = {0x5A, 0xA5, 0x01, 0x00, 0x01, 0x00, 0x01, 0x01};
const Bytes kAck0 = {0x5A, 0xA5, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01};
// The result is at offset 6 and the 32-bit value at offset 8; bytes 4 and 5 stay zero.
const Bytes kExe1 = {0xAA, 0x55, 0x01, 0x00, 0x00, 0x00, 0x01,
                     0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01};
const Bytes kExe0 = {0xAA, 0x55, 0x01, 0x00, 0x00, 0x00, 0x00,
                     0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};

Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The faults are used up in order, one for each frame the terminal sends, so a leading None lets
// the first frame through unharmed.
struct ClassicCase {
    const char* name;
    std::vector<FaultSpec> faults;
    Bytes request;
    Bytes reply;
    bool hangsUp = false;
};

TEST(FakeTerminal, AnswersClassicCommandsByteForByte) {
    // Only the wrong sum case breaks the checksum: 02 01 in place of 01 01. The other id case
    // carries a sum that fits its new id, 0x102, and swapping the marker bytes leaves the sum at
    // 0x101. With drop, the acknowledgement vanishes but the result frame still follows.
    const std::vector<ClassicCase> cases = {
        {"probe", {}, kProbe, kAck1},
        {"login right", {}, kLoginRight, Cat(kAck1, kExe1)},
        {"login wrong", {}, kLoginWrong, Cat(kAck1, kExe0)},
        {"unknown command", {}, kUnknown60, kAck0},
        {"refuse", {{Fault::Refuse}}, kProbe, kAck0},
        {"truncate", {{Fault::Truncate}}, kProbe, {0x5A, 0xA5, 0x01, 0x00}},
        {"wrong sum",
         {{Fault::WrongSum}},
         kProbe,
         {0x5A, 0xA5, 0x01, 0x00, 0x01, 0x00, 0x02, 0x01}},
        {"other id on the second frame",
         {{Fault::None}, {Fault::OtherId}},
         kLoginRight,
         Cat(kAck1,
             {0xAA, 0x55, 0x02, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x01})},
        {"wrong marker",
         {{Fault::WrongMarker}},
         kProbe,
         {0xA5, 0x5A, 0x01, 0x00, 0x01, 0x00, 0x01, 0x01}},
        {"drop", {{Fault::Drop}}, kLoginRight, kExe1},
        {"delay", {{Fault::Delay, 50}}, kProbe, kAck1},
        {"close", {{Fault::Close}}, kProbe, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake::FakeTerminal t({.machineId = 1, .password = kPassword});
        // Queued before the terminal listens, so the faults are in place when the first frame goes
        // out.
        for (const auto& f : c.faults) t.InjectFault(f);
        uint16_t port = t.Listen();
        ASSERT_NE(port, 0);
        Pc pc(port);
        ASSERT_TRUE(pc.connected());
        ASSERT_TRUE(pc.Send(c.request));
        EXPECT_EQ(pc.Recv(c.reply.size(), 2000), c.reply);
        // Nothing beyond the expected bytes.
        EXPECT_TRUE(pc.Recv(1, 100).empty());
        // In the close case the expected reply is empty and the first Recv returns without
        // touching the socket. It is the one-byte Recv above that notices the hang-up, so this
        // check has to come after it.
        EXPECT_EQ(pc.closed(), c.hangsUp);
        auto ev = t.Events();
        // At least two, since a login may record more events than the connection and the command.
        ASSERT_GE(ev.size(), 2u);
        EXPECT_EQ(ev[0].kind, Event::Connected);
        EXPECT_EQ(ev[1].kind, Event::CommandReceived);
        // Byte 6 is the low half of the command code; the high half is zero in these requests.
        EXPECT_EQ(ev[1].cmd.code, c.request[6]);
        EXPECT_FALSE(ev[1].cmd.extended);
    }
}

TEST(FakeTerminal, IgnoresAnotherMachineAndResyncs) {
    fake::FakeTerminal t({.machineId = 1});
    Pc pc(t.Listen());
    ASSERT_TRUE(pc.connected());
    ASSERT_TRUE(pc.Send(kProbeOf2));
    EXPECT_TRUE(pc.Recv(1, 300).empty());
    // Waits for the event, as silence on the wire alone would not show that the frame was seen and
    // rejected.
    EXPECT_TRUE(t.WaitFor([](const auto& ev) { return Has(ev, Event::BadFrame); }));
    EXPECT_FALSE(Has(t.Events(), Event::CommandReceived));
    // The link stays usable.
    ASSERT_TRUE(pc.Send(kProbe));
    // This answer comes only if the terminal dropped the foreign frame whole and found the start
    // of the next one.
    EXPECT_EQ(pc.Recv(kAck1.size(), 2000), kAck1);
}

// Awake, the terminal takes a command that follows its answer at once, one that comes after
// the awake time, one that trickles in; the PC closing and the terminal's stop end it as ever.
TEST(FakeTerminal, AwakeForTheNextCommand) {
    fake::FakeTerminal t({.machineId = 1});
    t.SetAwake(std::chrono::milliseconds(20));
    Pc pc(t.Listen());
    ASSERT_TRUE(pc.connected());
    ASSERT_TRUE(pc.Send(kProbe));
    EXPECT_EQ(pc.Recv(kAck1.size(), 2000), kAck1);
    ASSERT_TRUE(pc.Send(kProbe));
    EXPECT_EQ(pc.Recv(kAck1.size(), 2000), kAck1);
    // Well past the 20 ms awake time, so this command finds the terminal back in its ordinary
    // wait.
    usleep(50'000);
    ASSERT_TRUE(pc.Send(kProbe));
    EXPECT_EQ(pc.Recv(kAck1.size(), 2000), kAck1);
    // Sixteen bytes at 3 ms each take at least 48 ms, so the awake time also runs out in the
    // middle of the command.
    for (uint8_t b : kProbe) {
        ASSERT_TRUE(pc.Send({b}));
        usleep(3'000);
    }
    EXPECT_EQ(pc.Recv(kAck1.size(), 2000), kAck1);
    EXPECT_TRUE(pc.Recv(1, 100).empty());
    int commands = 0;
    for (const Event& e : t.Events()) commands += e.kind == Event::CommandReceived;
    // Two sent back to back, one after the pause and one in single bytes; the trickled one must
    // count once.
    EXPECT_EQ(commands, 4);

    const auto stopping = std::chrono::steady_clock::now();
    t.Stop();
    // The PC is still connected here, so stopping must not wait for it to hang up.
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::seconds(1));
    EXPECT_TRUE(pc.Recv(1, 500).empty());
    EXPECT_TRUE(pc.closed());
}

struct ExtendedCase {
    const char* name;
    Bytes block;    // the password, scrambled
    Bytes trailer;  // scrambled
    Bytes answer;   // scrambled
    Event::Kind outcome;
};

TEST(FakeTerminal, ExtendedLoginScramblesWithPassword) {
    // Key 12345678h: every byte i goes out XOR 78 56 34 12 [i mod 4].
    const Bytes command = {0x2D, 0xFC, 0x35, 0x12, 0x2A, 0x56, 0x34, 0x12, 0xB4, 0x9A, 0xDE, 0x10};
    // Unscrambled, the command is 55 AA 01 00 52 00 00 00 CC CC EA 02, and this reply differs only
    // in its marker, AA 55. Both markers add up to 0xFF, so the sum 0x2EA is the same and so are
    // the other ten bytes.
    const Bytes firstAck = {0xD2, 0x03, 0x35, 0x12, 0x2A, 0x56, 0x34, 0x12, 0xB4, 0x9A, 0xDE, 0x10};
    // The password scrambled with itself gives four zeros, while the wrong block stands for
    // password 0. The trailer's value is the sum of the plain block: 0x78 + 0x56 + 0x34 + 0x12 =
    // 0x114, seen as 6C 57 once scrambled, or 0 for the wrong one. The answer starts with AA 55
    // and value 1 when accepted, A5 5A and value 0 when refused.
    const std::vector<ExtendedCase> cases = {
        {"right password",
         {0x00, 0x00, 0x00, 0x00},
         {0x22, 0xF3, 0x35, 0x12, 0x6C, 0x57, 0x34, 0x12, 0xB4, 0x9A, 0x99, 0x10},
         {0xD2, 0x03, 0x35, 0x12, 0x79, 0x56, 0x34, 0x12, 0xB4, 0x9A, 0xAD, 0x10},
         Event::LoginAccepted},
        {"wrong password",
         {0x78, 0x56, 0x34, 0x12},
         {0x22, 0xF3, 0x35, 0x12, 0x78, 0x56, 0x34, 0x12, 0xB4, 0x9A, 0xAC, 0x10},
         {0xDD, 0x0C, 0x35, 0x12, 0x78, 0x56, 0x34, 0x12, 0xB4, 0x9A, 0xAC, 0x10},
         Event::LoginRefused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake::FakeTerminal t({.machineId = 1, .password = kPassword});
        Pc pc(t.Listen());
        ASSERT_TRUE(pc.connected());
        ASSERT_TRUE(pc.Send(command));
        EXPECT_EQ(pc.Recv(firstAck.size(), 2000), firstAck);
        // Block and trailer go out in one send, so the terminal has to split them by length and
        // not by how they arrive.
        ASSERT_TRUE(pc.Send(Cat(c.block, c.trailer)));
        EXPECT_EQ(pc.Recv(c.answer.size(), 2000), c.answer);
        auto ev = t.Events();
        // Connected, the command, the data block and the outcome; the terminal must have recorded
        // all four by the time its answer is read.
        ASSERT_EQ(ev.size(), 4u);
        EXPECT_EQ(ev[1].kind, Event::CommandReceived);
        EXPECT_TRUE(ev[1].cmd.extended);
        EXPECT_EQ(ev[1].cmd.code, 0x52);
        EXPECT_EQ(ev[2].kind, Event::DataReceived);
        EXPECT_EQ(ev[2].size, 4u);
        EXPECT_EQ(ev[3].kind, c.outcome);
    }
}

TEST(FakeTerminal, ScriptedHandlerRunsItsPhases) {
    fake::FakeTerminal t({.machineId = 1});
    // Installing a handler replaces the refusal that code 0x60 gets otherwise. The phases run in
    // the order listed, after the acknowledgement.
    t.SetHandler(
        0x60, fake::Scripted({.ack = 1,
                              .phases = {
                                  {.kind = fake::Phase::RecvBig, .bytes = {}, .length = 3},
                                  {.kind = fake::Phase::Exe, .result = 1, .value = 3, .bytes = {}},
                                  {.kind = fake::Phase::SendFrame, .bytes = {0x09}},
                              }}));
    Pc pc(t.Listen());
    ASSERT_TRUE(pc.connected());
    // Marker, id 1, payload 01 02 03, then the sum: 0xFF + 1 + 6 = 0x106.
    const Bytes data = {0x5A, 0xA5, 0x01, 0x00, 0x01, 0x02, 0x03, 0x06, 0x01};
    // The data follows the command without waiting for the acknowledgement, so the terminal must
    // take just the 16 command bytes and leave the rest for the receiving phase.
    ASSERT_TRUE(pc.Send(Cat(kUnknown60, data)));
    const Bytes reply = Cat(Cat(kAck1, {0xAA, 0x55, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x03, 0x00,
                                        0x00, 0x00, 0x04, 0x01}),
                            {0xA5, 0x5A, 0x01, 0x00, 0x09, 0x09, 0x01});
    EXPECT_EQ(pc.Recv(reply.size(), 2000), reply);
    auto ev = t.Events();
    // The result frame and the data frame sent to the PC add no events of their own.
    ASSERT_EQ(ev.size(), 3u);
    EXPECT_EQ(ev[2].kind, Event::DataReceived);
    // The size counts the payload alone, without the six bytes of marker, id and sum.
    EXPECT_EQ(ev[2].size, 3u);
}

TEST(FakeTerminal, LittleEndianValues) {
    const struct {
        uint32_t value;
        Bytes bytes;  // written out by hand, lowest first
    } cases[] = {
        {0x00000000, {0x00, 0x00, 0x00, 0x00}},
        {0x000000FF, {0xFF, 0x00, 0x00, 0x00}},
        {0x12345678, {0x78, 0x56, 0x34, 0x12}},
        {0xFEDCBA98, {0x98, 0xBA, 0xDC, 0xFE}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(fake::le::Bytes32(c.value), c.bytes);
        EXPECT_EQ(platform::GetLe32(c.bytes.data()), c.value);
        Bytes low(2);
        // The cast keeps the low half: 0x12345678 is stored as 78 56, and the check after it reads
        // 0x1234 from the upper two bytes.
        platform::PutLe16(low.data(), static_cast<uint16_t>(c.value));
        EXPECT_EQ(low, Bytes(c.bytes.begin(), c.bytes.begin() + 2));
        EXPECT_EQ(platform::GetLe16(c.bytes.data() + 2), static_cast<uint16_t>(c.value >> 16));
        // Starts with one byte in place, so the append has to write at offset 1 and not at the
        // front.
        Bytes after = {0xAA};
        fake::le::Append32(after, c.value);
        EXPECT_EQ(after, Cat({0xAA}, c.bytes));  // what was there stays first
    }
}

}  // namespace
