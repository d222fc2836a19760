// prefs_layout: where the preferences window's controls are, from the real
// window built on the headless screen, so an end-to-end test can aim the
// real pointer at them on an X server. The window is built from the record
// in the given settings file (a fresh one holds the defaults), exactly as the
// meter builds it. Prints, in window coordinates, one line each:
//   tab INDEX L T R B          the tab view's tabs
//   frame NAME L T R B         every control of the window and both tabs
//   thumb NAME L T R B         a slider's thumb
//   at NAME VALUE X Y          where a slider's thumb centre sits at VALUE
//                              (one line per --at NAME VALUE)
//   prefs_layout --settings FILE [--at NAME VALUE]...
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "interface/Slider.h"
#include "interface/TabView.h"
#include "prefs/VUPrefs.h"
#include "prefs/VUPrefsWindow.h"
#include "storage/Entry.h"

namespace {

BRect in_window(const BView* view, BRect rect) {
    BRect screen = view->ConvertToScreen(rect);
    BPoint origin = view->Window()->Frame().LeftTop();
    screen.OffsetBy(-origin.x, -origin.y);
    return screen;
}

void print_rect(const std::string& prefix, BRect r) {
    printf("%s %g %g %g %g\n", prefix.c_str(), r.left, r.top, r.right, r.bottom);
}

void print_controls(BView* view, const std::vector<std::pair<std::string, int32>>& at) {
    if (auto* control = dynamic_cast<BControl*>(view)) {
        print_rect(std::string("frame ") + control->Name(), in_window(control, control->Bounds()));
        if (auto* slider = dynamic_cast<BSlider*>(control)) {
            print_rect(std::string("thumb ") + slider->Name(),
                       in_window(slider, slider->ThumbFrame()));
            for (const auto& [name, value] : at) {
                if (name != slider->Name()) {
                    continue;
                }
                int32 kept = slider->Value();
                slider->SetValue(value);
                BRect thumb = in_window(slider, slider->ThumbFrame());
                slider->SetValue(kept);
                printf("at %s %d %g %g\n", name.c_str(), int(value), (thumb.left + thumb.right) / 2,
                       (thumb.top + thumb.bottom) / 2);
            }
        }
    }
    for (int32 i = 0; i < view->CountChildren(); ++i) {
        print_controls(view->ChildAt(i), at);
    }
}

}  // namespace

int main(int argc, char** argv) {
    setenv("VU_DRIVER", "headless", 1);
    const char* settings = nullptr;
    std::vector<std::pair<std::string, int32>> at;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--settings") == 0 && i + 1 < argc) {
            settings = argv[++i];
        } else if (strcmp(argv[i], "--at") == 0 && i + 2 < argc) {
            at.emplace_back(argv[i + 1], atoi(argv[i + 2]));
            i += 2;
        } else {
            settings = nullptr;
            break;
        }
    }
    if (!settings) {
        fprintf(stderr, "usage: prefs_layout --settings FILE [--at NAME VALUE]...\n");
        return 2;
    }
    VUPrefs prefs{BEntry(settings)};
    auto* window = new VUPrefsWindow(BRect(100, 100, 101, 101), prefs);
    if (!window->Lock()) {
        return 1;
    }
    auto* tabs = dynamic_cast<BTabView*>(window->FindView("tab_view"));
    if (!tabs) {
        fprintf(stderr, "prefs_layout: no tab view\n");
        return 1;
    }
    for (int32 i = 0; i < tabs->CountTabs(); ++i) {
        print_rect("tab " + std::to_string(i), in_window(tabs, tabs->TabFrame(i)));
    }
    for (int32 i = 0; i < tabs->CountTabs(); ++i) {
        tabs->Select(i);
        for (int32 child = 0; child < window->CountChildren(); ++child) {
            print_controls(window->ChildAt(child), at);
        }
    }
    tabs->Select(0);
    window->Quit();
    return 0;
}
