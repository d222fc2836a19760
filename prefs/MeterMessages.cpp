// VUPrefsWindow: the Meter tab's messages and its controls from the record.
//
// A change of type or of the lamp's switch asks the meter for its
// background again (back_changed): the built-in dial is the type's, and the
// lamps are painted on the background. The meter's audio thread reads every
// other value once a block.
#include "interface/CheckBox.h"
#include "interface/RadioButton.h"
#include "interface/Slider.h"
#include "prefs/MeterView.h"
#include "prefs/PerfView.h"
#include "prefs/PrefsMessages.h"
#include "prefs/SettingsCodec.h"
#include "prefs/VUPrefs.h"
#include "prefs/VUPrefsWindow.h"
#include "support/Relaxed.h"
#include "support/String.h"

namespace {

bool is_on(BCheckBox* box) {
    return box->Value() == B_CONTROL_ON;
}

void set_box(BControl* box, bool on) {
    box->SetValue(on ? B_CONTROL_ON : B_CONTROL_OFF);
}

void label_with(BSlider* slider, const char* text, int32 value, const char* unit) {
    BString label(text);
    label << "  (" << value << " " << unit << ")";
    slider->SetLabel(label.String());
}

}  // namespace

void VUPrefsWindow::MeterMessage(BMessage* message) {
    VUPrefs& p = prefs_record;
    MeterView& tab = *meter_tab;
    switch (message->what) {
        case METER_TYPE_MSG: {
            int32 type = 0;
            if (message->FindInt32("type", &type) != B_OK || type < 0 || type >= METER_TYPE_CODES) {
                break;
            }
            // The type's radio button, already on; the others are off.
            relaxed_store(p.meter_type, uint8(type));
            relaxed_store(p.back_changed, true);
            break;
        }
        case REFERENCE_MSG:
            relaxed_store(p.reference_dbfs, tab.reference_slider->Value());
            break;
        case PEAK_LAMP_MSG:
            relaxed_store(p.peak_lamp, is_on(tab.peak_lamp_box) ? PEAK_LAMP_ON : PEAK_LAMP_OFF);
            relaxed_store(p.back_changed, true);
            break;
        case PEAK_SAMPLE_MSG:
            relaxed_store(p.peak_sample, is_on(tab.sample_peak_box));
            break;
        case PEAK_THRESHOLD_MSG:
            relaxed_store(p.peak_threshold, float(tab.threshold_slider->Value()));
            break;
        case PEAK_HOLD_MSG:
            relaxed_store(p.hold_ms, tab.hold_slider->Value() * 1000);
            break;
        case HOLD_UNTIL_CLICKED_MSG:
            relaxed_store(p.hold_until_clicked, is_on(tab.hold_until_clicked_box));
            break;
        default:
            break;
    }
    GetMeterPrefs();
}

void VUPrefsWindow::GetMeterPrefs() {
    VUPrefs& p = prefs_record;
    MeterView& tab = *meter_tab;
    const MeterSettings meter = p.MeterSnapshot();
    for (int t = 0; t < METER_TYPE_CODES; ++t) {
        set_box(tab.type_boxes[t], t == meter.meter_type);
    }
    tab.reference_slider->SetValue(meter.reference_dbfs);
    label_with(tab.reference_slider, REFERENCE_LABEL, tab.reference_slider->Value(), "dBFS");

    const bool lamp = PeakLampShown(meter);
    set_box(tab.peak_lamp_box, lamp);
    set_box(tab.sample_peak_box, meter.peak_sample);
    tab.threshold_slider->SetValue(int32(meter.peak_threshold));
    label_with(tab.threshold_slider, THRESHOLD_LABEL, tab.threshold_slider->Value(),
               meter.peak_sample ? "dBFS" : "dBTP");
    tab.hold_slider->SetValue(meter.hold_ms / 1000);
    label_with(tab.hold_slider, HOLD_LABEL, tab.hold_slider->Value(), "s");
    set_box(tab.hold_until_clicked_box, meter.hold_until_clicked);
    // What the lamp's switch leaves idle, and the hold the click replaces.
    tab.sample_peak_box->SetEnabled(lamp);
    tab.threshold_slider->SetEnabled(lamp);
    tab.hold_until_clicked_box->SetEnabled(lamp);
    tab.hold_slider->SetEnabled(lamp && !meter.hold_until_clicked);

    // The standards fix the ballistics: Classic's controls of them are idle
    // while a standard type is chosen. The redraw interval still applies.
    // Classic has no alignment mark, so no reference level to set.
    const bool classic = meter.meter_type == METER_CLASSIC;
    tab.reference_slider->SetEnabled(!classic);
    PerfView& perf = *perf_tab;
    perf.accel_slider->SetEnabled(classic);
    perf.descend_slider->SetEnabled(classic && !relaxed_load(p.lock_rates));
    perf.lock_box->SetEnabled(classic);
    perf.damp_slider->SetEnabled(classic);
    perf.gain_slider->SetEnabled(classic);
}
