// BSlider: a bar with a thumb that picks an int32 value between a minimum and
// a maximum. The label sits above the bar at the left, hash marks below (or
// above) it, and the limit labels under the hash marks (minimum left, maximum
// right).
//
// Messages: dragging the thumb sends the modification message each time the
// value changes, and the invocation message (BControl's) on release; a click
// on the bar moves the thumb there and gives the slider the keyboard focus;
// the arrow keys move it by the key increment and invoke. The value never
// leaves the range.
#pragma once

#include <memory>
#include <string>

#include "interface/Control.h"

class BSlider : public BControl {
public:
    BSlider(BRect frame, const char* name, const char* label, BMessage* message, int32 minValue,
            int32 maxValue, thumb_style thumbType = B_BLOCK_THUMB,
            uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
            uint32 flags = B_NAVIGABLE | B_WILL_DRAW | B_FRAME_EVENTS);
    BSlider(BRect frame, const char* name, const char* label, BMessage* message, int32 minValue,
            int32 maxValue, orientation posture, thumb_style thumbType = B_BLOCK_THUMB,
            uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP,
            uint32 flags = B_NAVIGABLE | B_WILL_DRAW | B_FRAME_EVENTS);
    ~BSlider() override;

    // Kept within the limits.
    void SetValue(int32 value) override;
    // The value as a fraction of the range, 0 to 1.
    float Position() const;
    void SetPosition(float position);
    // The value the thumb would take at that point of the view.
    int32 ValueForPoint(BPoint point) const;

    void SetLimits(int32 minValue, int32 maxValue);
    void GetLimits(int32* minValue, int32* maxValue) const;

    // The slider owns the message; null stops modification messages.
    void SetModificationMessage(BMessage* message);
    BMessage* ModificationMessage() const { return fModificationMessage.get(); }

    void SetBarColor(rgb_color color);
    rgb_color BarColor() const { return fBarColor; }
    // The part of the bar left of (below) the thumb, filled with the colour.
    void UseFillColor(bool useFill, const rgb_color* color = nullptr);
    bool FillColor(rgb_color* color) const;

    void SetHashMarks(hash_mark_location where);
    hash_mark_location HashMarks() const { return fHashMarks; }
    void SetHashMarkCount(int32 count);
    int32 HashMarkCount() const { return fHashMarkCount; }
    void SetKeyIncrementValue(int32 increment);
    int32 KeyIncrementValue() const { return fKeyIncrement; }
    void SetLimitLabels(const char* minLabel, const char* maxLabel);
    const char* MinLimitLabel() const { return fMinLabel.c_str(); }
    const char* MaxLimitLabel() const { return fMaxLabel.c_str(); }
    void SetThumbStyle(thumb_style style);
    thumb_style Style() const { return fThumbStyle; }
    orientation Orientation() const { return fOrientation; }

    // Parts of the view, in its coordinates.
    BRect BarFrame() const;
    BRect ThumbFrame() const;
    BRect HashMarksFrame() const;

    // Width: the frame's (horizontal) or what the labels need; height from
    // the font: label line, bar, hash marks, limit labels.
    void GetPreferredSize(float* width, float* height) override;

    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
    void MouseUp(BPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;

private:
    void DrawBar();
    void DrawHashMarks();
    void DrawThumb();
    void DrawText();
    float LabelHeight() const;
    float ThumbPosition() const;  // along the bar's axis
    void TrackTo(BPoint where);

    orientation fOrientation = B_HORIZONTAL;
    thumb_style fThumbStyle;
    int32 fMin;
    int32 fMax;
    int32 fKeyIncrement = 1;
    int32 fHashMarkCount = 0;
    hash_mark_location fHashMarks = B_HASH_MARKS_NONE;
    rgb_color fBarColor;
    rgb_color fFillColor;
    bool fUseFill = false;
    std::string fMinLabel;
    std::string fMaxLabel;
    std::unique_ptr<BMessage> fModificationMessage;
    bool fTracking = false;
    float fGrabOffset = 0;  // pointer minus thumb centre while dragging the thumb
};
