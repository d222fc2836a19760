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

// `ink_row` has room for one row of four-channel samples; the picture goes
// to `stored` (rows of `stride` bytes), `width` by `height` as the file
// stores it.
bool ReadJpeg(FILE* file, uint8* stored, int64 width, int64 height, size_t stride, uint8* ink_row) {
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
    if (int64(info.image_width) != width || int64(info.image_height) != height) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    const bool ink = info.num_components == 4;
    info.out_color_space = ink ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        uint8* row = stored + ptrdiff_t(info.output_scanline) * ptrdiff_t(stride);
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

// Where the stored pixel (x, y) of a width by height picture is shown, for
// each EXIF orientation: mirrored, turned half, or a quarter either way.
void Upright(int orientation, int64 x, int64 y, int64 width, int64 height, int64* out_x,
             int64* out_y) {
    switch (orientation) {
        case 2:
            *out_x = width - 1 - x;
            *out_y = y;
            break;
        case 3:
            *out_x = width - 1 - x;
            *out_y = height - 1 - y;
            break;
        case 4:
            *out_x = x;
            *out_y = height - 1 - y;
            break;
        case 5:
            *out_x = y;
            *out_y = x;
            break;
        case 6:
            *out_x = height - 1 - y;
            *out_y = x;
            break;  // a quarter clockwise
        case 7:
            *out_x = height - 1 - y;
            *out_y = width - 1 - x;
            break;
        case 8:
            *out_x = y;
            *out_y = width - 1 - x;
            break;  // a quarter back
        default:
            *out_x = x;
            *out_y = y;
            break;
    }
}

}  // namespace

bool DecodeJpeg(FILE* file, BBitmap* bitmap, int orientation) {
    const BRect bounds = bitmap->Bounds();
    const int64 shown_width = bounds.IntegerWidth() + 1;
    const int64 shown_height = bounds.IntegerHeight() + 1;
    const bool turned = orientation >= 5 && orientation <= 8;
    const int64 width = turned ? shown_height : shown_width;
    const int64 height = turned ? shown_width : shown_height;
    std::vector<uint8> ink_row(size_t(width) * 4);
    auto* bits = static_cast<uint8*>(bitmap->Bits());
    if (orientation <= 1 || orientation > 8) {
        return ReadJpeg(file, bits, width, height, size_t(bitmap->BytesPerRow()), ink_row.data());
    }
    std::vector<uint32> stored(size_t(width) * size_t(height), 0xFF808080u);
    if (!ReadJpeg(file, reinterpret_cast<uint8*>(stored.data()), width, height, size_t(width) * 4,
                  ink_row.data()))
        return false;
    for (int64 y = 0; y < height; y++) {
        for (int64 x = 0; x < width; x++) {
            int64 to_x, to_y;
            Upright(orientation, x, y, width, height, &to_x, &to_y);
            auto* row = reinterpret_cast<uint32*>(bits + ptrdiff_t(to_y) * bitmap->BytesPerRow());
            row[to_x] = stored[size_t(y) * size_t(width) + size_t(x)];
        }
    }
    return true;
}
