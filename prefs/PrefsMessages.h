// The message codes between the preference controls, the open-file panel,
// the needle colour window and the preferences window, and the texts and
// colour the Performance tab and the preferences window share.
//
// Every control gets a fresh message holding only its code; the preferences
// window reads the values from the controls, except for the fields named
// below.
#pragma once

#include "interface/GraphicsDefs.h"
#include "support/SupportDefs.h"

enum : uint32 {
    DEFAULTS_MSG = four_cc("DFLT"),           // "DefaultButton"
    ASCEND_MSG = four_cc("aslm"),             // "AccelSlider": released, and while dragged
    DESCEND_MSG = four_cc("dslm"),            // "DescendSlider": released, and while dragged
    LOCK_MSG = four_cc("lckm"),               // "LockBox", every toggle
    RESPONSE_MSG = four_cc("rslm"),           // "ResponsivenessSlider", released
    DAMP_MSG = four_cc("dpsm"),               // "Dampening Slider", released
    GAIN_MSG = four_cc("gslm"),               // "Gain Slider", released
    BACK_NAME_MSG = four_cc("bfnm"),          // "BackFileEntry", text committed
    BACK_SELECT_MSG = four_cc("bsbm"),        // "BackSelectButton"
    BACK_CHOSEN_MSG = four_cc("bfsm"),        // the open-file panel: entry_ref "refs"
    FRONT_NAME_MSG = four_cc("ffnm"),         // "FrontFileEntry", text committed
    FRONT_SELECT_MSG = four_cc("fsbm"),       // "FrontSelectButton"
    FRONT_CHOSEN_MSG = four_cc("ffsm"),       // the open-file panel: entry_ref "refs"
    COLOR_SELECT_MSG = four_cc("cbtm"),       // "ColorSelectButton"
    DEFAULT_BACK_MSG = four_cc("dbcm"),       // "DefaultBackBox", every toggle
    DEFAULT_FRONT_MSG = four_cc("dfcm"),      // "DefaultFrontBox", every toggle
    WHITE_TRANSPARENT_MSG = four_cc("wtcm"),  // "WhiteTransparentBox", every toggle
    // The colour picker of the needle colour window, forwarded to the
    // preferences window with int16 "red", "green", "blue" (0 to 255).
    NEEDLE_COLOR_MSG = four_cc("ncsl"),
    COLOR_CLOSED_MSG = four_cc("nccl"),  // the needle colour window, once, as it quits
    // VUPrefs::RefreshWindow, when the window is too busy to be refreshed at
    // once: the window reloads its controls itself.
    PREFS_REFRESH_MSG = four_cc("prfr"),
    // The Meter tab. METER_TYPE_MSG carries int32 "type", the box's type.
    METER_TYPE_MSG = four_cc("mtyp"),          // a meter type's box, every toggle
    REFERENCE_MSG = four_cc("mref"),           // "ReferenceSlider", released
    PEAK_LAMP_MSG = four_cc("mlmp"),           // "PeakLampBox", every toggle
    PEAK_SAMPLE_MSG = four_cc("mspk"),         // "SamplePeakBox", every toggle
    PEAK_THRESHOLD_MSG = four_cc("mthr"),      // "ThresholdSlider", released
    PEAK_HOLD_MSG = four_cc("mhld"),           // "HoldSlider", released
    HOLD_UNTIL_CLICKED_MSG = four_cc("mhck"),  // "HoldUntilClickedBox", every toggle
};

// Slider label texts; the preferences window appends "  (value)".
inline constexpr const char* ASCEND_LABEL = "Needle Rise Velocity";
inline constexpr const char* DESCEND_LABEL = "Needle Fall Velocity";
inline constexpr const char* LOCK_LABEL = "Lock Needle Velocities";
inline constexpr const char* RESPONSE_LABEL = "Responsiveness";
inline constexpr const char* DAMP_LABEL = "Dampening";
inline constexpr const char* GAIN_LABEL = "Gain";

// The Meter tab's slider labels and the names of the meter types, in the
// settings' order (prefs/SettingsCodec.h).
inline constexpr const char* REFERENCE_LABEL = "Reference Level";
inline constexpr const char* THRESHOLD_LABEL = "Peak Threshold";
inline constexpr const char* HOLD_LABEL = "Peak Hold";
inline constexpr const char* METER_TYPE_LABELS[] = {"Classic",    "VU",      "PPM DIN",
                                                    "PPM Nordic", "PPM BBC", "PPM EBU"};

// The part of every Performance slider's bar left of the thumb.
inline constexpr rgb_color slider_fill_color = {50, 150, 255, 0};
