// BFont: the kits' text face and size, measured and drawn through FreeType.
// The plain font is a sans face ("DejaVu Sans", found through fontconfig) at
// 12 points; the bold font is its bold face.
#pragma once

#include "support/SupportDefs.h"

struct font_height {
    float ascent;
    float descent;
    float leading;
};

class BFont {
public:
    BFont();  // the plain font
    BFont(const BFont& other) = default;
    explicit BFont(const BFont* other);
    BFont& operator=(const BFont& other) = default;

    float Size() const { return fSize; }
    void SetSize(float size);
    bool IsBold() const { return fBold; }
    void SetBold(bool bold) { fBold = bold; }

    // Width of the text in pixels, as DrawString advances the pen.
    float StringWidth(const char* utf8) const;
    float StringWidth(const char* utf8, int32 length) const;
    void GetHeight(font_height* height) const;

    bool operator==(const BFont& other) const {
        return fSize == other.fSize && fBold == other.fBold;
    }

private:
    float fSize = 12;
    bool fBold = false;
};

extern const BFont* const be_plain_font;
extern const BFont* const be_bold_font;
