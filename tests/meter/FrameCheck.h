// The meter's frame composed whole the plain way, to hold the renderer's
// frames (which redo only what changed) to it, and a run of random frames
// that changes everything a frame is made of.
#pragma once

#include <functional>
#include <vector>

#include "tests/meter/MeterFixture.h"

namespace meter_test {

// The frame of the view's images, needle positions, needle colour and way of
// laying the foreground: the background copied whole, both needles drawn,
// the foreground laid over all of it, in a bitmap of its own. Call with the
// window locked.
std::vector<uint32> whole_frame(VUView* view, VUPrefs* prefs);

// Draws `frames` frames as the audio thread does (draw_frame), after each a
// random change: the needles wander or jump or stay, and now and then the
// needle colour changes, the foreground is laid the other way, or an image
// is replaced by a new one (a background with a texture, a foreground with
// see-through, half-transparent and opaque patches). check(frame) runs after
// every frame, with nothing locked.
void play_random_frames(MeterWindow& meter, int frames, unsigned seed,
                        const std::function<void(int)>& check);

}  // namespace meter_test
