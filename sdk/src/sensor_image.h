// The finger image a sensor terminal enrols from: the caller's grey image centred in the
// sensor's frame, shrunk by bilinear interpolation, mirrored, and cut to a 256 x 256 window
// around its texture. Integer arithmetic only, so every PC sends the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sdk {

constexpr int kSensorFrameWidth = 352;
constexpr int kSensorFrameHeight = 544;
constexpr size_t kSensorFrameSize = kSensorFrameWidth * kSensorFrameHeight;
constexpr int kShrunkWidth = 308;
constexpr int kShrunkHeight = 464;
constexpr size_t kShrunkSize = kShrunkWidth * kShrunkHeight;
constexpr int kSensorWindowSide = 256;
constexpr size_t kSensorWindowSize = kSensorWindowSide * kSensorWindowSide;

// At most the frame, or 352 wide (taken as the whole frame whatever the height given).
bool SensorImageFits(int32_t width, int32_t height);

// The bytes of the caller's image the resampler reads.
size_t SensorImageBytes(int32_t width, int32_t height);

// The image in the frame: a 352-wide image is the frame; a smaller one sits centred on 255.
void PlaceInFrame(const uint8_t* image, int32_t width, int32_t height, uint8_t* frame);

// The frame shrunk to 276 x 432 by 320/256, mirrored left to right, inside 16 pixels of 254.
void ShrinkFrame(const uint8_t* frame, uint8_t* shrunk);

struct SensorWindow {
    int64_t energy = 0;  // W, the sum of the blocks' energies
    int top = 0, left = 0;
};
SensorWindow FindSensorWindow(const uint8_t* shrunk);

// All four steps; window receives the 65,536 bytes the terminal gets.
SensorWindow ResampleSensorImage(const uint8_t* image, int32_t width, int32_t height,
                                 uint8_t* window);

}  // namespace sdk
