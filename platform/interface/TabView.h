// BTabView and BTab: a row of tabs above a container view that shows the
// selected tab's view. Selecting a tab detaches the old tab's view from the
// container and attaches the new one, so AttachedToWindow runs at every
// attach; the tab view never resizes a tab's view (it keeps the size it was
// last given). Clicking a tab selects it; with the focus, Left and Right do.
//
// The tab view owns its tabs and the tabs own their views.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "interface/View.h"

class BTabView;

class BTab {
public:
    // The label starts as the view's name.
    explicit BTab(BView* view = nullptr);
    virtual ~BTab();

    void SetLabel(const char* label);
    const char* Label() const { return fLabel.c_str(); }
    // Replaces (and deletes) the view; a selected tab shows the new one.
    void SetView(BView* view);
    BView* View() const { return fView; }
    bool IsSelected() const;

private:
    friend class BTabView;
    std::string fLabel;
    BView* fView = nullptr;
    BTabView* fOwner = nullptr;
};

class BTabView : public BView {
public:
    BTabView(BRect frame, const char* name, button_width width = B_WIDTH_AS_USUAL,
             uint32 resizingMode = B_FOLLOW_ALL,
             uint32 flags = B_FULL_UPDATE_ON_RESIZE | B_WILL_DRAW | B_NAVIGABLE_JUMP |
                            B_FRAME_EVENTS | B_NAVIGABLE);
    ~BTabView() override;

    // Takes the view and the tab (a new BTab when null). The first tab added
    // is selected.
    void AddTab(BView* view, BTab* tab = nullptr);
    // Takes the tab out (its view detached); the caller owns it.
    BTab* RemoveTab(int32 index);
    BTab* TabAt(int32 index) const;
    int32 CountTabs() const { return int32(fTabs.size()); }
    virtual void Select(int32 index);
    int32 Selection() const { return fSelection; }

    float TabHeight() const;
    void SetTabWidth(button_width width);
    button_width TabWidth() const { return fTabWidth; }
    // The tab's rectangle in the row, in this view's coordinates.
    BRect TabFrame(int32 index) const;
    // The view below the tab row that holds the selected tab's view.
    BView* ContainerView() const { return fContainer; }

    // The size the tabs' views need (the largest of their preferred sizes),
    // at least as wide as the tab row; the tab row's own height is not in it
    // (TabHeight adds it), so it compares with the tabs' views' sizes.
    void GetPreferredSize(float* width, float* height) override;

    void Draw(BRect updateRect) override;
    void MouseDown(BPoint where) override;
    void KeyDown(const char* bytes, int32 numBytes) override;
    void MakeFocus(bool focus = true) override;

private:
    friend class BTab;
    void DrawTab(int32 index, bool selected);
    float TabWidthFor(int32 index) const;
    void ViewReplaced(BTab* tab, BView* old);

    std::vector<BTab*> fTabs;
    int32 fSelection = -1;
    button_width fTabWidth;
    BView* fContainer;
};
