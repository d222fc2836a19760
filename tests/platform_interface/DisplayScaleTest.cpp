// The scale a program's borderless windows get when the user names none:
// GDK_SCALE when it is a whole number, else Xft.dpi over 96 in quarters, at
// most twice; and
// Xft.dpi as X's resource manager reads it from the resource text.
#include <gtest/gtest.h>

#include "server/DisplayScale.h"

namespace {

TEST(DisplayScale, GdkScaleWinsOverXftDpiWhenItIsAWholeNumber) {
    struct Case {
        const char* gdkScale;
        double dpi;
        float scale;
    };
    const Case cases[] = {
        {nullptr, 0, 1},        {nullptr, 96, 1},    {nullptr, 119.9, 1},
        {nullptr, 120, 1.25},   {nullptr, 144, 1.5}, {nullptr, 168, 1.75},
        {nullptr, 191.9, 1.75}, {nullptr, 192, 2},   {nullptr, 288, 2},
        {"1", 192, 1},          {"3", 0, 3},         {"9", 96, 4},
        {"", 192, 2},           {"0", 192, 2},       {"-2", 0, 1},
        {"2x", 0, 1},           {"1.5", 144, 1.5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(server::default_window_scale(c.gdkScale, c.dpi), c.scale)
            << "GDK_SCALE " << (c.gdkScale ? c.gdkScale : "unset") << ", Xft.dpi " << c.dpi;
    }
}

TEST(DisplayScale, XftDpiIsReadAsTheResourceManagerMatchesIt) {
    struct Case {
        const char* resources;
        double dpi;
    };
    const Case cases[] = {
        {"Xft.dpi:\t192\n", 192},
        {"Xft.antialias:\t1\nXft.dpi: 144.5\nXft.hinting: 1\n", 144.5},
        {"*dpi: 200\n", 200},                   // a loose binding matches too
        {"Xft.dpi: 120\nXft.dpi: 240\n", 240},  // the last one counts
        {"", 0},
        {"Xcursor.size: 48\n", 0},
        {"Xft.dpi: many\n", 0},
        {"Xft.dpi: -96\n", 0},
        {"Xft.dpi\n", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(server::xft_dpi(c.resources), c.dpi) << c.resources;
    }
}

}  // namespace
