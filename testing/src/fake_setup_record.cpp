// The terminal's settings record: read (the record comes before the result) and write.
#include "testing/fake_device.h"

namespace fake {

namespace {
constexpr size_t kSetupRecordSize = 483;
}

void FakeDevice::SetSetupRecord(const Bytes& record) {
    std::lock_guard lock(mu_);
    setupRecord_ = record;
    setupRecord_.resize(kSetupRecordSize);
}

Bytes FakeDevice::SetupRecord() const {
    std::lock_guard lock(mu_);
    return setupRecord_.empty() ? Bytes(kSetupRecordSize, 0) : setupRecord_;
}

int FakeDevice::SetupWriteP16() const {
    std::lock_guard lock(mu_);
    return setupWriteP16_;
}

void FakeDevice::InstallSetupRecord(FakeTerminal& t) {
    t.SetHandler(Code(DeviceCommand::ReadSetupRecord), [this](Session& s, const Command&) {
        if (s.Ack() && s.SendBig(SetupRecord())) s.Exe(1, 0);
    });
    t.SetHandler(Code(DeviceCommand::WriteSetupRecord), [this](Session& s, const Command& c) {
        if (!s.Ack()) return;
        auto record = s.RecvBig(kSetupRecordSize);
        if (!record) return;
        {
            std::lock_guard lock(mu_);
            setupRecord_ = *record;
            setupWriteP16_ = c.p16;
        }
        s.Exe(1, 0);
    });
}

}  // namespace fake
