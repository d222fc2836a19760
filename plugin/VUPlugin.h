// VUPlugin: the object the player holds for the add-on. It owns the
// preferences record for its whole life, opens the meter window on Init and
// closes it on Cleanup, and hands every audio block to the window's level
// detector.
//
// Threads: the player calls every operation on its own threads; Render runs
// on its audio thread and may race with Cleanup. plugin_window is therefore
// read and written only through std::atomic_ref, and Render marks itself in
// flight in render_in_flight while it uses the window: Cleanup unpublishes
// the window first, waits until no Render is in flight, and only then locks
// and quits it. Render itself takes no lock and allocates nothing.
// CloseRequested runs on the meter window's thread.
#pragma once

#include <atomic>

#include "plugin/VisualizationPlugin.h"

class VUMeter;
class VUPrefs;

// The settings file's name in the player's settings directory.
constexpr const char* SETTINGS_FILE_NAME = "vis_VU Meter Preferences";
// Frames in every block the player hands Render.
constexpr unsigned int RENDER_BLOCK_FRAMES = 1024;

class VUPlugin : public VisualizationPlugin {
public:
    explicit VUPlugin(PluginConstructorStruct* info);
    // Cleans up an open window first (the player should have called
    // Cleanup), so that no window outlives the record it points at.
    ~VUPlugin() override;

    // Opens the meter window at the saved position. With a window already
    // open it keeps that one and answers true.
    bool Init() override;
    void Cleanup() override;
    bool About(bool quiet) override;
    bool Prefs(bool quiet) override;
    uint32 GetFlags() override;
    void SongInfo(const SongInfoStruct* info) override;
    // Player's audio thread: takes no lock and allocates nothing. Render and
    // everything it calls for a block that draws no frame are [[gnu::hot]],
    // which gathers them into one stretch of the text: the thread comes
    // back to it from a sleep with cold caches and TLBs, and each further
    // code page a block runs from is one more cold miss, the costliest
    // part of such a block after reaching its samples.
    bool Render(const VisAudioInfoStruct* info) override;

    // Meter window's thread: the user asked the meter to close.
    void CloseRequested();

    VUMeter* plugin_window = nullptr;  // through std::atomic_ref only
    VUPrefs* plugin_prefs = nullptr;

private:
    std::atomic<int32> render_in_flight{0};
};
