// BSlider: layout, drawing, dragging and keys.
//
// Layout along the view (horizontal; vertical swaps the axes): the label
// line, the bar (inset by the thumb's half width on both ends so the thumb
// stays inside the view), the hash marks, the limit labels.
#include "interface/Slider.h"

#include <algorithm>
#include <cmath>

#include "app/Message.h"
#include "interface/ControlLook.h"
#include "interface/Window.h"

using namespace control_look;

namespace {

constexpr float kEndInset = 8;  // half the thumb plus a margin
constexpr float kBarThickness = 7;
constexpr float kHashLength = 7;
constexpr float kThumbHalf = 7;

}  // namespace

BSlider::BSlider(BRect frame, const char* name, const char* label, BMessage* message,
                 int32 minValue, int32 maxValue, thumb_style thumbType, uint32 resizingMode,
                 uint32 flags)
    : BSlider(frame, name, label, message, minValue, maxValue, B_HORIZONTAL, thumbType,
              resizingMode, flags) {}

BSlider::BSlider(BRect frame, const char* name, const char* label, BMessage* message,
                 int32 minValue, int32 maxValue, orientation posture, thumb_style thumbType,
                 uint32 resizingMode, uint32 flags)
    : BControl(frame, name, label, message, resizingMode, flags),
      fOrientation(posture),
      fThumbStyle(thumbType),
      fMin(std::min(minValue, maxValue)),
      fMax(std::max(minValue, maxValue)),
      fBarColor(tint(panel(), -0.2f)),
      fFillColor(fBarColor) {
    SetValueNoUpdate(fMin);
}

BSlider::~BSlider() = default;

// ---- value -------------------------------------------------------------

void BSlider::SetValue(int32 value) {
    BControl::SetValue(std::clamp(value, fMin, fMax));
}

float BSlider::Position() const {
    if (fMax == fMin) {
        return 0;
    }
    return float(Value() - fMin) / float(fMax - fMin);
}

void BSlider::SetPosition(float position) {
    position = std::clamp(position, 0.0f, 1.0f);
    SetValue(fMin + int32(std::lround(double(position) * double(fMax - fMin))));
}

int32 BSlider::ValueForPoint(BPoint point) const {
    BRect bar = BarFrame();
    double fraction = fOrientation == B_HORIZONTAL
                          ? (point.x - bar.left) / std::max(1.0f, bar.Width())
                          : (bar.bottom - point.y) / std::max(1.0f, bar.Height());
    fraction = std::clamp(fraction, 0.0, 1.0);
    return fMin + int32(std::lround(fraction * double(fMax - fMin)));
}

void BSlider::SetLimits(int32 minValue, int32 maxValue) {
    fMin = std::min(minValue, maxValue);
    fMax = std::max(minValue, maxValue);
    SetValue(Value());
    Invalidate();
}

void BSlider::GetLimits(int32* minValue, int32* maxValue) const {
    if (minValue) {
        *minValue = fMin;
    }
    if (maxValue) {
        *maxValue = fMax;
    }
}

// ---- settings ----------------------------------------------------------

void BSlider::SetModificationMessage(BMessage* message) {
    fModificationMessage.reset(message);
}

void BSlider::SetBarColor(rgb_color color) {
    fBarColor = color;
    Invalidate();
}

void BSlider::UseFillColor(bool useFill, const rgb_color* color) {
    fUseFill = useFill;
    if (color) {
        fFillColor = *color;
        fFillColor.alpha = 255;
    }
    Invalidate();
}

bool BSlider::FillColor(rgb_color* color) const {
    if (color && fUseFill) {
        *color = fFillColor;
    }
    return fUseFill;
}

void BSlider::SetHashMarks(hash_mark_location where) {
    fHashMarks = where;
    Invalidate();
}

void BSlider::SetHashMarkCount(int32 count) {
    fHashMarkCount = std::max<int32>(count, 0);
    Invalidate();
}

void BSlider::SetKeyIncrementValue(int32 increment) {
    fKeyIncrement = std::max<int32>(increment, 1);
}

void BSlider::SetLimitLabels(const char* minLabel, const char* maxLabel) {
    fMinLabel = minLabel ? minLabel : "";
    fMaxLabel = maxLabel ? maxLabel : "";
    Invalidate();
}

void BSlider::SetThumbStyle(thumb_style style) {
    fThumbStyle = style;
    Invalidate();
}

// ---- geometry ----------------------------------------------------------

float BSlider::LabelHeight() const {
    return *Label() ? line_height(this) + 3 : 0;
}

BRect BSlider::BarFrame() const {
    BRect bounds = Bounds();
    float top = LabelHeight() + 3;
    if (fHashMarks & B_HASH_MARKS_TOP) {
        top += kHashLength + 1;
    }
    if (fOrientation == B_HORIZONTAL) {
        return BRect(kEndInset, top, bounds.right - kEndInset, top + kBarThickness);
    }
    float limits = (fMinLabel.empty() && fMaxLabel.empty()) ? 0 : line_height(this) + 2;
    float x = std::floor(bounds.Width() / 2 - kBarThickness / 2);
    return BRect(x, top + limits + kEndInset, x + kBarThickness,
                 bounds.bottom - limits - kEndInset);
}

float BSlider::ThumbPosition() const {
    BRect bar = BarFrame();
    if (fOrientation == B_HORIZONTAL) {
        return std::round(bar.left + Position() * bar.Width());
    }
    return std::round(bar.bottom - Position() * bar.Height());
}

BRect BSlider::ThumbFrame() const {
    BRect bar = BarFrame();
    float at = ThumbPosition();
    if (fOrientation == B_HORIZONTAL) {
        if (fThumbStyle == B_TRIANGLE_THUMB) {
            return BRect(at - kThumbHalf, bar.top + 2, at + kThumbHalf, bar.bottom + 8);
        }
        return BRect(at - 8, bar.top - 3, at + 8, bar.bottom + 3);
    }
    if (fThumbStyle == B_TRIANGLE_THUMB) {
        return BRect(bar.left + 2, at - kThumbHalf, bar.right + 8, at + kThumbHalf);
    }
    return BRect(bar.left - 3, at - 8, bar.right + 3, at + 8);
}

BRect BSlider::HashMarksFrame() const {
    BRect bar = BarFrame();
    if (fOrientation == B_HORIZONTAL) {
        float top = (fHashMarks & B_HASH_MARKS_TOP) ? bar.top - kHashLength - 1 : bar.bottom + 1;
        float bottom = (fHashMarks & B_HASH_MARKS_BOTTOM) ? bar.bottom + kHashLength : bar.top - 1;
        return BRect(bar.left, top, bar.right, bottom);
    }
    float left = (fHashMarks & B_HASH_MARKS_TOP) ? bar.left - kHashLength - 1 : bar.right + 1;
    float right = (fHashMarks & B_HASH_MARKS_BOTTOM) ? bar.right + kHashLength : bar.left - 1;
    return BRect(left, bar.top, right, bar.bottom);
}

void BSlider::GetPreferredSize(float* width, float* height) {
    float line = line_height(this);
    float labels = StringWidth(fMinLabel.c_str()) + StringWidth(fMaxLabel.c_str()) + 10;
    float needed = std::max({StringWidth(Label()), labels, 40.0f}) + 2 * kEndInset;
    float w;
    float h;
    if (fOrientation == B_HORIZONTAL) {
        w = std::max(Bounds().Width(), needed);
        h = LabelHeight() + 3 + kBarThickness + 1;
        h += (fHashMarks & B_HASH_MARKS_TOP) ? kHashLength + 1 : 0;
        h += std::max(kHashLength, fThumbStyle == B_TRIANGLE_THUMB ? 8.0f : 3.0f);
        if (!fMinLabel.empty() || !fMaxLabel.empty()) {
            h += line + 2;
        }
        h += 1;
    } else {
        w = std::max(StringWidth(Label()),
                     std::max(StringWidth(fMinLabel.c_str()), StringWidth(fMaxLabel.c_str())));
        w = std::max(w, kBarThickness + 2 * kHashLength + 16);
        h = std::max(Bounds().Height(), LabelHeight() + 2 * line + 60);
    }
    if (width) {
        *width = w;
    }
    if (height) {
        *height = h;
    }
}

// ---- drawing -----------------------------------------------------------

void BSlider::Draw(BRect) {
    DrawText();
    DrawHashMarks();
    DrawBar();
    DrawThumb();
}

void BSlider::DrawText() {
    bool enabled = IsEnabled();
    font_height fh;
    GetFontHeight(&fh);
    float ascent = std::ceil(fh.ascent);
    SetHighColor(text(enabled));
    if (*Label()) {
        DrawString(Label(), BPoint(2, 1 + ascent));
    }
    if (fMinLabel.empty() && fMaxLabel.empty()) {
        return;
    }
    if (fOrientation == B_HORIZONTAL) {
        BRect marks = HashMarksFrame();
        float base = std::max(marks.bottom, ThumbFrame().bottom) + 2 + ascent;
        DrawString(fMinLabel.c_str(), BPoint(2, base));
        DrawString(fMaxLabel.c_str(),
                   BPoint(Bounds().right - 2 - StringWidth(fMaxLabel.c_str()), base));
    } else {
        BRect bar = BarFrame();
        float centre = bar.left + bar.Width() / 2;
        DrawString(fMaxLabel.c_str(),
                   BPoint(std::round(centre - StringWidth(fMaxLabel.c_str()) / 2),
                          bar.top - kEndInset - 2 - std::ceil(fh.descent)));
        DrawString(fMinLabel.c_str(),
                   BPoint(std::round(centre - StringWidth(fMinLabel.c_str()) / 2),
                          bar.bottom + kEndInset + 2 + ascent));
    }
}

void BSlider::DrawHashMarks() {
    if (fHashMarks == B_HASH_MARKS_NONE || fHashMarkCount < 2) {
        return;
    }
    BRect bar = BarFrame();
    rgb_color dark = IsEnabled() ? dark_edge() : shadow();
    rgb_color light = make_color(255, 255, 255);
    bool horizontal = fOrientation == B_HORIZONTAL;
    float start = horizontal ? bar.left : bar.top;
    float span = horizontal ? bar.Width() : bar.Height();
    for (int32 i = 0; i < fHashMarkCount; ++i) {
        float at = std::round(start + span * float(i) / float(fHashMarkCount - 1));
        auto mark = [&](float from, float to) {
            if (horizontal) {
                SetHighColor(dark);
                StrokeLine(BPoint(at, from), BPoint(at, to));
                SetHighColor(light);
                StrokeLine(BPoint(at + 1, from), BPoint(at + 1, to));
            } else {
                SetHighColor(dark);
                StrokeLine(BPoint(from, at), BPoint(to, at));
                SetHighColor(light);
                StrokeLine(BPoint(from, at + 1), BPoint(to, at + 1));
            }
        };
        float far = horizontal ? bar.bottom : bar.right;
        float near = horizontal ? bar.top : bar.left;
        if (fHashMarks & B_HASH_MARKS_BOTTOM) {
            mark(far + 2, far + kHashLength);
        }
        if (fHashMarks & B_HASH_MARKS_TOP) {
            mark(near - kHashLength, near - 2);
        }
    }
}

void BSlider::DrawBar() {
    bool enabled = IsEnabled();
    BRect inside = sunken_bevel(this, BarFrame(), enabled);
    rgb_color bar = enabled ? fBarColor : mix(fBarColor, panel(), 0.6f);
    SetHighColor(bar);
    FillRect(inside);
    if (fUseFill) {
        float at = ThumbPosition();
        BRect filled = inside;
        if (fOrientation == B_HORIZONTAL) {
            filled.right = std::min(inside.right, at);
        } else {
            filled.top = std::max(inside.top, at);
        }
        if (filled.IsValid()) {
            SetHighColor(enabled ? fFillColor : mix(fFillColor, panel(), 0.6f));
            FillRect(filled);
        }
    }
}

void BSlider::DrawThumb() {
    bool enabled = IsEnabled();
    BRect thumb = ThumbFrame();
    rgb_color face = enabled ? tint(panel(), 0.3f) : panel();
    rgb_color edge = ShowsFocus() ? navigation() : (enabled ? dark_edge() : shadow());
    if (fThumbStyle == B_TRIANGLE_THUMB) {
        BPoint apex;
        BPoint a;
        BPoint b;
        if (fOrientation == B_HORIZONTAL) {
            apex = BPoint(thumb.left + kThumbHalf, thumb.top);
            a = thumb.LeftBottom();
            b = thumb.RightBottom();
        } else {
            apex = BPoint(thumb.left, thumb.top + kThumbHalf);
            a = thumb.RightTop();
            b = thumb.RightBottom();
        }
        SetHighColor(face);
        FillTriangle(apex, a, b);
        SetHighColor(edge);
        StrokeTriangle(apex, a, b);
        SetHighColor(make_color(255, 255, 255));
        if (fOrientation == B_HORIZONTAL) {
            StrokeLine(apex + BPoint(0, 2), a + BPoint(2, -1));
        } else {
            StrokeLine(apex + BPoint(2, 0), a + BPoint(-1, 2));
        }
        return;
    }
    SetHighColor(face);
    FillRect(thumb);
    SetHighColor(edge);
    StrokeRect(thumb);
    raised_bevel(this, thumb.InsetByCopy(1, 1), enabled);
    SetHighColor(enabled ? shadow() : mix(shadow(), panel(), 0.5f));
    if (fOrientation == B_HORIZONTAL) {
        float x = thumb.left + std::floor(thumb.Width() / 2);
        StrokeLine(BPoint(x, thumb.top + 3), BPoint(x, thumb.bottom - 3));
    } else {
        float y = thumb.top + std::floor(thumb.Height() / 2);
        StrokeLine(BPoint(thumb.left + 3, y), BPoint(thumb.right - 3, y));
    }
}

// ---- input -------------------------------------------------------------

void BSlider::TrackTo(BPoint where) {
    if (fOrientation == B_HORIZONTAL) {
        where.x -= fGrabOffset;
    } else {
        where.y -= fGrabOffset;
    }
    int32 value = ValueForPoint(where);
    if (value != Value()) {
        SetValue(value);
        if (fModificationMessage) {
            Invoke(fModificationMessage.get());
        }
    }
}

void BSlider::MouseDown(BPoint where) {
    if (!IsEnabled()) {
        return;
    }
    // The keys then move the slider the user last touched.
    MakeFocus(true);
    BRect thumb = ThumbFrame();
    float at = ThumbPosition();
    fGrabOffset = 0;
    if (thumb.Contains(where)) {
        fGrabOffset = fOrientation == B_HORIZONTAL ? where.x - at : where.y - at;
    }
    fTracking = true;
    SetMouseEventMask(B_POINTER_EVENTS, B_LOCK_WINDOW_FOCUS | B_NO_POINTER_HISTORY);
    TrackTo(where);
}

void BSlider::MouseMoved(BPoint where, uint32, const BMessage*) {
    if (fTracking) {
        TrackTo(where);
    }
}

void BSlider::MouseUp(BPoint where) {
    if (!fTracking) {
        return;
    }
    TrackTo(where);
    fTracking = false;
    Invoke();
}

void BSlider::KeyDown(const char* bytes, int32 numBytes) {
    if (!IsEnabled() || numBytes != 1) {
        BControl::KeyDown(bytes, numBytes);
        return;
    }
    int32 step = 0;
    switch (bytes[0]) {
        case B_LEFT_ARROW:
        case B_DOWN_ARROW:
            step = -fKeyIncrement;
            break;
        case B_RIGHT_ARROW:
        case B_UP_ARROW:
            step = fKeyIncrement;
            break;
        case B_HOME:
            step = fMin - Value();
            break;
        case B_END:
            step = fMax - Value();
            break;
        default:
            BControl::KeyDown(bytes, numBytes);
            return;
    }
    int32 value = int32(std::clamp<int64>(int64(Value()) + step, fMin, fMax));
    if (value != Value()) {
        SetValue(value);
        Invoke();
    }
}
