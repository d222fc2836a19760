// BStringView: one line of text in the view's font, drawn in the panel text
// colour on the view colour.
#pragma once

#include <string>

#include "interface/View.h"

enum alignment : uint32 {
    B_ALIGN_LEFT = 0,
    B_ALIGN_RIGHT = 1,
    B_ALIGN_CENTER = 2,
};

class BStringView : public BView {
public:
    BStringView(BRect frame, const char* name, const char* text,
                uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32 flags = B_WILL_DRAW);
    ~BStringView() override;

    void SetText(const char* text);
    const char* Text() const { return fText.c_str(); }
    void SetAlignment(alignment flag);
    alignment Alignment() const { return fAlignment; }

    // The text's width and one line of the font (ascent + descent), rounded up.
    void GetPreferredSize(float* width, float* height) override;

    void AttachedToWindow() override;
    void Draw(BRect updateRect) override;

private:
    std::string fText;
    alignment fAlignment = B_ALIGN_LEFT;
};
