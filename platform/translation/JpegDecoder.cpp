// JPEG through libjpeg. Three-channel and grey files come out as B, G, R, A
// straight from libjpeg-turbo. Four-channel files are read as CMYK (libjpeg
// turns YCCK into CMYK) and converted here without a colour profile:
// R = (1 - C) (1 - K), and so on. Files with Adobe's APP14 marker, which is
// what image editors write, store every ink inverted (0 is full ink), so for
// them R = C K.
//
// libjpeg reports fatal errors through a callback that must not return: it
// jumps back to the setjmp in ReadJpeg, whose frame holds no object with a
// destructor.
#include "translation/JpegDecoder.h"

#include <csetjmp>
#include <vector>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

#include "interface/Bitmap.h"

namespace {

struct ErrorJump {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

[[noreturn]] void JumpOnError(j_common_ptr info) {
    longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1);
}

void IgnoreMessage(j_common_ptr) {}

uint32 InkToRGB(const uint8* cmyk, bool inverted) {
    uint32 c = cmyk[0], m = cmyk[1], y = cmyk[2], k = cmyk[3];
    if (!inverted) {
        c = 255 - c;
        m = 255 - m;
        y = 255 - y;
        k = 255 - k;
    }
    // Each channel is the product of two "amount of paper showing" values.
    auto mul = [](uint32 a, uint32 b) { return (a * b + 127) / 255; };
    return 0xFF000000u | mul(c, k) << 16 | mul(m, k) << 8 | mul(y, k);
}

// `ink_row` has room for one row of four-channel samples.
bool ReadJpeg(FILE* file, BBitmap* bitmap, uint8* ink_row) {
    jpeg_decompress_struct info;
    ErrorJump error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JumpOnError;
    error.manager.output_message = IgnoreMessage;  // warnings: the picture goes on
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file);
    jpeg_read_header(&info, TRUE);
    const BRect bounds = bitmap->Bounds();
    if (int64(info.image_width) != bounds.IntegerWidth() + 1 ||
        int64(info.image_height) != bounds.IntegerHeight() + 1) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    const bool ink = info.num_components == 4;
    info.out_color_space = ink ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    auto* bits = static_cast<uint8*>(bitmap->Bits());
    while (info.output_scanline < info.output_height) {
        uint8* row = bits + ptrdiff_t(info.output_scanline) * bitmap->BytesPerRow();
        JSAMPROW target = ink ? ink_row : row;
        if (jpeg_read_scanlines(&info, &target, 1) != 1)
            break;  // nothing more can come from this source
        if (ink) {
            auto* out = reinterpret_cast<uint32*>(row);
            for (JDIMENSION x = 0; x < info.output_width; x++)
                out[x] = InkToRGB(ink_row + 4 * x, info.saw_Adobe_marker);
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

}  // namespace

bool DecodeJpeg(FILE* file, BBitmap* bitmap) {
    const BRect bounds = bitmap->Bounds();
    std::vector<uint8> ink_row(size_t(bounds.IntegerWidth() + 1) * 4);
    return ReadJpeg(file, bitmap, ink_row.data());
}
