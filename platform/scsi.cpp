#include "platform/scsi.h"

#include <sys/ioctl.h>

#include <atomic>

namespace platform {

namespace {

class SgIo final : public ScsiPassThrough {
  public:
    bool Send(int fd, sg_io_hdr_t& request) override {
        // Never repeated: an interrupted request may already have reached the device.
        return ::ioctl(fd, SG_IO, &request) == 0;
    }
};

std::atomic<ScsiPassThrough*> g_layer{nullptr};

}  // namespace

ScsiPassThrough& SystemScsi() {
    static SgIo layer;
    return layer;
}

void SetScsiPassThrough(ScsiPassThrough* layer) {
    g_layer.store(layer);
}

ScsiPassThrough& CurrentScsi() {
    ScsiPassThrough* layer = g_layer.load();
    return layer ? *layer : SystemScsi();
}

}  // namespace platform
