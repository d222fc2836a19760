// Where a window opens: on a screen made of one or more monitors, a window whose
// frame lies partly or wholly outside all of them (a saved position from a monitor
// since unplugged, a larger display) is moved just enough to lie wholly on the
// nearest one. A window that the monitors show whole, even across two of them,
// stays where it is.
#pragma once

#include <vector>

#include "interface/Rect.h"

namespace server {

// The offset that brings `outer` (a window's frame with its decoration) onto the
// monitors, or (0, 0) when they already show it whole. The nearest monitor is the
// one that shows the most of it, or, when none shows any, the one closest to it. A
// window larger than that monitor keeps its left or top edge on it, where the
// title and the close box are.
BPoint offset_onto_monitors(BRect outer, const std::vector<BRect>& monitors);

}  // namespace server
