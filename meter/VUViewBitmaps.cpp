// VUView: loading the dial images and creating the offscreen frame.
//
// SetUpBitmaps runs first from AttachedToWindow (the thread building the
// window, which holds the window's lock, before any frame can be drawn), then
// from Pulse on the window's thread with the window locked. It waits for the
// drawing lock and holds it through the whole reload, alerts included, so
// every DrawVU meanwhile skips its frame (see VUViewDraw.cpp for why this
// cannot deadlock with the audio thread).
#include <cstring>
#include <memory>
#include <new>

#include "drawing/DialImages.h"
#include "interface/Bitmap.h"
#include "meter/DrawingLock.h"
#include "meter/MeterAlert.h"
#include "meter/VUView.h"
#include "prefs/VUPrefs.h"
#include "storage/Entry.h"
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
    const char* bogus_text;
    const char* width_text;
    const char* height_text;
};

constexpr ImageKind BACKGROUND = {
    ScaleBits,
    "Sorry, can't open the background file.  It doesn't contain a readable bitmap. ",
    "The background bitmap width is wrong.  It must be 300 pixels.",
    "The background bitmap height is wrong.  It must be 100 pixels",
};

constexpr ImageKind FOREGROUND = {
    CoverBits,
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

// The user's image file, decoded, or null after telling the user (unless
// quiet) why it cannot be used. Only a file whose header says 300 by 100 is
// decoded: one of another size comes back from the translators as its bounds
// alone, so a huge image costs no memory before it is refused. A rejected
// bitmap is deleted before its alert goes up. A usable image comes back as
// 300 by 100 pixels of 4 bytes B, G, R, A; with keep_alpha its colour space
// says that the alpha byte is real, so that B_OP_ALPHA lays it by its alpha.
BBitmap* user_image(const BEntry& entry, const ImageKind& kind, bool quiet, bool keep_alpha) {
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
            return with_alpha;
        }
        delete with_alpha;
    }
    return decoded.release();
}

}  // namespace

void VUView::SetUpBitmaps(bool front, bool back) {
    DrawingLock& lock = drawing_lock();
    if (!lock.Lock()) {
        return;  // the semaphore is gone: change nothing, keep the flags
    }
    VUPrefs* prefs = Prefs();
    const BRect frame = Bounds();

    if (front) {
        delete front_bitmap;  // loaded again below, after the background
        front_bitmap = nullptr;
    }
    if (back) {
        delete back_bitmap;
        back_bitmap = nullptr;
        if (prefs && !relaxed_load(prefs->default_back)) {
            back_bitmap = user_image(prefs->BackEntry(), BACKGROUND, first_setup, false);
        }
        if (!back_bitmap) {
            back_bitmap = builtin_image(frame, BACKGROUND.builtin);
        }
    }
    if (front) {
        if (prefs && !relaxed_load(prefs->default_front)) {
            front_bitmap = user_image(prefs->FrontEntry(), FOREGROUND, first_setup, true);
        }
        if (!front_bitmap) {
            // The built-in cover is always used with white as transparent.
            front_bitmap = builtin_image(frame, FOREGROUND.builtin);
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
