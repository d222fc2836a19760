#include "meter/MeterAlert.h"

#include <atomic>

#include "interface/Alert.h"

namespace {

constinit std::atomic<MeterAlertObserver> alert_observer{nullptr};
constinit std::atomic<MeterAlertReporter> alert_reporter{nullptr};

}  // namespace

void set_meter_alert_observer(MeterAlertObserver observer) {
    alert_observer.store(observer, std::memory_order_release);
}

void set_meter_alert_reporter(MeterAlertReporter reporter) {
    alert_reporter.store(reporter, std::memory_order_release);
}

void show_meter_alert(const char* title, const char* text, alert_type type) {
    if (MeterAlertObserver observer = alert_observer.load(std::memory_order_acquire)) {
        observer(title, text, type);
    }
    if (MeterAlertReporter reporter = alert_reporter.load(std::memory_order_acquire)) {
        reporter(title, text, type);
        return;
    }
    // Go shows the alert, waits for the button and deletes the alert.
    auto* alert = new BAlert(title, text, "OK", nullptr, nullptr, B_WIDTH_AS_USUAL, type);
    alert->Go();
}
