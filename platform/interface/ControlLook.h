// The classic look shared by the controls: panel grey, bevels lit from the
// top left, greyed colours for disabled controls and the keyboard-navigation
// mark. Plain functions that draw into a view during its Draw.
#pragma once

#include "interface/GraphicsDefs.h"
#include "interface/Rect.h"

class BView;

namespace control_look {

// Mixes the colour towards `toward` by amount (0: unchanged, 1: toward).
rgb_color mix(rgb_color color, rgb_color toward, float amount);
// Lighter (amount > 0) or darker (amount < 0) by mixing with white or black.
rgb_color tint(rgb_color color, float amount);

rgb_color panel();
rgb_color text(bool enabled);
rgb_color shadow();     // the darker edge of a bevel
rgb_color dark_edge();  // the outline of fields and boxes
rgb_color navigation();

// A raised bevel inside rect: white top and left, shadow bottom and right.
void raised_bevel(BView* view, BRect rect, bool enabled = true);
// A sunken bevel inside rect: shadow top and left, white bottom and right,
// then a dark inner outline. Returns the rectangle inside the bevel.
BRect sunken_bevel(BView* view, BRect rect, bool enabled = true);

// Text with its baseline placed so that a line of the view's font is
// centred vertically in rect; x is the pen's start.
void draw_centered_line(BView* view, const char* text, float x, BRect rect);
// The baseline for a line of the view's font centred in rect.
float centered_baseline(const BView* view, BRect rect);
// Height of one line of the view's font (ascent + descent), rounded up.
float line_height(const BView* view);

// The keyboard-navigation mark: a blue line under the text.
void focus_underline(BView* view, float left, float right, float baseline);

}  // namespace control_look
