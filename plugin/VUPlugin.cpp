#include "plugin/VUPlugin.h"

#include <new>
#include <thread>

#include "app/Handler.h"
#include "app/Looper.h"
#include "app/Message.h"
#include "meter/MeterAlert.h"
#include "meter/VUMeter.h"
#include "prefs/VUPrefs.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "support/Relaxed.h"

namespace {

constexpr const char* ABOUT_TEXT =
    "VU Meter\n\n"
    "A stereo VU meter with two needles.\n\n"
    "Drag the meter to move it. Right-click it for Preferences (Ctrl+P) and "
    "Close (Ctrl+X).";

std::atomic_ref<VUMeter*> window_ref(VUMeter*& field) {
    return std::atomic_ref<VUMeter*>(field);
}

}  // namespace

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
    Cleanup();
    delete plugin_prefs;
    plugin_prefs = nullptr;
}

bool VUPlugin::Init() {
    if (!plugin_prefs) {
        show_meter_alert("", MEMORY_ALERT_TEXT, B_STOP_ALERT);
        return false;
    }
    if (window_ref(plugin_window).load(std::memory_order_acquire)) {
        return true;  // one meter at a time: keep the open window
    }
    const BPoint origin(relaxed_load(plugin_prefs->window_left),
                        relaxed_load(plugin_prefs->window_top));
    auto* window = new (std::nothrow) VUMeter(origin, this, plugin_prefs);
    if (!window) {
        show_meter_alert("ERROR", MEMORY_ALERT_TEXT, B_STOP_ALERT);
        return false;
    }
    window->Show();
    // Release: a Render that sees the window sees it fully built.
    window_ref(plugin_window).store(window, std::memory_order_release);
    return true;
}

void VUPlugin::Cleanup() {
    // Unpublish first, then wait for every Render that may still use the
    // window. seq_cst on both sides: Render's increment and load and this
    // exchange and load cannot pass each other, so either Render sees null
    // or this loop sees it in flight.
    VUMeter* window = window_ref(plugin_window).exchange(nullptr, std::memory_order_seq_cst);
    if (!window) {
        return;
    }
    while (render_in_flight.load(std::memory_order_seq_cst) != 0) {
        std::this_thread::yield();
    }
    window->Lock();
    if (plugin_prefs) {
        relaxed_store(plugin_prefs->window_left, window->meter_origin.x);
        relaxed_store(plugin_prefs->window_top, window->meter_origin.y);
        plugin_prefs->Save();
    }
    window->Quit();  // ends the window's thread and deletes the window
}

bool VUPlugin::About(bool quiet) {
    if (!quiet) {
        show_meter_alert("About", ABOUT_TEXT, B_INFO_ALERT);
    }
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

[[gnu::hot]] bool VUPlugin::Render(const VisAudioInfoStruct* info) {
    if (!info || !info->samples || !plugin_prefs) {
        return false;
    }
    render_in_flight.fetch_add(1, std::memory_order_seq_cst);
    VUMeter* window = window_ref(plugin_window).load(std::memory_order_seq_cst);
    if (window) {
        window->NewData(info->samples, RENDER_BLOCK_FRAMES, info->frame_rate);
    }
    render_in_flight.fetch_sub(1, std::memory_order_release);
    return window != nullptr;
}

void VUPlugin::CloseRequested() {
    VUMeter* window = window_ref(plugin_window).load(std::memory_order_acquire);
    if (plugin_prefs && window) {
        relaxed_store(plugin_prefs->window_left, window->meter_origin.x);
        relaxed_store(plugin_prefs->window_top, window->meter_origin.y);
    }
    BMessage request(CLOSE_REQUEST_MSG);
    request.AddPointer(CLOSE_REQUEST_OBJECT, this);
    if (host_handler) {
        if (BLooper* looper = host_handler->Looper()) {
            looper->PostMessage(&request, host_handler, nullptr);
        }
    }
}
