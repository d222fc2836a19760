// The file panel's list: the rows of one directory (a ".." row first unless
// it is the root, then folders, then files, each sorted by name without
// regard to case), one selected (or several with Shift or Command when
// allowed). It tells its window through messages:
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

    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void MakeFocus(bool focus = true) override;

private:
    BRect ListArea() const;  // inside the bevel
    int32 RowAt(BPoint where) const;
    int32 VisibleRows() const;
    void ScrollToShow(int32 index);
    void Notify(uint32 what);
    void DrawIcon(BRect row, bool directory, bool parent);

    std::vector<FileRow> fRows;
    int32 fTop = 0;  // the first row shown
    int32 fAnchor = -1;
    bool fMultiple;
};
