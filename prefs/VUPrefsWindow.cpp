// VUPrefsWindow: construction and layout, GetPrefs, closing and destruction.
// The message table is in PrefsWindowMessages.cpp.
#include "prefs/VUPrefsWindow.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "interface/Button.h"
#include "interface/CheckBox.h"
#include "interface/Slider.h"
#include "interface/TabView.h"
#include "interface/TextControl.h"
#include "prefs/AppearView.h"
#include "prefs/ColorWin.h"
#include "prefs/MeterView.h"
#include "prefs/PerfView.h"
#include "prefs/PrefsMessages.h"
#include "prefs/VUPrefs.h"
#include "storage/Path.h"
#include "support/Relaxed.h"
#include "support/String.h"

namespace {

constexpr uint32 kFollowLeftTop = B_FOLLOW_LEFT | B_FOLLOW_TOP;
constexpr uint32 kTabViewFlags =
    B_FULL_UPDATE_ON_RESIZE | B_WILL_DRAW | B_NAVIGABLE_JUMP | B_FRAME_EVENTS | B_NAVIGABLE;

std::string path_text(const BEntry& entry) {
    BPath path;
    if (entry.InitCheck() != B_OK || entry.GetPath(&path) != B_OK || !path.Path()) {
        return std::string();
    }
    return path.Path();
}

// A rate or gain as the nearest slider position. Truncating would lose a
// position to single precision: 0.29f is just below 0.29.
int32 position_of(float value, double scale) {
    return int32(std::lround(double(value) * scale));
}

}  // namespace

void set_slider_label(BSlider* slider, const char* text, int32 value) {
    BString label(text);
    label << "  (" << value << ")";
    slider->SetLabel(label.String());
}

void set_slider_label(BSlider* slider, const char* text, float value) {
    BString label(text);
    label << "  (" << value << ")";
    slider->SetLabel(label.String());
}

VUPrefsWindow::VUPrefsWindow(BRect frame, VUPrefs& prefs)
    : BWindow(frame, "Meter Preferences", B_TITLED_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0,
              B_CURRENT_WORKSPACE),
      prefs_record(prefs) {
    rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
    auto* buttonView = new BView(Bounds(), "ButtonView", kFollowLeftTop, 0);
    buttonView->SetViewColor(panel);
    AddChild(buttonView);

    perf_tab = new PerfView();
    appear_tab = new AppearView();
    meter_tab = new MeterView();

    fTabView = new BTabView(Bounds().InsetByCopy(5, 5), "tab_view", B_WIDTH_AS_USUAL,
                            kFollowLeftTop, kTabViewFlags);
    fTabView->SetViewColor(panel);
    auto add_tab = [this](BView* view, const char* label) {
        auto* tab = new BTab();
        fTabView->AddTab(view, tab);
        tab->SetLabel(label);
    };
    add_tab(perf_tab, "Performance");
    add_tab(appear_tab, "Appearance");
    add_tab(meter_tab, "Meter");
    buttonView->AddChild(fTabView);

    float wP = 0, hP = 0, wA = 0, hA = 0, wM = 0, hM = 0, wT = 0, hT = 0;
    perf_tab->GetPreferredSize(&wP, &hP);
    appear_tab->GetPreferredSize(&wA, &hA);
    meter_tab->GetPreferredSize(&wM, &hM);
    fTabView->GetPreferredSize(&wT, &hT);
    const float W = std::max({wP, wA, wM, wT});
    const float H = std::max({hP, hA, hM, hT});
    perf_tab->ResizeTo(W, H);
    appear_tab->ResizeTo(W, H);
    meter_tab->ResizeTo(W, H);
    const float H2 = H + fTabView->TabHeight();
    fTabView->ResizeTo(W, H2);

    defaults_button =
        new BButton(BRect(5, H2 + 10, 10, H2 + 40), "DefaultButton", "Defaults",
                    new BMessage(DEFAULTS_MSG), kFollowLeftTop, B_WILL_DRAW | B_NAVIGABLE);
    defaults_button->ResizeToPreferred();
    const float hB = defaults_button->Frame().Height();
    buttonView->AddChild(defaults_button);

    buttonView->ResizeTo(W + 10, H2 + 10 + hB + 5);
    ResizeTo(W + 10, H2 + 10 + hB + 5);

    GetPrefs();
}

VUPrefsWindow::~VUPrefsWindow() {
    // A colour window still open goes with this one. It may be quitting on
    // its own thread right now: the messenger then fails to lock it.
    if (color_window && fColorWindow.LockTarget()) {
        color_window->Quit();
    }
    color_window = nullptr;
}

bool VUPrefsWindow::QuitRequested() {
    // The commit that a field with typing in it sends as it goes would come
    // after the window has gone.
    TakeName(true);
    TakeName(false);
    if (fMoved) {
        BRect frame = Frame();
        relaxed_store(prefs_record.prefs_left, frame.left);
        relaxed_store(prefs_record.prefs_top, frame.top);
    }
    // The pointer goes before the flag: VUPrefs::ShowWindow opens a new window
    // only once it sees the flag down, and must not have its new pointer
    // cleared here afterwards. The flag is lowered with release order (and
    // ShowWindow reads it with acquire order), or a weakly ordered machine
    // could let the null land after the new pointer.
    relaxed_store(prefs_record.prefs_window, static_cast<VUPrefsWindow*>(nullptr));
    std::atomic_ref<bool>(prefs_record.window_showing).store(false, std::memory_order_release);
    return true;
}

void VUPrefsWindow::FrameMoved(BPoint) {
    fMoved = true;
}

void VUPrefsWindow::GetPrefs() {
    if (!Lock()) {
        return;
    }
    VUPrefs& p = prefs_record;
    PerfView& perf = *perf_tab;
    AppearView& appear = *appear_tab;

    perf.accel_slider->SetValue(position_of(relaxed_load(p.rise_rate), 100));
    set_slider_label(perf.accel_slider, ASCEND_LABEL, perf.accel_slider->Value());
    perf.descend_slider->SetValue(position_of(relaxed_load(p.fall_rate), 100));
    set_slider_label(perf.descend_slider, DESCEND_LABEL, perf.descend_slider->Value());

    bool locked = relaxed_load(p.lock_rates);
    perf.lock_box->SetValue(locked ? B_CONTROL_ON : B_CONTROL_OFF);
    perf.descend_slider->SetEnabled(!locked);

    perf.response_slider->SetValue(6 - relaxed_load(p.redraw_interval));
    set_slider_label(perf.response_slider, RESPONSE_LABEL, perf.response_slider->Value());
    perf.damp_slider->SetValue(relaxed_load(p.damping));
    set_slider_label(perf.damp_slider, DAMP_LABEL, perf.damp_slider->Value());
    perf.gain_slider->SetValue(position_of(relaxed_load(p.gain), 10));
    set_slider_label(perf.gain_slider, GAIN_LABEL, float(perf.gain_slider->Value() / 10.0));

    ShowPath(true, path_text(p.BackEntry()));
    ShowPath(false, path_text(p.FrontEntry()));

    bool defaultBack = relaxed_load(p.default_back);
    appear.default_back_box->SetValue(defaultBack ? B_CONTROL_ON : B_CONTROL_OFF);
    appear.back_file_field->SetEnabled(!defaultBack);
    appear.back_select_button->SetEnabled(!defaultBack);

    bool defaultFront = relaxed_load(p.default_front);
    appear.default_front_box->SetValue(defaultFront ? B_CONTROL_ON : B_CONTROL_OFF);
    appear.front_file_field->SetEnabled(!defaultFront);
    appear.front_select_button->SetEnabled(!defaultFront);

    appear.white_transparent_box->SetValue(relaxed_load(p.white_transparent) ? B_CONTROL_ON
                                                                             : B_CONTROL_OFF);
    GetMeterPrefs();
    Unlock();
}

// ---- the file fields ----

void VUPrefsWindow::TakeName(bool back) {
    BTextControl* field = back ? appear_tab->back_file_field : appear_tab->front_file_field;
    std::string& agreed = back ? fBackAgreed : fFrontAgreed;
    if (field->Text() == agreed) {
        return;
    }
    agreed = field->Text();
    if (back) {
        prefs_record.SetBackBitmapName(agreed.c_str());
    } else {
        prefs_record.SetFrontBitmapName(agreed.c_str());
    }
}

// The record's path into a field, unless the field holds the user's typing.
void VUPrefsWindow::ShowPath(bool back, const std::string& path) {
    BTextControl* field = back ? appear_tab->back_file_field : appear_tab->front_file_field;
    std::string& agreed = back ? fBackAgreed : fFrontAgreed;
    if (field->Text() != agreed) {
        return;
    }
    agreed = path;
    if (path != field->Text()) {
        field->SetText(path.c_str());
    }
}
