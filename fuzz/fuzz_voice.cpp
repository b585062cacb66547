// The door phone's datagram handlers and picture path on any input: signalling codes at any
// times through the call state machine, picture datagrams in any order and JPEG streams of
// any shape. No read past the input, no abort, and the machine stays in its states.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "call_machine.h"
#include "jpeg_decode.h"
#include "picture.h"
#include "signal_packet.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

bool KnownState(int s) {
    using namespace voip;
    return s == CALL_IDLE || s == CALL_TALKING || s == CALL_CLOSING || s == CALL_RINGING ||
           s == CALL_ANSWERING || s == CALL_CLOSED_BY_PEER;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace voip;
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    ++data;
    --size;
    if (mode % 3 == 0) {
        // Steps of four bytes: a code (or a pass with a request), and a time step.
        voip_call call;
        uint32_t now = 0xFFFFF000u;
        for (size_t i = 0; i + 4 <= size; i += 4) {
            now += static_cast<uint32_t>(data[i + 1] | data[i + 2] << 8);
            const CallStep step =
                data[i + 3] & 1
                    ? voip_poll(call, now,
                                data[i + 3] & 2
                                    ? std::optional<int32_t>(static_cast<int8_t>(data[i]))
                                    : std::nullopt)
                    : voip_on_signal(call, data[i], now);
            Check(KnownState(call.state) && step.to == call.state);
            Check(call.signalSends >= 0 && call.signalSends <= kSignalSends);
            Check(NextTimerMs(call, now) <= kRingLimitMs + 1);
        }
    } else if (mode % 3 == 1) {
        // Picture datagrams cut from the input, each padded to its full size.
        static PicturePath path;
        for (size_t at = 0; at < size; at += kPicturePacketSize) {
            uint8_t d[kPicturePacketSize] = {};
            std::memcpy(d, data + at, std::min(kPicturePacketSize, size - at));
            d[0] = SIG_PICTURE;
            PictureChunk(path, d);
        }
        std::vector<uint8_t> out(kFrameBytes);
        int32_t w = 0, h = 0;
        if (voip_photo_copy(path, out.data(), &w, &h))
            Check((w == 320 && h == 240) || (w == 160 && h == 120));
        PictureIdle(path);
    } else {
        std::vector<uint8_t> stream(data, data + size);
        std::vector<uint8_t> rgb(kFrameBytes);
        voip_decode_jpeg(stream.data(), stream.size(), 320, 240, rgb.data());
        voip_decode_jpeg(stream.data(), stream.size(), 160, 120, rgb.data());
    }
    return 0;
}
