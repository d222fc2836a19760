// Shared pieces of the meter's tests: a meter window on its own record in a
// fresh settings directory, image files written as PNG, the meter's alerts
// as the tests saw them, and the add-on-wide state put back to its load-time
// values so that each test starts as after loading the add-on.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "PngFile.h"
#include "TempDir.h"
#include "engine/Ballistics.h"
#include "interface/Bitmap.h"
#include "meter/DrawingLock.h"
#include "meter/MeterAlert.h"
#include "meter/VUMeter.h"
#include "meter/VUView.h"
#include "prefs/VUPrefs.h"
#include "storage/Directory.h"
#include "support/Relaxed.h"
#include "tests/support/Robot.h"

namespace meter_test {

// Every alert the meter showed, in order (title, text, type).
struct SeenAlert {
    std::string title;
    std::string text;
    alert_type type;
    bool operator==(const SeenAlert&) const = default;
};
std::vector<SeenAlert> seen_alerts();
void forget_alerts();
// Starts recording alerts (installs the observer).
void watch_alerts();

// Waits for an alert window of that title and presses its "OK" (Enter).
bool answer_alert(robot::Robot& robot, const std::string& title);

// One pixel of the built-in images as the bitmaps hold it (alpha 255).
uint32 builtin_pixel(const unsigned char* bits, int x, int y);

inline uint32 word_at(const BBitmap* bitmap, int x, int y) {
    return static_cast<const uint32*>(bitmap->Bits())[y * 300 + x];
}

// Composes one frame on the calling thread as the audio thread does, but
// holding the window first: DrawVU from another thread skips the frame when
// the window's thread is busy, which a loaded machine makes likely. True if
// the frame was shown.
bool draw_frame(VUView* view);

// Puts the add-on-wide ballistics back to their state at load.
void reset_addon_state();

// A meter window on a record of its own (defaults unless the test changes
// the record before Open). Closed (quit) when the fixture goes.
class MeterWindow {
public:
    MeterWindow();
    ~MeterWindow();

    // Builds the window (the first SetUpBitmaps runs here) and, if show,
    // shows it and waits for the first frame on the screen.
    void Open(bool show = true, VUPlugin* plugin = nullptr);
    void Close();

    TempDir dir;
    std::unique_ptr<VUPrefs> prefs;
    VUMeter* window = nullptr;
    VUView* view = nullptr;
};

}  // namespace meter_test
