/*
 * Turns the first image of a GIF stream into 32-bit pixels with giflib. DecodeGif() walks the
 * records in file order: each extension goes to ReadExtension(), which may note a transparent
 * palette index, and the first image goes to ReadFrame(), whose result ends the walk. The index
 * has to be gathered on the way, since a graphic control block comes before the image it applies
 * to. A failure partway through the frame leaves the rows decoded so far in the bitmap.
 */
#include "translation/GifDecoder.h"

#include <gif_lib.h>

#include <memory>
#include <vector>

#include "interface/Bitmap.h"

namespace {

int ReadFromFile(GifFileType* gif, GifByteType* buffer, int length) {
    // At the end of the file this returns fewer bytes than asked, which giflib takes as a read
    // error.
    return int(fread(buffer, 1, size_t(length), static_cast<FILE*>(gif->UserData)));
}

// Frees giflib's state on every way out of DecodeGif(). The FILE stays open, since giflib did not
// open it.
struct GifCloser {
    void operator()(GifFileType* gif) const {
        int ignored;
        DGifCloseFile(gif, &ignored);
    }
};
using Gif = std::unique_ptr<GifFileType, GifCloser>;

// Skips one extension, noting the transparent colour of a graphic control
// block. False on damaged data.
bool ReadExtension(GifFileType* gif, int* transparent) {
    int code;
    GifByteType* block;
    if (DGifGetExtension(gif, &code, &block) != GIF_OK)
        return false;
    // block[0] is the length of the data that starts at block + 1; a graphic control block needs
    // four bytes.
    if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
        GraphicsControlBlock control;
        if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
            *transparent = control.TransparentColor;
    }
    // The remaining sub-blocks have to be read up to the null that ends them, or the next record
    // would be looked for in the middle of this one.
    while (block != nullptr) {
        if (DGifGetExtensionNext(gif, &block) != GIF_OK)
            return false;
    }
    return true;
}

bool ReadFrame(GifFileType* gif, int transparent, BBitmap* bitmap) {
    if (DGifGetImageDesc(gif) != GIF_OK)
        return false;
    const GifImageDesc& frame = gif->Image;
    const BRect bounds = bitmap->Bounds();
    // A frame's own palette takes precedence over the file's shared one.
    const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    // A BRect's integer width is one less than its pixel count, so a 16-pixel frame needs bounds
    // 15 wide.
    if (frame.Width != bounds.IntegerWidth() + 1 || frame.Height != bounds.IntegerHeight() + 1 ||
        map == nullptr)
        return false;
    // Interlaced frames come in four passes over every 8th, 8th, 4th and 2nd row.
    static constexpr int kFirstRow[] = {0, 4, 2, 1}, kRowStep[] = {8, 8, 4, 2};
    const int passes = frame.Interlace ? 4 : 1;
    std::vector<GifPixelType> line(size_t(frame.Width));
    auto* bits = static_cast<uint8*>(bitmap->Bits());
    for (int pass = 0; pass < passes; pass++) {
        const int first = frame.Interlace ? kFirstRow[pass] : 0;
        const int step = frame.Interlace ? kRowStep[pass] : 1;
        // An interlaced frame of 10 rows arrives as 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9.
        for (int y = first; y < frame.Height; y += step) {
            if (DGifGetLine(gif, line.data(), frame.Width) != GIF_OK)
                return false;
            auto* row = reinterpret_cast<uint32*>(bits + ptrdiff_t(y) * bitmap->BytesPerRow());
            for (int x = 0; x < frame.Width; x++) {
                const int index = line[size_t(x)];
                const GifColorType colour =
                    index < map->ColorCount ? map->Colors[index] : GifColorType{0, 0, 0};
                const uint32 alpha = index == transparent ? 0 : 0xFF;
                row[x] = alpha << 24 | uint32(colour.Red) << 16 | uint32(colour.Green) << 8 |
                         colour.Blue;
            }
        }
    }
    return true;
}

}  // namespace

bool DecodeGif(FILE* file, BBitmap* bitmap) {
    int error = 0;
    Gif gif(DGifOpen(file, ReadFromFile, &error));
    if (gif == nullptr)
        return false;
    // This value is negative, so no pixel index matches it and the frame is opaque unless an
    // extension says otherwise.
    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif.get(), &type) != GIF_OK)
            return false;
        if (type == IMAGE_DESC_RECORD_TYPE)
            return ReadFrame(gif.get(), transparent, bitmap);
        if (type != EXTENSION_RECORD_TYPE || !ReadExtension(gif.get(), &transparent))
            return false;  // the end before any frame, or damaged data
    }
}
