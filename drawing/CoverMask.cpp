#include "drawing/CoverMask.h"

#include <algorithm>

#include "interface/GraphicsDefs.h"

namespace {

constexpr clipping_rect NOTHING = {0, 0, -1, -1};

}  // namespace

void CoverMask::Build(const uint32_t* pixels, int32_t width, int32_t height, bool white_transparent,
                      bool has_alpha) {
    fWidth = std::clamp(width, 0, MAX_WIDTH);
    fHeight = std::clamp(height, 0, MAX_HEIGHT);
    const int32_t groups = (fHeight + GROUP_ROWS - 1) / GROUP_ROWS;
    for (int32_t group = 0; group < groups; ++group) {
        const int32_t first = group * GROUP_ROWS;
        const int32_t last = std::min(fHeight, first + GROUP_ROWS) - 1;
        for (int kind = 0; kind < KINDS; ++kind) {
            // The rows of the group that hold such a pixel, column by column.
            int16_t top[MAX_WIDTH];
            int16_t bottom[MAX_WIDTH];
            std::fill(std::begin(top), std::end(top), INT16_MAX);
            std::fill(std::begin(bottom), std::end(bottom), INT16_MIN);
            for (int32_t y = first; y <= last; ++y) {
                for (int32_t x = 0; x < fWidth; ++x) {
                    const uint32_t pixel = pixels[size_t(y) * size_t(width) + size_t(x)];
                    const uint32_t alpha = pixel >> 24;
                    bool showing, changing;
                    if (white_transparent) {
                        showing = pixel == B_TRANSPARENT_MAGIC_RGBA32;
                        changing = !showing;
                    } else if (has_alpha) {
                        showing = alpha < 255;
                        changing = alpha > 0;
                    } else {
                        showing = false;
                        changing = true;
                    }
                    if (kind == SHOWING ? showing : changing) {
                        top[x] = std::min<int16_t>(top[x], static_cast<int16_t>(y));
                        bottom[x] = std::max<int16_t>(bottom[x], static_cast<int16_t>(y));
                    }
                }
            }
            Runs& runs = fRuns[group][kind];
            runs.count = 0;
            for (int32_t x = 0; x < fWidth; ++x) {
                if (top[x] > bottom[x]) {
                    continue;
                }
                Run* run = runs.count > 0 ? &runs.run[runs.count - 1] : nullptr;
                // A new run starts after a gap, unless there is no room left:
                // then the last run grows over the gap (it may hold more
                // pixels than it should, never fewer).
                if (!run || (run->right + 1 < x && runs.count < MAX_RUNS)) {
                    runs.run[runs.count++] = {static_cast<int16_t>(x), static_cast<int16_t>(x),
                                              top[x], bottom[x]};
                    continue;
                }
                run->right = static_cast<int16_t>(x);
                run->top = std::min(run->top, top[x]);
                run->bottom = std::max(run->bottom, bottom[x]);
            }
        }
    }
}

clipping_rect CoverMask::Box(const clipping_rect& part, Kind kind) const {
    clipping_rect box = NOTHING;
    const int32_t from = std::max(0, part.top) / GROUP_ROWS;
    const int32_t to = std::min(fHeight - 1, part.bottom) / GROUP_ROWS;
    for (int32_t group = from; group <= to; ++group) {
        const Runs& runs = fRuns[group][kind];
        // Runs go left to right: those before the part are passed over, and
        // the first one after it ends the group.
        for (int32_t i = 0; i < runs.count; ++i) {
            const Run& run = runs.run[i];
            if (run.right < part.left) {
                continue;
            }
            if (run.left > part.right) {
                break;
            }
            const clipping_rect inside = {std::max<int32_t>(run.left, part.left),
                                          std::max<int32_t>(run.top, part.top),
                                          std::min<int32_t>(run.right, part.right),
                                          std::min<int32_t>(run.bottom, part.bottom)};
            if (!inside.IsValid()) {
                continue;
            }
            box = box.IsValid() ? clipping_rect{std::min(box.left, inside.left),
                                                std::min(box.top, inside.top),
                                                std::max(box.right, inside.right),
                                                std::max(box.bottom, inside.bottom)}
                                : inside;
        }
    }
    return box;
}
