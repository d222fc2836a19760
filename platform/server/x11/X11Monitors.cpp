// The x11 driver's monitors: RandR's list (version 1.5 and later), read at the start
// and again whenever the X server says the screen changed (a monitor plugged in or
// out, a new layout, a new scale on a Wayland desktop, which shrinks XWayland's
// screen); the core then puts windows back on them. Without RandR the screen is one
// monitor.
#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>

#include "server/x11/X11Driver.h"

namespace server::x11 {

// On the display thread, or in the constructor before it starts.
void X11Driver::WatchMonitors() {
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    if (!XRRQueryExtension(fDisplay, &fRandrEvents, &errorBase) ||
        !XRRQueryVersion(fDisplay, &major, &minor) || major * 100 + minor < 105) {
        fRandrEvents = -1;
        return;
    }
    XRRSelectInput(fDisplay, fRoot, RRScreenChangeNotifyMask);
    ReadMonitors();
}

void X11Driver::ReadMonitors() {
    std::vector<BRect> monitors;
    int count = 0;
    if (XRRMonitorInfo* found = XRRGetMonitors(fDisplay, fRoot, True, &count)) {
        for (int i = 0; i < count; ++i) {
            const XRRMonitorInfo& m = found[i];
            if (m.width > 0 && m.height > 0) {
                monitors.emplace_back(float(m.x), float(m.y), float(m.x + m.width - 1),
                                      float(m.y + m.height - 1));
            }
        }
        XRRFreeMonitors(found);
    }
    const int screen = DefaultScreen(fDisplay);
    std::lock_guard lock(fMonitorsLock);
    fScreen = BRect(0, 0, float(DisplayWidth(fDisplay, screen) - 1),
                    float(DisplayHeight(fDisplay, screen) - 1));
    fMonitors = std::move(monitors);
}

void X11Driver::ReadWorkArea() {
    BRect area;
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // Four cardinals a desktop: x, y, width, height.
    const long desktop = fManaged ? long(fCurrentWorkspace.load(std::memory_order_relaxed)) : 0;
    if (fManaged &&
        XGetWindowProperty(fDisplay, fRoot, fAtoms.netWorkarea, desktop * 4, 4, False, XA_CARDINAL,
                           &type, &format, &items, &after, &data) == Success &&
        type == XA_CARDINAL && format == 32 && items == 4 && data) {
        const long* box = reinterpret_cast<const long*>(data);
        if (box[2] > 0 && box[3] > 0) {
            area = BRect(float(box[0]), float(box[1]), float(box[0] + box[2] - 1),
                         float(box[1] + box[3] - 1));
        }
    }
    if (data) {
        XFree(data);
    }
    std::lock_guard lock(fMonitorsLock);
    fWorkArea = area;
}

BRect X11Driver::WorkArea() const {
    std::lock_guard lock(fMonitorsLock);
    return fWorkArea.IsValid() ? fWorkArea : fScreen;
}

bool X11Driver::OnScreenChange(XEvent& event) {
    if (fRandrEvents < 0 || event.type != fRandrEvents + RRScreenChangeNotify) {
        return false;
    }
    XRRUpdateConfiguration(&event);
    const BRect screen = ScreenFrame();
    const std::vector<BRect> monitors = Monitors();
    ReadMonitors();
    if (ScreenFrame() != screen || Monitors() != monitors) {
        fEvents->MonitorsChanged();
    }
    return true;
}

BRect X11Driver::ScreenFrame() const {
    std::lock_guard lock(fMonitorsLock);
    return fScreen;
}

std::vector<BRect> X11Driver::Monitors() const {
    std::lock_guard lock(fMonitorsLock);
    return fMonitors.empty() ? std::vector<BRect>{fScreen} : fMonitors;
}

}  // namespace server::x11
