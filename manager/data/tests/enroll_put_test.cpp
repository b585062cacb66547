// Putting a built user on a fake terminal on loopback, through the real SDK and link: when the
// user info follows the record, by rule, with the record taken or refused.
#include <gtest/gtest.h>

#include <algorithm>

#include "data/device_control.h"
#include "data/enroll_put.h"
#include "testing/fake_device.h"
#include "testing/fake_terminal.h"

namespace {

using enrolment::InfoAfter;

constexpr int32_t kMachine = 3;
constexpr int32_t kUser = 42;
constexpr uint16_t kSetUserInfo = 0x106;

TEST(EnrollPut, InfoFollowsTheRecordByRule) {
    const struct {
        const char* name;
        InfoAfter info;
        bool refuse_record;
        bool record, info_sent, info_result;
    } cases[] = {
        {"taken, info after a taken record", InfoAfter::RecordTaken, false, true, true, true},
        {"refused, info after a taken record", InfoAfter::RecordTaken, true, false, false, false},
        {"refused, info after an answered record", InfoAfter::RecordAnswered, true, false, true,
         true},
        {"refused, info always", InfoAfter::Always, true, false, true, true},
        {"taken, no info for a temporary ID", InfoAfter::Never, false, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake::FakeTerminal terminal(fake::Options{static_cast<uint16_t>(kMachine), 55});
        fake::FakeDevice device(terminal);
        const uint16_t port = terminal.Listen("127.0.0.2");
        device::TRV9QPC element;
        QString address = QStringLiteral("127.0.0.2");
        ASSERT_EQ(element.ConnectTcpip(kMachine, address, port, 55), device::True);
        if (c.refuse_record) device.RefuseNextEnroll(4);

        enrolment::EnrollRecord record;
        record.SetWord(8, 0x12345678);
        enrolment::UserInfoBlock info;
        info.ints = {1, 2, 0, 5};
        const enrolment::PutResult put =
            enrolment::PutOnTerminal(element, kMachine, kUser, record, info, {.info = c.info});
        EXPECT_EQ(put.record, c.record);
        EXPECT_EQ(put.info, c.info_result);
        EXPECT_EQ(put.Done(), c.record && c.info_result);
        // The info alone makes a user of the fake; the record is what it holds at offset 8.
        const fake::Bytes held = device.Enroll(kUser);
        EXPECT_EQ(held.size() > 12 && held[8] == 0x78 && held[11] == 0x12, c.record);
        const auto events = terminal.Events();
        const bool info_sent = std::any_of(events.begin(), events.end(), [](const fake::Event& e) {
            return e.kind == fake::Event::CommandReceived && e.cmd.code == kSetUserInfo;
        });
        EXPECT_EQ(info_sent, c.info_sent);
        // The answered refusal's code is kept for the caller; the others read none.
        if (c.info == InfoAfter::RecordAnswered) {
            EXPECT_NE(put.record_code, 0);
        }
        element.Disconnect(kMachine);
    }
}

}  // namespace
