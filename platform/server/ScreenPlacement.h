// Where a window opens: on a screen made of one or more monitors, a window whose
// frame lies partly or wholly outside all of them (a saved position from a monitor
// since unplugged, a larger display) is moved just enough to lie wholly on the
// nearest one. A window that the monitors show whole, even across two of them,
// stays where it is. And how large it opens: a window drawn at a scale that would
// not fit the monitor it opens on is drawn at a smaller one that does.
#pragma once

#include <vector>

#include "interface/Rect.h"

namespace server {

struct WindowDescription;

// The monitor a window whose frame (with its decoration) is `outer` opens on:
// the one that shows the most of it, or, when none shows any, the one closest
// to it; an invalid rectangle when there are none.
BRect monitor_for(BRect outer, const std::vector<BRect>& monitors);

// The scale a window so described is drawn at on a screen whose monitors'
// work areas (each monitor less the panels and docks on it) are `areas`: its
// own (description.scale) where the window fits the work area of the monitor
// it opens on with its decoration, else the largest quarter step below it at
// which it fits, and 1 where it fits at none, so that the whole of it is on
// the screen wherever that can be.
float fitting_scale(const WindowDescription& description, const std::vector<BRect>& areas);

// The offset that brings `outer` (a window's frame with its decoration) onto the
// monitors, or (0, 0) when they already show it whole. The nearest monitor is the
// one that shows the most of it, or, when none shows any, the one closest to it. A
// window larger than that monitor keeps its left or top edge on it, where the
// title and the close box are.
BPoint offset_onto_monitors(BRect outer, const std::vector<BRect>& monitors);

}  // namespace server
