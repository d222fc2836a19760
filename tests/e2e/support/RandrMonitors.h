// Monitors laid over a test's X screen through RandR, as a desktop with several
// displays (or one that shrank) has them. They last while the object lives: the X
// server drops a client's monitors when it disconnects.
#pragma once

#include <string>
#include <vector>

namespace e2e {

class RandrMonitors {
public:
    struct Monitor {
        int x, y, width, height;
    };
    // The first monitor takes the server's one output, so that it replaces the
    // monitor the server made for it; the others show no output.
    RandrMonitors(const std::string& display, const std::vector<Monitor>& monitors);
    ~RandrMonitors();
    RandrMonitors(const RandrMonitors&) = delete;
    RandrMonitors& operator=(const RandrMonitors&) = delete;

    // The server lists exactly these monitors.
    bool Set() const { return fSet; }

private:
    void* fDisplay = nullptr;  // Display*, kept out of this header with Xlib's macros
    bool fSet = false;
};

// Shrinks the X screen to width x height, its one output showing a mode of
// that size, as XWayland's screen shrinks when the desktop doubles its scale;
// the X server tells every client that asked (RRScreenChangeNotify). Lasts
// until the server ends. False when the server refuses.
bool shrink_screen(const std::string& display, int width, int height);

}  // namespace e2e
