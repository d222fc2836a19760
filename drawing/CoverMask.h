// Where the foreground lets the frame under it show, and where it changes
// the frame, so that a frame redrawn in part copies the background only
// where it can show and lays the foreground only where it changes anything.
// For the built-in cover laid with white as transparent that is most of a
// needle's band above the hump for the first, and only the hump and the
// plate for the second.
//
// A pixel shows through when the foreground does not hide it fully: the
// transparent marker laid over, or an alpha below 255 laid by its alpha. It
// is changed unless it is the marker laid over, or alpha 0 laid by its
// alpha (mixing by alpha 0 gives the frame's own pixel back). A foreground
// without an alpha channel laid by its alpha is copied: it hides all.
//
// Kept for each group of CoverMask::GROUP_ROWS rows as runs of columns
// with the rows they reach, so that a box's answer costs a few runs. Plain
// data, used under the drawing lock.
#pragma once

#include <cstdint>

#include "drawing/SmoothLine.h"
#include "interface/Region.h"

class CoverMask {
public:
    static constexpr int32_t GROUP_ROWS = 16;
    static constexpr int32_t GROUPS = (FRAME_HEIGHT + GROUP_ROWS - 1) / GROUP_ROWS;
    // The largest frame it sorts: the meter at scale 4.
    static constexpr int32_t MAX_WIDTH = 4 * FRAME_WIDTH;
    static constexpr int32_t MAX_HEIGHT = 4 * FRAME_HEIGHT;
    static constexpr int32_t MAX_GROUPS = (MAX_HEIGHT + GROUP_ROWS - 1) / GROUP_ROWS;

    // From a 300 by 100 foreground of 4-byte words, laid over with its
    // marker (white_transparent) or by its alpha (has_alpha: it has an alpha
    // channel).
    void Build(const uint32_t* pixels, bool white_transparent, bool has_alpha) {
        Build(pixels, FRAME_WIDTH, FRAME_HEIGHT, white_transparent, has_alpha);
    }
    // The same for a foreground of width by height (at most MAX_WIDTH by
    // MAX_HEIGHT; rows without gaps): the frame of the meter drawn larger.
    void Build(const uint32_t* pixels, int32_t width, int32_t height, bool white_transparent,
               bool has_alpha);

    // Within part: a box holding every pixel that shows through, and one
    // holding every pixel the foreground changes; invalid when there is none.
    clipping_rect Showing(const clipping_rect& part) const { return Box(part, SHOWING); }
    clipping_rect Changing(const clipping_rect& part) const { return Box(part, CHANGING); }

private:
    enum Kind { SHOWING, CHANGING, KINDS };
    struct Run {
        int16_t left, right, top, bottom;
    };
    static constexpr int32_t MAX_RUNS = 32;
    struct Runs {
        int32_t count = 0;
        Run run[MAX_RUNS];
    };

    clipping_rect Box(const clipping_rect& part, Kind kind) const;

    Runs fRuns[MAX_GROUPS][KINDS];
    int32_t fWidth = FRAME_WIDTH;
    int32_t fHeight = FRAME_HEIGHT;
};
