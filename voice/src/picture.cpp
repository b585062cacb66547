// The caller's picture.
#include "picture.h"

#include <algorithm>
#include <cstring>

#include "jpeg_decode.h"
#include "platform/byte_order.h"

namespace voip {

PictureSize SizeOfMode(uint32_t mode) {
    // Any mode other than 1 means the small picture.
    if (mode == 1) return {16, 320, 240, 16384};
    return {8, 160, 120, 8192};
}

void PictureChunk(PicturePath& p, const uint8_t* d) {
    const uint32_t word = platform::GetBe32(d + 12);
    // Every picture datagram sets the size, stored or not.
    p.size = SizeOfMode(word >> 16);
    // The upper half of the word is the mode, the lower half the chunk number, counted from 1.
    const int k = static_cast<int>(word & 0xFFFF);
    if (k >= 1 && k <= p.size.chunks) {
        // Chunks are numbered from the end of the stream: of 16, number 16 goes to offset 0 and
        // number 1 to 15360.
        std::memcpy(p.assembly.data() + static_cast<size_t>(p.size.chunks - k) * kChunkBytes,
                    d + 16, kChunkBytes);
        // A duplicate chunk overwrites its place and sets the same bit again.
        p.chunkMask |= 1u << (k - 1);
    }
    const uint32_t full = (1u << p.size.chunks) - 1;
    if (p.chunkMask == full) {
        voip_photo_decode(p);
        // Cleared even if decoding failed, so the next picture starts afresh.
        p.chunkMask = 0;
    }
}

void voip_photo_decode(PicturePath& p) {
    const PictureSize s = p.size;
    // Decoding runs outside the lock, so the host is not held up; a broken picture leaves the
    // previous frame and its ready flag untouched.
    if (!voip_decode_jpeg(p.assembly.data(), s.streamLength, s.width, s.height, p.decoded.data()))
        return;
    std::lock_guard lock(p.frameLock);
    std::memcpy(p.frame.data(), p.decoded.data(), static_cast<size_t>(s.width) * s.height * 3);
    p.frameWidth = s.width;
    p.frameHeight = s.height;
    p.ready = true;
}

void PictureIdle(PicturePath& p) {
    p.chunkMask = 0;
    std::lock_guard lock(p.frameLock);
    p.ready = false;
}

void PictureClear(PicturePath& p) {
    std::lock_guard lock(p.frameLock);
    p.frame.fill(0);
    p.ready = false;
}

int voip_photo_copy(PicturePath& p, uint8_t* out, int32_t* width, int32_t* height) {
    std::lock_guard lock(p.frameLock);
    if (!p.ready || !out) return 0;
    const size_t pixels = static_cast<size_t>(p.frameWidth) * p.frameHeight;
    for (size_t i = 0; i < pixels; ++i) {
        // The frame is stored red first, so the outer two bytes swap places.
        out[3 * i] = p.frame[3 * i + 2];
        out[3 * i + 1] = p.frame[3 * i + 1];
        out[3 * i + 2] = p.frame[3 * i];
    }
    // Each frame is handed out once; further calls return 0 until another is decoded.
    p.ready = false;
    if (width) *width = p.frameWidth;
    if (height) *height = p.frameHeight;
    return 1;
}

}  // namespace voip
