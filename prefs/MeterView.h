// MeterView: the "Meter" tab of the preferences window. The meter type (a
// radio button a type, one of them on), the reference level, and the peak lamp: on
// or off, on the true or the sample peak, its threshold and its hold, or
// until clicked. Laid out like the other tabs: rows stacked from the top by
// the controls' preferred heights, 5 apart; the type buttons in two columns.
// The tab builds and lays out its controls; they report to the preferences
// window, which reads them back through the members below.
//
// Threads: constructed on the thread that creates the preferences window;
// everything else on the window's thread, or with the window locked.
#pragma once

#include "interface/View.h"
#include "prefs/SettingsCodec.h"

class BCheckBox;
class BRadioButton;
class BSlider;

class MeterView : public BView {
public:
    MeterView();
    ~MeterView() override;

    void AttachedToWindow() override;
    void GetPreferredSize(float* width, float* height) override;
    // Hides BView::ResizeTo: the sliders and the box below them as wide as
    // the tab less 5, the boxes side by side at their own widths; nothing
    // moves.
    void ResizeTo(float width, float height);

    float preferred_width = 0;
    float preferred_height = 0;
    BRadioButton* type_boxes[METER_TYPE_CODES] = {};
    BSlider* reference_slider = nullptr;
    BCheckBox* peak_lamp_box = nullptr;
    BCheckBox* sample_peak_box = nullptr;
    BSlider* threshold_slider = nullptr;
    BSlider* hold_slider = nullptr;
    BCheckBox* hold_until_clicked_box = nullptr;
};
