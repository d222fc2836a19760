// VUPrefsWindow: the table of preference messages, on the window's thread.
// Sections: the dispatch; sliders and the lock; image switches; choosing an
// image file (the shared panel, the alerts); the needle colour window.
#include <mutex>

#include "app/Message.h"
#include "interface/Alert.h"
#include "interface/Button.h"
#include "interface/CheckBox.h"
#include "interface/Slider.h"
#include "interface/TextControl.h"
#include "prefs/AppearView.h"
#include "prefs/ColorWin.h"
#include "prefs/PerfView.h"
#include "prefs/PrefsMessages.h"
#include "prefs/VUPrefs.h"
#include "prefs/VUPrefsWindow.h"
#include "storage/Path.h"
#include "support/Relaxed.h"
#include "tracker/FilePanel.h"

BFilePanel* file_panel = nullptr;

namespace {

// Guards file_panel: two preferences windows (of two meters) run on two
// threads.
std::mutex file_panel_lock;

bool is_on(const BControl* control) {
    return control->Value() == B_CONTROL_ON;
}

// A slider position as a rate or gain: the quotient in double precision,
// stored as single precision.
float quotient(int32 position, double divisor) {
    return float(position / divisor);
}

}  // namespace

// ---- the dispatch ----

void VUPrefsWindow::MessageReceived(BMessage* message) {
    VUPrefs& p = prefs_record;
    PerfView& perf = *perf_tab;
    AppearView& appear = *appear_tab;
    switch (message->what) {
        case DEFAULTS_MSG:
            p.SetDefaults();
            GetPrefs();
            break;
        case PREFS_REFRESH_MSG:
            GetPrefs();
            break;
        case ASCEND_MSG:
            RiseMoved();
            break;
        case DESCEND_MSG: {
            int32 v = perf.descend_slider->Value();
            relaxed_store(p.fall_rate, quotient(v, 100));
            set_slider_label(perf.descend_slider, DESCEND_LABEL, v);
            break;
        }
        case LOCK_MSG:
            LockToggled();
            break;
        case RESPONSE_MSG: {
            int32 v = perf.response_slider->Value();
            relaxed_store(p.redraw_interval, 6 - v);
            set_slider_label(perf.response_slider, RESPONSE_LABEL, v);
            break;
        }
        case DAMP_MSG: {
            relaxed_store(p.damping, perf.damp_slider->Value());
            set_slider_label(perf.damp_slider, DAMP_LABEL, relaxed_load(p.damping));
            break;
        }
        case GAIN_MSG: {
            relaxed_store(p.gain, quotient(perf.gain_slider->Value(), 10));
            set_slider_label(perf.gain_slider, GAIN_LABEL, relaxed_load(p.gain));
            break;
        }
        case BACK_NAME_MSG:
            TakeName(true);
            break;
        case FRONT_NAME_MSG:
            TakeName(false);
            break;
        case BACK_SELECT_MSG:
            SelectImage(true);
            break;
        case FRONT_SELECT_MSG:
            SelectImage(false);
            break;
        case BACK_CHOSEN_MSG:
            ImageChosen(true, message);
            break;
        case FRONT_CHOSEN_MSG:
            ImageChosen(false, message);
            break;
        case COLOR_SELECT_MSG:
            OpenColorWindow();
            break;
        case NEEDLE_COLOR_MSG:
            TakeNeedleColor(message);
            break;
        case COLOR_CLOSED_MSG:
            color_window = nullptr;
            fColorWindow = BMessenger();
            break;
        case DEFAULT_BACK_MSG:
            ImageSwitched(true);
            break;
        case DEFAULT_FRONT_MSG:
            ImageSwitched(false);
            break;
        case WHITE_TRANSPARENT_MSG:
            relaxed_store(p.white_transparent, is_on(appear.white_transparent_box));
            relaxed_store(p.front_changed, true);
            break;
        case METER_TYPE_MSG:
        case REFERENCE_MSG:
        case PEAK_LAMP_MSG:
        case PEAK_SAMPLE_MSG:
        case PEAK_THRESHOLD_MSG:
        case PEAK_HOLD_MSG:
        case HOLD_UNTIL_CLICKED_MSG:
            MeterMessage(message);
            break;
        default:
            BWindow::MessageReceived(message);
            break;
    }
}

// ---- sliders and the lock ----

void VUPrefsWindow::RiseMoved() {
    PerfView& perf = *perf_tab;
    int32 v = perf.accel_slider->Value();
    relaxed_store(prefs_record.rise_rate, quotient(v, 100));
    set_slider_label(perf.accel_slider, ASCEND_LABEL, v);
    if (is_on(perf.lock_box)) {
        perf.descend_slider->SetValue(v);
        relaxed_store(prefs_record.fall_rate, quotient(v, 100));
        set_slider_label(perf.descend_slider, DESCEND_LABEL, perf.descend_slider->Value());
    }
}

void VUPrefsWindow::LockToggled() {
    PerfView& perf = *perf_tab;
    bool on = is_on(perf.lock_box);
    relaxed_store(prefs_record.lock_rates, on);
    if (on) {
        int32 v = perf.accel_slider->Value();
        relaxed_store(prefs_record.fall_rate, quotient(v, 100));
        perf.descend_slider->SetValue(v);
        perf.descend_slider->SetEnabled(false);
        set_slider_label(perf.descend_slider, DESCEND_LABEL, perf.descend_slider->Value());
    } else {
        perf.descend_slider->SetEnabled(true);
    }
}

// ---- image switches ----

void VUPrefsWindow::ImageSwitched(bool back) {
    AppearView& appear = *appear_tab;
    BCheckBox* box = back ? appear.default_back_box : appear.default_front_box;
    bool on = box->Value() != 0;
    (back ? appear.back_file_field : appear.front_file_field)->SetEnabled(!on);
    (back ? appear.back_select_button : appear.front_select_button)->SetEnabled(!on);

    bool& useDefault = back ? prefs_record.default_back : prefs_record.default_front;
    if (on == relaxed_load(useDefault)) {
        return;
    }
    relaxed_store(useDefault, on);
    // A reload is due only when there is a user file to switch to or from.
    BEntry entry = back ? prefs_record.BackEntry() : prefs_record.FrontEntry();
    BPath path;
    if (entry.InitCheck() == B_OK && entry.GetPath(&path) == B_OK && path.Path() &&
        path.Path()[0] != '\0') {
        relaxed_store(back ? prefs_record.back_changed : prefs_record.front_changed, true);
    }
}

// ---- choosing an image file ----

// The one panel is created on the first press. A later press, for either
// image of any preferences window, retargets it to this window and image, so
// that a choice always goes to the image the panel was last shown for, and
// never to a window that has closed.
void VUPrefsWindow::SelectImage(bool back) {
    BMessage reply(back ? BACK_CHOSEN_MSG : FRONT_CHOSEN_MSG);
    BMessenger target(this);
    std::lock_guard<std::mutex> hold(file_panel_lock);
    if (file_panel) {
        file_panel->SetTarget(target);
        file_panel->SetMessage(&reply);
        file_panel->Show();
        return;
    }
    BEntry image = back ? prefs_record.BackEntry() : prefs_record.FrontEntry();
    BEntry folder;
    entry_ref start;
    const entry_ref* directory = nullptr;
    if (image.InitCheck() == B_OK && image.GetParent(&folder) == B_OK &&
        folder.GetRef(&start) == B_OK) {
        directory = &start;
    }
    file_panel = new BFilePanel(B_OPEN_PANEL, &target, directory, B_FILE_NODE, false, &reply,
                                nullptr, false, true);
    file_panel->Show();
}

void VUPrefsWindow::ImageChosen(bool back, BMessage* message) {
    entry_ref ref;
    if (message->FindRef("refs", &ref) != B_OK) {
        const char* text = back ? "The background bitmap you specified seems to be defective"
                                : "Sorry.  The file you selected isn't cooperating.";
        // Modal: this window's thread waits until the user answers.
        (new BAlert("OpenError", text, "OK", nullptr, nullptr, B_WIDTH_AS_USUAL, B_INFO_ALERT))
            ->Go();
    } else {
        BEntry entry(&ref, true);
        BPath path;
        entry.GetPath(&path);
        BTextControl* field = back ? appear_tab->back_file_field : appear_tab->front_file_field;
        field->SetText(path.Path() ? path.Path() : "");
        TakeName(back);
    }
    std::lock_guard<std::mutex> hold(file_panel_lock);
    delete file_panel;
    file_panel = nullptr;
}

// ---- the needle colour window ----

void VUPrefsWindow::OpenColorWindow() {
    if (color_window) {
        return;
    }
    rgb_color color = {relaxed_load(prefs_record.needle_red),
                       relaxed_load(prefs_record.needle_green),
                       relaxed_load(prefs_record.needle_blue), 255};
    color_window = new ColorWin(Frame(), this, color);
    fColorWindow = BMessenger(color_window);
}

void VUPrefsWindow::TakeNeedleColor(BMessage* message) {
    int16 value = 0;
    if (message->FindInt16("red", &value) == B_OK) {
        relaxed_store(prefs_record.needle_red, uint8(value & 0xff));
    }
    if (message->FindInt16("green", &value) == B_OK) {
        relaxed_store(prefs_record.needle_green, uint8(value & 0xff));
    }
    if (message->FindInt16("blue", &value) == B_OK) {
        relaxed_store(prefs_record.needle_blue, uint8(value & 0xff));
    }
}
