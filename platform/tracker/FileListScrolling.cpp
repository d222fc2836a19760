// The file panel's list: its scroll bar (drawn inside the list's bevel, on
// the right) and the mouse wheel. All on the window's thread, with the window
// locked. Scrolling only moves the first row shown; the selection stays.
#include <algorithm>
#include <cmath>

#include "app/AppDefs.h"
#include "app/Message.h"
#include "interface/ControlLook.h"
#include "interface/Window.h"
#include "tracker/FileListView.h"

using namespace control_look;

namespace {

constexpr float kScrollBarWidth = 14;
constexpr float kMinThumbLength = 14;
constexpr int32 kRowsPerNotch = 3;

}  // namespace

int32 FileListView::MaxTop() const {
    return std::max(0, CountRows() - VisibleRows());
}

void FileListView::ScrollToRow(int32 top) {
    top = std::clamp(top, 0, MaxTop());
    if (top != fTop) {
        fTop = top;
        Invalidate();
    }
}

BRect FileListView::ScrollBarFrame() const {
    BRect inside = Bounds().InsetByCopy(2, 2);
    return BRect(inside.right - kScrollBarWidth + 1, inside.top, inside.right, inside.bottom);
}

// The track is the bar inside its left separator line.
BRect FileListView::ThumbFrame() const {
    if (MaxTop() == 0) {
        return BRect();
    }
    BRect bar = ScrollBarFrame();
    BRect track(bar.left + 1, bar.top, bar.right, bar.bottom);
    float trackLength = track.Height() + 1;
    float length = std::max(kMinThumbLength,
                            std::floor(trackLength * float(VisibleRows()) / float(CountRows())));
    length = std::min(length, trackLength);
    float top = track.top + std::round((trackLength - length) * float(fTop) / float(MaxTop()));
    return BRect(track.left, top, track.right, top + length - 1);
}

int32 FileListView::TopForThumbAt(float thumbTop) const {
    BRect bar = ScrollBarFrame();
    BRect thumb = ThumbFrame();
    float travel = (bar.Height() + 1) - (thumb.Height() + 1);
    if (travel <= 0) {
        return 0;
    }
    float fraction = std::clamp((thumbTop - bar.top) / travel, 0.0f, 1.0f);
    return int32(std::lround(fraction * float(MaxTop())));
}

void FileListView::DrawScrollBar() {
    BRect bar = ScrollBarFrame();
    SetHighColor(dark_edge());
    StrokeLine(bar.LeftTop(), bar.LeftBottom());
    BRect track(bar.left + 1, bar.top, bar.right, bar.bottom);
    SetHighColor(tint(panel(), -0.08f));
    FillRect(track);
    BRect thumb = ThumbFrame();
    if (!thumb.IsValid()) {
        return;  // everything fits: an empty track
    }
    SetHighColor(panel());
    FillRect(thumb);
    raised_bevel(this, thumb);
    // Three grip lines across the thumb's middle, when it has room.
    if (thumb.Height() >= 12) {
        float middle = std::floor((thumb.top + thumb.bottom) / 2);
        for (float y = middle - 2; y <= middle + 2; y += 2) {
            SetHighColor(shadow());
            StrokeLine(BPoint(thumb.left + 3, y), BPoint(thumb.right - 3, y));
        }
    }
}

// A press on the thumb starts a drag; beside it, pages towards the press.
// False when the press is not on the bar.
bool FileListView::ScrollBarMouseDown(BPoint where) {
    BRect bar = ScrollBarFrame();
    if (!bar.Contains(where)) {
        return false;
    }
    BRect thumb = ThumbFrame();
    if (!thumb.IsValid()) {
        return true;
    }
    if (thumb.Contains(where)) {
        fDraggingThumb = true;
        fGrabOffset = where.y - thumb.top;
        SetMouseEventMask(B_POINTER_EVENTS, B_LOCK_WINDOW_FOCUS | B_NO_POINTER_HISTORY);
    } else if (where.y < thumb.top) {
        ScrollToRow(fTop - VisibleRows());
    } else {
        ScrollToRow(fTop + VisibleRows());
    }
    return true;
}

void FileListView::MouseMoved(BPoint where, uint32 transit, const BMessage* drag) {
    if (!fDraggingThumb) {
        BView::MouseMoved(where, transit, drag);
        return;
    }
    ScrollToRow(TopForThumbAt(where.y - fGrabOffset));
}

void FileListView::MouseUp(BPoint where) {
    if (fDraggingThumb) {
        ScrollToRow(TopForThumbAt(where.y - fGrabOffset));
        fDraggingThumb = false;
    }
    BView::MouseUp(where);
}

void FileListView::MessageReceived(BMessage* message) {
    float dy = 0;
    if (message->what == B_MOUSE_WHEEL_CHANGED &&
        message->FindFloat("be:wheel_delta_y", &dy) == B_OK && dy != 0) {
        ScrollToRow(fTop + int32(std::lround(dy * float(kRowsPerNotch))));
        return;
    }
    BView::MessageReceived(message);
}
