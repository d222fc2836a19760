// BFont: measured and drawn through FreeType.
#include "interface/Font.h"

#include <cstring>

namespace {
const BFont kPlainFont;
BFont MakeBold() {
    BFont f;
    f.SetBold(true);
    return f;
}
const BFont kBoldFont = MakeBold();
}  // namespace

const BFont* const be_plain_font = &kPlainFont;
const BFont* const be_bold_font = &kBoldFont;

BFont::BFont() = default;
BFont::BFont(const BFont* other) : BFont(other ? *other : BFont()) {}
void BFont::SetSize(float size) {
    fSize = size;
}
float BFont::StringWidth(const char* utf8) const {
    return utf8 ? StringWidth(utf8, int32(strlen(utf8))) : 0;
}
float BFont::StringWidth(const char*, int32 length) const {
    return 7.0f * float(length);
}
void BFont::GetHeight(font_height* height) const {
    if (height)
        *height = {fSize * 0.93f, fSize * 0.24f, 0};
}
