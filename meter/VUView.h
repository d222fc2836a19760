// VUView: the meter window's only view, covering its whole 300 by 100
// pixels. It holds the needle state and moves the needles (ballistics), owns
// the two dial images and the offscreen frame the renderer composes in,
// shows frames, and carries the user's interaction: the context menu
// "VUMenu" ("Preferences", "Close"), the same two commands as Command+P and
// Command+X, and moving the borderless window by dragging it.
//
// Threads:
// - Constructor and AttachedToWindow: the thread that builds the meter window
//   (the player's, in Init), before the window is shown.
// - Every hook (Draw, the mouse, Pulse): the window's thread, window locked.
// - NeedleValues (and the CalcNeedles and DrawVU it calls): the player's
//   audio thread, without the window's lock.
// The needle fields and blocks_since_pulse are touched by both threads
// without a lock: every access goes through std::atomic_ref (relaxed).
// The images, offscreen and offscreen_view are guarded by the add-on-wide
// drawing lock (meter/DrawingLock.h); the lock order is in VUViewDraw.cpp.
//
// Files: VUView.cpp (construction, menu, mouse), VUViewBallistics.cpp
// (NeedleValues, CalcNeedles, Pulse), VUViewDraw.cpp (DrawVU),
// VUViewBitmaps.cpp (SetUpBitmaps).
#pragma once

#include <atomic>
#include <memory>

#include "drawing/CoverMask.h"
#include "drawing/FrameDamage.h"
#include "interface/PixelRows.h"
#include "interface/Region.h"
#include "interface/View.h"

class BBitmap;
class BPopUpMenu;
class VUMeter;
class VUPrefs;

class VUView : public BView {
public:
    explicit VUView(BRect frame);
    ~VUView() override;

    void AttachedToWindow() override;
    // Draws the whole frame whatever the update rectangle.
    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void MouseUp(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
    void Pulse() override;

    // Reloads the foreground (front) and/or the background (back) under the
    // drawing lock, with the built-in images as fall-backs, and creates the
    // offscreen frame on the first call. Clears both change flags.
    void SetUpBitmaps(bool front, bool back);
    // Composes one frame from the needle positions and shows it. Window
    // thread or audio thread; skips the frame when a lock is not free.
    void DrawVU();
    // One ballistics step on the platform clock.
    void CalcNeedles();
    // Draws one needle line into the offscreen frame in the record's live
    // needle colour (drawing lock held).
    void smooth_line(uint32* pixels, int32 x0, int32 y0, int32 x1, int32 y1);
    // Audio thread, once a block: the two levels and whether the window is
    // on the active workspace.
    void NeedleValues(float left, float right, bool visible);
    // The same for a standard meter type: each needle's highest position in
    // the block (the type's detector moved it). A frame shows each needle at
    // its highest since the previous frame, so no peak is lost between
    // frames.
    void StandardNeedleValues(float left, float right, bool visible);

    // The record, through the window; null before the view is attached.
    VUPrefs* Prefs() const;
    // Whether the record's meter type is a standard one (not Classic).
    bool prefs_standard() const;

    float left_pos = 0;
    float right_pos = 0;
    float left_target = 0;
    float right_target = 0;
    int32 blocks_since_pulse = 0;
    BBitmap* back_bitmap = nullptr;
    BBitmap* front_bitmap = nullptr;
    // back_bitmap with the peak lamps painted on, [left lit + 2 * right
    // lit]; none while the lamps are not shown. Drawing lock.
    BBitmap* lamp_backgrounds[4] = {nullptr, nullptr, nullptr, nullptr};
    BBitmap* offscreen = nullptr;
    BView* offscreen_view = nullptr;
    VUMeter* meter_window = nullptr;
    bool dragging = false;
    BPoint drag_point;
    BPopUpMenu* popup_menu = nullptr;
    bool first_setup = true;
    uint32 saved_event_mask = 0;

    // The frame's scale and size, fixed by the first SetUpBitmaps from the
    // window's scale: at 1 the 300 by 100 frame; at S (1 to 4 in quarters)
    // a frame of 300 S by 100 S pixels composed at that size (the dial and
    // cover painted at it, a user's skin from its companion drawn at it,
    // the needles at S times their geometry), which the view hands to the
    // window's pixels as they are (it draws in pixels).
    float frame_scale = 1;
    int32 frame_width = 300;
    int32 frame_height = 100;
    // The background is the built-in dial (asked for, or in place of a user
    // image that could not be used). Window thread, drawing lock held.
    bool back_is_builtin = true;

    // For a tool that composes the same frame over other backgrounds (a
    // video's alpha, vutool): the frames drawn from now on lie over
    // `background` (the frame's size, the caller's; the peak lamps painted
    // on a copy of it as they are lit) in place of back_bitmap; null: the
    // view's own again. Its thread only, between frames; composing over an
    // override may allocate, which the audio path never asks for.
    void SetBackgroundOverride(BBitmap* background);

    // Frames this view has put on the screen (DrawVU completed, including a
    // frame that needed no drawing because the screen showed it already),
    // for tests and the benchmark; any thread may read it.
    std::atomic<int64> frames_shown{0};

private:
    // Tells the user once that the settings file's meter settings were
    // damaged and are the defaults (thread that attaches the view).
    void TellDamagedMeterSettings();

    // The background a frame is composed on: back_bitmap, or while the peak
    // lamps are shown its copy with the lamps as they are lit now. Drawing
    // lock held.
    BBitmap* FrameBackground();
    // Makes (or drops, when the lamps are not shown) the four copies of
    // back_bitmap with the lamps out and lit. Drawing lock held.
    void SetUpLampBackgrounds();

    // The built-in background for the record's meter type at the frame's
    // scale: Classic's dial, or the type's printed dial; `frame` is the
    // frame's bounds in its pixels.
    BBitmap* BuiltInBackground(BRect frame) const;

    // Each needle's highest position since the last frame (audio thread).
    float held_positions[2] = {0, 0};
    // The override's, and its copy with the lamps as last lit (lit + 1; 0:
    // none made yet). Drawing lock.
    BBitmap* background_override = nullptr;
    std::unique_ptr<BBitmap> override_lamps;
    int override_lamps_lit = 0;

    // Sorts the foreground for the way it is laid (cover_mask, cover_runs)
    // unless that is done already; true when cover_runs can lay it. Drawing
    // lock held. SetUpBitmaps does it for a new foreground on the window's
    // thread, so that the audio thread has no sorting (and no allocating)
    // to do; DrawVU does it again only when the way of laying changed alone.
    bool PrepareCover(bool white_transparent);

    // What the frame on the screen is made of, the parts of the frame to
    // compose again, where the foreground shows through and what laying it
    // does row by row (both sorted for cover_key: the foreground's serial
    // number and way of laying it); all used under the drawing lock only
    // (VUViewDraw.cpp).
    FrameDamage frame_damage;
    FrameWork frame_work;
    CoverMask cover_mask;
    painter::ImageRuns cover_runs;
    bool cover_runs_ready = false;
    uint64 cover_key[2] = {0, 0};
    // Set by Draw (the window's thread) when the window's buffer was erased
    // or is only partly redrawn: the next frame is composed and shown whole.
    // Taken by DrawVU under the drawing lock.
    std::atomic<bool> whole_frame_wanted{true};
};
