// What the programs under test print about their controls, and the helpers
// both suites use to aim the real pointer and keys at them: lines such as
// "frame gallery rise 305 36 585 89" or "at Gain Slider 50 127.5 300"; the
// name is every word between the kind and the trailing numbers (up to four).
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/support/XSession.h"

namespace e2e_prefs {

struct Box {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    int CenterX() const { return int((left + right) / 2); }
    int CenterY() const { return int((top + bottom) / 2); }
};

class Layout {
public:
    void Add(const std::vector<std::string>& lines);
    // The numbers of the line "KIND NAME ..."; empty when it was not printed.
    std::vector<double> Numbers(const std::string& kind, const std::string& name) const;
    // A rectangle line, moved by the window's screen origin.
    std::optional<Box> Find(const std::string& kind, const std::string& name, int originX = 0,
                            int originY = 0) const;

private:
    std::map<std::string, std::vector<double>> fLines;
};

// The top-level window's content origin while it is viewable (xwininfo).
std::optional<e2e::Geometry> viewable_window(e2e::XSession& session, const std::string& title);
bool wait_viewable(e2e::XSession& session, const std::string& title, e2e::Geometry* geometry,
                   int timeoutMs = 10000);
bool wait_gone(e2e::XSession& session, const std::string& title, int timeoutMs = 10000);

// Pixels in the rectangle whose colour is within tolerance of rgb (0xRRGGBB).
int count_color(const e2e::Shot& shot, const Box& box, unsigned rgb, int tolerance);
// Pixels in the rectangle that differ between two screenshots.
int count_changed(const e2e::Shot& a, const e2e::Shot& b, const Box& box);

}  // namespace e2e_prefs
