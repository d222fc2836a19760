// VUView: loading the dial images and creating the offscreen frame.
//
// SetUpBitmaps runs first from AttachedToWindow (the thread building the
// window, which holds the window's lock, before any frame can be drawn), then
// from Pulse on the window's thread with the window locked. It waits for the
// drawing lock and holds it through the whole reload, alerts included, so
// every DrawVU meanwhile skips its frame (see VUViewDraw.cpp for why this
// cannot deadlock with the audio thread).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "drawing/DialArt.h"
#include "drawing/DialImages.h"
#include "drawing/DialPainter.h"
#include "drawing/MeterScale.h"
#include "drawing/Resample.h"
#include "engine/MeterType.h"
#include "interface/Bitmap.h"
#include "interface/Upscale.h"
#include "meter/DrawingLock.h"
#include "meter/MeterAlert.h"
#include "meter/StandardDials.h"
#include "meter/VUMeter.h"
#include "meter/VUView.h"
#include "prefs/VUPrefs.h"
#include "storage/Entry.h"
#include "storage/Path.h"
#include "support/Relaxed.h"
#include "translation/TranslationUtils.h"

namespace {

constexpr uint32 COLOR_BITS = 0x00ffffff;  // blue, green, red of a B_RGB32 word
constexpr uint32 PURE_WHITE = 0x00ffffff;
constexpr BRect DIAL_BOUNDS(0, 0, 299, 99);  // the only size a user image can have

// What one of the two images is made of, and what to tell the user when a
// file cannot be used.
struct ImageKind {
    const unsigned char* builtin;
    dial_art::RgbImage (*paint)(double scale);  // the built-in image at a scale
    const char* bogus_text;
    const char* width_text;
    const char* height_text;
};

constexpr ImageKind BACKGROUND = {
    ScaleBits,
    dial_art::PaintScale,
    "Sorry, can't open the background file.  It doesn't contain a readable bitmap. ",
    "The background bitmap width is wrong.  It must be 300 pixels.",
    "The background bitmap height is wrong.  It must be 100 pixels",
};

constexpr ImageKind FOREGROUND = {
    CoverBits,
    dial_art::PaintCover,
    "Sorry, can't open the foreground file.  It doesn't contain a readable bitmap.",
    "The foreground bitmap width is wrong.  It must be 300 pixels.",
    "The foreground bitmap height is wrong.  It must be 100 pixels.",
};

BBitmap* builtin_image(BRect bounds, const unsigned char* bits) {
    auto* bitmap = new (std::nothrow) BBitmap(bounds, B_RGB32, false, false);
    if (bitmap) {
        bitmap->SetBits(bits, kDialImageBytes, 0, B_RGB32);
    }
    return bitmap;
}

// The built-in images painted at a scale, add-on-wide: painting takes a
// tenth of a second or two, and a meter made again (or its images reloaded)
// at the same scale reuses them. Red, green, blue bytes, as the arrays.
const std::vector<uint8>& painted_image(const ImageKind& kind, float scale) {
    static std::mutex lock;  // the window threads of every meter
    static std::map<std::pair<const ImageKind*, float>, std::vector<uint8>> painted;
    std::lock_guard hold(lock);
    auto found = painted.find({&kind, scale});
    if (found == painted.end()) {
        found = painted.emplace(std::pair(&kind, scale), kind.paint(scale).bytes()).first;
    }
    return found->second;
}

// The built-in image at a frame's scale other than 1 (at 1 the linked-in
// pixels, builtin_image(bounds, bits)): the same artwork painted at that
// size.
BBitmap* builtin_image(const ImageKind& kind, float scale) {
    if (scale == 1) {
        return nullptr;  // the caller's own bounds: builtin_image(bounds, bits)
    }
    const int32 width = scaled_frame_width(scale);
    const int32 height = scaled_frame_height(scale);
    const std::vector<uint8>& bytes = painted_image(kind, scale);
    auto* bitmap =
        new (std::nothrow) BBitmap(BRect(0, 0, float(width - 1), float(height - 1)), B_RGB32);
    if (bitmap && bitmap->IsValid()) {
        bitmap->SetBits(bytes.data(), int32(bytes.size()), 0, B_RGB32);
    }
    return bitmap;
}

// "2", "1.5", "1.25": a scale as a companion's name writes it.
std::string scale_text(float scale) {
    char text[16];
    std::snprintf(text, sizeof text, "%g", double(scale));
    return text;
}

// A skin's companion drawn at another scale: NAME@2x.EXT beside NAME.EXT
// (and @1.5x, @1.25x, up to @4x), exactly 300 k by 100 k pixels. Null when
// there is none or it cannot be used (another size, unreadable).
BBitmap* companion_image(const std::string& path, float k) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    const bool has_extension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = has_extension ? path.substr(0, dot) : path;
    const std::string extension = has_extension ? path.substr(dot) : std::string();
    const std::string name = stem + "@" + scale_text(k) + "x" + extension;
    if (!BEntry(name.c_str()).Exists()) {
        return nullptr;
    }
    const BRect bounds(0, 0, float(scaled_frame_width(k) - 1), float(scaled_frame_height(k) - 1));
    std::unique_ptr<BBitmap> decoded(BTranslationUtils::GetBitmap(name.c_str(), bounds));
    if (!decoded || !decoded->IsValid() || decoded->Bounds() != bounds ||
        (decoded->ColorSpace() != B_RGB32 && decoded->ColorSpace() != B_RGBA32)) {
        return nullptr;
    }
    return decoded.release();
}

// The user's 300 by 100 image `base` at the frame's scale: the nearest
// companion drawn at the scale or above it, brought down where it is larger;
// with none that large, the largest below it (else base itself) brought up:
// by the windows' own filter at a whole scale (interface/Upscale.h), by the
// resampler otherwise. Keeps base's colour space. Null when memory runs out.
BBitmap* scaled_user_image(const BEntry& entry, const BBitmap& base, float scale) {
    const int32 width = scaled_frame_width(scale);
    const int32 height = scaled_frame_height(scale);
    std::unique_ptr<BBitmap> source;
    BPath path;
    if (entry.GetPath(&path) == B_OK && path.Path()) {
        for (float k = scale; k <= MAX_METER_SCALE && !source; k += METER_SCALE_STEP) {
            source.reset(companion_image(path.Path(), k));
        }
        for (float k = scale - METER_SCALE_STEP; k > MIN_METER_SCALE && !source;
             k -= METER_SCALE_STEP) {
            source.reset(companion_image(path.Path(), k));
        }
    }
    const BBitmap& from = source ? *source : base;
    const BRect bounds = from.Bounds();
    const int32 from_width = bounds.IntegerWidth() + 1;
    const int32 from_height = bounds.IntegerHeight() + 1;
    auto* scaled = new (std::nothrow)
        BBitmap(BRect(0, 0, float(width - 1), float(height - 1)), base.ColorSpace());
    if (!scaled || !scaled->IsValid()) {
        delete scaled;
        return nullptr;
    }
    const auto* pixels = static_cast<const uint32*>(from.Bits());
    std::vector<uint32> resized;
    if (from_width == width && from_height == height) {
        resized.assign(pixels, pixels + size_t(width) * size_t(height));
    } else if (!source && scale == std::floor(scale)) {
        resized = painter::upscale_image(from.Span(), int32(scale));
    } else {
        resized = resample_image(pixels, from_width, from_height, width, height);
    }
    std::memcpy(scaled->Bits(), resized.data(),
                std::min(size_t(scaled->BitsLength()), resized.size() * 4));
    return scaled;
}

// The user's image file, decoded, or null after telling the user (unless
// quiet) why it cannot be used. Only a file whose header says 300 by 100 is
// decoded: one of another size comes back from the translators as its bounds
// alone, so a huge image costs no memory before it is refused. A rejected
// bitmap is deleted before its alert goes up. A usable image comes back as
// 300 by 100 pixels of 4 bytes B, G, R, A; with keep_alpha its colour space
// says that the alpha byte is real, so that B_OP_ALPHA lays it by its alpha.
BBitmap* user_image(const BEntry& entry, const ImageKind& kind, bool quiet, bool keep_alpha,
                    float scale) {
    entry_ref ref;
    std::unique_ptr<BBitmap> decoded;
    if (entry.GetRef(&ref) == B_OK) {
        decoded.reset(BTranslationUtils::GetBitmap(&ref, DIAL_BOUNDS));
    }
    if (!decoded) {
        if (!quiet) {
            show_meter_alert("BogusFile", kind.bogus_text, B_INFO_ALERT);
        }
        return nullptr;
    }
    const BRect bounds = decoded->Bounds();
    if (bounds.right - bounds.left != 299) {
        decoded.reset();
        show_meter_alert("ERR", kind.width_text, B_INFO_ALERT);
        return nullptr;
    }
    if (bounds.bottom - bounds.top != 99) {
        decoded.reset();
        show_meter_alert("ERR", kind.height_text, B_INFO_ALERT);
        return nullptr;
    }
    // The decoder delivers 4-byte pixels; anything else counts as unreadable.
    if (!decoded->IsValid() ||
        (decoded->ColorSpace() != B_RGB32 && decoded->ColorSpace() != B_RGBA32)) {
        decoded.reset();
        if (!quiet) {
            show_meter_alert("BogusFile", kind.bogus_text, B_INFO_ALERT);
        }
        return nullptr;
    }
    if (keep_alpha && decoded->ColorSpace() != B_RGBA32) {
        auto* with_alpha = new (std::nothrow) BBitmap(bounds, B_RGBA32);
        if (with_alpha && with_alpha->BitsLength() == decoded->BitsLength()) {
            std::memcpy(with_alpha->Bits(), decoded->Bits(), size_t(decoded->BitsLength()));
            decoded.reset(with_alpha);
        } else {
            delete with_alpha;
        }
    }
    if (scale != 1) {
        return scaled_user_image(entry, *decoded, scale);
    }
    return decoded.release();
}

}  // namespace

BBitmap* VUView::BuiltInBackground(BRect frame) const {
    VUPrefs* prefs = Prefs();
    const MeterType type =
        prefs ? meter_type_from_code(relaxed_load(prefs->meter_type)) : MeterType::kClassic;
    if (!is_standard(type)) {
        return frame_scale == 1 ? builtin_image(frame, BACKGROUND.builtin)
                                : builtin_image(BACKGROUND, frame_scale);
    }
    // The type's printed dial, painted at the frame's scale.
    auto* bitmap = new (std::nothrow) BBitmap(frame, B_RGB32, false, false);
    if (bitmap && bitmap->IsValid() &&
        bitmap->BitsLength() == int32(frame_width) * frame_height * 4) {
        const DialCanvas canvas{static_cast<uint32*>(bitmap->Bits()), frame_width, frame_height,
                                bitmap->BytesPerRow() / 4, frame_scale};
        paint_standard_dial(type, canvas);
    }
    return bitmap;
}

void VUView::SetUpLampBackgrounds() {
    for (BBitmap*& copy : lamp_backgrounds) {
        delete copy;
        copy = nullptr;
    }
    const int32 frame_bytes = frame_width * frame_height * 4;
    if (!meter_window || !meter_window->LampShown() || !back_bitmap ||
        back_bitmap->BitsLength() != frame_bytes || back_bitmap->BytesPerRow() != frame_width * 4) {
        return;
    }
    for (int lit = 0; lit < 4; ++lit) {
        auto* copy = new (std::nothrow) BBitmap(back_bitmap->Bounds(), B_RGB32, false, false);
        if (!copy || copy->BitsLength() != frame_bytes) {
            delete copy;
            continue;
        }
        std::memcpy(copy->Bits(), back_bitmap->Bits(), size_t(frame_bytes));
        const DialCanvas canvas{static_cast<uint32*>(copy->Bits()), frame_width, frame_height,
                                copy->BytesPerRow() / 4, frame_scale};
        paint_peak_lamp(canvas, 0, (lit & 1) != 0);
        paint_peak_lamp(canvas, 1, (lit & 2) != 0);
        lamp_backgrounds[lit] = copy;
    }
}

BBitmap* VUView::FrameBackground() {
    if (!lamp_backgrounds[0] || !meter_window) {
        return background_override ? background_override : back_bitmap;
    }
    const int lit = (meter_window->LampLit(0) ? 1 : 0) | (meter_window->LampLit(1) ? 2 : 0);
    if (!background_override) {
        return lamp_backgrounds[lit] ? lamp_backgrounds[lit] : back_bitmap;
    }
    // The override with the lamps, made again when they change.
    const int32 frame_bytes = frame_width * frame_height * 4;
    if (override_lamps_lit != lit + 1 && background_override->BitsLength() == frame_bytes) {
        override_lamps.reset(new (std::nothrow)
                                 BBitmap(background_override->Bounds(), B_RGB32, false, false));
        if (!override_lamps || override_lamps->BitsLength() != frame_bytes) {
            override_lamps.reset();
            return background_override;
        }
        std::memcpy(override_lamps->Bits(), background_override->Bits(), size_t(frame_bytes));
        const DialCanvas canvas{static_cast<uint32*>(override_lamps->Bits()), frame_width,
                                frame_height, override_lamps->BytesPerRow() / 4, frame_scale};
        paint_peak_lamp(canvas, 0, (lit & 1) != 0);
        paint_peak_lamp(canvas, 1, (lit & 2) != 0);
        override_lamps_lit = lit + 1;
    }
    return override_lamps ? override_lamps.get() : background_override;
}

void VUView::SetBackgroundOverride(BBitmap* background) {
    if (background != background_override) {
        background_override = background;
        override_lamps.reset();
        override_lamps_lit = 0;
    }
}

void VUView::SetUpBitmaps(bool front, bool back) {
    DrawingLock& lock = drawing_lock();
    if (!lock.Lock()) {
        return;  // the semaphore is gone: change nothing, keep the flags
    }
    VUPrefs* prefs = Prefs();
    if (first_setup) {
        // The frame's size for good: the window's scale, as the meter draws.
        frame_scale = nearest_meter_scale(Scale());
        frame_width = scaled_frame_width(frame_scale);
        frame_height = scaled_frame_height(frame_scale);
        frame_damage.SetFrame(frame_width, frame_height, frame_scale);
        SetDrawsInPixels(frame_scale != 1);
    }
    // At scale 1 the view's own bounds, as always; larger, the frame's pixels.
    const BRect frame =
        frame_scale == 1 ? Bounds() : BRect(0, 0, float(frame_width - 1), float(frame_height - 1));

    if (front) {
        delete front_bitmap;  // loaded again below, after the background
        front_bitmap = nullptr;
    }
    if (back) {
        delete back_bitmap;
        back_bitmap = nullptr;
        if (prefs && !relaxed_load(prefs->default_back)) {
            back_bitmap =
                user_image(prefs->BackEntry(), BACKGROUND, first_setup, false, frame_scale);
        }
        back_is_builtin = !back_bitmap;
        if (!back_bitmap) {
            back_bitmap = BuiltInBackground(frame);
        }
    }
    // The lamps lie on the background: made again with it, and whenever
    // the lamps are switched on or off (the preferences then ask for the
    // background again).
    SetUpLampBackgrounds();
    if (front) {
        if (prefs && !relaxed_load(prefs->default_front)) {
            front_bitmap =
                user_image(prefs->FrontEntry(), FOREGROUND, first_setup, true, frame_scale);
        }
        if (!front_bitmap) {
            // The built-in cover is always used with white as transparent.
            front_bitmap = frame_scale == 1 ? builtin_image(frame, FOREGROUND.builtin)
                                            : builtin_image(FOREGROUND, frame_scale);
            if (prefs) {
                relaxed_store(prefs->white_transparent, true);
                prefs->RefreshWindow();
            }
        }
        const bool white_transparent = !prefs || relaxed_load(prefs->white_transparent);
        if (front_bitmap && white_transparent) {
            auto* pixels = static_cast<uint32*>(front_bitmap->Bits());
            const int32 count = front_bitmap->BitsLength() / 4;
            for (int32 i = 0; i < count; ++i) {
                if ((pixels[i] & COLOR_BITS) == PURE_WHITE) {
                    pixels[i] = B_TRANSPARENT_MAGIC_RGBA32;
                }
            }
        }
    }

    if (first_setup) {
        offscreen = new (std::nothrow) BBitmap(frame, B_RGB32, true, false);
        if (offscreen && !offscreen->IsValid()) {
            // No pixel memory: the frame could not be drawn into, nor would it
            // take the view as its child. Counts as not created.
            delete offscreen;
            offscreen = nullptr;
        }
        if (offscreen) {
            offscreen_view = new (std::nothrow) BView(frame, "BackView", B_FOLLOW_ALL, B_WILL_DRAW);
        }
        if (offscreen_view) {
            offscreen_view->SetViewColor(B_TRANSPARENT_COLOR);
            offscreen->AddChild(offscreen_view);
            offscreen->Lock();
            offscreen_view->SetDrawingMode(B_OP_OVER);
            offscreen->Unlock();
        } else {
            show_meter_alert("", "The VU Meter is unable to allocate the memory it needs.",
                             B_INFO_ALERT);
        }
    }

    // Sorted here, on the window's thread, rather than by the first frame,
    // which may be composed on the audio thread.
    if (front) {
        PrepareCover(!prefs || relaxed_load(prefs->white_transparent));
    }
    lock.Unlock();

    first_setup = false;
    if (prefs) {
        relaxed_store(prefs->front_changed, false);
        relaxed_store(prefs->back_changed, false);
    }
}
