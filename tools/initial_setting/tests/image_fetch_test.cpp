// The picture fetches through the real link against the fake terminal, and the capture ping
// through a stand-in echoer (and a real echo of 127.0.0.1 where ICMP sockets are allowed).
#include <gtest/gtest.h>

#include "image_fetch.h"
#include "link_test_util.h"
#include "terminal_ops.h"
#include "testing/fake_device.h"
#include "testing/fake_media.h"

namespace {

using namespace linktest;
using fake::MediaCommand;
using vmset::Qzpccomm;

// The bytes wrap modulo 256. i * 31 alone would repeat every 256 bytes; the i / 251 term breaks
// that up, so a block lost or moved shows. With seed 0, byte 0 is 0 and byte 256 is 1.
fake::Bytes Pattern(size_t size, int seed) {
    fake::Bytes b(size);
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(i * 31 + seed + i / 251);
    return b;
}

QByteArray AsQt(const fake::Bytes& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), static_cast<qsizetype>(b.size()));
}

class ImageFetch : public ::testing::Test {
  protected:
    void SetUp() override {
        // The terminal must be listening before a test calls Run(), which connects to this port. A
        // port of 0 means the listen failed, and the fatal assertion then keeps the test body from
        // running.
        port_ = terminal_.Listen("127.0.0.1");
        ASSERT_NE(port_, 0);
    }
    // Sets the terminal type the fake reports, then connects, fetches and closes on a thread of
    // its own. The result is the fetch's own, or -2 when the connection failed, so a broken link
    // is not mistaken for a fetch that returned 0. OnNewThread must have finished the work when it
    // returns, since the lambda writes rc by reference.
    int Run(uint32_t type, const std::function<int()>& fetch) {
        device_.SetInfo(100, static_cast<int32_t>(type));
        int rc = -1;
        OnNewThread([&] {
            CVMSetProfile p;
            p.ip_address = kLocal1;
            p.tcp_port = port_;
            rc = vmset::ConnectTerminal(Qzpccomm(), p) ? fetch() : -2;
            Qzpccomm().EndX();
        });
        return rc;
    }
    // Picks the received commands with this code out of the terminal's event list, in list order.
    // The tests count on the list growing over several Run() calls.
    std::vector<fake::Command> Commands(uint16_t code) const {
        std::vector<fake::Command> seen;
        for (const fake::Event& e : terminal_.Events())
            if (e.kind == fake::Event::CommandReceived && e.cmd.code == code) seen.push_back(e.cmd);
        return seen;
    }

    // The device and media fakes are built on the terminal, so it is declared first: members are
    // constructed in this order and destroyed in reverse.
    fake::FakeTerminal terminal_;
    fake::FakeDevice device_{terminal_};
    fake::FakeMedia media_{terminal_, device_};
    uint16_t port_ = 0;
    vmset::ImageBuffer image_;
};

TEST_F(ImageFetch, FingerImageSizeFollowsTheType) {
    struct Case {
        uint32_t type;
        size_t bytes;
        int image_type;
    } const cases[] = {
        {6000, 76800, 2},
        {6101, 76800, 2},
        {0x65000001, 307200, 3},
        {0x68000000, 307200, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The type also serves as the seed. Cases that share a size thus get different pictures,
        // and one left in image_ by the case before cannot pass for the new one.
        const fake::Bytes picture = Pattern(c.bytes, static_cast<int>(c.type));
        media_.SetPicture(MediaCommand::FingerImage, picture);
        ASSERT_EQ(Run(c.type, [&] { return vmset::DoGetImage(Qzpccomm(), 1, image_); }), 1);
        EXPECT_EQ(image_.gImageType, c.image_type);
        EXPECT_EQ(image_.Picture(), AsQt(picture));
    }
    const auto sent = Commands(0x0509);
    // One command for each of the four cases, each over its own connection.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].p16, 1);  // the trigger flag
    EXPECT_EQ(sent[0].p32, 4u);
}

TEST_F(ImageFetch, SensorImagesAre256By256) {
    for (auto [command, code] : {std::pair{MediaCommand::FingerImage256, uint16_t{0x050A}},
                                 {MediaCommand::LumidigmImage, uint16_t{0x0517}}}) {
        SCOPED_TRACE(code);
        const fake::Bytes picture = Pattern(65536, code);
        media_.SetPicture(command, picture);
        // Both commands should give type 1, so the value left by the first pass is wiped before
        // the second.
        image_.gImageType = 0;
        ASSERT_EQ(Run(6000,
                      [&] {
                          return code == 0x050A ? vmset::DoGetImage256(Qzpccomm(), 0, image_)
                                                : vmset::DoGetImageLumidigm(Qzpccomm(), 0, image_);
                      }),
                  1);
        EXPECT_EQ(image_.gImageType, 1);
        EXPECT_EQ(image_.Picture(), AsQt(picture));
        ASSERT_EQ(Commands(code).size(), 1u);
        EXPECT_EQ(Commands(code)[0].p16, 0);
        EXPECT_EQ(Commands(code)[0].p32, 4u);
    }
}

TEST_F(ImageFetch, ScreenImageShapeBySizeWithRedAndBlueSwapped) {
    // The size alone picks the type: 272 x 480 x 3 = 391680 is type 5 and 320 x 240 x 3 = 230400
    // is type 6.
    struct Case {
        size_t bytes;
        int image_type;
    } const cases[] = {{391680, 5}, {230400, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const fake::Bytes screen = Pattern(c.bytes, 3);
        media_.SetScreenImage(screen);
        ASSERT_EQ(Run(0x65010001, [&] { return vmset::DoGetLCDImage(Qzpccomm(), image_); }), 1);
        EXPECT_EQ(image_.gImageType, c.image_type);
        const QByteArray got = image_.Picture();
        ASSERT_EQ(got.size(), static_cast<qsizetype>(c.bytes));
        // The first and the last pixel, the latter starting three bytes before the end, so a swap
        // that stops early is noticed.
        for (size_t at : {size_t{0}, c.bytes - 3}) {
            SCOPED_TRACE(at);
            // With seed 3 the first pixel goes in as 3, 34, 65 and must come out as 65, 34, 3.
            EXPECT_EQ(static_cast<uint8_t>(got[at]), screen[at + 2]);
            EXPECT_EQ(static_cast<uint8_t>(got[at + 1]), screen[at + 1]);
            EXPECT_EQ(static_cast<uint8_t>(got[at + 2]), screen[at]);
        }
    }
}

TEST_F(ImageFetch, ScreenImageRefusals) {
    media_.SetScreenImage(Pattern(230400, 1));
    // One good fetch fills image_ with a type 6 picture, which the refusals below must leave as it
    // is.
    ASSERT_EQ(Run(0x68000000, [&] { return vmset::DoGetLCDImage(Qzpccomm(), image_); }), 1);
    const QByteArray before = image_.Picture();
    // Near neighbours of accepted types: 0x68000000 gets its picture above, 0x68000001 does not.
    for (uint32_t type : {6000u, 0x65200001u, 0x65210001u, 0x68000001u}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(Run(type, [&] { return vmset::DoGetLCDImage(Qzpccomm(), image_); }), 0);
    }
    EXPECT_EQ(Commands(0x0516).size(), 1u);  // none of these terminals was asked
    // A size beyond the buffer fails the fetch and keeps the last picture.
    media_.SetScreenImage(Pattern(1000, 2), 391681);
    EXPECT_EQ(Run(0x65000001, [&] { return vmset::DoGetLCDImage(Qzpccomm(), image_); }), 0);
    EXPECT_EQ(image_.gImageType, 6);
    EXPECT_EQ(image_.Picture(), before);
}

TEST_F(ImageFetch, TriggerIsTheValueWhateverTheResult) {
    // A non-zero value comes out as 1, so 7 gives 1. With the command refused, the call still
    // returns 1 and the value still counts.
    struct Case {
        uint32_t value;
        bool refuse;
        int trigger;
    } const cases[] = {{0, false, 0}, {7, false, 1}, {1, true, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        media_.SetImageTrigger(c.value);
        if (c.refuse) media_.RefuseOnce(MediaCommand::ImageTrigger);
        // Starts at neither 0 nor 1, so a fetch that leaves it unwritten fails the comparison.
        int trigger = -1;
        ASSERT_EQ(Run(6000, [&] { return vmset::DoGetImageTrigger(Qzpccomm(), trigger); }), 1);
        EXPECT_EQ(trigger, c.trigger);
    }
}

// Answers each echo with the preset reply and keeps the arguments of the latest call, so the ping
// can be tested without a network.
class StandInEchoer : public platform::IcmpEchoer {
  public:
    int32_t Echo(uint32_t address, std::string_view payload, int timeout_ms) override {
        ++calls;
        seen_address = address;
        // The payload is only a view of the caller's bytes, so it is copied to outlive the call.
        seen_payload = std::string(payload);
        seen_timeout = timeout_ms;
        return reply;
    }
    int32_t reply = platform::kEchoSuccess;
    int calls = 0;
    uint32_t seen_address = 0;
    std::string seen_payload;
    int seen_timeout = 0;
};

TEST(CapturePing, AnsweredTimedOutOrNoAddress) {
    struct Case {
        const char* name;
        QString address;
        int32_t reply;
        int captured;
        int calls;
    } const cases[] = {
        {"answered", "127.0.0.1", platform::kEchoSuccess, 1, 1},
        {"timed out", "127.0.0.1", platform::kEchoTimedOut, 0, 1},
        {"unreachable", "127.0.0.2", platform::kEchoDestHostUnreachable, 0, 1},
        {"no address", "300.1.2.3", platform::kEchoSuccess, 0, 0},
        {"no text", "", platform::kEchoSuccess, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandInEchoer echo;
        echo.reply = c.reply;
        EXPECT_EQ(vmset::CaptureCurrentScreen(echo, c.address), c.captured);
        EXPECT_EQ(echo.calls, c.calls);
        if (c.calls) {
            EXPECT_EQ(echo.seen_payload, "PING TEST");
            EXPECT_EQ(echo.seen_timeout, 5000);
            EXPECT_EQ(echo.seen_address >> 24, 127u);
        }
    }
}

TEST(CapturePing, RealEchoOfLoopback) {
    platform::SocketIcmpEchoer echo;
    // The probe finds out whether this machine can do the echo at all. If not, the test is
    // skipped, since a failure would say nothing about the capture code.
    if (echo.Echo(kLocal1, "probe", 1000) != platform::kEchoSuccess)
        GTEST_SKIP() << "no ICMP echo of loopback here";
    EXPECT_EQ(vmset::CaptureCurrentScreen(echo, "127.0.0.1"), 1);
}

}  // namespace
