// The terminal's settings record: read (the record comes before the result) and write.
#include "platform/byte_order.h"
#include "testing/fake_device.h"

namespace fake {

namespace {
constexpr size_t kSetupRecordSize = 483;
constexpr size_t kMachineIdAt = 308;  // 32 bits, little-endian
constexpr size_t kAddressAt = 312;    // 32 bits, little-endian, first octet in the high byte
constexpr size_t kTcpPortAt = 328;    // 16 bits, little-endian
}  // namespace

void FakeDevice::SetSetupRecord(const Bytes& record) {
    std::lock_guard lock(mu_);
    setupRecord_ = record;
    setupRecord_.resize(kSetupRecordSize);
}

Bytes FakeDevice::SetupRecord() const {
    std::lock_guard lock(mu_);
    return CurrentSetupRecord();
}

Bytes FakeDevice::CurrentSetupRecord() const {
    if (!setupRecord_.empty()) return setupRecord_;
    // A terminal out of its box still knows who and where it is: a tool that reads this record
    // connects to it next.
    Bytes record(kSetupRecordSize, 0);
    platform::PutLe32(&record[kMachineIdAt], terminal_.MachineId());
    platform::PutLe32(&record[kAddressAt], terminal_.ListenAddress());
    platform::PutLe16(&record[kTcpPortAt], terminal_.ListenPort());
    return record;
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
            // A port of 0 keeps the terminal's port: a terminal that took it could never be
            // reached again after a write.
            if (record->size() > kTcpPortAt + 1 && (*record)[kTcpPortAt] == 0 &&
                (*record)[kTcpPortAt + 1] == 0) {
                const Bytes kept = CurrentSetupRecord();
                (*record)[kTcpPortAt] = kept[kTcpPortAt];
                (*record)[kTcpPortAt + 1] = kept[kTcpPortAt + 1];
            }
            setupRecord_ = *record;
            setupWriteP16_ = c.p16;
        }
        s.Exe(1, 0);
    });
}

}  // namespace fake
