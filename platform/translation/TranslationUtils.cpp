// BTranslationUtils::GetBitmap: the file is opened without blocking and used
// only when it is a regular file of at most kMaxFileSize bytes; ImageHeader
// recognises and sizes it from the file itself, and only then does a decoder
// run, reading the file as it goes: JPEG through libjpeg (JpegDecoder.cpp),
// PNG through libpng (PngDecoder.cpp), GIF through giflib (GifDecoder.cpp),
// every other format through the one SDL2_image loader of that format. The
// pixels end up as B, G, R, A.
// Formats outside the list are never handed to SDL2_image: some of its other
// loaders crash on corrupt input.
#include "translation/TranslationUtils.h"

#include <SDL.h>
#include <SDL_image.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "interface/Bitmap.h"
#include "storage/Entry.h"
#include "translation/GifDecoder.h"
#include "translation/ImageHeader.h"
#include "translation/JpegDecoder.h"
#include "translation/PngDecoder.h"
#include "translation/TiffQuiet.h"

using image_header::Format;

namespace {

constexpr off_t kMaxFileSize = 256L << 20;

struct FileCloser {
    void operator()(FILE* file) const { fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// The file at path, opened for reading, when it is a regular file of a size
// the kit reads; null otherwise. A FIFO, a device or a socket is never opened
// for reading: the open does not wait for a writer, and the type is checked
// again on what was opened, in case the name changed in between.
File OpenImageFile(const char* path, size_t* size) {
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        st.st_size > kMaxFileSize) {
        close(fd);
        return nullptr;
    }
    File file(fdopen(fd, "rb"));
    if (file == nullptr) {
        close(fd);
        return nullptr;
    }
    *size = size_t(st.st_size);
    return file;
}

SDL_Surface* DecodeWithSDL(Format format, SDL_RWops* rw) {
    static std::once_flag started;
    std::call_once(started, [] {
        IMG_Init(IMG_INIT_TIF | IMG_INIT_WEBP);
        SilenceLibtiff();
    });
    switch (format) {
        case Format::kBMP:
            return IMG_LoadBMP_RW(rw);
        case Format::kTGA:
            return IMG_LoadTGA_RW(rw);
        case Format::kTIFF:
            return IMG_LoadTIF_RW(rw);
        case Format::kWebP:
            return IMG_LoadWEBP_RW(rw);
        case Format::kPNM:
            return IMG_LoadPNM_RW(rw);
        case Format::kPNG:
        case Format::kJPEG:
        case Format::kGIF:
        case Format::kUnknown:
            break;
    }
    return nullptr;
}

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// libtiff's RGBA reader premultiplies; bitmaps keep straight alpha.
void Unpremultiply(uint32* row, int width) {
    for (int x = 0; x < width; x++) {
        uint32 p = row[x], a = p >> 24;
        if (a == 0 || a == 255)
            continue;
        auto straight = [a](uint32 c) { return std::min<uint32>(255, (c * 255 + a / 2) / a); };
        row[x] = a << 24 | straight((p >> 16) & 0xFF) << 16 | straight((p >> 8) & 0xFF) << 8 |
                 straight(p & 0xFF);
    }
}

bool DecodeIntoBitmap(const image_header::Info& info, FILE* file, BBitmap* bitmap) {
    const Format format = info.format;
    if (format == Format::kJPEG)
        return DecodeJpeg(file, bitmap, info.orientation);
    if (format == Format::kPNG)
        return DecodePng(file, bitmap);
    if (format == Format::kGIF)
        return DecodeGif(file, bitmap);
    SDL_RWops* rw = SDL_RWFromFP(file, SDL_FALSE);
    if (rw == nullptr)
        return false;
    Surface decoded(DecodeWithSDL(format, rw));
    SDL_RWclose(rw);
    if (decoded == nullptr)
        return false;
    // ARGB8888 is B, G, R, A in memory on this little-endian machine; SDL
    // gives opaque alpha to sources without it and turns colour keys into
    // transparent pixels.
    Surface argb(SDL_ConvertSurfaceFormat(decoded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    decoded.reset();
    const BRect bounds = bitmap->Bounds();
    if (argb == nullptr || argb->w != bounds.IntegerWidth() + 1 ||
        argb->h != bounds.IntegerHeight() + 1)
        return false;
    if (SDL_MUSTLOCK(argb.get()))
        SDL_LockSurface(argb.get());
    auto* bits = static_cast<uint8*>(bitmap->Bits());
    for (int y = 0; y < argb->h; y++) {
        auto* dst = reinterpret_cast<uint32*>(bits + ptrdiff_t(y) * bitmap->BytesPerRow());
        memcpy(dst, static_cast<const uint8*>(argb->pixels) + ptrdiff_t(y) * argb->pitch,
               size_t(argb->w) * 4);
        if (format == Format::kTIFF)
            Unpremultiply(dst, argb->w);
    }
    if (SDL_MUSTLOCK(argb.get()))
        SDL_UnlockSurface(argb.get());
    return true;
}

// `wanted`, when given, is the only size the caller can use: a file of any
// other size is not decoded (see the header).
BBitmap* LoadBitmap(const char* path, const BRect* wanted) {
    size_t size = 0;
    File file = path != nullptr ? OpenImageFile(path, &size) : nullptr;
    if (file == nullptr)
        return nullptr;
    image_header::Info info = image_header::Inspect(fileno(file.get()), size);
    if (info.format == Format::kUnknown)
        return nullptr;
    const BRect bounds(0, 0, float(info.width - 1), float(info.height - 1));
    if (wanted != nullptr &&
        (info.width != wanted->IntegerWidth() + 1 || info.height != wanted->IntegerHeight() + 1))
        return new (std::nothrow) BBitmap(bounds, B_NO_COLOR_SPACE);
    std::unique_ptr<BBitmap> bitmap(new (std::nothrow) BBitmap(bounds, B_RGB32));
    if (bitmap == nullptr || !bitmap->IsValid())
        return nullptr;
    if (!DecodeIntoBitmap(info, file.get(), bitmap.get()))
        return nullptr;
    return bitmap.release();
}

}  // namespace

bool image_file_size(const char* path, ImageFileSize* size) {
    size_t bytes = 0;
    File file = path != nullptr ? OpenImageFile(path, &bytes) : nullptr;
    if (file == nullptr)
        return false;
    const image_header::Info info = image_header::Inspect(fileno(file.get()), bytes);
    if (info.format == Format::kUnknown)
        return false;
    const bool turned = info.orientation >= 5;
    size->width = int32(info.width);
    size->height = int32(info.height);
    size->stored_width = int32(turned ? info.height : info.width);
    size->stored_height = int32(turned ? info.width : info.height);
    size->orientation = info.orientation;
    return true;
}

BBitmap* BTranslationUtils::GetBitmap(const entry_ref* ref, BTranslatorRoster*) {
    return ref != nullptr ? LoadBitmap(ref->path.c_str(), nullptr) : nullptr;
}

BBitmap* BTranslationUtils::GetBitmap(const char* path, BTranslatorRoster*) {
    return LoadBitmap(path, nullptr);
}

BBitmap* BTranslationUtils::GetBitmap(const entry_ref* ref, BRect bounds, BTranslatorRoster*) {
    return ref != nullptr ? LoadBitmap(ref->path.c_str(), &bounds) : nullptr;
}

BBitmap* BTranslationUtils::GetBitmap(const char* path, BRect bounds, BTranslatorRoster*) {
    return LoadBitmap(path, &bounds);
}
