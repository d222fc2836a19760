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

#include "interface/Window.h"

class VUView;
class VUPlugin;
class VUPrefs;

// The view's menu item and keyboard shortcut ask the window for the
// preferences window with this message.
enum : uint32 { SHOW_PREFS_MSG = four_cc("vupf") };

// Pulses drive the falling needles and the image reloads (about 30 a second).
constexpr bigtime_t METER_PULSE_RATE = 33333;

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

    VUView* meter_view = nullptr;
    VUPlugin* meter_plugin = nullptr;
    BPoint meter_origin;  // window thread; read by Cleanup under the window's lock
    uint32 meter_workspaces = 0;
    bool meter_visible = false;  // window thread writes, audio thread reads: relaxed atomics
    VUPrefs* meter_prefs = nullptr;
};
