#include "tests/e2e/support/RandrMonitors.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstring>

namespace e2e {

RandrMonitors::RandrMonitors(const std::string& name, const std::vector<Monitor>& monitors) {
    Display* display = XOpenDisplay(name.c_str());
    fDisplay = display;
    if (!display || monitors.empty()) {
        return;
    }
    Window root = DefaultRootWindow(display);
    XRRScreenResources* resources = XRRGetScreenResources(display, root);
    if (!resources || resources->noutput < 1) {
        XRRFreeScreenResources(resources);
        return;
    }
    for (size_t i = 0; i < monitors.size(); ++i) {
        const Monitor& m = monitors[i];
        XRRMonitorInfo* info = XRRAllocateMonitor(display, i == 0 ? 1 : 0);
        std::string monitorName = "test-" + std::to_string(i);
        info->name = XInternAtom(display, monitorName.c_str(), False);
        info->primary = i == 0;
        info->x = m.x;
        info->y = m.y;
        info->width = m.width;
        info->height = m.height;
        info->mwidth = m.width / 4;  // millimetres: any size will do
        info->mheight = m.height / 4;
        if (i == 0) {
            info->outputs[0] = resources->outputs[0];
        }
        XRRSetMonitor(display, root, info);
        XFree(info);
    }
    XRRFreeScreenResources(resources);
    int count = 0;
    XRRMonitorInfo* listed = XRRGetMonitors(display, root, True, &count);
    fSet = count == int(monitors.size());
    XRRFreeMonitors(listed);
}

RandrMonitors::~RandrMonitors() {
    if (fDisplay) {
        XCloseDisplay(static_cast<Display*>(fDisplay));
    }
}

bool shrink_screen(const std::string& name, int width, int height) {
    Display* display = XOpenDisplay(name.c_str());
    if (!display) {
        return false;
    }
    Window root = DefaultRootWindow(display);
    XRRScreenResources* resources = XRRGetScreenResources(display, root);
    bool done = false;
    if (resources && resources->ncrtc > 0 && resources->noutput > 0) {
        std::string modeName = std::to_string(width) + "x" + std::to_string(height) + "-test";
        XRRModeInfo mode = {};
        mode.width = unsigned(width);
        mode.height = unsigned(height);
        mode.hTotal = unsigned(width);
        mode.vTotal = unsigned(height);
        mode.dotClock = 60ul * unsigned(width) * unsigned(height);
        mode.name = modeName.data();
        mode.nameLength = unsigned(modeName.size());
        RRMode id = XRRCreateMode(display, root, &mode);
        XRRAddOutputMode(display, resources->outputs[0], id);
        done = XRRSetCrtcConfig(display, resources, resources->crtcs[0], CurrentTime, 0, 0, id,
                                RR_Rotate_0, resources->outputs, 1) == RRSetConfigSuccess;
        if (done) {
            // Millimetres at 96 dots an inch.
            XRRSetScreenSize(display, root, width, height, width * 254 / 960, height * 254 / 960);
        }
        XSync(display, False);
    }
    if (resources) {
        XRRFreeScreenResources(resources);
    }
    XCloseDisplay(display);
    return done;
}

}  // namespace e2e
