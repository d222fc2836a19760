// The alerts' 32 by 32 icons, drawn with the view's shapes: info (an "i" on a
// blue badge), idea (a lit bulb), warning (a yellow triangle with "!") and
// stop (a red octagon with a white bar). Private to the alert.
#pragma once

#include "interface/InterfaceDefs.h"
#include "interface/Point.h"

class BView;

constexpr float kAlertIconSize = 32;

// Draws the icon with its left-top corner at the point; nothing for
// B_EMPTY_ALERT. Leaves the view's colours and pen size changed.
void draw_alert_icon(BView* view, alert_type type, BPoint leftTop);
