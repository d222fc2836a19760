// The meter's alerts: a title, a text and a single "OK" button of the usual
// width, run modally. The calling thread waits until the user closes it; the
// code then goes on with its fall-back.
#pragma once

#include "interface/InterfaceDefs.h"

// Shown when the meter cannot get the memory it needs (window or view).
constexpr const char* MEMORY_ALERT_TEXT =
    "The VU Meter was unable to allocate the memory it needed, and will not be able to continue.";

void show_meter_alert(const char* title, const char* text, alert_type type);

// Tests see every meter alert through this: when set, it is told the title,
// text and type on the calling thread just before the alert is shown.
using MeterAlertObserver = void (*)(const char* title, const char* text, alert_type type);
void set_meter_alert_observer(MeterAlertObserver observer);

// A program that shows no windows of its own (vutool) takes the alerts over
// through this: when set, it is told the title, text and type on the calling
// thread in place of showing the alert, and the caller goes on with its
// fall-back at once. The observer above is told first either way.
using MeterAlertReporter = void (*)(const char* title, const char* text, alert_type type);
void set_meter_alert_reporter(MeterAlertReporter reporter);

// Shown once when the settings file's meter settings (type, reference level,
// peak lamp) were damaged and the meter starts from their defaults.
constexpr const char* DAMAGED_METER_SETTINGS_TEXT =
    "The meter settings in the settings file are damaged: the meter type, reference level "
    "and peak lamp are back to their defaults.";
