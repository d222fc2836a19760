// The Performance tab through the preferences window, as a user works it:
// what it shows for the defaults, the velocities and their lock,
// responsiveness, dampening, gain, and the Defaults button.
#include <gtest/gtest.h>

#include <string>

#include "PrefsWindowFixture.h"
#include "interface/Button.h"
#include "interface/CheckBox.h"
#include "interface/TextControl.h"

namespace {

using namespace prefswin_test;

// The text is copied into a string before the lock is released, since the window's own thread can
// replace the label afterwards and leave a bare pointer dangling.
std::string label(BWindow* window, BControl* control) {
    return locked(window, [&] { return std::string(control->Label()); });
}
int32 value(BWindow* window, BControl* control) {
    return locked(window, [&] { return control->Value(); });
}
bool enabled(BWindow* window, BControl* control) {
    return locked(window, [&] { return control->IsEnabled(); });
}

using PerformanceTab = PrefsWindowTest;

TEST_F(PerformanceTab, OpenedWithTheDefaultsItShowsThemInEveryControl) {
    Open();
    PerfView& perf = Perf();
    AppearView& appear = Appear();
    // Velocity positions are hundredths of the rate, so the default rate of 0.54 shows as 54.
    EXPECT_EQ(label(window, perf.accel_slider), "Needle Rise Velocity  (54)");
    EXPECT_EQ(label(window, perf.descend_slider), "Needle Fall Velocity  (54)");
    // The lock is on by default, and while it is on the fall slider is disabled because the rise
    // slider sets both rates.
    EXPECT_FALSE(enabled(window, perf.descend_slider));
    EXPECT_EQ(value(window, perf.lock_box), B_CONTROL_ON);
    EXPECT_EQ(label(window, perf.response_slider), "Responsiveness  (3)");
    EXPECT_EQ(label(window, perf.damp_slider), "Dampening  (10)");
    EXPECT_EQ(label(window, perf.gain_slider), "Gain  (1.00)");
    // Gain positions are tenths, so position 10 is a gain of 1.00, which the label prints with two
    // decimals.
    EXPECT_EQ(value(window, perf.gain_slider), 10);
    EXPECT_EQ(label(window, perf.lock_box), "Lock Needle Velocities");
    // With both default-image boxes on, the file fields and their select buttons have nothing to
    // choose and are disabled.
    for (BControl* off :
         std::initializer_list<BControl*>{appear.back_file_field, appear.back_select_button,
                                          appear.front_file_field, appear.front_select_button}) {
        EXPECT_FALSE(enabled(window, off)) << off->Name();
    }
    for (BControl* box : std::initializer_list<BControl*>{
             appear.default_back_box, appear.default_front_box, appear.white_transparent_box}) {
        EXPECT_EQ(value(window, box), B_CONTROL_ON) << box->Name();
    }
    EXPECT_TRUE(enabled(window, appear.color_select_button));
}

TEST_F(PerformanceTab, WithTheLockOnTheRiseSliderMovesBothRates) {
    Open();
    // ClickSliderAt returns only after the window has handled the click and the message that the
    // slider posts in turn, so the record can be read at once.
    ClickSliderAt(Perf().accel_slider, 100);
    EXPECT_EQ(relaxed_load(prefs->rise_rate), 1.0f);
    EXPECT_EQ(relaxed_load(prefs->fall_rate), 1.0f);
    EXPECT_EQ(label(window, Perf().accel_slider), "Needle Rise Velocity  (100)");
    EXPECT_EQ(label(window, Perf().descend_slider), "Needle Fall Velocity  (100)");
    EXPECT_EQ(value(window, Perf().descend_slider), 100);
}

TEST_F(PerformanceTab, WithTheLockOffOnlyTheRiseChangesAndSwitchingItOnCopiesTheRise) {
    Open();
    // The lock starts on, so this first click switches it off.
    Click(Perf().lock_box);
    EXPECT_FALSE(relaxed_load(prefs->lock_rates));
    EXPECT_TRUE(enabled(window, Perf().descend_slider));
    EXPECT_EQ(relaxed_load(prefs->fall_rate), 0.54f);  // switching off changes no value

    // The rise now moves away from the fall, 1.0 against 0.54, which would show a fall rate that
    // still followed it.
    ClickSliderAt(Perf().accel_slider, 100);
    EXPECT_EQ(relaxed_load(prefs->rise_rate), 1.0f);
    EXPECT_EQ(relaxed_load(prefs->fall_rate), 0.54f);
    EXPECT_EQ(label(window, Perf().descend_slider), "Needle Fall Velocity  (54)");

    ClickSliderAt(Perf().descend_slider, 30);
    EXPECT_EQ(relaxed_load(prefs->fall_rate), 0.3f);
    EXPECT_EQ(label(window, Perf().descend_slider), "Needle Fall Velocity  (30)");

    // Switching the lock on again copies the rise over the fall: 0.3 becomes 1.0 and the slider
    // jumps from 30 to 100.
    Click(Perf().lock_box);
    EXPECT_TRUE(relaxed_load(prefs->lock_rates));
    EXPECT_EQ(relaxed_load(prefs->fall_rate), 1.0f);
    EXPECT_EQ(value(window, Perf().descend_slider), 100);
    EXPECT_FALSE(enabled(window, Perf().descend_slider));
    EXPECT_EQ(label(window, Perf().descend_slider), "Needle Fall Velocity  (100)");
}

TEST_F(PerformanceTab, ResponsivenessDampeningAndGainSetTheirFieldsAndLabels) {
    Open();
    struct Case {
        // A pointer to member names the slider without needing a view, so the table holds no
        // pointers into a particular window; the loop applies it to the current PerfView.
        BSlider* PerfView::*slider;
        int32 position;
        const char* label;
    };
    // Row order matters: the last row for each slider leaves the value that the checks after the
    // loop expect in the record.
    const Case cases[] = {
        {&PerfView::response_slider, 5, "Responsiveness  (5)"},
        {&PerfView::response_slider, 1, "Responsiveness  (1)"},
        {&PerfView::damp_slider, 25, "Dampening  (25)"},
        {&PerfView::gain_slider, 25, "Gain  (2.50)"},
        {&PerfView::gain_slider, 1, "Gain  (0.10)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        BSlider* slider = Perf().*c.slider;
        ClickSliderAt(slider, c.position);
        EXPECT_EQ(label(window, slider), c.label);
    }
    // The last of each: responsiveness 1, dampening 25, gain 0.1.
    EXPECT_EQ(relaxed_load(prefs->redraw_interval), 5);
    EXPECT_EQ(relaxed_load(prefs->damping), 25);
    EXPECT_EQ(relaxed_load(prefs->gain), 0.1f);

    // Responsiveness runs opposite to the redraw interval: position 1 stored an interval of 5
    // above, and position 5 stores 1.
    ClickSliderAt(Perf().response_slider, 5);
    EXPECT_EQ(relaxed_load(prefs->redraw_interval), 1);
    ClickSliderAt(Perf().gain_slider, 25);
    EXPECT_EQ(relaxed_load(prefs->gain), 2.5f);
}

// Single-precision rates and gains come back as the position that set them.
TEST_F(PerformanceTab, RatesAndGainsReturnToTheNearestPosition) {
    // Each row gives the values put in the record and the positions and label that the controls
    // must then show.
    struct Case {
        float rate;
        float gain;
        int32 ratePosition;
        int32 gainPosition;
        const char* gainLabel;
    };
    // Several of these values have no exact float. 0.29f is slightly below 0.29, so a hundred
    // times it is about 28.999999, and cutting off the fraction would give 28 instead of 29; 0.57f
    // and 0.7f fall short in the same way. The last row is exact and reaches velocity position 150
    // and gain position 100.
    const Case cases[] = {
        {float(29 / 100.0), float(7 / 10.0), 29, 7, "Gain  (0.70)"},
        {float(57 / 100.0), float(3 / 10.0), 57, 3, "Gain  (0.30)"},
        {float(150 / 100.0), float(100 / 10.0), 150, 100, "Gain  (10.00)"},
    };
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gainLabel);
        // The values go straight into the record, past the sliders, so the controls show them only
        // once GetPrefs has reloaded them.
        relaxed_store(prefs->rise_rate, c.rate);
        relaxed_store(prefs->fall_rate, c.rate);
        relaxed_store(prefs->gain, c.gain);
        window->GetPrefs();
        EXPECT_EQ(value(window, Perf().accel_slider), c.ratePosition);
        EXPECT_EQ(value(window, Perf().descend_slider), c.ratePosition);
        EXPECT_EQ(value(window, Perf().gain_slider), c.gainPosition);
        EXPECT_EQ(label(window, Perf().gain_slider), c.gainLabel);
    }
}

// The settings are moved off their defaults before the window opens, so that each restored value
// checked below is a real change; the gain is changed later through its slider.
TEST_F(PerformanceTab, DefaultsRestoresEverySettingAndLeavesTheImageEntries) {
    TempDir images;
    std::string back = images / "dial.png";
    images.Write("dial.png", {1});
    prefs->SetBackBitmapName(back.c_str());
    relaxed_store(prefs->default_back, false);
    relaxed_store(prefs->damping, 20);
    relaxed_store(prefs->lock_rates, false);
    relaxed_store(prefs->needle_red, 200);
    Open();
    // The back image field must start enabled, or finding it disabled at the end would prove
    // nothing about the Defaults button.
    ASSERT_TRUE(enabled(window, Appear().back_file_field));
    ClickSliderAt(Perf().gain_slider, 50);

    Click(window->defaults_button);
    EXPECT_EQ(relaxed_load(prefs->damping), 10);
    EXPECT_EQ(relaxed_load(prefs->gain), 1.0f);
    EXPECT_TRUE(relaxed_load(prefs->lock_rates));
    EXPECT_TRUE(relaxed_load(prefs->default_back));
    EXPECT_EQ(relaxed_load(prefs->needle_red), 0);
    // Both images are marked as changed, although only the back one was switched away from its
    // default here.
    EXPECT_TRUE(relaxed_load(prefs->back_changed));
    EXPECT_TRUE(relaxed_load(prefs->front_changed));
    // Defaults turns the default back image on again but leaves the chosen file's entry in the
    // record, so the user's path is not lost.
    BPath path(&prefs->back_entry);
    EXPECT_STREQ(path.Path(), back.c_str());
    // The controls show the defaults; the field keeps its path, disabled.
    EXPECT_EQ(label(window, Perf().gain_slider), "Gain  (1.00)");
    EXPECT_EQ(label(window, Perf().damp_slider), "Dampening  (10)");
    EXPECT_FALSE(enabled(window, Perf().descend_slider));
    EXPECT_EQ(locked(window, [&] { return std::string(Appear().back_file_field->Text()); }), back);
    EXPECT_FALSE(enabled(window, Appear().back_file_field));
    EXPECT_FALSE(enabled(window, Appear().back_select_button));
}

}  // namespace
