// The initial-setting tool's uploads and small writes: resource, template batches, MAC address,
// touch keys and sensor adjustment (the firmware upgrade is FakeMedia's).
#include <algorithm>

#include "platform/byte_order.h"
#include "testing/fake_device.h"

namespace fake {

namespace {
constexpr size_t kTemplateSize = 1404;
constexpr size_t kMacSize = 6;
constexpr size_t kTouchTableSize = 34;
}  // namespace

void FakeDevice::SetSegmentSize(uint32_t size) {
    std::lock_guard lock(mu_);
    segmentSize_ = size;
}

void FakeDevice::SetTemplatesWanted(uint32_t count) {
    std::lock_guard lock(mu_);
    templatesWanted_ = count;
}

std::vector<Bytes> FakeDevice::Received(uint16_t code) const {
    std::lock_guard lock(mu_);
    // Uses find because operator[] would insert an entry and is not available on a const map. A
    // code with nothing kept gives an empty list.
    auto it = received_.find(code);
    return it == received_.end() ? std::vector<Bytes>{} : it->second;
}

// Takes mu_ itself, so callers must not hold it. Each call adds a separate entry, so a segmented
// upload is kept piece by piece in order of arrival.
void FakeDevice::Keep(uint16_t code, const Bytes& bytes) {
    std::lock_guard lock(mu_);
    received_[code].push_back(bytes);
}

// Takes total bytes in segments, each answered with a result of 1.
bool FakeDevice::Upload(Session& s, uint16_t code, size_t total, uint32_t segment) {
    // With a zero segment n would stay 0 and the loop would never advance.
    if (segment == 0) return false;
    for (size_t got = 0; got < total;) {
        // The last segment may be short: 2500 bytes in segments of 1024 arrive as 1024, 1024 and
        // 452. A total of 0 receives nothing and succeeds.
        const size_t n = std::min<size_t>(segment, total - got);
        auto part = s.RecvBig(n);
        if (!part) return false;
        Keep(code, *part);
        got += n;
        if (!s.Exe(1, 0)) return false;
    }
    return true;
}

void FakeDevice::InstallToolUploads(FakeTerminal& t) {
    t.SetHandler(Code(DeviceCommand::WriteResource), [this](Session& s, const Command& c) {
        uint32_t segment;
        {
            std::lock_guard lock(mu_);
            // Copied out so that mu_ is free during the transfer, where Keep needs it. A later
            // SetSegmentSize then affects only the next upload.
            segment = segmentSize_;
        }
        if (!s.Ack()) return;
        auto size = s.RecvBig(4);
        if (!size) return;
        Keep(c.code, *size);
        // The result tells the PC the segment size to use. The total comes from the four
        // little-endian bytes just received, which are also the first entry kept for this code.
        if (s.Exe(1, segment)) Upload(s, c.code, platform::GetLe32(size->data()), segment);
    });
    t.SetHandler(Code(DeviceCommand::TemplateBatch), [this](Session& s, const Command& c) {
        uint32_t wanted, batch;
        {
            std::lock_guard lock(mu_);
            wanted = templatesWanted_;
            batch = segmentSize_;
        }
        // Two results go out before any data, first the number of templates wanted and then the
        // batch size. A batch of 0 stops here, as the loop below could not make progress with it.
        if (!s.Ack() || !s.Exe(1, wanted) || !s.Exe(1, batch) || batch == 0) return;
        for (uint32_t left = wanted; left > 0;) {
            const uint32_t n = std::min(left, batch);
            // With 25 wanted in batches of 10, the parts hold 10, 10 and 5 templates, or 14040,
            // 14040 and 7020 bytes.
            auto part = s.RecvBig(n * kTemplateSize);
            if (!part) return;
            Keep(c.code, *part);
            left -= n;
            if (!s.Exe(1, 0)) return;
        }
    });
    const auto fixed = [this](size_t length) {
        // Captures length by value, because the handler runs long after this call and its
        // parameter are gone.
        return [this, length](Session& s, const Command& c) {
            if (!s.Ack()) return;
            auto data = s.RecvBig(length);
            if (!data) return;
            Keep(c.code, *data);
            s.Exe(1, 0);
        };
    };
    t.SetHandler(Code(DeviceCommand::WriteMac), fixed(kMacSize));
    t.SetHandler(Code(DeviceCommand::WriteTouchKeys), fixed(kTouchTableSize));
    Simple(t, DeviceCommand::AdjustSensor, [](const Command&) { return int16_t{1}; });
}

}  // namespace fake
