// BTranslationUtils: reads image files into bitmaps, upright: a JPEG turned
// as its EXIF orientation says, before its size is looked at. Decoding goes through
// libpng, libjpeg, giflib and SDL2_image for an allowlist of formats (PNG, JPEG, BMP, GIF,
// TGA, TIFF, WebP, PNM), each recognised by its own header, never by the file
// name.
#pragma once

#include "interface/Rect.h"
#include "support/SupportDefs.h"

struct entry_ref;
class BBitmap;
class BTranslatorRoster;  // only ever passed along; the default roster is used

// What an image file's header says of its size, without decoding it: as it
// is shown (a JPEG's EXIF orientation applied, as viewers apply it) and as
// the file stores it.
struct ImageFileSize {
    int32 width = 0;
    int32 height = 0;
    int32 stored_width = 0;
    int32 stored_height = 0;
    int orientation = 1;  // EXIF's, 1 to 8; 1 for every format but JPEG
};
// False for a file the kit does not read (see GetBitmap).
bool image_file_size(const char* path, ImageFileSize* size);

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
