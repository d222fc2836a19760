// The meter itself, built for vutool on the headless screen: a preferences
// record without a settings file, the meter window and its view, with the
// images loaded the way the meter loads them. `frame`, `needles` and
// `render` all build it here, so a frame of a video is the frame that
// `vutool frame` composes for the same needle positions.
//
// Threads: everything runs on the thread that builds it. The window is
// never shown, so its own thread never starts; the building thread keeps
// the lock the window's constructor left it with, and plays the parts of
// both the player's thread (NewData) and the window's thread (Pulse).
#pragma once

#include <memory>
#include <string>

#include "prefs/SettingsCodec.h"

class BBitmap;
class VUMeter;
class VUPrefs;
class VUView;

class HeadlessMeter {
public:
    // Builds the meter with `settings` (rates, redraw interval, damping,
    // gain, images, white as transparent, needle colour). An image the meter
    // cannot use is reported as `vutool: TITLE: TEXT` on stderr, the meter's
    // own alert, and replaced by the built-in one as the meter replaces it;
    // AlertsReported() counts them. Null and a message when the meter could
    // not build its window. At a scale above 1 (1 to 4 in quarters) the
    // meter composes its frames that much larger, as its window on a screen
    // scaled so would.
    static std::unique_ptr<HeadlessMeter> Build(const SettingsRecord& settings, std::string* error,
                                                float scale = 1);
    // The same with the meter settings of the extension block (type,
    // reference level, peak lamp).
    static std::unique_ptr<HeadlessMeter> Build(const SettingsRecord& settings,
                                                const MeterSettings& meter, std::string* error,
                                                float scale = 1);
    ~HeadlessMeter();

    HeadlessMeter(const HeadlessMeter&) = delete;
    HeadlessMeter& operator=(const HeadlessMeter&) = delete;

    VUMeter* Window() const { return fWindow; }
    VUView* View() const;
    VUPrefs& Prefs() const { return *fPrefs; }
    int AlertsReported() const;

    // Composes one frame with the needles at `left` and `right` (0 to 1)
    // through the meter's own DrawVU. False when the meter drew nothing.
    // With a background (of the frame's size, the caller's), the frame is
    // composed over it in place of the meter's own, which stays the meter's.
    bool Compose(float left, float right, BBitmap* background = nullptr);
    // The meter's own background as it loaded it (user image or built-in),
    // and whether it is the built-in dial.
    const BBitmap* Background() const;
    bool BuiltInBackground() const;
    // The frame last composed: 300 S by 100 S pixels of 4 bytes B, G, R, A.
    const BBitmap& Frame() const;

private:
    HeadlessMeter() = default;

    std::unique_ptr<VUPrefs> fPrefs;
    VUMeter* fWindow = nullptr;  // deleted by its Quit()
};
