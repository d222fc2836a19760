// X protocol errors. Xlib's default handler ends the process on any error,
// and some errors are expected here (focus on a window the window manager
// has just unmapped, a SHM attach to a remote server), so the driver installs
// a handler that counts them instead. An ErrorTrap tells whether an error
// came between its construction and Failed() (call XSync before asking).
// Display thread only.
#pragma once

#include <X11/Xlib.h>

namespace server::x11 {

void install_error_handler();

class ErrorTrap {
public:
    explicit ErrorTrap(Display* display);
    bool Failed() const;

private:
    unsigned long fStart;
};

}  // namespace server::x11
