// ColorWin: the small floating "Needle Color" window with one colour picker.
// Every colour the user picks goes to the parent (the preferences window) as
// NEEDLE_COLOR_MSG with int16 "red", "green", "blue"; every way out through
// Quit posts COLOR_CLOSED_MSG to the parent, which forgets the window then.
//
// Threads: MessageReceived and a user's Quit run on this window's own
// thread. The parent may quit it from its own thread, holding this window's
// lock. Messages to the parent are posted through a messenger, so a parent
// that is already gone is never touched.
#pragma once

#include "app/Messenger.h"
#include "interface/GraphicsDefs.h"
#include "interface/Window.h"

class BColorControl;

class ColorWin : public BWindow {
public:
    // Builds and shows the window at frame's left-top corner, as large as the
    // picker wants, the picker set to color (its alpha is dropped).
    ColorWin(BRect frame, BWindow* parent, rgb_color color);
    ~ColorWin() override;

    void MessageReceived(BMessage* message) override;
    void Quit() override;

    BWindow* parent_window;
    BColorControl* color_control = nullptr;

private:
    BMessenger fParent;  // parent_window, taken while it surely lives
};
