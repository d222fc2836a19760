// gallery: every platform control in each of its states in one window on the
// headless screen, written as a PNG, to look at the classic look.
//   gallery [--png OUT.png]        (default: gallery.png)
//   gallery --events [--panel-dir DIR]
// With --events it stays open on the driver VU_DRIVER names (x11 on a real
// display) for a user or a test to work it, and prints on stdout, one
// flushed line each, where its controls are and every message they send
// (see Events.h). The file panel lists DIR (default: the platform's sources).
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/Message.h"
#include "app/Messenger.h"
#include "interface/Button.h"
#include "interface/CheckBox.h"
#include "interface/ColorControl.h"
#include "interface/Slider.h"
#include "interface/StringView.h"
#include "interface/TabView.h"
#include "interface/TextControl.h"
#include "interface/Window.h"
#include "storage/Entry.h"
#include "tests/support/Robot.h"
#include "tools/gallery/Events.h"
#include "tracker/FilePanel.h"

namespace {

constexpr uint32 kPing = four_cc("ping");
constexpr uint32 kAny = gallery::kInvoked;

// Answers the ping that tells the program every earlier update has run, and
// reports what its controls send and where the focus goes (--events).
class GalleryWindow : public BWindow {
public:
    GalleryWindow(BRect frame, bool report)
        : BWindow(frame, "Controls Gallery", B_TITLED_WINDOW, 0), fReport(report) {}
    void MessageReceived(BMessage* message) override {
        if (message->what == kPing) {
            pinged.store(true);
            return;
        }
        if (fReport && gallery::report_message(message)) {
            return;
        }
        BWindow::MessageReceived(message);
    }
    void NavigateFocus(bool backward) override {
        BWindow::NavigateFocus(backward);
        if (fReport) {
            gallery::report_focus(CurrentFocus());
        }
    }
    std::atomic<bool> pinged = false;

private:
    bool fReport;
};

BSlider* prefs_slider(BRect frame, const char* name, const char* label, int32 value, bool enabled) {
    auto* slider =
        new BSlider(frame, name, label, new BMessage(kAny), 10, 150, B_HORIZONTAL, B_TRIANGLE_THUMB,
                    B_FOLLOW_LEFT | B_FOLLOW_TOP, B_WILL_DRAW | B_NAVIGABLE | B_FRAME_EVENTS);
    rgb_color fill = make_color(50, 150, 255);
    slider->SetBarColor(ui_color(B_WINDOW_TAB_COLOR));
    slider->UseFillColor(true, &fill);
    slider->SetHashMarks(B_HASH_MARKS_BOTTOM);
    slider->SetHashMarkCount(15);
    slider->SetKeyIncrementValue(1);
    slider->SetModificationMessage(new BMessage(gallery::kModified));
    slider->SetLimitLabels("1", "150");
    slider->SetValue(value);
    slider->SetEnabled(enabled);
    slider->ResizeToPreferred();
    return slider;
}

// Adds a control at the running top and moves the top below it.
template <typename Control>
Control* place(BView* parent, Control* control, float* top, bool resize = true) {
    if (resize) {
        control->ResizeToPreferred();
    }
    control->MoveTo(control->Frame().left, *top);
    parent->AddChild(control);
    *top += control->Frame().Height() + 8;
    return control;
}

BView* controls_tab(BRect frame, BView** focus) {
    auto* tab = new BView(frame, "Controls", B_FOLLOW_ALL, B_WILL_DRAW);
    float left = 10;
    float top = 8;
    BRect small(left, 0, left + 10, 10);

    place(tab, new BStringView(small, "caption", "Buttons:"), &top);
    auto* plain = new BButton(small, "plain", "Defaults", new BMessage(kAny));
    auto* def = new BButton(small, "default", "Open", new BMessage(kAny));
    auto* off = new BButton(small, "disabled", "Disabled", new BMessage(kAny));
    plain->ResizeToPreferred();
    def->MakeDefault(true);
    def->ResizeToPreferred();
    off->ResizeToPreferred();
    off->SetEnabled(false);
    float rowTop = top;
    float x = left;
    for (BButton* button : {plain, def, off}) {
        button->MoveTo(x, rowTop);
        tab->AddChild(button);
        x += button->Frame().Width() + 8;
    }
    top += def->Frame().Height() + 10;

    place(tab, new BStringView(small, "caption", "Check boxes:"), &top);
    const char* labels[] = {"Off", "On", "Disabled off", "Disabled on"};
    x = left;
    for (int i = 0; i < 4; ++i) {
        auto* box = new BCheckBox(small, labels[i], labels[i], new BMessage(kAny));
        box->ResizeToPreferred();
        box->SetValue(i % 2);
        box->SetEnabled(i < 2);
        box->MoveTo(x, top);
        tab->AddChild(box);
        x += box->Frame().Width() + 6;
    }
    top += 28;

    place(tab, new BStringView(small, "caption", "Text controls (the first has the focus):"), &top);
    auto* focused = new BTextControl(BRect(left, 0, left + 200, 10), "focused", nullptr,
                                     "/boot/home/config/settings", new BMessage(kAny));
    place(tab, focused, &top, false);
    *focus = focused;
    auto* labelled = new BTextControl(BRect(left, 0, left + 260, 10), "labelled",
                                      "Name:", "A field with a label", new BMessage(kAny));
    place(tab, labelled, &top, false);
    auto* disabled = new BTextControl(BRect(left, 0, left + 200, 10), "disabled", nullptr,
                                      "Disabled text", new BMessage(kAny));
    disabled->SetEnabled(false);
    place(tab, disabled, &top, false);
    auto* longText = new BTextControl(BRect(left, 0, left + 200, 10), "long", nullptr,
                                      "a text much wider than its field, scrolled to its end",
                                      new BMessage(kAny));
    place(tab, longText, &top, false);
    float textBottom = top + 4;

    float right = 300;
    top = 8;
    BRect wide(right, 0, right + 280, 10);
    place(tab, prefs_slider(wide, "rise", "Needle Rise Velocity  (54)", 54, true), &top, false);
    place(tab, prefs_slider(wide, "fall", "Needle Fall Velocity  (54)", 54, false), &top, false);
    auto* block = new BSlider(wide, "block", "Block thumb", new BMessage(kAny), 0, 100);
    block->SetHashMarks(B_HASH_MARKS_BOTH);
    block->SetHashMarkCount(11);
    block->SetLimitLabels("Less", "More");
    block->SetValue(30);
    block->SetModificationMessage(new BMessage(gallery::kModified));
    block->ResizeToPreferred();
    place(tab, block, &top, false);
    auto* vertical =
        new BSlider(BRect(right + 200, top, right + 270, top + 150), "vertical", "Vertical",
                    new BMessage(kAny), 0, 10, B_VERTICAL, B_TRIANGLE_THUMB);
    vertical->SetHashMarks(B_HASH_MARKS_BOTTOM);
    vertical->SetHashMarkCount(11);
    vertical->SetLimitLabels("0", "10");
    vertical->SetValue(7);
    tab->AddChild(vertical);
    auto* color =
        new BColorControl(BPoint(left, textBottom), B_CELLS_32x8, 5, "color", new BMessage(kAny));
    color->SetValue(make_color(50, 150, 255));
    tab->AddChild(color);
    auto* disabledColor =
        new BColorControl(BPoint(left, textBottom + 56), B_CELLS_32x8, 5, "disabled color");
    disabledColor->SetValue(make_color(255, 128, 0));
    disabledColor->SetEnabled(false);
    tab->AddChild(disabledColor);
    return tab;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("VU_DRIVER", "headless", 0);
    setenv("VU_SCREEN", "1110x520", 0);
    const char* out = "gallery.png";
    bool events = false;
    const char* panelDir = PLATFORM_SOURCE_DIR;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--png") == 0 && i + 1 < argc) {
            out = argv[++i];
        } else if (strcmp(argv[i], "--events") == 0) {
            events = true;
        } else if (strcmp(argv[i], "--panel-dir") == 0 && i + 1 < argc) {
            panelDir = argv[++i];
        } else {
            fprintf(stderr, "usage: gallery [--png OUT.png] | --events [--panel-dir DIR]\n");
            return 2;
        }
    }

    auto* window = new GalleryWindow(BRect(20, 40, 639, 499), events);
    auto* background = new BView(window->Bounds(), "background", B_FOLLOW_ALL, B_WILL_DRAW);
    window->AddChild(background);
    auto* tabs = new BTabView(window->Bounds().InsetByCopy(5, 5), "tabs");
    BRect content = tabs->ContainerView()->Bounds();
    BView* focus = nullptr;
    tabs->AddTab(controls_tab(content, &focus));
    tabs->TabAt(0)->SetLabel("Controls");
    tabs->AddTab(new BView(content, "Other", B_FOLLOW_ALL, B_WILL_DRAW));
    tabs->TabAt(1)->SetLabel("Appearance");
    background->AddChild(tabs);
    focus->MakeFocus(true);
    static_cast<BTextControl*>(focus)->Select(11, 17);

    // The file panel beside it; with --events its choices come to the
    // gallery window, which reports them.
    entry_ref here;
    BEntry(panelDir).GetRef(&here);
    BMessenger gallery(window);
    BFilePanel panel(B_OPEN_PANEL, events ? &gallery : nullptr, &here);
    if (panel.Window()->Lock()) {
        panel.Window()->MoveTo(660, 60);
        panel.Window()->Unlock();
    }
    panel.Show();
    window->Show();

    if (events) {
        gallery::report_layout(window, panel.Window());
        gallery::wait_for_quit_command();
        if (window->Lock()) {
            window->Quit();
        }
        return 0;
    }

    robot::Robot robot;
    bool ok = robot.WaitForWindow("Controls Gallery").has_value() &&
              robot.WaitForWindow("Open File").has_value() &&
              robot::WaitFor([&] { return window->IsActive(); });
    window->PostMessage(kPing);
    ok = ok && robot::WaitFor([&] { return window->pinged.load(); });
    if (window->Lock()) {  // the last update is on the screen once the lock is free
        window->Unlock();
    }
    std::string path = ok ? robot::Robot::Save(robot.Screen(), out) : std::string();
    if (window->Lock()) {
        window->Quit();
    }
    if (path.empty()) {
        fprintf(stderr, "gallery: could not write %s\n", out);
        return 1;
    }
    printf("%s\n", path.c_str());
    return 0;
}
