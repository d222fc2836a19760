#include "tools/gallery/Events.h"

#include <cstdarg>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

#include "app/AppDefs.h"
#include "app/Message.h"
#include "interface/ColorControl.h"
#include "interface/Slider.h"
#include "interface/TextControl.h"
#include "interface/Window.h"
#include "storage/Entry.h"
#include "storage/Path.h"
#include "tracker/FileListView.h"

namespace gallery {

namespace {

std::mutex gPrintLock;  // one line at a time from the main and window threads

void say(const char* format, ...) {
    std::lock_guard lock(gPrintLock);
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    printf("\n");
    fflush(stdout);
}

// A view's rectangle in its window's coordinates.
BRect in_window(const BView* view, BRect rect) {
    BRect screen = view->ConvertToScreen(rect);
    BPoint origin = view->Window()->Frame().LeftTop();
    screen.OffsetBy(-origin.x, -origin.y);
    return screen;
}

void say_rect(const std::string& prefix, BRect r) {
    say("%s %g %g %g %g", prefix.c_str(), r.left, r.top, r.right, r.bottom);
}

void report_controls(const char* tag, BView* view) {
    if (auto* control = dynamic_cast<BControl*>(view)) {
        say_rect(std::string("frame ") + tag + " " + control->Name(),
                 in_window(control, control->Bounds()));
        if (auto* slider = dynamic_cast<BSlider*>(control)) {
            say_rect(std::string("thumb ") + slider->Name(),
                     in_window(slider, slider->ThumbFrame()));
        }
    }
    for (int32 i = 0; i < view->CountChildren(); ++i) {
        report_controls(tag, view->ChildAt(i));
    }
}

void report_window(const char* tag, BWindow* window) {
    if (!window->Lock()) {
        return;
    }
    say("window %s %g %g", tag, window->Frame().left, window->Frame().top);
    for (int32 i = 0; i < window->CountChildren(); ++i) {
        report_controls(tag, window->ChildAt(i));
    }
    if (auto* list = dynamic_cast<FileListView*>(window->FindView("FileList"))) {
        for (int32 i = 0; i < 4; ++i) {
            say_rect("row " + std::to_string(i), in_window(list, list->RowFrame(i)));
        }
    }
    window->Unlock();
}

}  // namespace

void report_layout(BWindow* gallery, BWindow* panel) {
    report_window("gallery", gallery);
    report_window("panel", panel);
    say("ready");
}

bool report_message(BMessage* message) {
    if (message->what == B_REFS_RECEIVED) {
        entry_ref ref;
        for (int32 i = 0; message->FindRef("refs", i, &ref) == B_OK; ++i) {
            BEntry entry(&ref);
            BPath path(&entry);
            say("refs %s", path.Path() ? path.Path() : "?");
        }
        return true;
    }
    if (message->what != kInvoked && message->what != kModified) {
        return false;
    }
    void* pointer = nullptr;
    message->FindPointer("source", &pointer);
    auto* control = static_cast<BControl*>(pointer);
    if (!control) {
        return true;
    }
    std::string line = std::string(message->what == kInvoked ? "invoked " : "modified ") +
                       control->Name() + " " + std::to_string(control->Value());
    if (auto* text = dynamic_cast<BTextControl*>(control)) {
        line += std::string(" text=") + text->Text();
    }
    if (auto* color = dynamic_cast<BColorControl*>(control)) {
        rgb_color c = color->ValueAsColor();
        line += " rgb=" + std::to_string(c.red) + "," + std::to_string(c.green) + "," +
                std::to_string(c.blue);
    }
    say("%s", line.c_str());
    return true;
}

void report_focus(BView* focus) {
    say("focus %s", focus ? focus->Name() : "none");
}

void wait_for_quit_command() {
    std::string line;
    while (std::getline(std::cin, line) && line != "quit") {
    }
}

}  // namespace gallery
