#include "prefs/AppearView.h"

#include <algorithm>
#include <cmath>

#include "app/Message.h"
#include "interface/Button.h"
#include "interface/CheckBox.h"
#include "interface/Font.h"
#include "interface/StringView.h"
#include "interface/TextControl.h"
#include "prefs/PrefsMessages.h"

namespace {

constexpr uint32 kFollowLeftTop = B_FOLLOW_LEFT | B_FOLLOW_TOP;
constexpr uint32 kFollowRightTop = B_FOLLOW_RIGHT | B_FOLLOW_TOP;
constexpr uint32 kPlainFlags = B_WILL_DRAW;
constexpr uint32 kControlFlags = B_WILL_DRAW | B_NAVIGABLE;

constexpr const char* kBackCaption = "Background Image:";
constexpr const char* kFrontCaption = "Foreground Image:";

}  // namespace

AppearView::AppearView()
    : BView(BRect(0, 0, 10, 10), "AppearTabView", kFollowLeftTop, kPlainFlags) {
    SetViewColor(ui_color(B_PANEL_BACKGROUND_COLOR));

    font_height metrics;
    be_plain_font->GetHeight(&metrics);
    const float h = metrics.ascent + metrics.descent;
    const float line = std::trunc(h) + 0.9f;
    const float wp = be_plain_font->StringWidth(path_template);

    // preferred_height is the running height U; every row starts 5 below it.
    auto top = [this] { return preferred_height + 5; };
    auto widen = [this](float w) { preferred_width = std::max(preferred_width, w); };
    auto preferred = [](BView* view, float* w, float* h) { view->GetPreferredSize(w, h); };

    auto caption = [&](const char* name, const char* text) {
        float w = be_plain_font->StringWidth(text);
        float t = top();
        auto* label = new BStringView(BRect(5, t, std::trunc(w) + 0.9f, t + line), name, text,
                                      kFollowLeftTop, kPlainFlags);
        AddChild(label);
        preferred_height += h + 5;
        widen(w);
        return label;
    };
    auto file_row = [&](const char* fieldName, uint32 nameWhat, const char* buttonName,
                        uint32 selectWhat, BTextControl** field, BButton** button) {
        float t = top();
        *field = new BTextControl(BRect(5, t, wp, t + line), fieldName, nullptr, "",
                                  new BMessage(nameWhat), kFollowLeftTop, kControlFlags);
        AddChild(*field);
        *button = new BButton(BRect(wp, t, 1, t + line), buttonName, "Select",
                              new BMessage(selectWhat), kFollowRightTop, kControlFlags);
        AddChild(*button);
        float bw = 0;
        float bh = 0;
        preferred(*button, &bw, &bh);
        preferred_height += bh + 5;
        widen(wp + bw);
    };
    auto check_box = [&](const char* name, const char* label, uint32 what) {
        float t = top();
        auto* box = new BCheckBox(BRect(5, t, 1, t + 1), name, label, new BMessage(what),
                                  kFollowLeftTop, kControlFlags);
        AddChild(box);
        float cw = 0;
        float ch = 0;
        preferred(box, &cw, &ch);
        preferred_height += ch + 5;
        widen(cw);
        return box;
    };

    back_file_label = caption("BackFileLabel", kBackCaption);
    file_row("BackFileEntry", BACK_NAME_MSG, "BackSelectButton", BACK_SELECT_MSG, &back_file_field,
             &back_select_button);
    front_file_label = caption("FrontFileLabel", kFrontCaption);
    file_row("FrontFileEntry", FRONT_NAME_MSG, "FrontSelectButton", FRONT_SELECT_MSG,
             &front_file_field, &front_select_button);

    // The colour button's width does not widen the tab: ResizeTo gives it the
    // Select buttons' size, or its own width where its label needs more.
    float t = top();
    color_select_button =
        new BButton(BRect(5, t, 1, t + 1), "ColorSelectButton", "Needle Color",
                    new BMessage(COLOR_SELECT_MSG), kFollowRightTop, kControlFlags);
    AddChild(color_select_button);
    float bw = 0;
    float bh = 0;
    preferred(color_select_button, &bw, &bh);
    preferred_height += bh + 5;

    default_back_box = check_box("DefaultBackBox", "Use Default Background", DEFAULT_BACK_MSG);
    default_front_box = check_box("DefaultFrontBox", "Use Default Foreground", DEFAULT_FRONT_MSG);
    white_transparent_box =
        check_box("WhiteTransparentBox", "Use White as Transparent", WHITE_TRANSPARENT_MSG);

    preferred_width += 10;
    preferred_height += 10;
}

AppearView::~AppearView() = default;

void AppearView::AttachedToWindow() {
    BView::AttachedToWindow();
    ResizeTo(preferred_width, preferred_height);
}

void AppearView::GetPreferredSize(float* width, float* height) {
    *width = preferred_width;
    *height = preferred_height;
}

void AppearView::ResizeTo(float width, float height) {
    // The buttons follow the right edge, and the platform moves such children
    // when their parent is resized; the tab keeps every control where
    // construction put it, so the buttons are put back.
    BButton* buttons[] = {back_select_button, front_select_button, color_select_button};
    BPoint placed[3];
    for (int i = 0; i < 3; ++i) {
        placed[i] = buttons[i]->Frame().LeftTop();
    }
    BView::ResizeTo(width, height);
    for (int i = 0; i < 3; ++i) {
        buttons[i]->MoveTo(placed[i]);
    }

    float w = 0;
    float h = 0;
    for (BStringView* caption : {back_file_label, front_file_label}) {
        caption->GetPreferredSize(&w, &h);
        caption->ResizeTo(width, h);
    }
    float bw = 0;
    float bh = 0;
    back_select_button->GetPreferredSize(&bw, &bh);
    for (BButton* button : buttons) {
        button->ResizeTo(bw, bh);
    }
    // The colour button is as wide as its own label needs where that is more
    // than the Select buttons' width: at their width "Needle Color" ran into
    // its border. It still does not widen the tab.
    float cw = 0;
    color_select_button->GetPreferredSize(&cw, nullptr);
    if (cw > bw) {
        color_select_button->ResizeTo(cw, bh);
    }
    for (BCheckBox* box : {default_back_box, default_front_box, white_transparent_box}) {
        box->GetPreferredSize(&w, &h);
        box->ResizeTo(width, h);
    }
    preferred_width = width;
    preferred_height = height;
}
