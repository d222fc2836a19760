// The file panel's list: drawing, selection, scrolling by keys. The scroll
// bar and the wheel are in FileListScrolling.cpp.
#include "tracker/FileListView.h"

#include <algorithm>
#include <cmath>

#include "app/Message.h"
#include "interface/ControlLook.h"
#include "interface/Window.h"

using namespace control_look;

FileListView::FileListView(BRect frame, const char* name, bool allowMultipleSelection)
    : BView(frame, name, B_FOLLOW_ALL, B_WILL_DRAW | B_NAVIGABLE),
      fMultiple(allowMultipleSelection) {}

FileListView::~FileListView() = default;

// Sends no kFileListSelectionChanged, unlike SelectOnly(). The anchor is dropped because its index
// would point at an unrelated row of the new list.
void FileListView::SetRows(std::vector<FileRow> rows) {
    fRows = std::move(rows);
    fTop = 0;
    fAnchor = -1;
    Invalidate();
}

int32 FileListView::IndexOf(const std::string& name) const {
    for (int32 i = 0; i < CountRows(); ++i) {
        if (fRows[size_t(i)].name == name) {
            return i;
        }
    }
    return -1;
}

// An index of -1 matches no row, so it clears the selection, leaves no anchor and does not scroll;
// the -1 of IndexOf() can therefore be passed straight in. The message is sent even when the
// selection ends up as it was.
void FileListView::SelectOnly(int32 index) {
    for (int32 i = 0; i < CountRows(); ++i) {
        fRows[size_t(i)].selected = i == index;
    }
    fAnchor = index;
    if (index >= 0) {
        ScrollToShow(index);
    }
    Invalidate();
    Notify(kFileListSelectionChanged);
}

int32 FileListView::FirstSelected() const {
    for (int32 i = 0; i < CountRows(); ++i) {
        if (fRows[size_t(i)].selected) {
            return i;
        }
    }
    return -1;
}

float FileListView::RowHeight() const {
    return line_height(this) + 4;
}

BRect FileListView::ListArea() const {
    BRect area = Bounds().InsetByCopy(2, 2);
    area.right = ScrollBarFrame().left - 1;
    return area;
}

BRect FileListView::RowFrame(int32 index) const {
    BRect area = ListArea();
    // Positions are relative to fTop: with rows 18 high, an area starting at 2 and fTop 3, row 5
    // starts at 2 + 2 * 18 = 38 and ends at 55. A row scrolled off gets a frame outside the list
    // area.
    float top = area.top + float(index - fTop) * RowHeight();
    return BRect(area.left, top, area.right, top + RowHeight() - 1);
}

int32 FileListView::VisibleRows() const {
    // A BRect's height is one less than the pixels it covers, hence the + 1. Only whole rows
    // count, but never fewer than one, so that paging moves even in a very low view.
    return std::max<int32>(1, int32((ListArea().Height() + 1) / RowHeight()));
}

int32 FileListView::RowAt(BPoint where) const {
    BRect area = ListArea();
    if (!area.Contains(where)) {
        return -1;
    }
    // The inverse of RowFrame(): with fTop 3, rows 18 high and an area starting at 2, y = 40 gives
    // floor(38 / 18) = 2, so row 5. Space below the last row gives -1.
    int32 index = fTop + int32(std::floor((where.y - area.top) / RowHeight()));
    return index < CountRows() ? index : -1;
}

// Moves as little as it can: a row above the page becomes its first, a row below it becomes its
// last. With 10 visible rows and fTop 0, showing row 12 sets fTop to 3, so rows 3 to 12 are shown.
void FileListView::ScrollToShow(int32 index) {
    if (index < fTop) {
        fTop = index;
    } else if (index >= fTop + VisibleRows()) {
        fTop = index - VisibleRows() + 1;
    }
    fTop = std::clamp(fTop, 0, MaxTop());
}

void FileListView::Notify(uint32 what) {
    // The message is posted, not handled here, so the window acts on it after the current event. A
    // view that is in no window tells nobody.
    if (BWindow* window = Window()) {
        window->PostMessage(what);
    }
}

// ---- drawing -----------------------------------------------------------

void FileListView::DrawIcon(BRect row, bool directory, bool parent) {
    float size = std::min(12.0f, row.Height() - 3);
    float top = row.top + std::floor((row.Height() - size) / 2);
    BRect icon(row.left + 4, top, row.left + 4 + size + 2, top + size);
    if (directory || parent) {
        // A folder: a tab on top of a yellow body.
        SetHighColor(make_color(255, 203, 0));
        FillRect(BRect(icon.left, icon.top + 3, icon.right, icon.bottom));
        FillRect(BRect(icon.left, icon.top + 1, icon.left + 5, icon.top + 3));
        SetHighColor(make_color(152, 102, 0));
        StrokeRect(BRect(icon.left, icon.top + 3, icon.right, icon.bottom));
        StrokeLine(BPoint(icon.left, icon.top + 1), BPoint(icon.left + 5, icon.top + 1));
    } else {
        // A page with a folded corner.
        BRect page(icon.left + 2, icon.top, icon.right - 2, icon.bottom);
        SetHighColor(make_color(255, 255, 255));
        FillRect(page);
        SetHighColor(dark_edge());
        StrokeRect(page);
        StrokeLine(BPoint(page.right - 3, page.top), BPoint(page.right, page.top + 3));
    }
}

void FileListView::Draw(BRect) {
    BRect inside = sunken_bevel(this, Bounds());
    SetHighColor(make_color(255, 255, 255));
    FillRect(inside);
    BRect area = ListArea();
    int32 last = std::min(CountRows(), fTop + VisibleRows());
    for (int32 i = fTop; i < last; ++i) {
        const FileRow& row = fRows[size_t(i)];
        // Clipped to the list area, so that the highlight cannot run over the bevel or the scroll
        // bar. The highlight is painted first because the icon and the name lie on top of it.
        BRect frame = RowFrame(i) & area;
        if (row.selected) {
            SetHighColor(ui_color(B_CONTROL_HIGHLIGHT_COLOR));
            FillRect(frame);
        }
        DrawIcon(frame, row.directory, row.parent);
        SetHighColor(row.selected ? make_color(255, 255, 255) : make_color(0, 0, 0));
        draw_centered_line(this, row.name.c_str(), frame.left + 24, frame);
    }
    DrawScrollBar();
    if (IsFocus() && Window() && Window()->IsActive()) {
        SetHighColor(navigation());
        StrokeRect(Bounds().InsetByCopy(1, 1));
    }
}

// ---- input -------------------------------------------------------------

void FileListView::MouseDown(BPoint where) {
    MakeFocus(true);
    // The scroll bar gets the press first, so that a click on it never changes the selection.
    if (ScrollBarMouseDown(where)) {
        return;
    }
    int32 index = RowAt(where);
    // These defaults stand when there is no current message or it lacks a field: a plain single
    // click.
    int32 modifiers = 0;
    int32 clicks = 1;
    if (BMessage* message = Window()->CurrentMessage()) {
        message->FindInt32("modifiers", &modifiers);
        message->FindInt32("clicks", &clicks);
    }
    if (index < 0) {
        SelectOnly(-1);
        return;
    }
    if (fMultiple && (modifiers & B_COMMAND_KEY)) {
        // Toggles this row alone and makes it the anchor, even when the click deselects it, so
        // that a later Shift click extends from here.
        fRows[size_t(index)].selected = !fRows[size_t(index)].selected;
        fAnchor = index;
        Invalidate();
        Notify(kFileListSelectionChanged);
        return;
    }
    // Selects exactly the rows between the anchor and the click, in either direction: anchor 5 and
    // a click on row 2 select 2 to 5. The anchor stays, so another Shift click redraws the range
    // from the same end.
    if (fMultiple && (modifiers & B_SHIFT_KEY) && fAnchor >= 0) {
        for (int32 i = 0; i < CountRows(); ++i) {
            fRows[size_t(i)].selected =
                i >= std::min(fAnchor, index) && i <= std::max(fAnchor, index);
        }
        Invalidate();
        Notify(kFileListSelectionChanged);
        return;
    }
    // The first click of the pair has normally selected the row through SelectOnly(), so the
    // second only has to report it.
    if (clicks >= 2 && fRows[size_t(index)].selected) {
        Notify(kFileListInvoked);
        return;
    }
    SelectOnly(index);
}

void FileListView::KeyDown(const char* bytes, int32 numBytes) {
    if (numBytes != 1) {
        BView::KeyDown(bytes, numBytes);
        return;
    }
    // With several rows selected, the keys move from the topmost one. With none, this is -1, so
    // Down goes to row 0.
    int32 current = FirstSelected();
    switch (bytes[0]) {
        case B_UP_ARROW:
            SelectOnly(std::max(0, current - 1));
            break;
        case B_DOWN_ARROW:
            SelectOnly(std::min(CountRows() - 1, current + 1));
            break;
        case B_PAGE_UP:
            SelectOnly(std::max(0, current - VisibleRows()));
            break;
        case B_PAGE_DOWN:
            // No selection counts as row 0 here, so with 10 visible rows the first Page Down goes
            // to row 10, or to the last row of a shorter list.
            SelectOnly(std::min(CountRows() - 1, std::max(0, current) + VisibleRows()));
            break;
        case B_HOME:
            SelectOnly(CountRows() > 0 ? 0 : -1);
            break;
        case B_END:
            SelectOnly(CountRows() - 1);
            break;
        case B_ENTER:
            if (current >= 0) {
                Notify(kFileListInvoked);
            }
            break;
        default:
            BView::KeyDown(bytes, numBytes);
            break;
    }
}

void FileListView::MakeFocus(bool focus) {
    BView::MakeFocus(focus);
    // The focus ring is painted by Draw(), so gaining or losing the focus needs a redraw.
    Invalidate();
}
