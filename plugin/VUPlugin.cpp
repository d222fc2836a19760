#include "plugin/VUPlugin.h"

#include "prefs/VUPrefs.h"
#include "storage/Directory.h"
#include "storage/Entry.h"

VUPlugin::VUPlugin(PluginConstructorStruct* info) {
    name = "Meter";
    description = "A VU Meter";
    host_handler = nullptr;
    host_flag = false;

    BDirectory directory(info ? info->settings_directory : nullptr);
    BEntry entry(&directory, SETTINGS_FILE_NAME, false);
    plugin_prefs = new VUPrefs(entry);
}

VUPlugin::~VUPlugin() {
    delete plugin_prefs;
    plugin_prefs = nullptr;
}

bool VUPlugin::Init() {
    // The meter window arrives with the meter itself; until then there is
    // nothing to open.
    return false;
}

void VUPlugin::Cleanup() {
    if (!plugin_window) {
        return;
    }
}

bool VUPlugin::About(bool /*quiet*/) {
    return true;
}

bool VUPlugin::Prefs(bool quiet) {
    if (!quiet && plugin_prefs) {
        plugin_prefs->ShowWindow();
    }
    return true;
}

uint32 VUPlugin::GetFlags() {
    return 1;
}

void VUPlugin::SongInfo(const SongInfoStruct*) {}

bool VUPlugin::Render(const VisAudioInfoStruct* info) {
    if (!plugin_window || !info || !info->samples) {
        return false;
    }
    return false;
}

void VUPlugin::CloseRequested() {}
