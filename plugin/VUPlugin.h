// VUPlugin: the object the player holds for the add-on. It owns the
// preferences record for its whole life, opens the meter window on Init and
// closes it on Cleanup, and hands every audio block to the window's level
// detector.
#pragma once

#include "plugin/VisualizationPlugin.h"

class VUMeter;
class VUPrefs;

// The settings file's name in the player's settings directory.
constexpr const char* SETTINGS_FILE_NAME = "vis_VU Meter Preferences";

class VUPlugin : public VisualizationPlugin {
public:
    explicit VUPlugin(PluginConstructorStruct* info);
    ~VUPlugin() override;

    bool Init() override;
    void Cleanup() override;
    bool About(bool quiet) override;
    bool Prefs(bool quiet) override;
    uint32 GetFlags() override;
    void SongInfo(const SongInfoStruct* info) override;
    // Player's audio thread: takes no lock and allocates nothing.
    bool Render(const VisAudioInfoStruct* info) override;

    // Meter window's thread: the user asked the meter to close.
    void CloseRequested();

    VUMeter* plugin_window = nullptr;
    VUPrefs* plugin_prefs = nullptr;
};
