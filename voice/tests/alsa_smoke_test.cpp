// The library itself on ALSA, without a sound card: ALSA's "null" device opens and runs, a
// device that does not exist is reported as the recording device failing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "qzvoip.h"
#include "testing/voip_ports.h"

namespace {

class AlsaSmoke : public ::testing::Test {
  protected:
    void SetUp() override { voip::UseFreeVoipPorts(); }
    void TearDown() override { QzVoIP_deinit(); }
};

TEST_F(AlsaSmoke, NullDeviceRuns) {
    setenv("QZ_VOIP_ALSA_DEVICE", "null", 1);
    ASSERT_EQ(QzVoIP_init(nullptr, 0, 0, nullptr), 1);
    EXPECT_STREQ(QzVoIP_init_error(), "OK");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(QzVoIP_is_closed(), 1);
    EXPECT_NE(QzVoIP_deinit(), 0);
}

TEST_F(AlsaSmoke, MissingDeviceIsTheRecordingDevice) {
    setenv("QZ_VOIP_ALSA_DEVICE", "portora_no_such_device", 1);
    EXPECT_EQ(QzVoIP_init(nullptr, 0, 0, nullptr), 0);
    EXPECT_STREQ(QzVoIP_init_error(), "Error Opening Recording Device");
    EXPECT_EQ(QzVoIP_deinit(), 0);
}

}  // namespace
