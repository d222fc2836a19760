// PNG through libpng. libpng reports errors through a callback that must
// not return: it jumps back to the setjmp in ReadPng, whose frame holds no
// object with a destructor.
#include "translation/PngDecoder.h"

#include <png.h>

#include <vector>

#include "interface/Bitmap.h"

namespace {

[[noreturn]] void JumpOnError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void IgnoreWarning(png_structp, png_const_charp) {}

// `rows` has room for a pointer to each row of the bitmap.
bool ReadPng(FILE* file, BBitmap* bitmap, png_bytep* rows) {
    png_structp png =
        png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpOnError, IgnoreWarning);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // Every chunk libpng knows of is skipped but the critical ones and tRNS;
    // chunks it does not know are skipped too.
    static constexpr png_byte kTransparency[] = "tRNS";
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_AS_DEFAULT, kTransparency, 1);
    png_init_io(png, file);
    png_read_info(png, info);
    const BRect bounds = bitmap->Bounds();
    if (int64(png_get_image_width(png, info)) != bounds.IntegerWidth() + 1 ||
        int64(png_get_image_height(png, info)) != bounds.IntegerHeight() + 1)
        png_longjmp(png, 1);
    png_set_expand(png);  // palette and small greys to 8 bits, tRNS to alpha
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_bgr(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);  // a no-op where alpha is there
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(bounds.IntegerWidth() + 1) * 4)
        png_longjmp(png, 1);
    auto* bits = static_cast<png_bytep>(bitmap->Bits());
    for (int y = 0; y <= bounds.IntegerHeight(); y++)
        rows[y] = bits + ptrdiff_t(y) * bitmap->BytesPerRow();
    png_read_image(png, rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

}  // namespace

bool DecodePng(FILE* file, BBitmap* bitmap) {
    std::vector<png_bytep> rows(size_t(bitmap->Bounds().IntegerHeight() + 1));
    return ReadPng(file, bitmap, rows.data());
}
