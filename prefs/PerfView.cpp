#include "prefs/PerfView.h"

#include "app/Message.h"
#include "interface/CheckBox.h"
#include "interface/Slider.h"
#include "prefs/PrefsMessages.h"

namespace {

constexpr uint32 kTabFlags = B_WILL_DRAW;
constexpr uint32 kSliderFlags = B_WILL_DRAW | B_NAVIGABLE | B_FRAME_EVENTS;
constexpr uint32 kBoxFlags = B_WILL_DRAW | B_NAVIGABLE;
constexpr uint32 kFollowLeftTop = B_FOLLOW_LEFT | B_FOLLOW_TOP;

struct SliderSpec {
    BSlider* PerfView::*member;
    const char* name;
    const char* label;
    uint32 what;
    bool reportsWhileDragged;
    int32 minimum;
    int32 maximum;
    int32 hashMarks;
    const char* minLabel;
    const char* maxLabel;
};

// Top to bottom; the lock box sits between the fall slider and the
// responsiveness slider.
constexpr SliderSpec kRates[] = {
    {&PerfView::accel_slider, "AccelSlider", ASCEND_LABEL, ASCEND_MSG, true, 10, 150, 15, "1",
     "150"},
    {&PerfView::descend_slider, "DescendSlider", DESCEND_LABEL, DESCEND_MSG, true, 10, 150, 15, "1",
     "150"},
};
constexpr SliderSpec kDetector[] = {
    {&PerfView::response_slider, "ResponsivenessSlider", RESPONSE_LABEL, RESPONSE_MSG, false, 1, 5,
     5, "Less", "More"},
    {&PerfView::damp_slider, "Dampening Slider", DAMP_LABEL, DAMP_MSG, false, 1, 25, 25, "1", "25"},
    {&PerfView::gain_slider, "Gain Slider", GAIN_LABEL, GAIN_MSG, false, 1, 100, 10, "0.1", "10.0"},
};

// The provisional frame of a control whose top is y: ResizeTo gives every
// control its real size before the tab is shown.
BRect provisional(float y) {
    return BRect(5, y, 6, y - 4);
}

}  // namespace

PerfView::PerfView() : BView(BRect(0, 0, 10, 10), "PerfTabView", kFollowLeftTop, kTabFlags) {
    SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));

    float y = 5;
    // Adds the control below the ones before it and grows the preferred
    // height by its preferred height and a margin.
    auto stack = [&](BView* control, bool widens) {
        AddChild(control);
        float w = 0;
        float h = 0;
        control->GetPreferredSize(&w, &h);
        preferred_height += h + 5;
        y += h + 5;
        if (widens && w > preferred_width) {
            preferred_width = w;
        }
    };
    auto add_slider = [&](const SliderSpec& row) {
        auto* slider =
            new BSlider(provisional(y), row.name, row.label, new BMessage(row.what), row.minimum,
                        row.maximum, B_HORIZONTAL, B_TRIANGLE_THUMB, kFollowLeftTop, kSliderFlags);
        slider->SetBarColor(ui_color(B_WINDOW_TAB_COLOR));
        slider->UseFillColor(true, &slider_fill_color);
        slider->SetHashMarks(B_HASH_MARKS_BOTTOM);
        slider->SetHashMarkCount(row.hashMarks);
        slider->SetKeyIncrementValue(1);
        slider->SetLimitLabels(row.minLabel, row.maxLabel);
        if (row.reportsWhileDragged) {
            slider->SetModificationMessage(new BMessage(row.what));
        }
        this->*row.member = slider;
        stack(slider, false);
    };

    for (const SliderSpec& row : kRates) {
        add_slider(row);
    }
    lock_box = new BCheckBox(provisional(y), "LockBox", LOCK_LABEL, new BMessage(LOCK_MSG),
                             kFollowLeftTop, kBoxFlags);
    stack(lock_box, true);
    for (const SliderSpec& row : kDetector) {
        add_slider(row);
    }

    preferred_width += 20;
    preferred_height += 10;
}

PerfView::~PerfView() = default;

void PerfView::AttachedToWindow() {
    BView::AttachedToWindow();
    ResizeTo(preferred_width, preferred_height);
}

void PerfView::GetPreferredSize(float* width, float* height) {
    *width = preferred_width;
    *height = preferred_height;
}

void PerfView::ResizeTo(float width, float height) {
    BView::ResizeTo(width, height);
    for (BView* control : {static_cast<BView*>(accel_slider), static_cast<BView*>(descend_slider),
                           static_cast<BView*>(lock_box), static_cast<BView*>(response_slider),
                           static_cast<BView*>(damp_slider), static_cast<BView*>(gain_slider)}) {
        float w = 0;
        float h = 0;
        control->GetPreferredSize(&w, &h);
        control->ResizeTo(width - 5, h);
    }
    preferred_width = width;
    preferred_height = height;
}
