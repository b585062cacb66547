// The caller's picture: JPEG chunks from the station's picture datagrams are put together,
// decoded when all are there, and the newest frame waits for the host.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace voip {

constexpr int kChunkBytes = 1024;
constexpr int kMaxChunks = 16;
constexpr size_t kFrameBytes = 320 * 240 * 3;

struct PictureSize {
    int chunks = 8;
    int width = 160;
    int height = 120;
    size_t streamLength = 8192;
};
PictureSize SizeOfMode(uint32_t mode);

struct PicturePath {
    // Worker only.
    PictureSize size;
    std::array<uint8_t, kMaxChunks * kChunkBytes> assembly{};
    uint32_t chunkMask = 0;
    std::array<uint8_t, kFrameBytes> decoded{};

    // The frame lock guards the frame, the size it was decoded at and the ready flag.
    std::mutex frameLock;
    std::array<uint8_t, kFrameBytes> frame{};
    int frameWidth = 0;
    int frameHeight = 0;
    bool ready = false;
};

// One picture datagram (kPicturePacketSize bytes) from the peer.
void PictureChunk(PicturePath& p, const uint8_t* datagram);
void voip_photo_decode(PicturePath& p);
// Each idle pass: the picture and the chunks so far are dropped.
void PictureIdle(PicturePath& p);
// At RTP close: the frame is emptied.
void PictureClear(PicturePath& p);
// The body of QzVoIP_get_photo: blue, green, red per pixel.
int voip_photo_copy(PicturePath& p, uint8_t* out, int32_t* width, int32_t* height);

}  // namespace voip
