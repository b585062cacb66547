// The station's JPEG picture to three bytes per pixel (red, green, blue), top row first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace voip {

// Decodes into rgb (width x height x 3 bytes) only a Huffman-coded picture of exactly the
// expected size with one or three components, all checked from the header before any pixel is
// written. A broken stream, also one the decoder would only warn about, gives false, never an
// abort.
bool voip_decode_jpeg(const uint8_t* stream, size_t length, int width, int height, uint8_t* rgb);

}  // namespace voip
