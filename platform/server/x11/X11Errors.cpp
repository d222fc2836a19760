#include "server/x11/X11Errors.h"

#include <atomic>

namespace server::x11 {

namespace {

// Written by the error handler, which Xlib runs on the display thread; atomic
// because a second driver (a benchmark's) may have its own display thread.
std::atomic<unsigned long> gErrorCount{0};

int count_error(Display*, XErrorEvent*) {
    gErrorCount.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

}  // namespace

void install_error_handler() {
    XSetErrorHandler(count_error);
}

ErrorTrap::ErrorTrap(Display* display) {
    XSync(display, False);  // earlier requests' errors are not ours
    fStart = gErrorCount.load(std::memory_order_relaxed);
}

bool ErrorTrap::Failed() const {
    return gErrorCount.load(std::memory_order_relaxed) != fStart;
}

}  // namespace server::x11
