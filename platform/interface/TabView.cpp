// BTabView and BTab: the tab row, selection and the container.
#include "interface/TabView.h"

#include <algorithm>
#include <cmath>

#include "interface/ControlLook.h"
#include "interface/Window.h"

using namespace control_look;

namespace {

// Keeps a list of tabs and shows the view of the selected one by attaching it to a container below
// the tab row. Mouse, keys, AddTab and RemoveTab all change the selection through Select, which
// swaps the attached view and asks for a redraw. Drawing and hit testing both take their
// rectangles from TabFrame, so they agree on where a tab is. Tabs point back to their owner, which
// lets a new label or view reach the row and the container.
constexpr float kRowInset = 6;  // the first tab's left edge
constexpr float kSlant = 5;     // how far a tab's sides lean in
constexpr float kLabelMargin = 14;
constexpr float kUsualWidth = 90;

}  // namespace

// ---- BTab --------------------------------------------------------------

BTab::BTab(BView* view) : fLabel(view ? view->Name() : ""), fView(view) {}

BTab::~BTab() {
    if (fView) {
        // The view may still be a child of the container, so it is detached before it is deleted;
        // otherwise the container would keep a pointer to it.
        fView->RemoveSelf();
        delete fView;
    }
}

void BTab::SetLabel(const char* label) {
    fLabel = label ? label : "";
    if (fOwner) {
        // The whole row is redrawn, not just this tab: a label of another length can change the
        // tab's width and so move the tabs to its right.
        fOwner->Invalidate(BRect(0, 0, fOwner->Bounds().right, fOwner->TabHeight()));
    }
}

void BTab::SetView(BView* view) {
    if (view == fView) {
        return;
    }
    BView* old = fView;
    // The new view is stored before the owner is told, because ViewReplaced attaches whatever
    // fView holds. The old view is deleted last, once it is out of the container.
    fView = view;
    if (fOwner) {
        fOwner->ViewReplaced(this, old);
    }
    if (old) {
        old->RemoveSelf();
        delete old;
    }
}

bool BTab::IsSelected() const {
    return fOwner && fOwner->Selection() >= 0 && fOwner->TabAt(fOwner->Selection()) == this;
}

// ---- BTabView ----------------------------------------------------------

BTabView::BTabView(BRect frame, const char* name, button_width width, uint32 resizingMode,
                   uint32 flags)
    : BView(frame, name, resizingMode, flags), fTabWidth(width) {
    BRect bounds = Bounds();
    bounds.top = TabHeight();
    fContainer = new BView(bounds, "view container", B_FOLLOW_ALL, B_WILL_DRAW);
    AddChild(fContainer);
}

BTabView::~BTabView() {
    // The tabs own their views: take the shown one out of the container
    // before the container's destructor would delete it too.
    for (BTab* tab : fTabs) {
        delete tab;
    }
}

void BTabView::AddTab(BView* view, BTab* tab) {
    if (!tab) {
        tab = new BTab(view);
    } else if (view) {
        // fOwner is still unset for a new tab, so SetView only swaps the view here; attaching it
        // is left to Select.
        tab->SetView(view);
    }
    tab->fOwner = this;
    fTabs.push_back(tab);
    // No selection means the list was empty before this tab, so index 0 is the tab just added.
    if (fSelection < 0) {
        Select(0);
    }
    Invalidate();
}

BTab* BTabView::RemoveTab(int32 index) {
    if (index < 0 || index >= CountTabs()) {
        return nullptr;
    }
    BTab* tab = fTabs[size_t(index)];
    if (tab->fView) {
        tab->fView->RemoveSelf();
    }
    fTabs.erase(fTabs.begin() + index);
    tab->fOwner = nullptr;
    if (index == fSelection) {
        // Clearing the selection first keeps Select from taking the index for the current one and
        // returning early, or from detaching the view of a tab that has moved into this place. The
        // tab that follows is chosen, or the new last one: removing index 2 of three tabs selects
        // index 1.
        fSelection = -1;
        if (!fTabs.empty()) {
            Select(std::min(index, CountTabs() - 1));
        }
    } else if (index < fSelection) {
        // The selected tab has moved one place left; its view stays attached.
        --fSelection;
    }
    Invalidate();
    return tab;
}

BTab* BTabView::TabAt(int32 index) const {
    return index >= 0 && index < CountTabs() ? fTabs[size_t(index)] : nullptr;
}

void BTabView::Select(int32 index) {
    if (index < 0 || index >= CountTabs() || index == fSelection) {
        return;
    }
    // The old view is found through fSelection, so this has to come before the new index is
    // stored.
    if (BTab* old = TabAt(fSelection); old && old->fView) {
        fContainer->RemoveChild(old->fView);
    }
    fSelection = index;
    if (BView* view = fTabs[size_t(index)]->fView) {
        fContainer->AddChild(view);
    }
    Invalidate();
}

void BTabView::ViewReplaced(BTab* tab, BView* old) {
    if (!tab->IsSelected()) {
        return;
    }
    if (old) {
        fContainer->RemoveChild(old);
    }
    if (tab->fView) {
        fContainer->AddChild(tab->fView);
    }
}

float BTabView::TabHeight() const {
    return line_height(this) + 9;
}

void BTabView::SetTabWidth(button_width width) {
    fTabWidth = width;
    Invalidate();
}

// Reads fTabs without a check, so the index must be valid; TabFrame tests it first.
float BTabView::TabWidthFor(int32 index) const {
    auto label_width = [this](const BTab* tab) {
        return std::ceil(StringWidth(tab->Label())) + 2 * kLabelMargin;
    };
    switch (fTabWidth) {
        case B_WIDTH_FROM_LABEL:
            return label_width(fTabs[size_t(index)]);
        case B_WIDTH_FROM_WIDEST: {
            float widest = 0;
            for (const BTab* tab : fTabs) {
                widest = std::max(widest, label_width(tab));
            }
            return widest;
        }
        case B_WIDTH_AS_USUAL:
        default:
            return std::max(kUsualWidth, label_width(fTabs[size_t(index)]));
    }
}

BRect BTabView::TabFrame(int32 index) const {
    if (index < 0 || index >= CountTabs()) {
        return BRect();
    }
    float left = kRowInset;
    for (int32 i = 0; i < index; ++i) {
        // Neighbours overlap by kSlant. With tabs 90 wide, the first spans 6 to 96, the second 91
        // to 181 and the third starts at 176.
        left += TabWidthFor(i) - kSlant;
    }
    return BRect(left, 0, left + TabWidthFor(index), TabHeight() - 1);
}

void BTabView::GetPreferredSize(float* width, float* height) {
    float w = 0;
    float h = 0;
    for (BTab* tab : fTabs) {
        if (tab->fView) {
            float tw = 0;
            float th = 0;
            tab->fView->GetPreferredSize(&tw, &th);
            w = std::max(w, tw);
            h = std::max(h, th);
        }
    }
    if (!fTabs.empty()) {
        w = std::max(w, TabFrame(CountTabs() - 1).right + kRowInset);
    }
    if (width) {
        *width = w;
    }
    if (height) {
        *height = h;
    }
}

// ---- drawing -----------------------------------------------------------

void BTabView::DrawTab(int32 index, bool selected) {
    BRect frame = TabFrame(index);
    float bottom = frame.bottom;
    float top = selected ? frame.top : frame.top + 2;
    // The lower corners lie in the container, which covers them: only the
    // rounded top shows.
    BRect shape(frame.left, top, frame.right, bottom + 6);
    SetHighColor(selected ? panel() : tint(panel(), -0.06f));
    FillRoundRect(shape, 5, 5);
    SetHighColor(shadow());
    StrokeRoundRect(shape, 5, 5);
    SetHighColor(make_color(255, 255, 255));
    StrokeLine(BPoint(frame.left + 1, top + 4), BPoint(frame.left + 1, bottom));
    StrokeLine(BPoint(frame.left + 4, top + 1), BPoint(frame.right - 4, top + 1));
    if (!selected) {
        // The panel's lit top edge runs under the tabs that are not selected.
        StrokeLine(BPoint(frame.left, bottom), BPoint(frame.right, bottom));
    }
    BTab* tab = fTabs[size_t(index)];
    float width = StringWidth(tab->Label());
    float x = std::round(frame.left + (frame.Width() + 1 - width) / 2);
    BRect textRect(frame.left, top + 1, frame.right, bottom);
    float baseline = centered_baseline(this, textRect);
    SetHighColor(text(true));
    DrawString(tab->Label(), BPoint(x, baseline));
    if (selected && IsFocus() && Window() && Window()->IsActive()) {
        focus_underline(this, x, x + width, baseline);
    }
}

void BTabView::Draw(BRect) {
    float bottom = TabHeight() - 1;
    SetHighColor(make_color(255, 255, 255));
    StrokeLine(BPoint(0, bottom), BPoint(Bounds().right, bottom));
    // Drawn from right to left, so each unselected tab covers the left edge of the one after it;
    // the selected tab comes last and covers both neighbours.
    for (int32 i = CountTabs() - 1; i >= 0; --i) {
        if (i != fSelection) {
            DrawTab(i, false);
        }
    }
    if (fSelection >= 0) {
        DrawTab(fSelection, true);
    }
}

// ---- input -------------------------------------------------------------

void BTabView::MouseDown(BPoint where) {
    if (where.y >= TabHeight()) {
        return;
    }
    // The selected tab lies on top of its neighbours' slanted edges.
    if (fSelection >= 0 && TabFrame(fSelection).InsetByCopy(kSlant / 2, 0).Contains(where)) {
        return;
    }
    for (int32 i = 0; i < CountTabs(); ++i) {
        // Taking half the slant off each side splits the overlap: tabs at 6 to 96 and 91 to 181
        // meet at 93.5.
        if (TabFrame(i).InsetByCopy(kSlant / 2, 0).Contains(where)) {
            Select(i);
            return;
        }
    }
}

void BTabView::KeyDown(const char* bytes, int32 numBytes) {
    if (numBytes == 1 && bytes[0] == B_LEFT_ARROW) {
        // Select ignores an index out of range, so the arrows stop at the first and last tab and
        // do not wrap.
        Select(fSelection - 1);
    } else if (numBytes == 1 && bytes[0] == B_RIGHT_ARROW) {
        Select(fSelection + 1);
    } else {
        BView::KeyDown(bytes, numBytes);
    }
}

void BTabView::MakeFocus(bool focus) {
    // The base class runs first so that IsFocus is up to date when the row is redrawn with or
    // without the focus underline.
    BView::MakeFocus(focus);
    Invalidate(BRect(0, 0, Bounds().right, TabHeight()));
}
