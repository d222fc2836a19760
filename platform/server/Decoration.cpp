#include "server/Decoration.h"

#include <algorithm>

#include "interface/Font.h"
#include "interface/InterfaceDefs.h"

namespace server {
namespace {

constexpr float kBorder = 5;
constexpr float kTabHeight = 19;
constexpr float kFloatingTabHeight = 15;
constexpr float kCloseBox = 11;

bool has_tab(window_look look) {
    return look == B_TITLED_WINDOW_LOOK || look == B_DOCUMENT_WINDOW_LOOK ||
           look == B_FLOATING_WINDOW_LOOK;
}

float border_width(window_look look) {
    switch (look) {
        case B_NO_BORDER_WINDOW_LOOK:
            return 0;
        case B_BORDERED_WINDOW_LOOK:
            return 1;
        default:
            return kBorder;
    }
}

float tab_height(window_look look) {
    if (!has_tab(look)) {
        return 0;
    }
    return look == B_FLOATING_WINDOW_LOOK ? kFloatingTabHeight : kTabHeight;
}

float tab_width(const WindowDescription& description) {
    float full = description.ScreenFrame().Width() + 2 * border_width(description.look);
    float wanted = be_bold_font->StringWidth(description.title.c_str()) + kCloseBox + 28;
    return std::min(full, std::max(wanted, 60.0f));
}

}  // namespace

bool is_floating_feel(window_feel feel) {
    return feel == B_FLOATING_SUBSET_WINDOW_FEEL || feel == B_FLOATING_APP_WINDOW_FEEL ||
           feel == B_FLOATING_ALL_WINDOW_FEEL || feel == B_MODAL_SUBSET_WINDOW_FEEL ||
           feel == B_MODAL_APP_WINDOW_FEEL || feel == B_MODAL_ALL_WINDOW_FEEL;
}

BRect decorated_frame(const WindowDescription& description) {
    float border = border_width(description.look);
    BRect outer = description.ScreenFrame().InsetByCopy(-border, -border);
    outer.top -= tab_height(description.look);
    return outer;
}

BRect decoration_tab(const WindowDescription& description) {
    const float border = border_width(description.look);
    const float height = tab_height(description.look);
    if (height == 0) {
        return BRect();
    }
    const BRect outer = description.ScreenFrame().InsetByCopy(-border, -border);
    return BRect(outer.left, outer.top - height, outer.left + tab_width(description), outer.top);
}

BRect decoration_close_box(const WindowDescription& description) {
    const BRect tab = decoration_tab(description);
    if (!tab.IsValid() || (description.flags & B_NOT_CLOSABLE)) {
        return BRect();
    }
    const float height = tab_height(description.look);
    const float boxSize = std::min(kCloseBox, height - 8);
    return BRect(tab.left + 5, tab.top + (height - boxSize) / 2, tab.left + 5 + boxSize,
                 tab.top + (height - boxSize) / 2 + boxSize);
}

void draw_decoration(const PixelSpan& screen, const WindowDescription& description, bool active) {
    window_look look = description.look;
    float border = border_width(look);
    if (border == 0) {
        return;
    }
    DrawState state;
    state.clip = screen.Bounds();
    const rgb_color panel = ui_color(B_PANEL_BACKGROUND_COLOR);
    const rgb_color shadow = make_color(152, 152, 152);
    const rgb_color dark = make_color(96, 96, 96);
    const rgb_color shine = make_color(255, 255, 255);

    BRect outer = description.ScreenFrame().InsetByCopy(-border, -border);
    if (border == 1) {
        state.high = shadow;
        painter::StrokeRect(screen, state, outer);
        return;
    }
    // The frame: panel grey with a light outer and a dark inner edge.
    state.high = panel;
    painter::FillRect(screen, state, outer);
    state.high = dark;
    painter::StrokeRect(screen, state, outer);
    state.high = shine;
    painter::StrokeLine(screen, state, outer.LeftTop() + BPoint(1, 1),
                        BPoint(outer.right - 1, outer.top + 1));
    painter::StrokeLine(screen, state, outer.LeftTop() + BPoint(1, 1),
                        BPoint(outer.left + 1, outer.bottom - 1));
    state.high = shadow;
    painter::StrokeRect(screen, state, description.ScreenFrame().InsetByCopy(-1, -1));

    float height = tab_height(look);
    if (height == 0) {
        return;
    }
    const BRect tab = decoration_tab(description);
    rgb_color tabColor = active ? ui_color(B_WINDOW_TAB_COLOR) : make_color(232, 232, 232);
    state.high = tabColor;
    painter::FillRect(screen, state, tab);
    state.high = dark;
    painter::StrokeRect(screen, state, tab);
    state.high = active ? make_color(255, 236, 140) : shine;
    painter::StrokeLine(screen, state, tab.LeftTop() + BPoint(1, 1),
                        BPoint(tab.right - 1, tab.top + 1));
    painter::StrokeLine(screen, state, tab.LeftTop() + BPoint(1, 1),
                        BPoint(tab.left + 1, tab.bottom - 1));
    state.high = active ? make_color(184, 134, 0) : shadow;
    painter::StrokeLine(screen, state, BPoint(tab.right - 1, tab.top + 2),
                        BPoint(tab.right - 1, tab.bottom - 1));

    // The close box at the tab's left, then the title.
    const float boxSize = std::min(kCloseBox, height - 8);
    const BRect box(tab.left + 5, tab.top + (height - boxSize) / 2, tab.left + 5 + boxSize,
                    tab.top + (height - boxSize) / 2 + boxSize);
    if (decoration_close_box(description).IsValid()) {
        state.high = active ? make_color(255, 225, 100) : panel;
        painter::FillRect(screen, state, box);
        state.high = dark;
        painter::StrokeRect(screen, state, box);
    }
    BFont font(be_bold_font);
    if (look == B_FLOATING_WINDOW_LOOK) {
        font.SetSize(10);
    }
    font_height metrics;
    font.GetHeight(&metrics);
    state.high = make_color(0, 0, 0);
    state.mode = B_OP_OVER;
    BRect textClip = tab.InsetByCopy(1, 1);
    state.clip = textClip & screen.Bounds();
    float baseline = tab.top + (height + metrics.ascent - metrics.descent) / 2 + 1;
    painter::DrawString(screen, state, font, description.title.c_str(),
                        int32(description.title.size()), BPoint(box.right + 7, baseline));
}

}  // namespace server
