// The ring-tone loader.
#include "ring_tone.h"

#include <algorithm>
#include <cstring>

#include "local_file.h"
#include "platform/byte_order.h"

namespace sdk {

namespace {
constexpr uint64_t kMaxFile = 64u << 20;  // a ring tone, not a recording
}  // namespace

void FindRingPcm(const std::vector<uint8_t>& f, size_t* offset, size_t* length) {
    *offset = *length = 0;
    // The size test comes first because the header fields read below reach up to byte 35.
    if (f.size() < 36 || std::memcmp(&f[8], "WAVE", 4) != 0 || std::memcmp(&f[12], "fmt", 3) != 0)
        return;
    const uint64_t s = platform::GetLe32(&f[16]);
    // 176400 is the byte rate that follows from the rest: 44100 frames of 2 channels at 2 bytes
    // each.
    if (s < 16 || platform::GetLe16(&f[20]) != 1 || platform::GetLe16(&f[22]) != 2 ||
        platform::GetLe32(&f[24]) != 44100 || platform::GetLe32(&f[28]) != 176400 ||
        platform::GetLe16(&f[34]) != 16)
        return;
    // The format body starts at 20 and the next chunk's header takes 8 bytes, so s = 16 puts the
    // samples at 44. The 64-bit sum cannot wrap, and checking it first keeps the "data" comparison
    // inside the file.
    const uint64_t pcm = 28 + s;
    if (pcm > f.size() || std::memcmp(&f[20 + s], "data", 4) != 0) return;
    *offset = static_cast<size_t>(pcm);
    *length =
        static_cast<size_t>(std::min<uint64_t>(platform::GetLe32(&f[24 + s]), f.size() - pcm));
}

RingTone LoadRingTone(const std::u16string& path) {
    RingTone t;
    const LocalFile file(path);
    if (!file.IsOpen() || file.Length() > kMaxFile) return t;
    t.file.resize(static_cast<size_t>(file.Length()));
    if (!file.ReadAt(0, t.file.data(), t.file.size())) return {};
    FindRingPcm(t.file, &t.pcmOffset, &t.pcmLength);
    // Without samples the bytes are of no use, and Pcm() returns null.
    if (!t.pcmLength) t.file.clear();
    return t;
}

}  // namespace sdk
