// The glyph cache: one FreeType library, one face a weight (found through
// fontconfig), the faces fontconfig offers for the characters that one
// lacks (a Japanese file name, say), and a bounded map of rendered glyphs.
// Everything here is guarded by gMutex: FreeType faces are not safe to share
// between threads, and views draw text from every window thread.
#include "interface/GlyphCache.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_map>

namespace glyph_cache {
namespace {

// Turns a weight, size and code point into a rendered glyph, and decodes the UTF-8 that supplies
// the code points. Get looks in the map first; on a miss FaceAt starts the library, loads the face
// and sets its size as needed, and Render copies the result out of FreeType. GetMetrics takes the
// same path through FaceAt. Both hold gMutex throughout, because the size set on a face is shared
// state that must not change before the glyph is loaded. NextCodePoint touches no shared state and
// needs no lock.
constexpr const char* kFamily = "DejaVu Sans";
constexpr size_t kMaxGlyphs = 4096;  // the whole cache is dropped when it fills
constexpr float kMaxSize = 512;

// tried is set before loading, so a face that fails to load stays null and is not searched for
// again on each glyph.
struct Face {
    bool tried = false;
    FT_Face face = nullptr;
    FT_F26Dot6 size = 0;  // the size last set on the face
};

struct State {
    FT_Library library = nullptr;
    bool libraryTried = false;
    Face faces[2];  // plain, bold
    std::unordered_map<uint64, std::shared_ptr<const Glyph>> glyphs;
    // Faces for the characters the family lacks, by font file and index, and
    // which of them draws a character (bold in the top bit; an empty name:
    // none does). Both bounded as the glyphs are.
    std::unordered_map<std::string, Face> fallbacks;
    std::unordered_map<uint64, std::string> fallbackFor;
};

std::mutex gMutex;
State* gState = nullptr;  // made on first use, kept for the life of the process

// The font fontconfig picks for the family at the weight, among those that
// have every character of `wanted` where it is given; null when none. The
// caller destroys the match.
FcPattern* MatchFamily(bool bold, FcCharSet* wanted) {
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(kFamily));
    if (pattern == nullptr)
        return nullptr;
    if (wanted != nullptr)
        FcPatternAddCharSet(pattern, FC_CHARSET, wanted);  // the pattern takes its own reference
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    return match;
}

// The font file and its index in a match; empty when the match names none.
std::string FileOf(FcPattern* match, int* index) {
    FcChar8* file = nullptr;
    if (match == nullptr || FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch)
        return std::string();
    if (FcPatternGetInteger(match, FC_INDEX, 0, index) != FcResultMatch)
        *index = 0;
    return reinterpret_cast<const char*>(file);
}

// The font file fontconfig picks for the family at the weight.
std::string FindFontFile(bool bold, int* index) {
    FcPattern* match = MatchFamily(bold, nullptr);
    std::string path = FileOf(match, index);
    if (match != nullptr)
        FcPatternDestroy(match);
    return path;
}

// The font file (and its index, after a '#') that fontconfig picks for the
// family at the weight among those that have the character; empty when none
// has it.
std::string FindFallbackFile(bool bold, uint32 codePoint) {
    FcCharSet* wanted = FcCharSetCreate();
    if (wanted == nullptr)
        return std::string();
    FcPattern* match = nullptr;
    if (FcCharSetAddChar(wanted, codePoint))
        match = MatchFamily(bold, wanted);
    FcCharSetDestroy(wanted);
    std::string name;
    int index = 0;
    FcCharSet* has = nullptr;
    // The best match may still lack it: then no font here has it.
    if (match != nullptr && FcPatternGetCharSet(match, FC_CHARSET, 0, &has) == FcResultMatch &&
        FcCharSetHasChar(has, codePoint)) {
        const std::string file = FileOf(match, &index);
        if (!file.empty())
            name = file + "#" + std::to_string(index);
    }
    if (match != nullptr)
        FcPatternDestroy(match);
    return name;
}

// The face set to size, or null when it does not load or take the size.
FT_Face Sized(Face& f, float size) {
    if (f.face == nullptr)
        return nullptr;
    FT_F26Dot6 size26 = FT_F26Dot6(std::lround(std::clamp(size, 1.0f, kMaxSize) * 64));
    if (f.size != size26) {
        if (FT_Set_Char_Size(f.face, 0, size26, 72, 72) != 0)
            return nullptr;
        f.size = size26;
    }
    return f.face;
}

// The face of the weight set to size, or null. Called with gMutex held.
FT_Face FaceAt(bool bold, float size) {
    if (gState == nullptr)
        gState = new State;
    State& s = *gState;
    if (!s.libraryTried) {
        s.libraryTried = true;
        if (FT_Init_FreeType(&s.library) != 0)
            s.library = nullptr;
    }
    if (s.library == nullptr)
        return nullptr;
    Face& f = s.faces[bold ? 1 : 0];
    if (!f.tried) {
        f.tried = true;
        int index = 0;
        std::string path = FindFontFile(bold, &index);
        if (path.empty() || FT_New_Face(s.library, path.c_str(), index, &f.face) != 0)
            f.face = nullptr;
    }
    return Sized(f, size);
}

// A face that has the character the family's face lacks, set to size, or
// null. Called with gMutex held, after FaceAt.
FT_Face FallbackAt(bool bold, float size, uint32 codePoint) {
    State& s = *gState;
    const uint64 key = (bold ? 1ull << 63 : 0) | codePoint;
    auto known = s.fallbackFor.find(key);
    if (known == s.fallbackFor.end()) {
        if (s.fallbackFor.size() >= kMaxGlyphs)
            s.fallbackFor.clear();
        known = s.fallbackFor.emplace(key, FindFallbackFile(bold, codePoint)).first;
    }
    const std::string& name = known->second;
    if (name.empty())
        return nullptr;
    Face& f = s.fallbacks[name];
    if (!f.tried) {
        f.tried = true;
        const size_t hash = name.rfind('#');
        const std::string path = name.substr(0, hash);
        const long index = std::strtol(name.c_str() + hash + 1, nullptr, 10);
        if (FT_New_Face(s.library, path.c_str(), index, &f.face) != 0)
            f.face = nullptr;
    }
    return Sized(f, size);
}

// The glyph slot belongs to the face and is overwritten by the next load, so everything needed is
// copied into a Glyph of its own.
std::shared_ptr<const Glyph> Render(FT_Face face, uint32 codePoint) {
    if (FT_Load_Char(face, codePoint, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0)
        return nullptr;
    FT_GlyphSlot slot = face->glyph;
    auto glyph = std::make_shared<Glyph>();
    // Rounds 64ths to the nearest pixel: 480 (7.5 pixels) plus 32, shifted by 6, gives 8.
    glyph->advance = int32((slot->advance.x + 32) >> 6);
    const FT_Bitmap& bitmap = slot->bitmap;
    // A glyph without pixels, such as a space, keeps its advance and has zero width and rows.
    if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.width > 0 && bitmap.rows > 0) {
        glyph->left = slot->bitmap_left;
        glyph->top = slot->bitmap_top;
        glyph->width = int32(bitmap.width);
        glyph->rows = int32(bitmap.rows);
        glyph->coverage.resize(size_t(glyph->width) * size_t(glyph->rows));
        for (int32 y = 0; y < glyph->rows; y++) {
            // Source rows are pitch bytes apart, which can be more than width; the copy is packed
            // without padding.
            const uint8* src = bitmap.buffer + ptrdiff_t(y) * bitmap.pitch;
            std::copy(src, src + glyph->width,
                      glyph->coverage.begin() + ptrdiff_t(y) * glyph->width);
        }
    }
    return glyph;
}

}  // namespace

std::shared_ptr<const Glyph> Get(bool bold, float size, uint32 codePoint) {
    if (codePoint < 0x20 || codePoint == 0x7F)
        return nullptr;
    uint64 size26 = uint64(std::lround(std::clamp(size, 1.0f, kMaxSize) * 64));
    uint64 key = (bold ? 1ull << 63 : 0) | size26 << 32 | codePoint;
    std::lock_guard<std::mutex> lock(gMutex);
    if (gState != nullptr) {
        auto found = gState->glyphs.find(key);
        if (found != gState->glyphs.end())
            return found->second;
    }
    FT_Face face = FaceAt(bold, size);
    if (face == nullptr)
        return nullptr;
    if (FT_Get_Char_Index(face, codePoint) == 0) {
        if (FT_Face fallback = FallbackAt(bold, size, codePoint))
            face = fallback;  // else the family's own "missing" box
    }
    std::shared_ptr<const Glyph> glyph = Render(face, codePoint);
    if (gState->glyphs.size() >= kMaxGlyphs)
        gState->glyphs.clear();
    gState->glyphs.emplace(key, glyph);
    return glyph;
}

// Scales the face's design units to the size. Without a usable face it estimates from the size
// alone: 12 gives an ascent of 11.16 and a descent of 2.88.
Metrics GetMetrics(bool bold, float size) {
    std::lock_guard<std::mutex> lock(gMutex);
    FT_Face face = FaceAt(bold, size);
    if (face == nullptr || face->units_per_EM == 0)
        return {size * 0.93f, size * 0.24f, 0};
    float scale = std::clamp(size, 1.0f, kMaxSize) / float(face->units_per_EM);
    // FreeType gives the descender as negative below the baseline; the sign is turned to make
    // descent a positive distance.
    float ascent = float(face->ascender) * scale, descent = -float(face->descender) * scale;
    float leading = std::max(0.0f, float(face->height) * scale - ascent - descent);
    return {ascent, descent, leading};
}

// Needs p < end, since the first byte is read at once. On failure codePoint is left untouched.
bool NextCodePoint(const char*& p, const char* end, uint32* codePoint) {
    auto byte = [](const char* q) { return uint32(uint8(*q)); };
    uint32 b0 = byte(p);
    int extra = b0 < 0x80                 ? 0
                : b0 >= 0xC2 && b0 < 0xE0 ? 1
                : b0 >= 0xE0 && b0 < 0xF0 ? 2
                : b0 >= 0xF0 && b0 < 0xF5 ? 3
                                          : -1;
    if (extra < 0 || end - p <= extra) {
        p++;
        return false;
    }
    // The mask keeps the payload bits of the lead byte. For E2 82 AC extra is 2 and the mask 0x0F,
    // so cp runs 0x2, 0x82, 0x20AC.
    uint32 cp = extra == 0 ? b0 : b0 & (0x3F >> extra);
    for (int i = 1; i <= extra; i++) {
        uint32 b = byte(p + i);
        if ((b & 0xC0) != 0x80) {
            p++;
            return false;
        }
        cp = cp << 6 | (b & 0x3F);
    }
    static constexpr uint32 kMinimum[4] = {0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, values past the Unicode range and surrogates: E0 80 80 decodes to 0,
    // below the 0x800 that three bytes must reach.
    if (cp < kMinimum[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) {
        p++;
        return false;
    }
    p += extra + 1;
    *codePoint = cp;
    return true;
}

}  // namespace glyph_cache
