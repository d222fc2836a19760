// The classic look: colours and bevels shared by the controls.
#include "interface/ControlLook.h"

#include <cmath>

#include "interface/InterfaceDefs.h"
#include "interface/View.h"

namespace control_look {

rgb_color mix(rgb_color color, rgb_color toward, float amount) {
    auto channel = [amount](uint8 a, uint8 b) {
        return uint8(std::lround(float(a) + (float(b) - float(a)) * amount));
    };
    return make_color(channel(color.red, toward.red), channel(color.green, toward.green),
                      channel(color.blue, toward.blue), color.alpha);
}

// The sign picks the direction: 200 becomes 214 at 0.25 and 150 at -0.25.
rgb_color tint(rgb_color color, float amount) {
    return amount >= 0 ? mix(color, make_color(255, 255, 255), amount)
                       : mix(color, make_color(0, 0, 0), -amount);
}

rgb_color panel() {
    return ui_color(B_PANEL_BACKGROUND_COLOR);
}

rgb_color text(bool enabled) {
    rgb_color color = ui_color(B_CONTROL_TEXT_COLOR);
    // Disabled text moves 60 percent of the way to the panel colour, so it fades with whatever
    // panel colour is set.
    return enabled ? color : mix(color, panel(), 0.6f);
}

rgb_color shadow() {
    return make_color(152, 152, 152);
}

rgb_color dark_edge() {
    return make_color(96, 96, 96);
}

rgb_color navigation() {
    return ui_color(B_KEYBOARD_NAVIGATION_COLOR);
}

void raised_bevel(BView* view, BRect rect, bool enabled) {
    rgb_color light = make_color(255, 255, 255);
    rgb_color dark = shadow();
    if (!enabled) {
        light = mix(light, panel(), 0.5f);
        dark = mix(dark, panel(), 0.5f);
    }
    view->SetHighColor(light);
    view->StrokeLine(rect.LeftBottom(), rect.LeftTop());
    view->StrokeLine(rect.LeftTop(), rect.RightTop());
    view->SetHighColor(dark);
    // The dark lines start one pixel in, leaving the bottom left and top right corners light.
    view->StrokeLine(BPoint(rect.left + 1, rect.bottom), rect.RightBottom());
    view->StrokeLine(rect.RightBottom(), BPoint(rect.right, rect.top + 1));
}

// Draws two one-pixel rings and returns the area within them, which the caller fills: a box from 0
// to 12 leaves 2 to 10.
BRect sunken_bevel(BView* view, BRect rect, bool enabled) {
    rgb_color light = make_color(255, 255, 255);
    rgb_color dark = shadow();
    rgb_color edge = dark_edge();
    if (!enabled) {
        dark = mix(dark, panel(), 0.5f);
        edge = mix(edge, panel(), 0.5f);
    }
    view->SetHighColor(dark);
    view->StrokeLine(rect.LeftBottom(), rect.LeftTop());
    view->StrokeLine(rect.LeftTop(), rect.RightTop());
    view->SetHighColor(light);
    view->StrokeLine(BPoint(rect.left + 1, rect.bottom), rect.RightBottom());
    view->StrokeLine(rect.RightBottom(), BPoint(rect.right, rect.top + 1));
    rect.InsetBy(1, 1);
    view->SetHighColor(edge);
    view->StrokeRect(rect);
    return rect.InsetByCopy(1, 1);
}

float line_height(const BView* view) {
    font_height height;
    view->GetFontHeight(&height);
    // Leading is left out, so this is the height of a single line, not the spacing between lines.
    return std::ceil(height.ascent + height.descent);
}

float centered_baseline(const BView* view, BRect rect) {
    font_height height;
    view->GetFontHeight(&height);
    float ascent = std::ceil(height.ascent);
    float descent = std::ceil(height.descent);
    // Ascent and descent are rounded up separately to keep the baseline on a whole pixel when the
    // rectangle's top is. For a rectangle from 3 to 22, an ascent of 11.2 and a descent of 2.9
    // leave 20 - 15 = 5, so the baseline is 3 + 2 + 12 = 17.
    float room = rect.Height() + 1 - (ascent + descent);
    return rect.top + std::floor(room / 2) + ascent;
}

// Centres vertically only; x is where the text starts.
void draw_centered_line(BView* view, const char* text, float x, BRect rect) {
    view->DrawString(text, BPoint(x, centered_baseline(view, rect)));
}

void focus_underline(BView* view, float left, float right, float baseline) {
    view->SetHighColor(navigation());
    // Two pixels below the baseline, so the line may cross descending letters.
    view->StrokeLine(BPoint(left, baseline + 2), BPoint(right, baseline + 2));
}

}  // namespace control_look
