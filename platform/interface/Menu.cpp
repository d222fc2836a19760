// BMenu: the item list, its layout and drawing in the classic look, and the
// pointer and key tracking of an open menu. Sections: items; layout;
// drawing; tracking.
#include "interface/Menu.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/AppDefs.h"
#include "interface/MenuItem.h"
#include "interface/MenuWindow.h"
#include "support/Errors.h"

namespace {

// Keeps an ordered list of owned items, gives each a frame, paints them and decides what pointer
// and key events mean for an open menu. Adding or removing an item marks the layout stale; the
// next Draw, or a call to GetPreferredSize, computes the frames that drawing and hit testing then
// read. SetOpening must run before an opened menu is tracked, as it resets the state that
// TrackPointer and TrackKey build on. Those two only move the highlight and return a verdict;
// closing the menu or acting on the choice is left to their caller.
constexpr float kLeftMargin = 20;  // room for the mark
constexpr float kRightMargin = 10;
constexpr float kShortcutGap = 24;
constexpr float kRowItemPadding = 8;
constexpr float kVerticalPadding = 3;  // above and below each label
constexpr float kBorder = 2;           // bevel around the items
constexpr float kSeparatorHeight = 8;
constexpr float kMinWidth = 60;
constexpr rgb_color kShade = {152, 152, 152, 255};         // bevel shadow, separators
constexpr rgb_color kDisabledText = {140, 140, 140, 255};  // disabled labels

// Rounded up to whole pixels so that stacked items stay on the pixel grid: an ascent of 11.16 and
// a descent of 2.88 give 15, plus 6 of padding makes 21.
float item_height() {
    font_height height;
    be_plain_font->GetHeight(&height);
    return std::ceil(height.ascent + height.descent) + 2 * kVerticalPadding;
}

bool is_separator(const BMenuItem* item) {
    return dynamic_cast<const BSeparatorItem*>(item) != nullptr;
}

}  // namespace

// The starting frame is one minimum-width item high and only a placeholder; GetPreferredSize tells
// the size the items need.
BMenu::BMenu(const char* name, menu_layout layout)
    : BView(BRect(0, 0, kMinWidth, item_height()), name, B_FOLLOW_NONE, B_WILL_DRAW),
      fLayout(layout) {
    SetViewColor(ui_color(B_MENU_BACKGROUND_COLOR));
    SetLowColor(ui_color(B_MENU_BACKGROUND_COLOR));
}

BMenu::~BMenu() {
    // Comes first, while the items still exist, so that closing never meets freed ones.
    MenuWindow::CloseMenu(this);
    for (BMenuItem* item : fItems) {
        // Cleared before the delete, so an item's destructor finds no menu to reach back into
        // while this loop walks the list.
        item->fMenu = nullptr;
        delete item;
    }
}

// ---- items ---------------------------------------------------------------

bool BMenu::AddItem(BMenuItem* item) {
    return AddItem(item, CountItems());
}

// The menu owns the item only when this returns true. A null item, or one that already sits in a
// menu, is refused and stays with the caller. The index is clamped: -5 inserts at the front, and
// one past the end appends.
bool BMenu::AddItem(BMenuItem* item, int32 index) {
    if (!item || item->fMenu) {
        return false;
    }
    index = std::clamp(index, int32(0), CountItems());
    fItems.insert(fItems.begin() + index, item);
    item->fMenu = this;
    if (item->IsMarked()) {
        // In radio mode an item that arrives marked takes the mark from the others.
        ItemMarked(item);
    }
    fLayoutValid = false;
    Invalidate();
    return true;
}

bool BMenu::AddSeparatorItem() {
    return AddItem(new BSeparatorItem());
}

// Hands the item back to the caller without deleting it; from then on the menu's destructor will
// not free it.
bool BMenu::RemoveItem(BMenuItem* item) {
    auto it = std::find(fItems.begin(), fItems.end(), item);
    if (it == fItems.end()) {
        return false;
    }
    fItems.erase(it);
    item->fMenu = nullptr;
    if (fHighlighted == item) {
        // The caller may delete the item next, so the highlight must not keep pointing at it.
        fHighlighted = nullptr;
    }
    fLayoutValid = false;
    Invalidate();
    return true;
}

// Returns null for an index out of range; otherwise the caller owns the returned item.
BMenuItem* BMenu::RemoveItem(int32 index) {
    BMenuItem* item = ItemAt(index);
    if (item) {
        RemoveItem(item);
    }
    return item;
}

BMenuItem* BMenu::ItemAt(int32 index) const {
    return index >= 0 && index < CountItems() ? fItems[size_t(index)] : nullptr;
}

int32 BMenu::IndexOf(const BMenuItem* item) const {
    auto it = std::find(fItems.begin(), fItems.end(), item);
    return it == fItems.end() ? -1 : int32(it - fItems.begin());
}

// An exact, case-sensitive match on this menu's own items, without descending into submenus. The
// first of several equal labels wins, and a null label finds nothing.
BMenuItem* BMenu::FindItem(const char* label) const {
    for (BMenuItem* item : fItems) {
        if (label && strcmp(item->Label(), label) == 0) {
            return item;
        }
    }
    return nullptr;
}

BMenuItem* BMenu::FindItem(uint32 command) const {
    for (BMenuItem* item : fItems) {
        // Items without a message are passed over before their command is compared.
        if (item->Message() && item->Command() == command) {
            return item;
        }
    }
    return nullptr;
}

BMenuItem* BMenu::FindMarked() const {
    for (BMenuItem* item : fItems) {
        if (item->IsMarked()) {
            return item;
        }
    }
    return nullptr;
}

void BMenu::SetRadioMode(bool radio) {
    fRadioMode = radio;
    if (radio) {
        // Switching radio mode on with several marks set keeps the first in list order and clears
        // the rest. Switching it off leaves the marks alone.
        if (BMenuItem* marked = FindMarked()) {
            ItemMarked(marked);
        }
    }
}

void BMenu::SetLabelFromMarked(bool labelFromMarked) {
    fLabelFromMarked = labelFromMarked;
}

status_t BMenu::SetTargetForItems(const BHandler* handler) {
    status_t result = B_OK;
    for (BMenuItem* item : fItems) {
        if (status_t error = item->SetTarget(handler); error != B_OK) {
            // The loop goes on after a failure so that the remaining items still get their target;
            // the last error is the one returned.
            result = error;
        }
    }
    return result;
}

status_t BMenu::SetTargetForItems(BMessenger messenger) {
    for (BMenuItem* item : fItems) {
        item->SetTarget(messenger);
    }
    return B_OK;
}

void BMenu::SetEnabled(bool enabled) {
    fEnabled = enabled;
    Invalidate();
}

// Clears the other marks but does not set the item's own. It writes fMarked directly, so no item
// method runs that could call back into the menu. Outside radio mode it does nothing.
void BMenu::ItemMarked(BMenuItem* item) {
    if (!fRadioMode) {
        return;
    }
    for (BMenuItem* other : fItems) {
        if (other != item && other->fMarked) {
            other->fMarked = false;
        }
    }
}

// ---- layout --------------------------------------------------------------

void BMenu::LayoutItems() {
    float height = item_height();
    if (fLayout == B_ITEMS_IN_ROW) {
        float x = kBorder;
        for (BMenuItem* item : fItems) {
            float width = be_plain_font->StringWidth(item->Label()) + 2 * kRowItemPadding;
            // Frames include their right and bottom edges, hence the -1. A label 40 wide takes 56:
            // the first frame spans 2 to 57 and the next starts at 58.
            item->fFrame = BRect(x, kBorder, x + width - 1, kBorder + height - 1);
            x += width;
        }
    } else {
        // Columns need two passes: the widest label and shortcut must be known before any frame
        // can be set, since all frames share one width.
        float labels = 0;
        float shortcuts = 0;
        for (BMenuItem* item : fItems) {
            labels = std::max(labels, be_plain_font->StringWidth(item->Label()));
            shortcuts =
                std::max(shortcuts, be_plain_font->StringWidth(item->ShortcutText().c_str()));
        }
        // Labels of 80 and shortcuts of 30 give 20 + 80 + 24 + 30 + 10 = 164. With no shortcuts
        // the gap goes too, leaving 110.
        float width =
            kLeftMargin + labels + (shortcuts > 0 ? kShortcutGap + shortcuts : 0) + kRightMargin;
        width = std::max(std::ceil(width), kMinWidth);
        float y = kBorder;
        for (BMenuItem* item : fItems) {
            float h = is_separator(item) ? kSeparatorHeight : height;
            item->fFrame = BRect(kBorder, y, kBorder + width - 1, y + h - 1);
            y += h;
        }
    }
    fLayoutValid = true;
}

// Lays out afresh even when the layout is valid. Both pointers must be non-null. Starting from one
// minimum-size item gives an empty menu a visible size: right is 61 and the width 63.
void BMenu::GetPreferredSize(float* width, float* height) {
    LayoutItems();
    float right = kBorder + kMinWidth - 1;
    float bottom = kBorder + item_height() - 1;
    for (BMenuItem* item : fItems) {
        right = std::max(right, item->fFrame.right);
        bottom = std::max(bottom, item->fFrame.bottom);
    }
    // Bounds run from 0 to width: the far bevel follows the last item.
    *width = right + kBorder;
    *height = bottom + kBorder;
}

// ---- drawing -------------------------------------------------------------

void BMenu::Draw(BRect) {
    // Items added or removed since the last layout get their frames here, before DrawItem reads
    // them.
    if (!fLayoutValid) {
        LayoutItems();
    }
    BRect bounds = Bounds();
    rgb_color background = ui_color(B_MENU_BACKGROUND_COLOR);
    SetHighColor(background);
    FillRect(bounds);
    // The classic bevel: light above and left, shaded below and right.
    SetHighColor(ui_color(B_SHINE_COLOR));
    StrokeLine(bounds.LeftBottom(), bounds.LeftTop());
    // With one point, StrokeLine continues from where the last line ended.
    StrokeLine(bounds.RightTop());
    SetHighColor(kShade);
    // Starting one pixel down, and ending one pixel short of the left edge below, leaves the top
    // right and bottom left corners white.
    StrokeLine(bounds.RightTop() + BPoint(0, 1), bounds.RightBottom());
    StrokeLine(bounds.LeftBottom() + BPoint(1, 0));
    for (BMenuItem* item : fItems) {
        DrawItem(item);
    }
}

void BMenu::DrawItem(BMenuItem* item) {
    BRect frame = item->fFrame;
    rgb_color background = ui_color(B_MENU_BACKGROUND_COLOR);
    if (is_separator(item)) {
        // A grey line with a white one under it looks like a groove. For a frame from 2 to 9 the
        // middle is 5.5, so the lines fall on 5 and 6.
        float y = std::floor((frame.top + frame.bottom) / 2);
        SetHighColor(kShade);
        StrokeLine(BPoint(frame.left + 1, y), BPoint(frame.right - 1, y));
        SetHighColor(ui_color(B_SHINE_COLOR));
        StrokeLine(BPoint(frame.left + 1, y + 1), BPoint(frame.right - 1, y + 1));
        return;
    }
    // A disabled menu greys all its items, whatever their own state, and a disabled item is not
    // shown as highlighted.
    bool enabled = fEnabled && item->IsEnabled();
    bool highlighted = enabled && item == fHighlighted;
    rgb_color fill = highlighted ? ui_color(B_MENU_SELECTION_BACKGROUND_COLOR) : background;
    SetHighColor(fill);
    FillRect(frame);
    SetLowColor(fill);

    rgb_color text =
        highlighted ? ui_color(B_MENU_SELECTED_ITEM_TEXT_COLOR) : ui_color(B_MENU_ITEM_TEXT_COLOR);
    if (!enabled) {
        text = kDisabledText;
    }
    font_height height;
    be_plain_font->GetHeight(&height);
    // The ascent is rounded up to keep the baseline on a whole pixel: top 2, padding 3 and ascent
    // 11.16 give 17.
    float baseline = frame.top + kVerticalPadding + std::ceil(height.ascent);
    SetHighColor(text);
    if (fLayout == B_ITEMS_IN_ROW) {
        // Items in a row show neither shortcut nor mark, and their layout reserves no room for
        // them.
        DrawString(item->Label(), BPoint(frame.left + kRowItemPadding, baseline));
        return;
    }
    DrawString(item->Label(), BPoint(frame.left + kLeftMargin, baseline));
    std::string shortcut = item->ShortcutText();
    if (!shortcut.empty()) {
        float width = StringWidth(shortcut.c_str());
        // Right-aligned; the +1 is there because frame.right is itself a pixel of the frame. With
        // right at 165 and a width of 30 the text starts at 126 and leaves 156 to 165 as the
        // margin.
        DrawString(shortcut.c_str(), BPoint(frame.right - kRightMargin - width + 1, baseline));
    }
    if (item->IsMarked()) {
        // A tick in the left margin.
        float mid = std::floor((frame.top + frame.bottom) / 2);
        SetPenSize(2);
        StrokeLine(BPoint(frame.left + 6, mid), BPoint(frame.left + 9, mid + 3));
        StrokeLine(BPoint(frame.left + 15, mid - 5));
        // The pen size belongs to the view, so it is put back before later separators and bevels
        // are stroked.
        SetPenSize(1);
    }
}

// Redraws just the two items that change, and nothing when the highlight stays put, so frequent
// pointer moves are cheap. Null removes the highlight.
void BMenu::Highlight(BMenuItem* item) {
    if (item == fHighlighted) {
        return;
    }
    if (fHighlighted) {
        Invalidate(fHighlighted->fFrame);
    }
    fHighlighted = item;
    if (item) {
        Invalidate(item->fFrame);
    }
}

// ---- tracking ------------------------------------------------------------

BMenuItem* BMenu::ItemAtPoint(BPoint where) const {
    for (BMenuItem* item : fItems) {
        if (item->fFrame.Contains(where)) {
            return item;
        }
    }
    return nullptr;
}

// buttonDown says that the press that opened the menu is still held, so its release needs special
// treatment in TrackPointer.
void BMenu::SetOpening(bool buttonDown, bool openAnyway) {
    fOpeningPress = buttonDown;
    fVisitedItems = false;
    fOpenAnyway = openAnyway;
    fHighlighted = nullptr;
}

// buttons holds those still down after the event. A separator or disabled item counts as inside
// but is not choosable.
BMenu::Track BMenu::TrackPointer(uint32 what, BPoint where, uint32 buttons) {
    bool inside = Bounds().Contains(where);
    BMenuItem* item = inside ? ItemAtPoint(where) : nullptr;
    bool choosable = item && fEnabled && item->IsEnabled();
    switch (what) {
        case B_MOUSE_DOWN:
            if (!inside) {
                return Track::kClose;
            }
            // A new press inside ends the opening gesture, so its release is judged as an ordinary
            // click.
            fOpeningPress = false;
            Highlight(choosable ? item : nullptr);
            return Track::kStay;
        case B_MOUSE_UP: {
            // Copied first, because the flag is cleared below while the verdict still depends on
            // it.
            bool opening = fOpeningPress;
            if (buttons == 0) {
                fOpeningPress = false;
            }
            if (choosable) {
                Highlight(item);
                // Covers both ways of choosing: press, drag and release in one gesture, or a
                // separate click on the open menu.
                return Track::kChose;
            }
            // Releasing the opening press outside keeps the menu open if the pointer never reached
            // a choosable item, as after a plain click. Once it has visited one, leaving and
            // releasing closes the menu, unless fOpenAnyway is set.
            if (inside || (opening && (fOpenAnyway || !fVisitedItems))) {
                return Track::kStay;
            }
            return opening ? Track::kClose : Track::kStay;
        }
        default:
            if (choosable) {
                fVisitedItems = true;
            }
            // Without a button the highlight follows the pointer only over
            // the items, so a key choice made earlier is kept outside.
            if (choosable || inside || buttons != 0) {
                // Over the bevel or a disabled item this clears the highlight, as does dragging
                // outside with a button held.
                Highlight(choosable ? item : nullptr);
            }
            return Track::kStay;
    }
}

BMenu::Track BMenu::TrackKey(uint32 byte) {
    switch (byte) {
        case B_ESCAPE:
            return Track::kClose;
        case B_ENTER:
        case B_SPACE:
            // With nothing highlighted there is nothing to choose, so the menu stays open.
            return fHighlighted ? Track::kChose : Track::kStay;
        case B_UP_ARROW:
        case B_DOWN_ARROW:
        case B_LEFT_ARROW:
        case B_RIGHT_ARROW: {
            // Left acts as up and right as down, so the same code serves rows and columns.
            int32 step = (byte == B_UP_ARROW || byte == B_LEFT_ARROW) ? -1 : 1;
            int32 count = CountItems();
            // Without a highlight the search starts just off the end: going forward from -1 tries
            // item 0 first, going back from count tries the last.
            int32 index = fHighlighted ? IndexOf(fHighlighted) : (step > 0 ? -1 : count);
            for (int32 i = 0; i < count; ++i) {
                index += step;
                // No wrapping: at either end the highlight stays where it was.
                if (index < 0 || index >= count) {
                    break;
                }
                BMenuItem* item = fItems[size_t(index)];
                // Disabled items are stepped over: from item 0 with item 1 disabled, down lands on
                // item 2.
                if (fEnabled && item->IsEnabled()) {
                    Highlight(item);
                    break;
                }
            }
            return Track::kStay;
        }
        default:
            return Track::kStay;
    }
}
