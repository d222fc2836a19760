// Window decoration in the classic look, drawn by screens that have no window
// manager of their own (the headless one) and by the wayland driver where
// the compositor draws none: a yellow tab carrying the title above the
// top-left corner and a grey frame around the content.
#pragma once

#include "interface/Painter.h"
#include "server/Driver.h"

namespace server {

bool is_floating_feel(window_feel feel);

// The decoration's outer edge around a content frame (the frame itself for
// borderless windows).
BRect decorated_frame(const WindowDescription& description);

// The tab above the frame and the close box in it, in screen coordinates;
// invalid rectangles where the look has none (or the window cannot be
// closed).
BRect decoration_tab(const WindowDescription& description);
BRect decoration_close_box(const WindowDescription& description);

// Draws the tab and frame of the window around its content frame; the
// content is drawn over it afterwards. Active windows have a yellow tab,
// inactive ones a grey one.
void draw_decoration(const PixelSpan& screen, const WindowDescription& description, bool active);

}  // namespace server
