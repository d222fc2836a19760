// BColorControl: a colour picker. A palette of 256 cells (greys and a colour
// cube) laid out as the layout says (B_CELLS_32x8: 32 columns of 8 rows), and
// beside it fine red, green and blue ramps with a swatch of the colour. The
// user clicks or drags in the palette or a ramp; each change sends the
// message. The value is the colour packed red, green, blue from the top byte
// down with 0 in the low byte.
#pragma once

#include "interface/Control.h"

class BColorControl : public BControl {
public:
    BColorControl(BPoint leftTop, color_control_layout layout, float cellSize, const char* name,
                  BMessage* message = nullptr, bool useOffscreen = false);
    ~BColorControl() override;

    void SetValue(int32 packed) override;
    void SetValue(rgb_color color);
    rgb_color ValueAsColor() const;

    void SetLayout(color_control_layout layout);
    color_control_layout Layout() const { return fLayout; }
    void SetCellSize(float size);
    float CellSize() const { return fCellSize; }

    // The colour of cell `index` of the palette (0 to 255).
    static rgb_color PaletteColor(int32 index);
    // Parts of the control, in its coordinates.
    BRect PaletteFrame() const;
    BRect CellFrame(int32 index) const;
    BRect RampFrame(int32 channel) const;  // 0 red, 1 green, 2 blue
    BRect SwatchFrame() const;

    void GetPreferredSize(float* width, float* height) override;

    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) override;
    void MouseUp(BPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;

private:
    enum class Part { kNone, kPalette, kRed, kGreen, kBlue };
    int32 Columns() const { return int32(fLayout); }
    int32 Rows() const { return 256 / int32(fLayout); }
    float RampWidth() const;
    void TrackTo(BPoint where);
    void ChangeByUser(rgb_color color);

    color_control_layout fLayout;
    float fCellSize;
    Part fTracking = Part::kNone;
};
