// BTranslationUtils: reads image files into bitmaps. Decoding goes through
// SDL2_image for an allowlist of formats (PNG, JPEG, BMP, GIF, TGA, TIFF,
// WebP, PNM), each recognised by its own header, never by the file name.
#pragma once

struct entry_ref;
class BBitmap;
class BTranslatorRoster;  // only ever passed along; the default roster is used

class BTranslationUtils {
public:
    // A new B_RGB32 bitmap (B, G, R, A in memory; straight alpha, 255 where the
    // file has none) that the caller owns, or null when the file is missing,
    // unreadable, not one of the formats above, corrupt, or larger than
    // 16384 pixels a side or 64 megapixels. Safe to call from any thread.
    static BBitmap* GetBitmap(const entry_ref* ref, BTranslatorRoster* roster = nullptr);
    static BBitmap* GetBitmap(const char* path, BTranslatorRoster* roster = nullptr);
};
