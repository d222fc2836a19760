// libpng reports errors through a callback that must not return: it jumps
// back to the setjmp in WritePng, whose frame holds no object with a
// destructor.
#include "translation/PngEncoder.h"

#include <png.h>
#include <strings.h>

#include <new>
#include <vector>

namespace {

[[noreturn]] void JumpOnError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

void Append(png_structp png, png_bytep data, size_t size) {
    auto* out = static_cast<std::string*>(png_get_io_ptr(png));
    try {
        out->append(reinterpret_cast<const char*>(data), size);
    } catch (const std::bad_alloc&) {
        png_error(png, "out of memory");
    }
}

void Flush(png_structp) {}

bool WritePng(png_bytep* rows, int32 width, int32 height, std::string* out) {
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpOnError, IgnoreWarning);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, Append, Flush);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);  // the A byte is left out
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool encode_rgb_png(const uint8* pixels, int32 width, int32 height, int32 bytesPerRow,
                    std::string* png) {
    png->clear();
    if (width <= 0 || height <= 0 || !pixels)
        return false;
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int32 y = 0; y < height; y++)
        rows[size_t(y)] = const_cast<png_bytep>(pixels + ptrdiff_t(y) * bytesPerRow);
    return WritePng(rows.data(), width, height, png);
}

bool is_png_name(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string leaf = slash == std::string::npos ? path : path.substr(slash + 1);
    return leaf.size() > 4 && strcasecmp(leaf.c_str() + leaf.size() - 4, ".png") == 0;
}
