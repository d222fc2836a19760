// The painter's row kernels: laying a row of B_RGB32 pixels over another as
// DrawBitmap does in B_OP_OVER and B_OP_ALPHA, and ImageRuns, which sorts an
// image's pixels once so that laying it again, frame after frame, tests no
// pixel.
//
// The row kernels are vector code (SSE2, and AVX2 where the CPU has it,
// chosen at run time) that writes the same pixels, bit for bit, as the
// one-pixel-at-a-time definitions beside them. They read and write exactly
// `count` pixels; rows may overlap neither each other nor themselves.
//
// Threads: plain functions on caller-owned memory, callable from any thread.
// Nothing here locks or makes a system call, and only ImageRuns::Build
// allocates.
#pragma once

#include <vector>

#include "interface/Painter.h"

namespace painter {

// B_OP_OVER: src[i] replaces dst[i] unless it is B_TRANSPARENT_MAGIC_RGBA32.
void OverRow(uint32* dst, const uint32* src, int32 count);
// B_OP_ALPHA (B_PIXEL_ALPHA, B_ALPHA_OVERLAY): src[i] mixed over dst[i] by its
// alpha a. Each colour channel becomes (src * a + dst * (255 - a)) / 255,
// the alpha a + dst_alpha * (255 - a) / 255, both rounded down: a = 255
// copies the pixel, a = 0 leaves dst as it was.
void AlphaRow(uint32* dst, const uint32* src, int32 count);

// B_OP_OVER onto a copy: dst[i] becomes under[i] where src[i] is
// B_TRANSPARENT_MAGIC_RGBA32, else src[i]; the same pixels as copying `under`
// into dst and laying src over it, written once. dst overlaps neither.
void OverRowOnto(uint32* dst, const uint32* under, const uint32* src, int32 count);
// The same on `rows` rows of `count` pixels, each `stride` pixels after the
// one before in all three images (a box of a frame whose images share a width).
void OverRowsOnto(uint32* dst, const uint32* under, const uint32* src, int32 count, int32 rows,
                  int32 stride);

// B_OP_COPY: src[i] into dst[i]. A short row (a needle's band is a few
// vectors wide) goes by vector loads and stores, a long one by memcpy.
void CopyRow(uint32* dst, const uint32* src, int32 count);
// The same on `rows` rows, each `dstStride` (`srcStride`) pixels after the one
// before.
void CopyRows(uint32* dst, int32 dstStride, const uint32* src, int32 srcStride, int32 count,
              int32 rows);

// The definitions, one pixel at a time.
void OverRowScalar(uint32* dst, const uint32* src, int32 count);
void OverRowOntoScalar(uint32* dst, const uint32* under, const uint32* src, int32 count);
void AlphaRowScalar(uint32* dst, const uint32* src, int32 count);

// The instruction sets the row kernels run on. OverRow and AlphaRow pick the
// best the CPU has; tests and benchmarks run each one the CPU supports.
enum class RowIsa { kSse2, kAvx2 };
bool RowIsaSupported(RowIsa isa);
void OverRowOn(RowIsa isa, uint32* dst, const uint32* src, int32 count);
void CopyRowOn(RowIsa isa, uint32* dst, const uint32* src, int32 count);
void OverRowOntoOn(RowIsa isa, uint32* dst, const uint32* under, const uint32* src, int32 count);
void OverRowsOntoOn(RowIsa isa, uint32* dst, const uint32* under, const uint32* src, int32 count,
                    int32 rows, int32 stride);
void AlphaRowOn(RowIsa isa, uint32* dst, const uint32* src, int32 count);

// An image's pixels sorted, row by row, into runs by what laying the image
// in one drawing mode does to the pixel under each: left as it is (no run),
// replaced by the image's pixel, or mixed with it. The meter's cover is
// mostly see-through windows and solid plate: laid through its runs, a frame
// copies the plate's pixels, mixes the few soft edges and never looks at the
// windows' pixels at all.
//
// Sort the image once with Build, again whenever its pixels or the mode
// change; then Lay it as often as needed. Lay reads the image's pixels as
// they are then, but the runs as they were sorted. Build runs on whichever
// thread loads the image; Lay takes no lock and allocates nothing, so the
// audio thread may lay an image that no other thread is sorting meanwhile
// (the meter sorts its cover where it keys white, and lays it where it
// composes a frame, both under its drawing lock). Laying the meter's cover
// over a frame is then, for a cover in B_OP_OVER:
//     runs.Build(cover, B_OP_OVER);                        // once, when loaded
//     runs.Lay(frame, 0, 0, cover, cover.Bounds());        // every frame
// and for a user's cover with alpha, Build(cover, B_OP_ALPHA). Lay a part of
// the frame only (a needle's box) by passing that rectangle as the area.
class ImageRuns {
public:
    // Sorts `image` as DrawBitmap lays it in `mode`: B_OP_COPY replaces every
    // pixel; B_OP_ALPHA mixes by each pixel's alpha (leaves alpha 0, replaces
    // alpha 255), or replaces every pixel of an image without alpha; B_OP_OVER
    // and the other modes replace every pixel but B_TRANSPARENT_MAGIC_RGBA32.
    // Returns false, with no runs left, when memory runs out.
    bool Build(const PixelSpan& image, drawing_mode mode, bool imageHasAlpha = true);

    // Lays the part `area` of `image` (image coordinates, edges included, as
    // the kits' rectangles) with its pixel (x, y) on dst's pixel
    // (x + left, y + top), as DrawBitmap in the sorted mode would: clipped to
    // the image, to the size it was sorted at and to dst.
    void Lay(const PixelSpan& dst, int32 left, int32 top, const PixelSpan& image, BRect area) const;
    // The same on one instruction set, for tests and benchmarks.
    void LayOn(RowIsa isa, const PixelSpan& dst, int32 left, int32 top, const PixelSpan& image,
               BRect area) const;

    int32 Width() const { return fWidth; }
    int32 Height() const { return fHeight; }
    // Runs in all, for tests and benchmarks.
    size_t CountRuns() const { return fRuns.size(); }

    // One run: the pixels it covers along its row and what laying does.
    struct Run {
        int32 x;      // the first pixel of the run
        int32 count;  // its pixels
        bool mixed;   // mixed by alpha; else replaced
    };

private:
    std::vector<Run> fRuns;        // row by row, left to right
    std::vector<size_t> fRowRuns;  // row y's runs: [fRowRuns[y], fRowRuns[y + 1])
    int32 fWidth = 0;
    int32 fHeight = 0;
};

}  // namespace painter
