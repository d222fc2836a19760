// The wayland driver's window as the display thread knows it (private to
// the driver's files).
#pragma once

#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "server/wayland/WaylandDriver.h"

namespace server::wayland {

struct WaylandDriver::Window {
    int32 id = -1;
    WindowDescription description;  // the frame is the one the core believes
    std::shared_ptr<FrameMailbox> frames;
    WaylandDriver* driver = nullptr;

    wl_surface* surface = nullptr;
    wp_viewport* viewport = nullptr;
    wp_fractional_scale_v1* fractional = nullptr;
    // The role, while shown: one of a toplevel, a layer surface or a popup.
    xdg_surface* xdgSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    zxdg_toplevel_decoration_v1* decoration = nullptr;
    xdg_popup* popup = nullptr;
    zwlr_layer_surface_v1* layer = nullptr;

    bool shown = false;
    bool fixedSize = false;           // held at its size whatever its flags say
    // A titled window where the compositor draws no decoration: the
    // classic tab and frame drawn around the content in the same buffer.
    bool decorated = false;
    bool configured = false;          // the role's first configure was acknowledged
    bool committed = false;           // ... and a frame went to the compositor since
    bool redraw = false;              // draw the current frame again (a new scale, a buffer free)
    double preferredScale = 0;        // fractional-scale-v1's, 0 until it says
    std::vector<wl_output*> outputs;  // those it is shown on
    ShmBuffer buffers[2];
    // The screen point of the content's left top, as input on it is
    // reported: a layer surface's margins once the compositor applied them,
    // a popup's place beside its parent, a toplevel's believed corner.
    BPoint origin;
    // A layer surface's margins committed and not yet applied: the
    // compositor's answer to a sync sent after each commit says when.
    std::deque<std::pair<wl_callback*, BPoint>> pendingOrigins;
    int32 parent = -1;  // a popup's
};

}  // namespace server::wayland
