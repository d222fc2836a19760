// BRegion: a set of whole pixels, held as rectangles that never overlap, so
// that an operation done once for each rectangle touches every pixel of the
// region exactly once (a blend laid twice over a pixel would not be the same).
// Windows gather what their views drew in one until the next flush, and a
// view can have its drawing clipped to one (ConstrainClippingRegion).
//
// Rectangles are kit rectangles with inclusive edges on whole pixels; a
// fractional edge is rounded to the nearest pixel, as the painter does.
// The rectangles' storage is kept when the region is emptied, so a region
// that is filled and emptied again frame after frame does not allocate (up
// to kRoom rectangles, or once it has held its largest set).
#pragma once

#include <vector>

#include "interface/Rect.h"
#include "support/SupportDefs.h"

// A rectangle of whole pixels, edges inclusive.
struct clipping_rect {
    int32 left;
    int32 top;
    int32 right;
    int32 bottom;

    bool IsValid() const { return left <= right && top <= bottom; }
    bool operator==(const clipping_rect&) const = default;
};

class BRegion {
public:
    // Room for kRoom rectangles is made at once, so that a region of a few
    // rectangles never allocates once made.
    BRegion();
    explicit BRegion(BRect rect);
    BRegion(const BRegion& other);
    BRegion& operator=(const BRegion& other);

    // The bounding box; an invalid rectangle when the region is empty.
    BRect Frame() const;
    clipping_rect FrameInt() const { return fFrame; }
    int32 CountRects() const { return int32(fRects.size()); }
    BRect RectAt(int32 index) const;
    clipping_rect RectAtInt(int32 index) const { return fRects[size_t(index)]; }
    // All CountRects() of them, in one array.
    const clipping_rect* Rects() const { return fRects.data(); }

    void Set(BRect rect);
    void Set(clipping_rect rect);
    void MakeEmpty();
    // Adds the pixels of rect that the region does not hold yet, as new
    // rectangles beside the old ones.
    void Include(BRect rect);
    void Include(clipping_rect rect);
    void Include(const BRegion* region);
    // Keeps only the pixels inside rect.
    void IntersectWith(BRect rect);

    bool Contains(BPoint point) const;
    bool Contains(int32 x, int32 y) const;
    bool Intersects(BRect rect) const;
    // Pixels held, counted once each.
    int64 Area() const;

    static constexpr size_t kRoom = 32;

private:
    void Reserve();
    void Grow(clipping_rect rect);

    std::vector<clipping_rect> fRects;  // disjoint
    clipping_rect fFrame = {0, 0, -1, -1};
    // Pieces of a rectangle being included, two lists used in turn.
    std::vector<clipping_rect> fPieces;
    std::vector<clipping_rect> fNextPieces;
};

// The kit's rectangle in whole pixels (edges rounded to the nearest pixel).
clipping_rect to_clipping_rect(BRect rect);
