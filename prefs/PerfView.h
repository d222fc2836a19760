// PerfView: the "Performance" tab of the preferences window. Five sliders and
// a check box for the needle ballistics and the level detector, stacked from
// the top with 5-pixel margins, from the controls' own preferred sizes. The
// tab only builds and lays out its controls; they report to the preferences
// window (their default target), which reads them back through the public
// members below.
//
// Threads: constructed on the thread that creates the preferences window,
// before that window runs; everything else on the window's thread, or with
// the window locked.
#pragma once

#include "interface/View.h"

class BCheckBox;
class BSlider;

class PerfView : public BView {
public:
    PerfView();
    ~PerfView() override;

    // Re-applies the size last given to ResizeTo, since the tab view attaches
    // the tab anew each time "Performance" is selected.
    void AttachedToWindow() override;
    void GetPreferredSize(float* width, float* height) override;
    // Hides BView::ResizeTo: resizes the tab, makes every control width - 5
    // wide and its preferred height high, moves nothing, and remembers the
    // size as the preferred one.
    void ResizeTo(float width, float height);

    float preferred_width = 0;
    float preferred_height = 0;
    BSlider* accel_slider = nullptr;
    BSlider* descend_slider = nullptr;
    BSlider* response_slider = nullptr;
    BSlider* damp_slider = nullptr;
    BSlider* gain_slider = nullptr;
    BCheckBox* lock_box = nullptr;
};
