#include "prefs/MeterView.h"

#include <algorithm>

#include "app/Message.h"
#include "interface/CheckBox.h"
#include "interface/RadioButton.h"
#include "interface/Slider.h"
#include "prefs/PrefsMessages.h"

namespace {

constexpr uint32 kTabFlags = B_WILL_DRAW;
constexpr uint32 kSliderFlags = B_WILL_DRAW | B_NAVIGABLE | B_FRAME_EVENTS;
constexpr uint32 kBoxFlags = B_WILL_DRAW | B_NAVIGABLE;
constexpr uint32 kFollowLeftTop = B_FOLLOW_LEFT | B_FOLLOW_TOP;
constexpr int kTypeRows = (METER_TYPE_CODES + 1) / 2;

BRect provisional(float x, float y) {
    return BRect(x, y, x + 1, y - 4);
}

BSlider* slider(float y, const char* name, const char* label, uint32 what, int32 low, int32 high,
                int32 marks, const char* low_label, const char* high_label) {
    auto* s = new BSlider(provisional(5, y), name, label, new BMessage(what), low, high,
                          B_HORIZONTAL, B_TRIANGLE_THUMB, kFollowLeftTop, kSliderFlags);
    s->SetBarColor(ui_color(B_WINDOW_TAB_COLOR));
    s->UseFillColor(true, &slider_fill_color);
    s->SetHashMarks(B_HASH_MARKS_BOTTOM);
    s->SetHashMarkCount(marks);
    s->SetKeyIncrementValue(1);
    s->SetLimitLabels(low_label, high_label);
    return s;
}

}  // namespace

MeterView::MeterView() : BView(BRect(0, 0, 10, 10), "MeterTabView", kFollowLeftTop, kTabFlags) {
    SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));

    float y = 5;
    auto preferred = [](BView* v) {
        float w = 0, h = 0;
        v->GetPreferredSize(&w, &h);
        return std::pair(w, h);
    };
    // The type buttons, one group: the first half of the types down the left
    // column, the rest down the right one, each row as high as its taller one.
    float column_width = 0;
    float rows_top = y;
    float row_heights[kTypeRows] = {};
    for (int t = 0; t < METER_TYPE_CODES; ++t) {
        BMessage* message = new BMessage(METER_TYPE_MSG);
        message->AddInt32("type", t);
        auto* box = new BRadioButton(provisional(5, y), "MeterTypeButton", METER_TYPE_LABELS[t],
                                     message, kFollowLeftTop, kBoxFlags);
        AddChild(box);
        type_boxes[t] = box;
        const auto [w, h] = preferred(box);
        column_width = std::max(column_width, w);
        row_heights[t % kTypeRows] = std::max(row_heights[t % kTypeRows], h);
    }
    for (int r = 0; r < kTypeRows; ++r) {
        for (int t = r; t < METER_TYPE_CODES; t += kTypeRows) {
            type_boxes[t]->MoveTo(t < kTypeRows ? 5 : 5 + column_width + 10, rows_top);
        }
        rows_top += row_heights[r] + 5;
    }
    y = rows_top;
    preferred_width = 2 * column_width + 10;

    auto stack = [&](BView* control, bool widens) {
        control->MoveTo(5, y);
        AddChild(control);
        const auto [w, h] = preferred(control);
        y += h + 5;
        if (widens) {
            preferred_width = std::max(preferred_width, w);
        }
    };
    reference_slider = slider(y, "ReferenceSlider", REFERENCE_LABEL, REFERENCE_MSG,
                              MeterSettingsLimits::kReferenceMin,
                              MeterSettingsLimits::kReferenceMax, 17, "-24 dBFS", "-8 dBFS");
    stack(reference_slider, false);

    // The lamp's two boxes side by side.
    peak_lamp_box = new BCheckBox(provisional(5, y), "PeakLampBox", "Peak Lamp",
                                  new BMessage(PEAK_LAMP_MSG), kFollowLeftTop, kBoxFlags);
    sample_peak_box = new BCheckBox(provisional(5, y), "SamplePeakBox", "On Sample Peaks",
                                    new BMessage(PEAK_SAMPLE_MSG), kFollowLeftTop, kBoxFlags);
    AddChild(peak_lamp_box);
    AddChild(sample_peak_box);
    const auto [lw, lh] = preferred(peak_lamp_box);
    const auto [sw, sh] = preferred(sample_peak_box);
    peak_lamp_box->MoveTo(5, y);
    sample_peak_box->MoveTo(5 + column_width + 10, y);
    preferred_width = std::max(preferred_width, column_width + 10 + sw);
    (void)lw;
    y += std::max(lh, sh) + 5;

    threshold_slider = slider(y, "ThresholdSlider", THRESHOLD_LABEL, PEAK_THRESHOLD_MSG,
                              int32(MeterSettingsLimits::kThresholdMin),
                              int32(MeterSettingsLimits::kThresholdMax), 11, "-20 dB", "0 dB");
    stack(threshold_slider, false);
    hold_slider = slider(y, "HoldSlider", HOLD_LABEL, PEAK_HOLD_MSG, 1, 10, 10, "1 s", "10 s");
    stack(hold_slider, false);
    hold_until_clicked_box =
        new BCheckBox(provisional(5, y), "HoldUntilClickedBox", "Hold Until Clicked",
                      new BMessage(HOLD_UNTIL_CLICKED_MSG), kFollowLeftTop, kBoxFlags);
    stack(hold_until_clicked_box, true);

    preferred_width += 20;
    preferred_height = y + 5;
}

MeterView::~MeterView() = default;

void MeterView::AttachedToWindow() {
    BView::AttachedToWindow();
    ResizeTo(preferred_width, preferred_height);
}

void MeterView::GetPreferredSize(float* width, float* height) {
    *width = preferred_width;
    *height = preferred_height;
}

void MeterView::ResizeTo(float width, float height) {
    BView::ResizeTo(width, height);
    auto fit = [](BView* control, float w) {
        float pw = 0, ph = 0;
        control->GetPreferredSize(&pw, &ph);
        control->ResizeTo(w, ph);
    };
    // The boxes side by side keep their own widths, so that the columns
    // never overlap however wide the tab is made.
    for (BRadioButton* box : type_boxes) {
        float pw = 0, ph = 0;
        box->GetPreferredSize(&pw, &ph);
        fit(box, pw);
    }
    for (BCheckBox* box : {peak_lamp_box, sample_peak_box}) {
        float pw = 0, ph = 0;
        box->GetPreferredSize(&pw, &ph);
        fit(box, pw);
    }
    for (BView* control :
         {static_cast<BView*>(reference_slider), static_cast<BView*>(threshold_slider),
          static_cast<BView*>(hold_slider), static_cast<BView*>(hold_until_clicked_box)}) {
        fit(control, width - 5);
    }
    preferred_width = width;
    preferred_height = height;
}
