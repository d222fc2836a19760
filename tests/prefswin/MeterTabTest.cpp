// The Meter tab through the preferences window, as a user works it: one type
// chosen at a time, the Performance controls a standard type fixes made idle
// and back again, the reference level and the peak lamp, and Defaults.
#include <gtest/gtest.h>

#include <string>

#include "PrefsWindowFixture.h"
#include "interface/RadioButton.h"
#include "prefs/MeterView.h"
#include "prefs/SettingsCodec.h"

namespace {

using namespace prefswin_test;

class MeterTab : public PrefsWindowTest {
protected:
    MeterView& Meter() { return *window->meter_tab; }
    bool On(BControl* c) {
        return locked(window, [&] { return c->Value() == B_CONTROL_ON; });
    }
    bool Enabled(BControl* c) {
        return locked(window, [&] { return c->IsEnabled(); });
    }
    std::string Label(BControl* c) {
        return locked(window, [&] { return std::string(c->Label()); });
    }
};

TEST_F(MeterTab, ChoosingATypeChoosesItAloneAndIdlesTheBallisticsItFixes) {
    Open();
    SelectTab(2);
    EXPECT_TRUE(On(Meter().type_boxes[METER_CLASSIC]));
    EXPECT_FALSE(On(Meter().peak_lamp_box)) << "off for Classic";
    EXPECT_TRUE(Enabled(Perf().gain_slider));
    EXPECT_FALSE(Enabled(Meter().reference_slider)) << "Classic has no alignment mark";

    Click(Meter().type_boxes[METER_PPM_EBU]);
    EXPECT_EQ(relaxed_load(prefs->meter_type), METER_PPM_EBU);
    EXPECT_TRUE(relaxed_load(prefs->back_changed)) << "the dial is the type's";
    for (int t = 0; t < METER_TYPE_CODES; ++t) {
        EXPECT_EQ(On(Meter().type_boxes[t]), t == METER_PPM_EBU) << t;
    }
    EXPECT_TRUE(On(Meter().peak_lamp_box)) << "on for the standard types";
    for (BControl* fixed :
         {static_cast<BControl*>(Perf().accel_slider), static_cast<BControl*>(Perf().lock_box),
          static_cast<BControl*>(Perf().damp_slider), static_cast<BControl*>(Perf().gain_slider)}) {
        EXPECT_FALSE(Enabled(fixed)) << fixed->Name();
    }
    EXPECT_TRUE(Enabled(Perf().response_slider)) << "the redraw interval still applies";
    EXPECT_TRUE(Enabled(Meter().reference_slider));

    // Clicking the chosen button again leaves it chosen.
    Click(Meter().type_boxes[METER_PPM_EBU]);
    EXPECT_TRUE(On(Meter().type_boxes[METER_PPM_EBU]));

    Click(Meter().type_boxes[METER_CLASSIC]);
    EXPECT_TRUE(Enabled(Perf().gain_slider));
    EXPECT_FALSE(Enabled(Perf().descend_slider)) << "still locked to the rise";
}

TEST_F(MeterTab, TheReferenceTheLampAndItsHoldGoIntoTheRecordAndDefaultsRestoreThem) {
    Open();
    SelectTab(2);
    Click(Meter().type_boxes[METER_VU]);
    ClickSliderAt(Meter().reference_slider, -20);
    EXPECT_EQ(relaxed_load(prefs->reference_dbfs), -20);
    EXPECT_EQ(Label(Meter().reference_slider), "Reference Level  (-20 dBFS)");

    Click(Meter().type_boxes[METER_CLASSIC]);
    Click(Meter().peak_lamp_box);
    EXPECT_EQ(relaxed_load(prefs->peak_lamp), PEAK_LAMP_ON) << "switched on for Classic";
    EXPECT_TRUE(Enabled(Meter().hold_slider));
    Click(Meter().hold_until_clicked_box);
    EXPECT_TRUE(relaxed_load(prefs->hold_until_clicked));
    EXPECT_FALSE(Enabled(Meter().hold_slider)) << "a click ends the hold";
    Click(Meter().sample_peak_box);
    EXPECT_TRUE(relaxed_load(prefs->peak_sample));
    EXPECT_EQ(Label(Meter().threshold_slider), "Peak Threshold  (-1 dBFS)");

    Click(window->defaults_button);
    EXPECT_EQ(relaxed_load(prefs->reference_dbfs), -18);
    EXPECT_EQ(relaxed_load(prefs->peak_lamp), PEAK_LAMP_AUTO);
    EXPECT_FALSE(On(Meter().peak_lamp_box));
    EXPECT_EQ(Label(Meter().reference_slider), "Reference Level  (-18 dBFS)");
}

}  // namespace
