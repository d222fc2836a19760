// BTranslationUtils::GetBitmap: the file is read into memory (up to
// kMaxFileSize), recognised and sized by ImageHeader, decoded by the one
// SDL2_image loader of its format, and converted to B, G, R, A pixels.
// Formats outside the list are never handed to SDL2_image: some of its other
// loaders crash on corrupt input.
#include "translation/TranslationUtils.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "interface/Bitmap.h"
#include "storage/Entry.h"
#include "translation/ImageHeader.h"

using image_header::Format;

namespace {

constexpr long kMaxFileSize = 256L << 20;

bool ReadFile(const char* path, std::vector<uint8>* data) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(fopen(path, "rb"), fclose);
    if (file == nullptr)
        return false;
    if (fseek(file.get(), 0, SEEK_END) != 0)
        return false;
    long size = ftell(file.get());
    if (size <= 0 || size > kMaxFileSize || fseek(file.get(), 0, SEEK_SET) != 0)
        return false;
    data->resize(size_t(size));
    return fread(data->data(), 1, data->size(), file.get()) == data->size();
}

SDL_Surface* Decode(Format format, SDL_RWops* rw) {
    static std::once_flag started;
    std::call_once(started,
                   [] { IMG_Init(IMG_INIT_JPG | IMG_INIT_PNG | IMG_INIT_TIF | IMG_INIT_WEBP); });
    switch (format) {
        case Format::kPNG:
            return IMG_LoadPNG_RW(rw);
        case Format::kJPEG:
            return IMG_LoadJPG_RW(rw);
        case Format::kBMP:
            return IMG_LoadBMP_RW(rw);
        case Format::kGIF:
            return IMG_LoadGIF_RW(rw);
        case Format::kTGA:
            return IMG_LoadTGA_RW(rw);
        case Format::kTIFF:
            return IMG_LoadTIF_RW(rw);
        case Format::kWebP:
            return IMG_LoadWEBP_RW(rw);
        case Format::kPNM:
            return IMG_LoadPNM_RW(rw);
        case Format::kUnknown:
            break;
    }
    return nullptr;
}

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

BBitmap* BitmapFromMemory(const std::vector<uint8>& data) {
    image_header::Info info = image_header::Inspect(data.data(), data.size());
    if (info.format == Format::kUnknown)
        return nullptr;
    SDL_RWops* rw = SDL_RWFromConstMem(data.data(), int(data.size()));
    if (rw == nullptr)
        return nullptr;
    Surface decoded(Decode(info.format, rw));
    SDL_RWclose(rw);
    if (decoded == nullptr)
        return nullptr;
    // ARGB8888 is B, G, R, A in memory on this little-endian machine; SDL
    // gives opaque alpha to sources without it and turns colour keys into
    // transparent pixels.
    Surface argb(SDL_ConvertSurfaceFormat(decoded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    if (argb == nullptr || argb->w != info.width || argb->h != info.height)
        return nullptr;
    auto bitmap =
        std::make_unique<BBitmap>(BRect(0, 0, float(argb->w - 1), float(argb->h - 1)), B_RGB32);
    if (!bitmap->IsValid())
        return nullptr;
    if (SDL_MUSTLOCK(argb.get()))
        SDL_LockSurface(argb.get());
    auto* bits = static_cast<uint8*>(bitmap->Bits());
    for (int y = 0; y < argb->h; y++) {
        auto* dst = reinterpret_cast<uint32*>(bits + ptrdiff_t(y) * bitmap->BytesPerRow());
        memcpy(dst, static_cast<const uint8*>(argb->pixels) + ptrdiff_t(y) * argb->pitch,
               size_t(argb->w) * 4);
        if (info.format == Format::kTIFF) {
            // libtiff's RGBA reader premultiplies; bitmaps keep straight alpha.
            for (int x = 0; x < argb->w; x++) {
                uint32 p = dst[x], a = p >> 24;
                if (a == 0 || a == 255)
                    continue;
                auto straight = [a](uint32 c) {
                    return std::min<uint32>(255, (c * 255 + a / 2) / a);
                };
                dst[x] = a << 24 | straight((p >> 16) & 0xFF) << 16 |
                         straight((p >> 8) & 0xFF) << 8 | straight(p & 0xFF);
            }
        }
        if (info.cmyk) {  // SDL2_image puts red and blue the wrong way round for CMYK
            for (int x = 0; x < argb->w; x++) {
                uint32 p = dst[x];
                dst[x] = (p & 0xFF00FF00) | (p & 0xFF) << 16 | ((p >> 16) & 0xFF);
            }
        }
    }
    if (SDL_MUSTLOCK(argb.get()))
        SDL_UnlockSurface(argb.get());
    return bitmap.release();
}

}  // namespace

BBitmap* BTranslationUtils::GetBitmap(const entry_ref* ref, BTranslatorRoster* roster) {
    return ref != nullptr ? GetBitmap(ref->path.c_str(), roster) : nullptr;
}

BBitmap* BTranslationUtils::GetBitmap(const char* path, BTranslatorRoster*) {
    std::vector<uint8> data;
    if (path == nullptr || !ReadFile(path, &data))
        return nullptr;
    return BitmapFromMemory(data);
}
