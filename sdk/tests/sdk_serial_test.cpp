// Terminals on one serial line (a pseudo-terminal) reached by machine number through the SDK.
#include <gtest/gtest.h>

#include "pty_line.h"
#include "sdk_test_util.h"

namespace {

using namespace sdktest;

constexpr int kPort = 12;

fake::Options OnLine(uint16_t id) {
    return fake::Options{id, 0, 0, false};
}

TEST(SdkSerial, TwoTerminalsOnOneLine) {
    linktest::PtyLine line;
    ASSERT_TRUE(line.Ok());
    line.MapAsCom(kPort);
    fake::FakeTerminal one{OnLine(21)}, two{OnLine(22)};
    fake::FakeDevice first{one}, second{two};
    fake::SerialLine serial{line.master, {&one, &two}};

    ASSERT_EQ(_ConnectSerial(21, kPort, 115200), 1);
    ASSERT_EQ(_ConnectSerial(22, kPort, 115200), 1);  // shares the open line
    EXPECT_EQ(LastError(22), 0);

    const Bytes record = Pattern(2864, 4);
    Bytes copy = record;
    EXPECT_EQ(_SetEnrollData(21, 500, copy.data()), 1);
    int32_t info[4] = {3, 4, 0, 9};
    EXPECT_EQ(_SetUserInfo(22, 600, info), 1);
    EXPECT_EQ(first.Enroll(500), record);
    EXPECT_FALSE(second.HasUser(500));
    EXPECT_EQ(second.InfoWord(600), 3u | (4u << 9) | (9u << 19));
    Bytes back(2864);
    EXPECT_EQ(_GetEnrollData(21, 500, back.data()), 1);
    EXPECT_EQ(back, record);

    EXPECT_EQ(_Disconnect(22), 1);
    EXPECT_EQ(_Disconnect(21), 1);
}

}  // namespace
