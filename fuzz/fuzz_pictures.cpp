// The background-picture loader, the firmware file checks and the sensor resampler on files
// of any shape: no read past the input, and the invariants each promises.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bitmap_loader.h"
#include "firmware_file.h"
#include "sensor_image.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

uint32_t Word(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace sdk;
    // Screen width and height (16 bits each), a type code, then the file.
    if (size < 8) return 0;
    const uint32_t width = data[0] | data[1] << 8, height = data[2] | data[3] << 8;
    const uint32_t typeCode = Word(data + 4);
    const uint8_t* file = data + 8;
    const size_t length = size - 8;

    std::vector<uint8_t> rgb{7};
    const int result = LoadBitmap(
        length,
        [&](uint64_t at, void* to, size_t n) {
            Check(at <= length && n <= length - at);  // the loader never reads past the file
            std::memcpy(to, file + at, n);
            return true;
        },
        width, height, &rgb);
    Check(result >= kBitmapConverted && result <= kBitmapCompressed && result != kBitmapUnopened);
    if (result == kBitmapConverted)
        Check(rgb.size() == static_cast<size_t>(width) * height * 3);
    else
        Check(rgb.size() == 1 && rgb[0] == 7);

    const size_t head = FirmwareHeadLength(GroupOf(typeCode), length);
    if (head <= length && FirmwareFileFits(typeCode, file, length)) {
        Check(length > 0);
        if (GroupOf(typeCode) == FirmwareGroup::Marked) Check(length > kMarkSize);
        if (GroupOf(typeCode) == FirmwareGroup::Plain) Check(length >= kPlainMinimum);
        if (GroupOf(typeCode) == FirmwareGroup::Sector) Check(length >= kSectorHeaderSize);
    }
    Check(FirmwarePercent(length, length) == (length ? 100 : 0));

    const int32_t w = static_cast<int16_t>(width), h = static_cast<int16_t>(height);
    if (SensorImageFits(w, h) && SensorImageBytes(w, h) <= length) {
        std::vector<uint8_t> window(kSensorWindowSize);
        const SensorWindow found = ResampleSensorImage(file, w, h, window.data());
        Check(found.energy >= 0);
        Check(found.top >= 0 && found.top <= 208 && found.left >= 0 && found.left <= 52);
    }
    return 0;
}
