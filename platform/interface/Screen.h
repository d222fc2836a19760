// BScreen: the screen the windows are on, as the window server sees it.
#pragma once

#include "interface/Rect.h"

class BWindow;

class BScreen {
public:
    BScreen() = default;
    explicit BScreen(BWindow*) {}

    bool IsValid() const { return true; }
    // The whole screen, (0, 0) at its top left.
    BRect Frame() const;
};
