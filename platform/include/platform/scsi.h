// SCSI pass-through: one request to the device behind a descriptor, as Linux SG_IO takes it.
#pragma once

#include <scsi/sg.h>

namespace platform {

class ScsiPassThrough {
  public:
    virtual ~ScsiPassThrough() = default;
    // Sends the request and fills in its outcome (status, residue); false when the call itself
    // fails. The data moves straight from and into the request's own buffer.
    virtual bool Send(int fd, sg_io_hdr_t& request) = 0;
};

// The SG_IO ioctl.
ScsiPassThrough& SystemScsi();
// The layer that USB links use; null puts the system layer back.
void SetScsiPassThrough(ScsiPassThrough* layer);
ScsiPassThrough& CurrentScsi();

}  // namespace platform
