// Frame layer against hand-worked byte vectors, over a socket pair standing in for the wire.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "comm_base.h"
#include "link_api.h"
#include "link_test_util.h"
#include "tcp_transport.h"
#include "trace.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A CComm on a TCP link whose far end is a socket the test reads and writes directly.
class Wire : public ::testing::Test {
  protected:
    void SetUp() override { Attach(1, 0); }
    // CompanyMark is a global that some tests set. Left in place, it would change the extended
    // frames of the tests after them.
    void TearDown() override {
        comm.reset();
        if (peer >= 0) ::close(peer);
        qz::CompanyMark = 0;
    }
    // Starts over with a new socket pair: one end goes to the link and the test keeps the other.
    // Tests also call it midway, for another password or to be rid of unread bytes.
    void Attach(uint16_t id, uint32_t password) {
        comm.reset();
        if (peer >= 0) ::close(peer);
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        comm = std::make_unique<qz::CComm>(id, password);
        comm->Use<qz::TcpTransport>().Adopt(fds[0]);
        peer = fds[1];
    }
    // Queues what the terminal answers before the PC asks.
    void Answer(const Bytes& bytes) {
        // The socket buffers the bytes, so an answer can be written before the question and the
        // test needs no second thread.
        ASSERT_EQ(::write(peer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Everything the PC has written so far.
    Bytes Sent() {
        // Larger than the longest message sent here, which is 33871 bytes with its framing. What
        // is returned is also removed, so the next call shows only newer bytes.
        Bytes out(70000);
        const ssize_t n = ::recv(peer, out.data(), out.size(), MSG_DONTWAIT);
        // With nothing written, recv fails instead of waiting, and the result is empty. Tests use
        // this to show that a call sent nothing.
        out.resize(n > 0 ? n : 0);
        return out;
    }
    std::unique_ptr<qz::CComm> comm;
    int peer = -1;
};

// Marker, machine number, result and sum, each two bytes with the low one first. The sum adds up
// the bytes before it: 5A + A5 + 01 + 01 = 0x101.
const Bytes kAckOk = {0x5A, 0xA5, 0x01, 0x00, 0x01, 0x00, 0x01, 0x01};

TEST_F(Wire, ProbeFrameOfMachineOne) {
    Answer(kAckOk);
    EXPECT_EQ(comm->Probe(), 1);
    // The sum covers the 14 bytes before it: FF for the marker, then 01 + 79 + 19 + 51, gives
    // 0x1E3.
    EXPECT_EQ(Sent(), (Bytes{0x55, 0xAA, 0x01, 0x00, 0x79, 0x19, 0x51, 0x00, 0x00, 0x00, 0x00, 0x00,
                             0x00, 0x00, 0xE3, 0x01}));
}

// Login(1) takes the classic form. The password travels readable in bytes 8 to 11, low byte first,
// and raises the sum to 0x2F8.
TEST_F(Wire, ClassicLoginSendsPasswordInCommandAndReadsResult) {
    Attach(1, 0x12345678);
    Answer(kAckOk);
    Answer({0xAA, 0x55, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01});
    EXPECT_EQ(comm->Login(1), 1);
    EXPECT_EQ(Sent(), (Bytes{0x55, 0xAA, 0x01, 0x00, 0x79, 0x19, 0x52, 0x00, 0x78, 0x56, 0x34, 0x12,
                             0x00, 0x00, 0xF8, 0x02}));
}

// The acknowledgement accepts the command, yet the login fails: the verdict is in the result frame
// that follows.
TEST_F(Wire, ClassicLoginRefusedByResultZero) {
    Answer(kAckOk);
    Answer({0xAA, 0x55, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01});
    EXPECT_EQ(comm->Login(1), 0);
}

TEST_F(Wire, AcknowledgementChecks) {
    struct Case {
        const char* what;
        Bytes ack;
        int expected;
    };
    // Apart from the wrong sum and the short one, the refused frames carry a correct sum, so it is
    // the field named that gets them refused. A result of 2 shows that just 1 is accepted, not any
    // non-zero value.
    const Case cases[] = {
        {"accepting", kAckOk, 1},
        {"result 0", {0x5A, 0xA5, 0x01, 0x00, 0x00, 0x00, 0x00, 0x01}, 0},
        {"result 2", {0x5A, 0xA5, 0x01, 0x00, 0x02, 0x00, 0x02, 0x01}, 0},
        {"wrong sum", {0x5A, 0xA5, 0x01, 0x00, 0x01, 0x00, 0x02, 0x01}, 0},
        {"other machine", {0x5A, 0xA5, 0x02, 0x00, 0x01, 0x00, 0x02, 0x01}, 0},
        {"swapped marker", {0xA5, 0x5A, 0x01, 0x00, 0x01, 0x00, 0x01, 0x01}, 0},
        {"short", {0x5A, 0xA5, 0x01, 0x00, 0x01, 0x00, 0x01}, 0},
    };
    for (const Case& c : cases) {
        // A new pair per case, since bytes of a refused acknowledgement could otherwise be read as
        // part of the next.
        Attach(1, 0);
        Answer(c.ack);
        EXPECT_EQ(comm->SendCommand(0x10, 0, 0, 100), c.expected) << c.what;
    }
}

TEST_F(Wire, ResultFrame) {
    // The result is at bytes 6 and 7 and the value at 8 to 11: 0x100 for marker and machine, plus
    // 05 + 78 + 56 + 34 + 12, is 0x219.
    Answer({0xAA, 0x55, 0x01, 0x00, 0x00, 0x00, 0x05, 0x00, 0x78, 0x56, 0x34, 0x12, 0x19, 0x02});
    int16_t result = 0;
    int32_t value = 0;
    EXPECT_EQ(comm->RecExeResult(&result, &value, 100), 1);
    EXPECT_EQ(result, 5);
    EXPECT_EQ(value, 0x12345678);

    // The result is signed; bytes 4-5 are not examined.
    Answer({0xAA, 0x55, 0x01, 0x00, 0x77, 0x77, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xEC, 0x03});
    // The two 77 bytes still count in the sum: 0x100 + 0xEE + 0x1FE = 0x3EC.
    EXPECT_EQ(comm->RecExeResult(&result, &value, 100), 1);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(value, 0);
}

TEST_F(Wire, ResultWithWrongSumLeavesOutputsZero) {
    Answer({0xAA, 0x55, 0x01, 0x00, 0x00, 0x00, 0x05, 0x00, 0x78, 0x56, 0x34, 0x12, 0x18, 0x02});
    // Both start at 9, so the zeros checked below come from the failed call. The frame's sum is
    // one too low, 0x218 for 0x219.
    int16_t result = 9;
    int32_t value = 9;
    EXPECT_EQ(comm->RecExeResult(&result, &value, 100), 0);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(value, 0);
}

TEST_F(Wire, DataFrames) {
    const uint8_t payload[] = {1, 2, 3};
    EXPECT_EQ(comm->SendData(payload, 3, 100), 1);
    EXPECT_EQ(Sent(), (Bytes{0x5A, 0xA5, 0x01, 0x00, 0x01, 0x02, 0x03, 0x06, 0x01}));

    // An empty frame is valid and still goes out as marker, machine and sum; with length 0 the
    // pointer may be null.
    EXPECT_EQ(comm->SendData(nullptr, 0, 100), 1);
    EXPECT_EQ(Sent(), (Bytes{0x5A, 0xA5, 0x01, 0x00, 0x00, 0x01}));

    Bytes big(1021, 0x11);
    // 1020 payload bytes are the most a frame holds. One more is refused before a byte reaches the
    // wire.
    EXPECT_EQ(comm->SendData(big.data(), 1021, 100), 0);
    EXPECT_TRUE(Sent().empty());
    // Unlike SendData, a big message of length 0 succeeds without sending a frame.
    EXPECT_EQ(comm->SendBigData(nullptr, 0, 100), 1);
    EXPECT_TRUE(Sent().empty());
}

TEST_F(Wire, SingleFrameReadNeedsTheInboundMarker) {
    uint8_t out[3] = {};
    Answer({0xA5, 0x5A, 0x01, 0x00, 0x07, 0x08, 0x09, 0x18, 0x01});
    EXPECT_EQ(comm->RecData(out, 3, 100), 1);
    EXPECT_EQ(Bytes(out, out + 3), (Bytes{7, 8, 9}));

    // The marker of the PC's own frames is refused here.
    Answer({0x5A, 0xA5, 0x01, 0x00, 0x07, 0x08, 0x09, 0x18, 0x01});
    EXPECT_EQ(comm->RecData(out, 3, 100), 0);

    uint8_t big[1021];
    // The limit of 1020 holds for reading a single frame too.
    EXPECT_EQ(comm->RecData(big, 1021, 100), 0);
}

// Big data: chunks of 1020 payload bytes, each a frame with marker 5A A5.
Bytes Chunk(uint16_t id, const Bytes& payload) {
    Bytes f = {0x5A, 0xA5, static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8)};
    f.insert(f.end(), payload.begin(), payload.end());
    // Summed wide, but two bytes are kept, so long payloads wrap at 65536. For 1020 bytes of B2
    // the total is 181816, which leaves 50744, sent as 38 C6.
    uint32_t sum = 0;
    for (uint8_t b : f) sum += b;
    f.push_back(static_cast<uint8_t>(sum));
    f.push_back(static_cast<uint8_t>(sum >> 8));
    return f;
}

TEST_F(Wire, BigDataIsCutIntoChunksOf1020) {
    // Two full chunks and one byte over: the last frame is 7 bytes long, 6 of them framing.
    Bytes payload(2041);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 7);
    EXPECT_EQ(comm->SendBigData(payload.data(), 2041, 1000), 1);
    Bytes expected = Chunk(1, Bytes(payload.begin(), payload.begin() + 1020));
    const Bytes second = Chunk(1, Bytes(payload.begin() + 1020, payload.begin() + 2040));
    const Bytes third = Chunk(1, Bytes(payload.begin() + 2040, payload.end()));
    expected.insert(expected.end(), second.begin(), second.end());
    expected.insert(expected.end(), third.begin(), third.end());
    EXPECT_EQ(Sent(), expected);
    EXPECT_EQ(expected.size(), 1026u + 1026u + 7u);
}

TEST_F(Wire, BigDataOfAnyLengthIsTheSameChunksInOrder) {
    // Around the frames a stream link joins into one write (16), so every join is crossed.
    for (const size_t length :
         {1u, 1020u, 1021u, 16u * 1020u, 16u * 1020u + 1u, 33u * 1020u + 7u}) {
        Bytes payload(length);
        // Each chunk begins with a different value: 0, then 205, then 154. Chunks swapped or
        // repeated at a join would show. The longest message has 34 chunks, so it is joined as 16,
        // 16 and 2.
        for (size_t i = 0; i < length; ++i) payload[i] = static_cast<uint8_t>(i * 13 + i / 1020);
        Bytes expected;
        for (size_t at = 0; at < length; at += 1020) {
            const Bytes chunk = Chunk(
                1, Bytes(payload.begin() + at, payload.begin() + std::min(length, at + 1020)));
            expected.insert(expected.end(), chunk.begin(), chunk.end());
        }
        EXPECT_EQ(comm->SendBigData(payload.data(), static_cast<uint32_t>(length), 1000), 1);
        EXPECT_EQ(Sent(), expected) << length;
    }
}

TEST_F(Wire, BigDataReadStopsAtTheFirstBadChunkKeepingEarlierOnes) {
    Bytes a(1020, 0xA1), b(1020, 0xB2), c(5, 0xC3);
    Answer(Chunk(1, a));
    Answer(Chunk(1, b));
    Bytes bad = Chunk(1, c);
    // Spoils the high byte of the sum alone, 04 to 05. The payload is intact, so nothing but the
    // sum can give the chunk away.
    bad.back() ^= 1;
    Answer(bad);
    Bytes out(2045, 0);
    EXPECT_EQ(comm->RecBigData(out.data(), 2045, 200), 0);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 1020), a);
    EXPECT_EQ(Bytes(out.begin() + 1020, out.begin() + 2040), b);
}

TEST_F(Wire, AnswersThatArriveTogetherAreReadInTurn) {
    // An acknowledgement, a result, two big-data chunks and a single frame in one piece, so
    // that short reads take more than they need and the big read starts in what they took.
    Bytes all = kAckOk;
    const Bytes exe = {0xAA, 0x55, 0x01, 0x00, 0x00, 0x00, 0x05,
                       0x00, 0x78, 0x56, 0x34, 0x12, 0x19, 0x02};
    all.insert(all.end(), exe.begin(), exe.end());
    Bytes payload(1025);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 3);
    for (const Bytes& chunk : {Chunk(1, Bytes(payload.begin(), payload.begin() + 1020)),
                               Chunk(1, Bytes(payload.begin() + 1020, payload.end()))})
        all.insert(all.end(), chunk.begin(), chunk.end());
    const Bytes single = {0xA5, 0x5A, 0x01, 0x00, 0x07, 0x08, 0x09, 0x18, 0x01};
    all.insert(all.end(), single.begin(), single.end());
    Answer(all);

    EXPECT_EQ(comm->SendCommand(0x10, 0, 0, 100), 1);
    int16_t result = 0;
    int32_t value = 0;
    EXPECT_EQ(comm->RecExeResult(&result, &value, 100), 1);
    EXPECT_EQ(result, 5);
    EXPECT_EQ(value, 0x12345678);
    Bytes big(1025);
    // 1025 bytes make a full chunk and one of 5 bytes. The reads must follow the order of the
    // answers, as each starts where the last one stopped.
    EXPECT_EQ(comm->RecBigData(big.data(), 1025, 100), 1);
    EXPECT_EQ(big, payload);
    uint8_t out[3] = {};
    EXPECT_EQ(comm->RecData(out, 3, 100), 1);
    EXPECT_EQ(Bytes(out, out + 3), (Bytes{7, 8, 9}));
    // Nothing is left over for the next exchange.
    EXPECT_EQ(comm->RecExeResult(&result, &value, 50), 0);
}

TEST_F(Wire, ReadAheadBytesDoNotOutliveTheirConnection) {
    Answer(kAckOk);
    Answer(kAckOk);
    EXPECT_EQ(comm->SendCommand(0x10, 0, 0, 100), 1);  // the second acknowledgement read ahead
    // The same link on a new connection, answering once.
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    ::close(peer);
    // Closing has to drop what was read ahead. If the old acknowledgement survived, the last
    // command below would succeed on it.
    comm->Close();
    // The transport object stays and gets the new socket, as in a reconnect. A new object would
    // not test that the link itself forgets the bytes.
    comm->TransportAs<qz::TcpTransport>()->Adopt(fds[0]);
    peer = fds[1];
    Answer(kAckOk);
    EXPECT_EQ(comm->SendCommand(0x10, 0, 0, 100), 1);
    EXPECT_EQ(comm->SendCommand(0x10, 0, 0, 50), 0);  // the old connection's answer is gone
}

TEST_F(Wire, ExtendedCommandIsScrambledWithPasswordAndCompanyMark) {
    Attach(1, 0x11223344);
    qz::CompanyMark = 0x01000000;
    EXPECT_EQ(comm->SendCommandExt(0x52, 100), 1);
    // The bytes fit a key of 0x11223344 + 0x01000000 = 0x12223344, laid over the frame by
    // exclusive or as 44 33 22 12, repeating. So 55 becomes 11, and command 52 becomes 16. The sum
    // is that of the clear bytes, 0x2EA, scrambled like the rest.
    EXPECT_EQ(Sent(),
              (Bytes{0x11, 0x99, 0x23, 0x12, 0x16, 0x33, 0x22, 0x12, 0x88, 0xFF, 0xC8, 0x10}));
}

TEST_F(Wire, ExtendedLoginExchange) {
    Attach(1, 0x11223344);
    qz::CompanyMark = 0x01000000;
    const Bytes ack = {0xEE, 0x66, 0x23, 0x12, 0x44, 0x33, 0x22, 0x12, 0x88, 0xFF, 0xBA, 0x10};
    // One acknowledgement for the command and one for the password block with its trailer.
    // Login(0) needs both.
    Answer(ack);
    Answer(ack);
    EXPECT_EQ(comm->Login(0), 1);
    EXPECT_EQ(Sent(),
              (Bytes{// command 0x52
                     0x11, 0x99, 0x23, 0x12, 0x16, 0x33, 0x22, 0x12, 0x88, 0xFF, 0xC8, 0x10,
                     // password block 44 33 22 11
                     0x00, 0x00, 0x00, 0x03,
                     // trailer with sum 0xAA
                     0x1E, 0x96, 0x23, 0x12, 0xEE, 0x33, 0x22, 0x12, 0x88, 0xFF, 0x60, 0x11}));
}

TEST_F(Wire, NegativeAcknowledgementFailsButHandsOutItsValue) {
    // A5 5A, machine 1, value 0x1234, CC CC, sum; key 0.
    Answer({0xA5, 0x5A, 0x01, 0x00, 0x34, 0x12, 0x00, 0x00, 0xCC, 0xCC, 0xDE, 0x02});
    uint32_t value = 0;
    // The marker is what makes it negative; the sum is right. The value is handed out in spite of
    // the 0 returned, so a caller can look at it after a failure.
    EXPECT_EQ(comm->RecvAckExt(&value, 100), 0);
    EXPECT_EQ(value, 0x1234u);
}

TEST_F(Wire, ExtendedDataTrailerValueIsComparedInFull) {
    const Bytes block = {1, 2, 3};
    // Trailer 5A A5, machine 1, value 6, then the same with an upper bit set.
    const Bytes good = {0x5A, 0xA5, 0x01, 0x00, 0x06, 0x00, 0x00, 0x00, 0xCC, 0xCC, 0x9E, 0x02};
    // The value should be 1 + 2 + 3 = 6, but here it is 0x10006. Its own sum is raised to match,
    // so comparing just the low 16 bits would let it through.
    const Bytes high = {0x5A, 0xA5, 0x01, 0x00, 0x06, 0x00, 0x01, 0x00, 0xCC, 0xCC, 0x9F, 0x02};
    uint8_t out[3];
    Answer(block);
    Answer(good);
    EXPECT_EQ(comm->RecvDataExt(out, 3, 100), 1);
    EXPECT_EQ(Bytes(out, out + 3), block);
    Answer(block);
    Answer(high);
    EXPECT_EQ(comm->RecvDataExt(out, 3, 100), 0);
}

TEST_F(Wire, FailedWriteGivesTheCallerItsClearBytesBack) {
    Attach(1, 0xDEADBEEF);
    ::close(peer);
    // Keeps TearDown from closing the same descriptor a second time.
    peer = -1;
    // The closed link reconnects first; nothing listens there, so that fails at once.
    const linktest::UnusedPort nobody;
    comm->TransportAs<qz::TcpTransport>()->SetPeer(linktest::kLocal1, nobody.port());
    Bytes block = {10, 20, 30, 40, 50};
    // The password makes the key non-zero, so bytes left scrambled in the caller's buffer would
    // differ from this copy.
    const Bytes copy = block;
    EXPECT_EQ(comm->SendDataExt(block.data(), 5, 100), 0);
    EXPECT_EQ(block, copy);
}

TEST(DecodeServerDate, HexDigitsSpellTheDate) {
    struct Case {
        const char text[8];
        int year, month, day;
    };
    // The text is eight characters without a terminator, read as one hex number up to the first
    // character that is no hex digit. The low two digits are the day, the next two the month and
    // the rest the year: 2014 and a NUL give day 14, month 20, year 0. A leading blank is skipped.
    const Case cases[] = {
        {{'2', '0', '1', '4', '0', '6', '1', '0'}, 2014, 6, 10},
        {{'2', '0', '1', '4', '\0', 'x', 'x', 'x'}, 0, 20, 14},
        {{' ', '9', '9', '1', '2', '3', '1', 'z'}, 99, 12, 31},
    };
    for (const Case& c : cases) {
        int y = -1, m = -1, d = -1;
        qz::api::DecodeServerDate(c.text, &y, &m, &d);
        EXPECT_EQ(y, c.year);
        EXPECT_EQ(m, c.month);
        EXPECT_EQ(d, c.day);
    }
}

// The sink is a plain function pointer and cannot capture, so the lines are gathered in a global.
std::vector<std::string> g_lines;
void Collect(const char* line) {
    g_lines.emplace_back(line);
}

TEST(LinkTrace, WholeLinesOnlyAndCutAt511) {
    g_lines.clear();
    qz::SetLinkTraceSink(&Collect);
    qz::LinkTrace("relay %d ", 1);
    EXPECT_TRUE(g_lines.empty());
    qz::LinkTrace("up\r\n");
    ASSERT_EQ(g_lines.size(), 1u);
    // The CR LF ends the line but is not passed to the sink.
    EXPECT_EQ(g_lines[0], "relay 1 up");

    const std::string piece(300, 'x');
    qz::LinkTrace("%s", piece.c_str());  // cut to 255
    qz::LinkTrace("%s", piece.c_str());
    // 255 + 255 leaves room for one more character, so this piece adds a single x.
    qz::LinkTrace("%s", piece.c_str());  // the line is full at 511
    EXPECT_EQ(g_lines.size(), 1u);
    qz::LinkTrace("\r\n");  // goes out cut, and the thread's next line starts empty
    ASSERT_EQ(g_lines.size(), 2u);
    EXPECT_EQ(g_lines[1], std::string(511, 'x'));
    qz::LinkTrace("next\r\n");
    ASSERT_EQ(g_lines.size(), 3u);
    EXPECT_EQ(g_lines[2], "next");
    // Restores the default sink, so later traces do not end up in g_lines.
    qz::SetLinkTraceSink(nullptr);
}

}  // namespace
