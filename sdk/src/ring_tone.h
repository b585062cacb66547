// The door phone's ring tone: a WAV file accepted only as 2-channel, 44,100 Hz, 16-bit PCM
// with its "data" chunk right after "fmt ".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sdk {

struct RingTone {
    std::vector<uint8_t> file;
    size_t pcmOffset = 0;
    size_t pcmLength = 0;  // 0: no tone
    const uint8_t* Pcm() const { return pcmLength ? file.data() + pcmOffset : nullptr; }
};

// Where the PCM stands in a whole file, or length 0 when the layout does not match; a data
// size beyond the file's end is cut to the bytes present.
void FindRingPcm(const std::vector<uint8_t>& file, size_t* offset, size_t* length);
RingTone LoadRingTone(const std::u16string& path);

}  // namespace sdk
