// The fake disk's data phase waits for the terminal as long as the request allows.
#include "testing/fake_scsi_disk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace {

// A read of the terminal's answer when it has none: the request times out, after its whole
// time-out and not before, the last part of a millisecond included.
TEST(FakeScsiDisk, AnUnansweredReadWaitsItsWholeTimeOut) {
    char path[] = "/tmp/fake_scsi_disk_XXXXXX";
    const int node = ::mkstemp(path);
    ASSERT_GE(node, 0);
    fake::FakeTerminal terminal;
    {
        fake::FakeScsiDisk disk;
        ASSERT_TRUE(disk.Attach(path, terminal));
        for (const unsigned timeout : {1u, 2u, 7u, 50u, 133u}) {
            SCOPED_TRACE(testing::Message() << timeout << " ms");
            uint8_t cdb[10] = {0xEF, 0xFF};
            uint8_t data[16];
            sg_io_hdr_t request{};
            request.interface_id = 'S';
            request.cmdp = cdb;
            request.cmd_len = sizeof cdb;
            request.dxfer_direction = SG_DXFER_FROM_DEV;
            request.dxferp = data;
            request.dxfer_len = sizeof data;
            request.timeout = timeout;
            const auto start = std::chrono::steady_clock::now();
            ASSERT_TRUE(disk.Send(node, request));
            EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(timeout));
            EXPECT_EQ(request.host_status, 0x03);  // DID_TIME_OUT
            EXPECT_EQ(request.resid, static_cast<int>(sizeof data));
        }
    }
    terminal.Stop();
    ::close(node);
    ::unlink(path);
}

}  // namespace
