// BColorControl: the palette, the ramps and the swatch; picking by mouse and
// nudging the ramps by keys.
//
// Geometry: the palette's cells start at (2, 2) inside a sunken bevel; the
// three ramps stand to its right, one above the other, sharing the
// palette's height; the swatch is at the far right.
#include "interface/ColorControl.h"

#include <algorithm>
#include <cmath>

#include "interface/ControlLook.h"

using namespace control_look;

namespace {

// Computes the picker's layout, paints it and maps pointer positions back to colours. The frames
// are worked out on demand from fLayout and fCellSize, and drawing and hit testing share them, so
// a geometry change belongs in the frame methods. MouseDown chooses the part, TrackTo turns
// positions into a colour for that part until MouseUp, and ChangeByUser stores it and sends a
// message if it differs. The colour itself is kept solely as the packed control value.
constexpr float kBevel = 2;
constexpr float kGap = 6;
constexpr float kRampGap = 3;
constexpr float kSwatch = 28;

// Any channel other than 0 or 1 reads blue.
uint8 component(rgb_color color, int32 channel) {
    return channel == 0 ? color.red : channel == 1 ? color.green : color.blue;
}

}  // namespace

BColorControl::BColorControl(BPoint leftTop, color_control_layout layout, float cellSize,
                             const char* name, BMessage* message, bool)
    : BControl(BRect(leftTop, leftTop), name, nullptr, message, B_FOLLOW_LEFT | B_FOLLOW_TOP,
               B_WILL_DRAW | B_NAVIGABLE),
      fLayout(layout),
      fCellSize(std::max(cellSize, 1.0f)) {
    float width = 0;
    float height = 0;
    GetPreferredSize(&width, &height);
    // The base is built with an empty rectangle, since the size depends on the layout and cell
    // size, which are set after it.
    BView::ResizeTo(width, height);
}

BColorControl::~BColorControl() = default;

// ---- value -------------------------------------------------------------

void BColorControl::SetValue(int32 packed) {
    // Clearing the low byte gives each colour one packed form, so comparing values compares
    // colours.
    BControl::SetValue(int32(uint32(packed) & 0xffffff00u));
}

void BColorControl::SetValue(rgb_color color) {
    // Shifting in uint32 lets red reach the top bit. A red of 128 or more makes the int32
    // negative, so packed values must not be compared by size.
    SetValue(
        int32((uint32(color.red) << 24) | (uint32(color.green) << 16) | (uint32(color.blue) << 8)));
}

rgb_color BColorControl::ValueAsColor() const {
    // Going through uint32 avoids sign extension in the shifts. Alpha isn't stored and comes back
    // as 255.
    uint32 v = uint32(Value());
    return make_color(uint8(v >> 24), uint8(v >> 16), uint8(v >> 8), 255);
}

// Sends only on a real change, so dragging within one palette cell doesn't repeat the message.
// Programs call SetValue instead, which sends nothing.
void BColorControl::ChangeByUser(rgb_color color) {
    int32 before = Value();
    SetValue(color);
    if (Value() != before) {
        Invoke();
    }
}

// ---- the palette -------------------------------------------------------

rgb_color BColorControl::PaletteColor(int32 index) {
    index = std::clamp<int32>(index, 0, 255);
    // The first 32 cells: greys from white to black. Then the 6x6x6 cube,
    // red slowest, blue fastest, and 8 more greys between the first ones.
    if (index < 32) {
        // Index 0 gives 255, index 1 gives 255 - 8 = 247 and index 31 gives 0.
        uint8 level = uint8(255 - std::lround(index * 255.0 / 31.0));
        return make_color(level, level, level);
    }
    index -= 32;
    if (index < 216) {
        // Six steps of 51 run from 0 to 255. Cell 212 is 180 in the cube, so its steps are 5, 0, 0
        // and it is pure red.
        auto level = [](int32 step) { return uint8(step * 51); };
        return make_color(level(index / 36), level(index / 6 % 6), level(index % 6));
    }
    index -= 216;
    // The half step avoids both ends: the last eight levels run from 16 to 239, so they add no
    // further black or white.
    uint8 level = uint8(std::lround((index + 0.5) * 255.0 / 8.0));
    return make_color(level, level, level);
}

void BColorControl::SetLayout(color_control_layout layout) {
    fLayout = layout;
    ResizeToPreferred();
    Invalidate();
}

void BColorControl::SetCellSize(float size) {
    fCellSize = std::max(size, 1.0f);
    ResizeToPreferred();
    Invalidate();
}

// The right and bottom edges are inclusive, hence the - 1. With 32 columns of 8 rows and cells of
// 8, the frame is (0, 0, 259, 67).
BRect BColorControl::PaletteFrame() const {
    return BRect(0, 0, Columns() * fCellSize + 2 * kBevel - 1, Rows() * fCellSize + 2 * kBevel - 1);
}

// With 32 columns and cells of 8, index 33 is column 1, row 1 and covers 10 to 17 both ways.
// TrackTo inverts this formula, so change both together.
BRect BColorControl::CellFrame(int32 index) const {
    int32 column = index % Columns();
    int32 row = index / Columns();
    float left = kBevel + float(column) * fCellSize;
    float top = kBevel + float(row) * fCellSize;
    return BRect(left, top, left + fCellSize - 1, top + fCellSize - 1);
}

float BColorControl::RampWidth() const {
    return 128 + 2 * kBevel;
}

BRect BColorControl::RampFrame(int32 channel) const {
    BRect palette = PaletteFrame();
    // Three ramps and two gaps share the palette's height: 68 pixels give floor(62 / 3) = 20 each,
    // with tops at 0, 23 and 46. The minimum of 8 keeps ramps usable beside a tiny palette, though
    // they may then reach below it.
    float height = std::max(8.0f, std::floor((palette.Height() + 1 - 2 * kRampGap) / 3));
    float top = float(channel) * (height + kRampGap);
    float left = palette.right + 1 + kGap;
    return BRect(left, top, left + RampWidth() - 1, top + height - 1);
}

BRect BColorControl::SwatchFrame() const {
    BRect ramp = RampFrame(0);
    BRect palette = PaletteFrame();
    // Takes the lower of the two bottoms, because GetPreferredSize uses the swatch's corner as the
    // size of the whole control.
    float bottom = std::max(palette.bottom, RampFrame(2).bottom);
    return BRect(ramp.right + 1 + kGap, 0, ramp.right + kGap + kSwatch, bottom);
}

void BColorControl::GetPreferredSize(float* width, float* height) {
    BRect swatch = SwatchFrame();
    if (width) {
        *width = swatch.right;
    }
    if (height) {
        *height = swatch.bottom;
    }
}

// ---- drawing -----------------------------------------------------------

void BColorControl::Draw(BRect) {
    bool enabled = IsEnabled();
    auto shown = [enabled](rgb_color color) { return enabled ? color : mix(color, panel(), 0.6f); };
    rgb_color current = ValueAsColor();

    BRect palette = PaletteFrame();
    sunken_bevel(this, palette, enabled);
    int32 chosen = -1;
    for (int32 i = 0; i < 256; ++i) {
        rgb_color color = PaletteColor(i);
        SetHighColor(shown(color));
        FillRect(CellFrame(i));
        // Some colours occur twice, such as white in cells 0 and 247; the first match is marked. A
        // colour set by the ramps may match no cell, and then no mark is drawn.
        if (chosen < 0 && color.red == current.red && color.green == current.green &&
            color.blue == current.blue) {
            chosen = i;
        }
    }
    if (chosen >= 0) {
        // Drawn after all the cells, as the mark lies outside its cell and covers pixels of the
        // neighbours.
        BRect cell = CellFrame(chosen).InsetByCopy(-1, -1);
        SetHighColor(make_color(255, 255, 255));
        StrokeRect(cell);
        SetHighColor(make_color(0, 0, 0));
        StrokeRect(cell.InsetByCopy(-1, -1));
    }

    for (int32 channel = 0; channel < 3; ++channel) {
        BRect inside = sunken_bevel(this, RampFrame(channel), enabled);
        // The bevel leaves 128 columns, so span is 127 and the last column reaches exactly 255.
        float span = std::max(1.0f, inside.Width());
        for (float x = inside.left; x <= inside.right; ++x) {
            uint8 level = uint8(std::lround((x - inside.left) * 255.0f / span));
            rgb_color color = make_color(channel == 0 ? level : 0, channel == 1 ? level : 0,
                                         channel == 2 ? level : 0);
            SetHighColor(shown(color));
            StrokeLine(BPoint(x, inside.top), BPoint(x, inside.bottom));
        }
        // The marker: the component's place on the ramp, white over black.
        float x = std::round(inside.left + component(current, channel) * span / 255.0f);
        SetHighColor(make_color(255, 255, 255));
        StrokeLine(BPoint(x, inside.top), BPoint(x, inside.bottom));
        SetHighColor(make_color(0, 0, 0));
        StrokeLine(BPoint(x + 1, inside.top), BPoint(x + 1, inside.bottom));
    }

    BRect swatch = sunken_bevel(this, SwatchFrame(), enabled);
    SetHighColor(shown(current));
    FillRect(swatch);
    if (ShowsFocus()) {
        SetHighColor(navigation());
        StrokeRect(SwatchFrame());
    }
}

// ---- input -------------------------------------------------------------

void BColorControl::TrackTo(BPoint where) {
    rgb_color color = ValueAsColor();
    if (fTracking == Part::kPalette) {
        int32 column =
            std::clamp(int32(std::floor((where.x - kBevel) / fCellSize)), 0, Columns() - 1);
        int32 row = std::clamp(int32(std::floor((where.y - kBevel) / fCellSize)), 0, Rows() - 1);
        color = PaletteColor(row * Columns() + column);
    } else if (fTracking != Part::kNone) {
        int32 channel = fTracking == Part::kRed ? 0 : fTracking == Part::kGreen ? 1 : 2;
        BRect inside = RampFrame(channel).InsetByCopy(kBevel, kBevel);
        // Uses the same scale as the drawn ramp: 64 pixels in gives 64 / 127 of 255, or 129. The
        // other two components keep their current values.
        float fraction = (where.x - inside.left) / std::max(1.0f, inside.Width());
        auto level = uint8(std::lround(std::clamp(fraction, 0.0f, 1.0f) * 255.0f));
        (channel == 0 ? color.red : channel == 1 ? color.green : color.blue) = level;
    }
    ChangeByUser(color);
}

void BColorControl::MouseDown(BPoint where) {
    if (!IsEnabled()) {
        return;
    }
    fTracking = Part::kNone;
    if (PaletteFrame().Contains(where)) {
        fTracking = Part::kPalette;
    } else {
        for (int32 channel = 0; channel < 3; ++channel) {
            if (RampFrame(channel).Contains(where)) {
                fTracking = channel == 0 ? Part::kRed : channel == 1 ? Part::kGreen : Part::kBlue;
            }
        }
    }
    if (fTracking == Part::kNone) {
        // A press in a gap or on the swatch leaves before the pointer is captured.
        return;
    }
    SetMouseEventMask(B_POINTER_EVENTS, B_LOCK_WINDOW_FOCUS | B_NO_POINTER_HISTORY);
    TrackTo(where);
}

void BColorControl::MouseMoved(BPoint where, uint32, const BMessage*) {
    if (fTracking != Part::kNone) {
        TrackTo(where);
    }
}

void BColorControl::MouseUp(BPoint) {
    // Nothing is sent here, because the press and each move have already applied their colour.
    fTracking = Part::kNone;
}

void BColorControl::KeyDown(const char* bytes, int32 numBytes) {
    BControl::KeyDown(bytes, numBytes);
}
