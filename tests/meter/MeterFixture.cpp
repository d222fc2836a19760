#include "tests/meter/MeterFixture.h"

#include "drawing/DialImages.h"
#include "interface/InterfaceDefs.h"

namespace meter_test {

namespace {

std::mutex alerts_lock;
std::vector<SeenAlert> alerts;

void record_alert(const char* title, const char* text, alert_type type) {
    std::lock_guard hold(alerts_lock);
    alerts.push_back({title, text, type});
}

}  // namespace

std::vector<SeenAlert> seen_alerts() {
    std::lock_guard hold(alerts_lock);
    return alerts;
}

void forget_alerts() {
    std::lock_guard hold(alerts_lock);
    alerts.clear();
}

void watch_alerts() {
    forget_alerts();
    set_meter_alert_observer(record_alert);
}

bool answer_alert(robot::Robot& robot, const std::string& title) {
    auto shown = robot.WaitForWindow(title);
    if (!shown) {
        return false;
    }
    EXPECT_TRUE(robot::WaitFor([&] {
        auto now = robot.FindWindow(title);
        return now && now->active;
    }));
    robot.TypeKey(B_ENTER);
    return robot::WaitFor([&] { return !robot.FindWindow(title); });
}

uint32 builtin_pixel(const unsigned char* bits, int x, int y) {
    const unsigned char* p = bits + 3 * (300 * y + x);
    return 0xff000000u | uint32(p[0]) << 16 | uint32(p[1]) << 8 | uint32(p[2]);
}

bool draw_frame(VUView* view) {
    BWindow* window = view->Window();
    if (!window || !window->Lock()) {
        return false;
    }
    // Counted before the window is let go: its own pulse may draw the next
    // frame as soon as it has the window again.
    const int64 before = view->frames_shown.load();
    view->DrawVU();
    const bool drawn = view->frames_shown.load() == before + 1;
    window->Unlock();
    return drawn;
}

void reset_addon_state() {
    Ballistics& state = ballistics();
    state.redraw_count.store(0);
    state.idle_pulses.store(0);
    state.clock_started.store(false);
    state.last_clock.store(0);
}

MeterWindow::MeterWindow() {
    BDirectory directory(dir.path().c_str());
    prefs = std::make_unique<VUPrefs>(BEntry(&directory, "vis_VU Meter Preferences", false));
}

MeterWindow::~MeterWindow() {
    Close();
}

void MeterWindow::Open(bool show, VUPlugin* plugin) {
    const BPoint origin(relaxed_load(prefs->window_left), relaxed_load(prefs->window_top));
    window = new VUMeter(origin, plugin, prefs.get());
    view = window->meter_view;
    if (!show) {
        return;  // stays locked by this thread, as the constructor left it
    }
    window->Show();
    ASSERT_TRUE(robot::Robot().WaitForWindow("METER"));
    ASSERT_TRUE(robot::WaitFor([&] { return view->frames_shown.load() > 0; }));
}

void MeterWindow::Close() {
    if (!window) {
        return;
    }
    if (window->Lock()) {
        window->Quit();
    }
    window = nullptr;
    view = nullptr;
}

}  // namespace meter_test
