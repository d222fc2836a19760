// The file panel's list: the rows of one directory (a ".." row first unless
// it is the root, then folders, then files, each sorted by name without
// regard to case), one selected (or several with Shift or Command when
// allowed). A scroll bar runs down its right side (a draggable thumb; a click
// beside the thumb pages); the wheel scrolls three rows a notch. It tells its
// window through messages:
//   kFileListSelectionChanged   the selection changed
//   kFileListInvoked            a double click or Enter on the selection
// Used with its window locked, like every view.
#pragma once

#include <string>
#include <vector>

#include "interface/View.h"

constexpr uint32 kFileListSelectionChanged = four_cc("flsc");
constexpr uint32 kFileListInvoked = four_cc("flin");

struct FileRow {
    std::string name;  // ".." for the parent row
    bool directory = false;
    bool parent = false;
    bool selected = false;
};

class FileListView : public BView {
public:
    FileListView(BRect frame, const char* name, bool allowMultipleSelection);
    ~FileListView() override;

    // Replaces the rows, with nothing selected and scrolled to the top.
    void SetRows(std::vector<FileRow> rows);
    const std::vector<FileRow>& Rows() const { return fRows; }
    int32 CountRows() const { return int32(fRows.size()); }
    int32 IndexOf(const std::string& name) const;  // -1 when absent
    void SelectOnly(int32 index);
    int32 FirstSelected() const;  // -1 when none

    float RowHeight() const;
    // The row's rectangle in this view's coordinates, as it is scrolled now.
    BRect RowFrame(int32 index) const;

    // Scrolling: the first row shown, and moving it (clamped so that the last
    // page stays full). The selection does not follow; keys that move the
    // selection scroll it back into view.
    int32 TopRow() const { return fTop; }
    void ScrollToRow(int32 top);
    int32 VisibleRows() const;
    // The scroll bar and its thumb (an invalid rectangle when every row
    // fits), in this view's coordinates.
    BRect ScrollBarFrame() const;
    BRect ThumbFrame() const;

    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void MouseMoved(BPoint where, uint32 transit, const BMessage* drag) override;
    void MouseUp(BPoint where) override;
    void MessageReceived(BMessage* message) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void MakeFocus(bool focus = true) override;

private:
    BRect ListArea() const;  // inside the bevel, left of the scroll bar
    int32 RowAt(BPoint where) const;
    int32 MaxTop() const;
    void ScrollToShow(int32 index);
    void Notify(uint32 what);
    void DrawIcon(BRect row, bool directory, bool parent);
    void DrawScrollBar();
    bool ScrollBarMouseDown(BPoint where);
    int32 TopForThumbAt(float thumbTop) const;

    std::vector<FileRow> fRows;
    int32 fTop = 0;  // the first row shown
    int32 fAnchor = -1;
    bool fMultiple;
    bool fDraggingThumb = false;  // from a press on the thumb until every button is up
    float fGrabOffset = 0;        // the pointer's distance below the thumb's top
};
