// The bootstrap table of display drivers, in the order they are tried when
// $VU_DRIVER names none. A driver's create() returns null when it cannot run
// (the wayland one without a compositor, the x11 one when $DISPLAY does not
// open); headless always can.
#include "server/Driver.h"

#include <cstdlib>
#include <cstring>

namespace server {

Driver* create_headless_driver(DisplayEvents* events);
Driver* create_x11_driver(DisplayEvents* events);
Driver* create_wayland_driver(DisplayEvents* events);

namespace {

// A Wayland desktop runs programs with $WAYLAND_DISPLAY set (and $DISPLAY
// too, for XWayland): its own driver comes first there, unless the user
// asks for x11 by name ($VU_DRIVER, vuplay --x11).
Driver* create_wayland_if_asked(DisplayEvents* events) {
    const char* display = getenv("WAYLAND_DISPLAY");
    const char* named = getenv("VU_DRIVER");
    const bool asked = (display && *display) || (named && strcmp(named, "wayland") == 0);
    return asked ? create_wayland_driver(events) : nullptr;
}

}  // namespace

const std::vector<DriverBootstrap>& driver_table() {
    static const std::vector<DriverBootstrap> table = {
        {"wayland", create_wayland_if_asked},
        {"x11", create_x11_driver},
        {"headless", create_headless_driver},
    };
    return table;
}

}  // namespace server
