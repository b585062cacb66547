/*
 * Turns a grey image into the square window sent to the terminal. ResampleSensorImage runs the
 * steps in order: the image is placed in a full frame, the frame is shrunk and mirrored, the
 * window is found from the shrunk picture and then copied out of it. Sizes must pass
 * SensorImageFits beforehand, because the placing step computes its offsets from width and height
 * without checking them. Nothing is kept between calls.
 */
#include "sensor_image.h"

#include <cstring>
#include <vector>

namespace sdk {

namespace {

constexpr int kBorder = 16;
constexpr int kShrunkInnerWidth = 276;
constexpr int kShrunkInnerHeight = 432;
// 320/256 is 1.25 frame pixels per output pixel. The last column samples at 343.75 and the last
// row at 538.75, so the neighbour one further on still lies inside the 352 x 544 frame.
constexpr int kStep = 320;  // in 1/256 of a frame pixel

}  // namespace

bool SensorImageFits(int32_t width, int32_t height) {
    if (width < 1 || height < 1) return false;
    return width == kSensorFrameWidth ||
           (width < kSensorFrameWidth && height <= kSensorFrameHeight);
}

size_t SensorImageBytes(int32_t width, int32_t height) {
    return width == kSensorFrameWidth ? kSensorFrameSize
                                      : static_cast<size_t>(width) * static_cast<size_t>(height);
}

void PlaceInFrame(const uint8_t* image, int32_t width, int32_t height, uint8_t* frame) {
    if (width == kSensorFrameWidth) {
        std::memcpy(frame, image, kSensorFrameSize);
        return;
    }
    std::memset(frame, 255, kSensorFrameSize);
    // An odd gap puts the spare pixel on the right or at the bottom: width 301 leaves 25 columns
    // on the left and 26 on the right.
    const int left = (kSensorFrameWidth - width) >> 1;
    const int top = (kSensorFrameHeight - height) >> 1;
    for (int row = 0; row < height; ++row)
        std::memcpy(frame + (top + row) * kSensorFrameWidth + left, image + row * width,
                    static_cast<size_t>(width));
}

void ShrinkFrame(const uint8_t* frame, uint8_t* shrunk) {
    std::memset(shrunk, 254, kShrunkSize);
    for (int i = 0; i < kShrunkInnerHeight; ++i) {
        const int y = kStep * i, row = y / 256, fy = y % 256;
        const uint8_t* upper = frame + row * kSensorFrameWidth;
        const uint8_t* lower = upper + kSensorFrameWidth;
        for (int j = 0; j < kShrunkInnerWidth; ++j) {
            const int x = kStep * j, col = x / 256, fx = x % 256;
            // The weights in each direction add up to 256, which the two divisions below take out
            // again. For j = 1, x is 320, so column 1 counts for 192/256 and column 2 for 64/256.
            const int left = upper[col] * (256 - fy) + lower[col] * fy;
            const int right = upper[col + 1] * (256 - fy) + lower[col + 1] * fy;
            const int value = (left * (256 - fx) + right * fx) / 256 / 256;
            // Columns run backwards to mirror the picture: j = 0 lands in column 291 and j = 275
            // in column 16.
            shrunk[(i + kBorder) * kShrunkWidth + (kShrunkWidth - kBorder - 1 - j)] =
                static_cast<uint8_t>(value);
        }
    }
}

SensorWindow FindSensorWindow(const uint8_t* shrunk) {
    // 64-bit sums: an image of sharp full-range edges passes 32 bits.
    int64_t w = 0, r = 0, c = 0;
    // Takes every other 4 x 4 block in both directions. They span rows 16 to 443 and columns 16 to
    // 291, so the 254 border never counts as texture.
    for (int br = 4; br <= 110; br += 2) {
        for (int bk = 4; bk <= 72; bk += 2) {
            int64_t s = 0, q = 0;
            for (int y = 4 * br; y < 4 * br + 4; ++y)
                for (int x = 4 * bk; x < 4 * bk + 4; ++x) {
                    const int v = shrunk[y * kShrunkWidth + x];
                    s += v;
                    q += v * v;
                }
            // This is the block's variance in integers, 0 for a flat block. Half 0 and half 255
            // gives (520200 - 260100) / 16 = 16256.
            const int64_t e = (q - s * s / 16) / 16;
            w += e;
            r += e * br;
            c += e * bk;
        }
    }
    SensorWindow window;
    window.energy = w;
    // The energy-weighted mean block, times 4, is the centre in pixels, and subtracting 128 gives
    // the window's edge. The limits 208 and 52 keep 256 pixels inside 464 x 308. With no energy at
    // all, blocks 58 and 38 give top 104 and left 24.
    const int64_t t = 4 * (w > 0 ? r / w : 58);
    window.top = t <= 127 ? 0 : t >= 336 ? 208 : static_cast<int>(t - 128);
    const int64_t u = 4 * (w > 0 ? c / w : 38);
    window.left = u <= 127 ? 0 : u >= 180 ? 52 : static_cast<int>(u - 128);
    return window;
}

SensorWindow ResampleSensorImage(const uint8_t* image, int32_t width, int32_t height,
                                 uint8_t* window) {
    std::vector<uint8_t> LUMIDIGM_IMAGE(kSensorFrameSize), gImgTmp_640(kShrunkSize);
    PlaceInFrame(image, width, height, LUMIDIGM_IMAGE.data());
    ShrinkFrame(LUMIDIGM_IMAGE.data(), gImgTmp_640.data());
    const SensorWindow found = FindSensorWindow(gImgTmp_640.data());
    for (int k = 0; k < kSensorWindowSide; ++k)
        std::memcpy(window + k * kSensorWindowSide,
                    gImgTmp_640.data() + (found.top + k) * kShrunkWidth + found.left,
                    kSensorWindowSide);
    return found;
}

}  // namespace sdk
