// The picture of one video frame, made from the meter's frame: laid into the
// video's size (centred, the rest black, or see-through for a transparent
// video; brought down to fit where the meter is larger), and for a
// transparent video given an alpha channel.
//
// The alpha comes from composing the meter's frame twice, by the meter's own
// renderer: once over its face as it is (white) and once over the face's
// marks alone on black. Everything over the face (needles, cover) mixes
// linearly into what lies below, so a pixel the face's white shows through
// by a share t differs between the two by t * 255: its opacity is 255 less
// that difference, its colour the black frame's over the opacity. The
// face's white becomes see-through, its marks, the needles and the cover
// stay, and every anti-aliased edge goes into the alpha.
//
// Threads: the render's thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "interface/Painter.h"

class BBitmap;

class VideoPicture {
public:
    // A picture of width by height pixels. `pad` (for a size only rounded up
    // to an even one) repeats the meter's edge pixels into the extra row or
    // column rather than filling them.
    VideoPicture(int width, int height, bool transparent, bool pad);

    // The picture of the meter's frame (over its face as it is) and, for a
    // transparent picture, of the same frame over the marks on black: rows
    // of B, G, R, A pixels, straight alpha. Valid until the next call.
    PixelSpan Make(const PixelSpan& over_white, const PixelSpan* over_black);

    int Width() const { return fWidth; }
    int Height() const { return fHeight; }

private:
    int fWidth;
    int fHeight;
    bool fTransparent;
    bool fPad;
    std::vector<uint32_t> fMatted;  // the meter's frame with its alpha
    std::vector<uint32_t> fPixels;  // the picture
};

// The scale the meter is drawn at for a video of width by height: the
// largest of 1 to 4 in quarters at which 300 S by 100 S fits (1 when none
// does: that frame is then brought down to fit).
float scale_to_fit(int width, int height);

// The faces for a transparent video, of the meter's frame size: the layer
// over black, and over white where the meter's own background is not that
// already. A user background (`own`, as the meter loaded it) is made a
// layer by its own alpha where it has one, else by taking its white out
// (each pixel the least share of white it can hold, as a painter's "colour
// to alpha" does). A built-in dial (meter_type: the record's code) is
// painted at `scale` with its face black, and for a standard type (whose
// face is cream or paper) white too: the face goes see-through, its marks
// stay.
struct TransparentFaces {
    std::unique_ptr<BBitmap> over_black;
    std::unique_ptr<BBitmap> over_white;  // null: the meter's own
};
TransparentFaces transparent_faces(const BBitmap& own, bool builtin, uint8_t meter_type,
                                   float scale);
