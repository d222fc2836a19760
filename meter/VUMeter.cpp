#include "meter/VUMeter.h"

#include <new>

#include "engine/LevelDetector.h"
#include "engine/MeterScale.h"
#include "meter/MeterAlert.h"
#include "meter/VUView.h"
#include "plugin/VUPlugin.h"
#include "prefs/VUPrefs.h"
#include "support/Relaxed.h"

namespace {

// Used when the window has no record (only tests build one like that).
constexpr int32 FALLBACK_DAMPING = 10;
constexpr float FALLBACK_GAIN = 1.0f;

bool has_workspace(uint32 workspaces, int32 workspace) {
    return workspace >= 0 && workspace < 32 && (workspaces & (1u << workspace)) != 0;
}

}  // namespace

VUMeter::VUMeter(BPoint origin, VUPlugin* plugin, VUPrefs* prefs)
    : BWindow(BRect(origin.x, origin.y, origin.x + 299, origin.y + 99), "METER",
              B_NO_BORDER_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, B_NOT_RESIZABLE, B_CURRENT_WORKSPACE),
      meter_plugin(plugin),
      meter_origin(origin),
      meter_prefs(prefs) {
    // The view reaches the record through this window as soon as it is
    // attached, so both pointers are set before AddChild.
    // The dial's 300 by 100 pixels, which Bounds() is too unless the saved
    // origin lies so far out (a damaged settings file) that floats lose the
    // window's size: the renderer must draw inside the frame it was made for.
    auto* view = new (std::nothrow) VUView(BRect(0, 0, 299, 99));
    if (!view) {
        show_meter_alert("", MEMORY_ALERT_TEXT, B_INFO_ALERT);
        return;
    }
    meter_view = view;
    AddChild(view);
    SetPulseRate(METER_PULSE_RATE);
    meter_workspaces = Workspaces();
    relaxed_store(meter_visible, true);
}

VUMeter::~VUMeter() = default;

void VUMeter::MessageReceived(BMessage* message) {
    if (message->what == SHOW_PREFS_MSG) {
        if (meter_prefs) {
            meter_prefs->ShowWindow();
        }
        return;
    }
    BWindow::MessageReceived(message);
}

bool VUMeter::QuitRequested() {
    if (meter_plugin) {
        meter_plugin->CloseRequested();
        return false;
    }
    return true;
}

void VUMeter::FrameMoved(BPoint origin) {
    meter_origin = origin;
}

void VUMeter::WorkspacesChanged(uint32, uint32 newWorkspaces) {
    meter_workspaces = newWorkspaces;
    relaxed_store(meter_visible, has_workspace(newWorkspaces, current_workspace()));
}

void VUMeter::WorkspaceActivated(int32 workspace, bool active) {
    if (has_workspace(meter_workspaces, workspace)) {
        relaxed_store(meter_visible, active);
    }
}

[[gnu::hot]] void VUMeter::NewData(const short* samples, unsigned int count) {
    NewData(samples, count, STANDARD_FALLBACK_RATE);
}

[[gnu::hot]] void VUMeter::NewData(const short* samples, unsigned int count, int32 rate) {
    const MeterType type = meter_prefs ? meter_type_from_code(relaxed_load(meter_prefs->meter_type))
                                       : MeterType::kClassic;
    if (is_standard(type) || LampShown()) {
        const StandardBlock block = StepStandard(samples, count, rate);
        if (is_standard(type)) {
            if (meter_view) {
                meter_view->StandardNeedleValues(standard_needle_position(type, block.highest[0]),
                                                 standard_needle_position(type, block.highest[1]),
                                                 relaxed_load(meter_visible));
            }
            return;
        }
    }
    int32 damping = FALLBACK_DAMPING;
    float gain = FALLBACK_GAIN;
    if (meter_prefs) {
        damping = relaxed_load(meter_prefs->damping);
        gain = relaxed_load(meter_prefs->gain);
    }
    const MeterLevels levels = level_detector().NewData(samples, count, damping, gain);
    if (meter_view) {
        meter_view->NeedleValues(levels.left, levels.right, relaxed_load(meter_visible));
    }
}
