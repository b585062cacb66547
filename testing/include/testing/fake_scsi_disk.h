// A terminal seen as a removable disk: answers the link's SCSI requests on device nodes the way
// the terminal's USB side does, with a fake terminal's command handling behind each node.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/scsi.h"
#include "testing/fake_terminal.h"

namespace fake {

// One request as the PC sent it.
struct ScsiRecord {
    std::string device;        // the node the descriptor was opened on
    std::vector<uint8_t> cdb;  // the command block, cmd_len bytes
    int direction = 0;         // SG_DXFER_*
    uint32_t length = 0;       // bytes of the data phase
    uint32_t timeoutMs = 0;
};

class FakeScsiDisk final : public platform::ScsiPassThrough {
  public:
    FakeScsiDisk();
    ~FakeScsiDisk() override;
    FakeScsiDisk(const FakeScsiDisk&) = delete;
    FakeScsiDisk& operator=(const FakeScsiDisk&) = delete;

    // Requests on descriptors opened on path go to terminal, which serves them until its Stop.
    // A node without a terminal refuses the pass-through call, as a disk that is no terminal.
    bool Attach(const std::string& path, FakeTerminal& terminal);

    // Vendor command 0xEF with 0xFE moves the data phase to the terminal and 0xFF reads that
    // many bytes of its answer, each within the request's time-out; anything else is answered
    // with CHECK CONDITION.
    bool Send(int fd, sg_io_hdr_t& request) override;

    std::vector<ScsiRecord> Requests() const;

  private:
    struct Device;
    mutable std::mutex mu_;
    std::map<std::string, std::shared_ptr<Device>> devices_;
    std::vector<ScsiRecord> requests_;
};

}  // namespace fake
