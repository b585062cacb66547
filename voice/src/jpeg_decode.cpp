// JPEG decoding through libjpeg.
#include "jpeg_decode.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace voip {

namespace {

struct ErrorTrap {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

[[noreturn]] void Fail(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorTrap*>(info->err)->jump, 1);
}
// Nothing is printed, but warnings are still counted.
void Quiet(j_common_ptr info, int level) {
    if (level < 0) ++info->err->num_warnings;
}

// Plain C state only between setjmp and longjmp: no destructor may be skipped.
bool Decode(jpeg_decompress_struct* info, const uint8_t* stream, size_t length, int width,
            int height, uint8_t* rgb) {
    jpeg_mem_src(info, stream, static_cast<unsigned long>(length));
    if (jpeg_read_header(info, TRUE) != JPEG_HEADER_OK) return false;
    if (static_cast<int>(info->image_width) != width ||
        static_cast<int>(info->image_height) != height)
        return false;
    if (info->num_components != 1 && info->num_components != 3) return false;
    if (info->arith_code) return false;
    const bool grey = info->num_components == 1;
    info->out_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    if (!jpeg_start_decompress(info)) return false;
    if (static_cast<int>(info->output_width) != width ||
        static_cast<int>(info->output_height) != height ||
        info->output_components != (grey ? 1 : 3))
        return false;
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    while (info->output_scanline < info->output_height) {
        uint8_t* row = rgb + info->output_scanline * rowBytes;
        // A grey line is read into the row's last third, then spread to three bytes a pixel
        // from the left, never overtaking what is still to be read.
        JSAMPROW target = grey ? row + 2 * width : row;
        if (jpeg_read_scanlines(info, &target, 1) != 1) return false;
        if (grey)
            for (int x = 0; x < width; ++x)
                row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = target[x];
    }
    jpeg_finish_decompress(info);
    // libjpeg only warns about a cut or corrupt stream and fills in grey: still broken.
    return info->err->num_warnings == 0;
}

}  // namespace

bool voip_decode_jpeg(const uint8_t* stream, size_t length, int width, int height, uint8_t* rgb) {
    if (!stream || length == 0 || width <= 0 || height <= 0) return false;
    jpeg_decompress_struct info;
    ErrorTrap trap;
    info.err = jpeg_std_error(&trap.mgr);
    trap.mgr.error_exit = Fail;
    trap.mgr.emit_message = Quiet;
    if (setjmp(trap.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    const bool ok = Decode(&info, stream, length, width, height, rgb);
    jpeg_destroy_decompress(&info);
    return ok;
}

}  // namespace voip
