#include "interface/Region.h"

#include <algorithm>
#include <cmath>

namespace {

// Whole pixels, clamped so that absurd coordinates cannot overflow.
int32 pixel_of(float v) {
    if (!(v == v)) {
        return 0;  // NaN
    }
    return int32(std::clamp(std::floor(v + 0.5f), -1048576.0f, 1048576.0f));
}

bool overlap(const clipping_rect& a, const clipping_rect& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

clipping_rect intersection(const clipping_rect& a, const clipping_rect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

// The parts of piece outside hole, at most four: the rows above and below
// it, then the columns left and right of it in the rows they share.
void append_difference(const clipping_rect& piece, const clipping_rect& hole,
                       std::vector<clipping_rect>& out) {
    if (!overlap(piece, hole)) {
        out.push_back(piece);
        return;
    }
    if (piece.top < hole.top) {
        out.push_back({piece.left, piece.top, piece.right, hole.top - 1});
    }
    if (piece.bottom > hole.bottom) {
        out.push_back({piece.left, hole.bottom + 1, piece.right, piece.bottom});
    }
    const int32 top = std::max(piece.top, hole.top);
    const int32 bottom = std::min(piece.bottom, hole.bottom);
    if (piece.left < hole.left) {
        out.push_back({piece.left, top, hole.left - 1, bottom});
    }
    if (piece.right > hole.right) {
        out.push_back({hole.right + 1, top, piece.right, bottom});
    }
}

}  // namespace

BRegion::BRegion() {
    Reserve();
}

BRegion::BRegion(BRect rect) {
    Reserve();
    Set(rect);
}

BRegion::BRegion(const BRegion& other) : fRects(other.fRects), fFrame(other.fFrame) {
    Reserve();
}

BRegion& BRegion::operator=(const BRegion& other) {
    if (this != &other) {
        fRects = other.fRects;  // keeps this region's storage where it is large enough
        fFrame = other.fFrame;
    }
    return *this;
}

void BRegion::Reserve() {
    fRects.reserve(kRoom);
    fPieces.reserve(kRoom);
    fNextPieces.reserve(kRoom);
}

clipping_rect to_clipping_rect(BRect rect) {
    return {pixel_of(rect.left), pixel_of(rect.top), pixel_of(rect.right), pixel_of(rect.bottom)};
}

BRect BRegion::Frame() const {
    if (fRects.empty()) {
        return BRect();
    }
    return BRect(float(fFrame.left), float(fFrame.top), float(fFrame.right), float(fFrame.bottom));
}

BRect BRegion::RectAt(int32 index) const {
    const clipping_rect& r = fRects[size_t(index)];
    return BRect(float(r.left), float(r.top), float(r.right), float(r.bottom));
}

void BRegion::Set(BRect rect) {
    Set(to_clipping_rect(rect));
}

void BRegion::Set(clipping_rect rect) {
    MakeEmpty();
    Include(rect);
}

void BRegion::MakeEmpty() {
    fRects.clear();
    fFrame = {0, 0, -1, -1};
}

void BRegion::Include(BRect rect) {
    if (rect.IsValid()) {
        Include(to_clipping_rect(rect));
    }
}

void BRegion::Include(clipping_rect rect) {
    if (!rect.IsValid()) {
        return;
    }
    if (fRects.empty() || !overlap(rect, fFrame)) {
        Grow(rect);
        return;
    }
    fPieces.clear();
    fPieces.push_back(rect);
    for (const clipping_rect& held : fRects) {
        if (!overlap(held, rect)) {
            continue;
        }
        fNextPieces.clear();
        for (const clipping_rect& piece : fPieces) {
            append_difference(piece, held, fNextPieces);
        }
        fPieces.swap(fNextPieces);
        if (fPieces.empty()) {
            return;  // already held in full
        }
    }
    for (const clipping_rect& piece : fPieces) {
        Grow(piece);
    }
}

void BRegion::Include(const BRegion* region) {
    if (!region || region == this) {
        return;
    }
    if (fRects.empty()) {
        fRects = region->fRects;  // keeps this region's storage where it is large enough
        fFrame = region->fFrame;
        return;
    }
    for (const clipping_rect& rect : region->fRects) {
        Include(rect);
    }
}

void BRegion::IntersectWith(BRect rect) {
    const clipping_rect clip = to_clipping_rect(rect);
    size_t kept = 0;
    fFrame = {0, 0, -1, -1};
    for (const clipping_rect& held : fRects) {
        const clipping_rect part = intersection(held, clip);
        if (!part.IsValid()) {
            continue;
        }
        fRects[kept++] = part;
        fFrame = kept == 1 ? part
                           : clipping_rect{std::min(fFrame.left, part.left),
                                           std::min(fFrame.top, part.top),
                                           std::max(fFrame.right, part.right),
                                           std::max(fFrame.bottom, part.bottom)};
    }
    fRects.resize(kept);
}

bool BRegion::Contains(BPoint point) const {
    return Contains(pixel_of(point.x), pixel_of(point.y));
}

bool BRegion::Contains(int32 x, int32 y) const {
    for (const clipping_rect& r : fRects) {
        if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom) {
            return true;
        }
    }
    return false;
}

bool BRegion::Intersects(BRect rect) const {
    if (!rect.IsValid()) {
        return false;
    }
    const clipping_rect other = to_clipping_rect(rect);
    return std::any_of(fRects.begin(), fRects.end(),
                       [&](const clipping_rect& r) { return overlap(r, other); });
}

int64 BRegion::Area() const {
    int64 area = 0;
    for (const clipping_rect& r : fRects) {
        area += int64(r.right - r.left + 1) * int64(r.bottom - r.top + 1);
    }
    return area;
}

void BRegion::Grow(clipping_rect rect) {
    fFrame = fRects.empty()
                 ? rect
                 : clipping_rect{std::min(fFrame.left, rect.left), std::min(fFrame.top, rect.top),
                                 std::max(fFrame.right, rect.right),
                                 std::max(fFrame.bottom, rect.bottom)};
    fRects.push_back(rect);
}
