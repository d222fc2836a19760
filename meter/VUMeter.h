// VUMeter: the add-on's own window. Borderless and fixed at 300 by 100
// pixels, it holds the meter view, remembers where the user put it, tracks
// whether it is on the active workspace (so that the audio path stops drawing
// while it is not), turns every request to close into the plug-in's close
// request to the player, and opens the preferences window on request.
//
// Threads: the hooks run on the window's thread with the window locked.
// NewData runs on the player's audio thread without the window's lock; it
// reads meter_view (set once in the constructor), meter_prefs and
// meter_visible. meter_visible is written on the window's thread and read on
// the audio thread, always through relaxed atomic access (support/Relaxed.h).
#pragma once

#include <atomic>

#include "engine/StandardMeter.h"
#include "interface/Window.h"
#include "meter/PublishedCopy.h"

class VUView;

// A standard type's needle position for a detector's reading (a ratio to
// the reference): the type's scale, with a position below the needle's
// first table step taken as rest.
float standard_needle_position(MeterType type, float ratio);
class VUPlugin;
class VUPrefs;

// The view's menu item and keyboard shortcut ask the window for the
// preferences window with this message.
enum : uint32 { SHOW_PREFS_MSG = four_cc("vupf") };

// Pulses drive the falling needles and the image reloads (about 30 a second).
constexpr bigtime_t METER_PULSE_RATE = 33333;

// The rate a block is taken at when its player names none (or an absurd
// one): the standard types need it, Classic does not.
constexpr int32 STANDARD_FALLBACK_RATE = 44100;

class VUMeter : public BWindow {
public:
    // The window's left-top corner at `origin`; the plug-in and the record
    // are not owned. Runs on the thread that calls the plug-in's Init.
    VUMeter(BPoint origin, VUPlugin* plugin, VUPrefs* prefs);
    ~VUMeter() override;

    void MessageReceived(BMessage* message) override;
    // Becomes the plug-in's close request; the window stays open until the
    // player calls Cleanup. With no plug-in the window closes itself.
    bool QuitRequested() override;
    void FrameMoved(BPoint origin) override;
    void WorkspacesChanged(uint32 oldWorkspaces, uint32 newWorkspaces) override;
    void WorkspaceActivated(int32 workspace, bool active) override;

    // The level detector. Player's audio thread, once a block of `count`
    // frames of interleaved stereo (count >= 2): steps the add-on-wide
    // detector with the record's damping and gain and hands the two levels
    // to the view's ballistics. Takes no lock and allocates nothing.
    void NewData(const short* samples, unsigned int count);
    // The same for samples at `rate` Hz, which the standard meter types
    // need (Classic reads no rate). Render passes the player's rate.
    void NewData(const short* samples, unsigned int count, int32 rate);

    // Window thread (the pulse, while no audio comes): where the needles of
    // a standard type have fallen to by now, from the state the audio
    // thread last published; false when there is none (Classic, or no block
    // yet).
    bool StandardFall(float positions[2]) const;
    // Whether the peak lamp of channel c (0 left) is lit now. Any thread.
    bool LampLit(int channel) const;
    // Puts the lamp of channel c out (a click on it; window thread).
    void PutLampOut(int channel);
    // Whether the record asks for the peak lamps. Any thread.
    bool LampShown() const;

    VUView* meter_view = nullptr;
    VUPlugin* meter_plugin = nullptr;
    BPoint meter_origin;  // window thread; read by Cleanup under the window's lock
    uint32 meter_workspaces = 0;
    bool meter_visible = false;  // window thread writes, audio thread reads: relaxed atomics
    VUPrefs* meter_prefs = nullptr;

private:
    // The standard types' detectors, the block's rate and type chosen from
    // the record: stepped by the audio thread alone (VUMeterStandard.cpp).
    StandardBlock StepStandard(const short* samples, unsigned int count, int32 rate);

    // What the window's thread may read of the standard detectors: their
    // state after the last block, and the clock then.
    struct Published {
        StandardMeter meter;
        int64 clock;
    };
    StandardMeter fStandard;
    int64 fLastBlockClock = 0;  // audio thread
    PublishedCopy<Published> fPublished;
    // Until when each peak lamp is lit, in real-time clock microseconds: 0
    // when out, the largest value while held until clicked. Written by the
    // audio thread and by a click, read by every frame.
    std::atomic<int64> fLampUntil[2] = {0, 0};
};
