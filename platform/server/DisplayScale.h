// How much larger a program's borderless windows are drawn when the user
// did not say: the display's own hint of its pixel density, as desktops
// give it. GDK_SCALE, when set to a whole number, wins; otherwise Xft.dpi in
// the screen's X resources over the 96 of a plain screen, down to a quarter
// and at most twice: 120 gives 1.25, 144 1.5, 168 1.75, 192 and more 2.
#pragma once

#include <string>

#include "support/SupportDefs.h"

namespace server {

// Xft.dpi in an X resource database given as text (the RESOURCE_MANAGER
// property's), read as Xlib's resource manager reads it; 0 when it is not
// there or is not a positive number.
double xft_dpi(const std::string& resources);

// The scale for gdkScale (the GDK_SCALE variable, null when unset) and an
// Xft.dpi (0: none): 1 to 4, in quarters.
float default_window_scale(const char* gdkScale, double xftDpi);

}  // namespace server
