// What changes from one meter frame to the next, so that DrawVU composes and
// shows only that, and nothing at all when the frame on the screen is
// already the one it would compose.
//
// A frame is fixed by what it is made of (FrameRecipe): the two needle tips
// (the pivots are fixed), the needle colour, how the foreground is laid, and
// which background and foreground images. When only the needles or their
// colour change, every pixel that can differ lies on the last frame's
// needles or on the new ones: their bands (a box a few rows high around
// each needle's pixels in those rows). Within the bands, the background is
// copied again only where the foreground lets it show, the foreground laid
// again only where it changes anything (CoverMask), and only what can show
// is handed to the screen. Anything else changes the whole frame.
//
// Plain data, no locks: the view keeps one FrameDamage and uses it under the
// drawing lock only.
#pragma once

#include "drawing/CoverMask.h"
#include "drawing/NeedleGeometry.h"
#include "drawing/SmoothLine.h"
#include "interface/GraphicsDefs.h"
#include "interface/Region.h"

struct FrameRecipe {
    // The needles, left and right: their tips at scale 1; drawn larger, where
    // a needle's pixels follow its angle finely, {table index, 0}.
    NeedleTip tips[2];
    // The needle colour as read when the frame began (the line reads it
    // again at every pixel; a change meanwhile shows in the next frame).
    uint8_t needle_red;
    uint8_t needle_green;
    uint8_t needle_blue;
    bool white_transparent;
    uint64_t back_image;  // the images' serial numbers
    uint64_t front_image;

    bool operator==(const FrameRecipe&) const = default;
};

// The footprint of a needle in bands of DAMAGE_BAND_ROWS rows (band k holds
// rows 16k to 16k + 15, the cover mask's groups): in each band, the rows and
// columns that hold every pixel the needle's line touches there.
constexpr int32_t DAMAGE_BAND_ROWS = CoverMask::GROUP_ROWS;
constexpr int32_t DAMAGE_BANDS = (FRAME_HEIGHT + DAMAGE_BAND_ROWS - 1) / DAMAGE_BAND_ROWS;
// As many as the meter's frame at scale 4 holds.
constexpr int32_t MAX_DAMAGE_BANDS = CoverMask::MAX_GROUPS;

struct NeedleBands {
    clipping_rect band[MAX_DAMAGE_BANDS];  // invalid where the line has no pixel
};

// The bands of the line smooth_line draws from (x0, y0) to (x1, y1), inside
// the frame. A steep line (the needles are all steep) is bounded from its
// steps' slope and start without walking it: every pixel lies within two
// columns of the line the cursor follows. Any other line is walked.
void needle_bands(int32_t x0, int32_t y0, int32_t x1, int32_t y1, NeedleBands* bands);

// The parts of the offscreen frame to redo for the next frame, in the order
// of composition; none overlaps itself. What is handed to the screen is the
// fresh part: everywhere else the foreground hides all, and the screen has
// it already.
struct FrameWork {
    BRegion fresh;    // the background copied in again (then the needles drawn)
    BRegion covered;  // the foreground laid over again
    // Both together: the needles' bands whole, one box each (the two needles'
    // boxes may overlap), where a pass that redoes every pixel goes.
    clipping_rect bands[2 * MAX_DAMAGE_BANDS];
    int32_t band_count = 0;
    bool whole = false;
    // The needles to draw (left, right): a needle that neither moved nor
    // changed colour is left as it is, drawn already (drawn again it would
    // be mixed into itself).
    bool needles[2] = {false, false};
};

class FrameDamage {
public:
    // The frame it plans for: 300 by 100 at scale 1 unless told otherwise
    // (the meter drawn larger: 300 S by 100 S, needles by table index).
    // Forgets the frame on the screen.
    void SetFrame(int32_t width, int32_t height, float scale);

    // What must be composed again to go from the frame last composed to
    // `next`: the whole frame (the first frame, whole asked for, an image or
    // the way of laying the foreground changed) or the needles' bands, where
    // they were and where they are, band by band, cut by the cover mask
    // (which must be built from next's foreground, laid next's way).
    // False when nothing would change: then the frame need not be composed.
    bool Plan(const FrameRecipe& next, bool whole, const CoverMask& cover, FrameWork* work);
    // The frame last planned was composed and shown.
    void Composed();
    // The frame on the screen is no longer known (the next one is whole).
    void Forget() { fKnown = false; }

private:
    void Bands(int needle, const NeedleTip& tip, NeedleBands* bands) const;
    int32_t BandCount() const { return (fHeight + DAMAGE_BAND_ROWS - 1) / DAMAGE_BAND_ROWS; }

    int32_t fWidth = FRAME_WIDTH;
    int32_t fHeight = FRAME_HEIGHT;
    float fScale = 1;
    bool fKnown = false;
    FrameRecipe fShown{};
    FrameRecipe fPlanned{};
    NeedleBands fShownBands[2];
    NeedleBands fPlannedBands[2];
};
