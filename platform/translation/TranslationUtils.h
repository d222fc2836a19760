// BTranslationUtils: reads image files into bitmaps. Decoding goes through
// libpng, libjpeg, giflib and SDL2_image for an allowlist of formats (PNG, JPEG, BMP, GIF,
// TGA, TIFF, WebP, PNM), each recognised by its own header, never by the file
// name.
#pragma once

#include "interface/Rect.h"

struct entry_ref;
class BBitmap;
class BTranslatorRoster;  // only ever passed along; the default roster is used

class BTranslationUtils {
public:
    // A new B_RGB32 bitmap (B, G, R, A in memory; straight alpha, 255 where the
    // file has none) that the caller owns, or null when the file is missing,
    // not a regular file, unreadable, not one of the formats above, corrupt,
    // or larger than 16384 pixels a side or 64 megapixels. A FIFO or a device
    // is never waited on. Safe to call from any thread.
    static BBitmap* GetBitmap(const entry_ref* ref, BTranslatorRoster* roster = nullptr);
    static BBitmap* GetBitmap(const char* path, BTranslatorRoster* roster = nullptr);

    // The same for a caller that can use one size only, `bounds`: the file is
    // decoded only when its header declares that size. An image of any other
    // size comes back undecoded, as a bitmap with the bounds its header
    // declares and no pixels (B_NO_COLOR_SPACE, IsValid() false), so that the
    // caller learns what size the file has without a decoder ever allocating
    // the image. Files that give null above give null here too.
    static BBitmap* GetBitmap(const entry_ref* ref, BRect bounds,
                              BTranslatorRoster* roster = nullptr);
    static BBitmap* GetBitmap(const char* path, BRect bounds, BTranslatorRoster* roster = nullptr);
};
