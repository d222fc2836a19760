// The wayland driver's windows on the display thread: the roles that give
// each kind of window its behaviour (layer surface, toplevel, popup), their
// configure events, drawing the frames at the output's scale, and moves.
#include <wayland-client.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "fractional-scale-v1-client.h"
#include "server/Decoration.h"
#include "server/wayland/WaylandWindow.h"
#include "viewporter-client.h"
#include "wlr-layer-shell-unstable-v1-client.h"
#include "xdg-decoration-unstable-v1-client.h"
#include "xdg-shell-client.h"

namespace server::wayland {

namespace {

// Matches the desktop entry's StartupWMClass, as the x11 driver's class does.
constexpr const char* kAppId = "vu-meter";
constexpr const char* kLayerNamespace = "vu-meter";

using Window = WaylandDriver::Window;

Window* window_of(void* data) {
    return static_cast<Window*>(data);
}

void on_xdg_surface_configure(void* data, xdg_surface*, uint32_t serial) {
    Window* window = window_of(data);
    window->driver->OnXdgSurfaceConfigure(*window, serial);
}
const xdg_surface_listener kXdgSurfaceListener = {on_xdg_surface_configure};

void on_toplevel_configure(void* data, xdg_toplevel*, int32_t width, int32_t height, wl_array*) {
    Window* window = window_of(data);
    window->driver->OnToplevelConfigure(*window, width, height);
}
void on_toplevel_close(void* data, xdg_toplevel*) {
    Window* window = window_of(data);
    window->driver->OnToplevelClose(*window);
}
// configure_bounds and wm_capabilities come with versions 4 and 5 of
// xdg_wm_base, which is bound at 2.
const xdg_toplevel_listener kToplevelListener = {on_toplevel_configure, on_toplevel_close, nullptr,
                                                 nullptr};

void on_popup_configure(void* data, xdg_popup*, int32_t x, int32_t y, int32_t, int32_t) {
    Window* window = window_of(data);
    window->driver->OnPopupConfigure(*window, x, y);
}
void on_popup_done(void* data, xdg_popup*) {
    Window* window = window_of(data);
    window->driver->OnPopupDone(*window);
}
void on_popup_repositioned(void*, xdg_popup*, uint32_t) {}
const xdg_popup_listener kPopupListener = {on_popup_configure, on_popup_done,
                                           on_popup_repositioned};

void on_layer_configure(void* data, zwlr_layer_surface_v1*, uint32_t serial, uint32_t width,
                        uint32_t height) {
    Window* window = window_of(data);
    window->driver->OnLayerConfigure(*window, serial, width, height);
}
void on_layer_closed(void* data, zwlr_layer_surface_v1*) {
    Window* window = window_of(data);
    window->driver->OnLayerClosed(*window);
}
const zwlr_layer_surface_v1_listener kLayerListener = {on_layer_configure, on_layer_closed};

void on_preferred_scale(void* data, wp_fractional_scale_v1*, uint32_t scale) {
    Window* window = window_of(data);
    window->driver->OnPreferredScale(*window, double(scale) / 120.0);
}
const wp_fractional_scale_v1_listener kFractionalListener = {on_preferred_scale};

void on_surface_enter(void* data, wl_surface*, wl_output* output) {
    Window* window = window_of(data);
    window->driver->OnSurfaceOutput(*window, output, true);
}
void on_surface_leave(void* data, wl_surface*, wl_output* output) {
    Window* window = window_of(data);
    window->driver->OnSurfaceOutput(*window, output, false);
}
const wl_surface_listener kSurfaceListener = {on_surface_enter, on_surface_leave};

void on_origin_applied(void* data, wl_callback* callback, uint32_t) {
    Window* window = window_of(data);
    window->driver->OnOriginApplied(*window, callback);
}
const wl_callback_listener kOriginListener = {on_origin_applied};

bool is_layer_window(const WindowDescription& description) {
    return description.look == B_NO_BORDER_WINDOW_LOOK && !description.popup &&
           description.parent < 0;
}

}  // namespace

WaylandDriver::Window* WaylandDriver::Find(int32 id) {
    auto it = fWindows.find(id);
    return it == fWindows.end() ? nullptr : it->second.get();
}

WaylandDriver::Window* WaylandDriver::FindSurface(wl_surface* surface) {
    for (auto& [id, window] : fWindows) {
        if (window->surface == surface) {
            return window.get();
        }
    }
    return nullptr;
}

void WaylandDriver::DoCreate(int32 id, const WindowDescription& description,
                             std::shared_ptr<FrameMailbox> frames) {
    auto window = std::make_unique<Window>();
    window->id = id;
    window->description = description;
    window->frames = std::move(frames);
    window->driver = this;
    window->origin = description.frame.LeftTop();
    window->surface = wl_compositor_create_surface(fCompositor);
    wl_surface_add_listener(window->surface, &kSurfaceListener, window.get());
    if (fViewporter) {
        window->viewport = wp_viewporter_get_viewport(fViewporter, window->surface);
    }
    if (fFractionalScale) {
        window->fractional =
            wp_fractional_scale_manager_v1_get_fractional_scale(fFractionalScale, window->surface);
        wp_fractional_scale_v1_add_listener(window->fractional, &kFractionalListener, window.get());
    }
    fWindows[id] = std::move(window);
}

void WaylandDriver::DoDestroy(int32 id) {
    Window* window = Find(id);
    if (!window) {
        return;
    }
    Release(*window);
    for (int32* which :
         {&fPointerWindow, &fKeyboardWindow, &fPressWindow, &fCompositorMove, &fLastInput}) {
        if (*which == id) {
            *which = -1;
        }
    }
    fWindows.erase(id);
}

// Every proxy of the window, and its buffers.
void WaylandDriver::Release(Window& window) {
    DropRoles(window);
    for (ShmBuffer& buffer : window.buffers) {
        buffer.Destroy();
    }
    if (window.fractional) {
        wp_fractional_scale_v1_destroy(window.fractional);
        window.fractional = nullptr;
    }
    if (window.viewport) {
        wp_viewport_destroy(window.viewport);
        window.viewport = nullptr;
    }
    if (window.surface) {
        wl_surface_destroy(window.surface);
        window.surface = nullptr;
    }
}

// A Wayland surface is shown by giving it a role and a buffer, and hidden by
// taking them away: the role is made anew each time it is shown.
void WaylandDriver::DoShow(int32 id, bool shown) {
    Window* window = Find(id);
    if (!window || window->shown == shown) {
        return;
    }
    window->shown = shown;
    if (shown) {
        MakeRoles(*window);
    } else {
        DropRoles(*window);
    }
}

void WaylandDriver::MakeRoles(Window& window) {
    window.configured = false;
    if (window.description.popup) {
        MakePopup(window);
    } else if (fLayerShell && is_layer_window(window.description)) {
        MakeLayerSurface(window);
    } else {
        MakeToplevel(window);
    }
    wl_surface_commit(window.surface);  // no buffer: asks for the first configure
}

void WaylandDriver::DropRoles(Window& window) {
    for (auto& [callback, origin] : window.pendingOrigins) {
        wl_callback_destroy(callback);
    }
    window.pendingOrigins.clear();
    if (window.decoration) {
        zxdg_toplevel_decoration_v1_destroy(window.decoration);
        window.decoration = nullptr;
    }
    if (window.toplevel) {
        xdg_toplevel_destroy(window.toplevel);
        window.toplevel = nullptr;
    }
    if (window.popup) {
        xdg_popup_destroy(window.popup);
        window.popup = nullptr;
    }
    if (window.xdgSurface) {
        xdg_surface_destroy(window.xdgSurface);
        window.xdgSurface = nullptr;
    }
    if (window.layer) {
        zwlr_layer_surface_v1_destroy(window.layer);
        window.layer = nullptr;
    }
    if (window.surface) {
        wl_surface_attach(window.surface, nullptr, 0, 0);
        wl_surface_commit(window.surface);
    }
    window.configured = false;
    window.committed = false;
    if (fCompositorMove == window.id) {
        fCompositorMove = -1;
    }
}

void WaylandDriver::MakeToplevel(Window& window) {
    window.xdgSurface = xdg_wm_base_get_xdg_surface(fWmBase, window.surface);
    xdg_surface_add_listener(window.xdgSurface, &kXdgSurfaceListener, &window);
    window.toplevel = xdg_surface_get_toplevel(window.xdgSurface);
    xdg_toplevel_add_listener(window.toplevel, &kToplevelListener, &window);
    xdg_toplevel_set_title(window.toplevel, window.description.title.c_str());
    xdg_toplevel_set_app_id(window.toplevel, kAppId);
    Window* parent = Find(window.description.parent);
    if (parent && parent->toplevel) {
        xdg_toplevel_set_parent(window.toplevel, parent->toplevel);
    }
    // A dialog of a layer surface can name no parent: held at its size, it
    // floats all the same where windows are tiled (sway floats a window of
    // fixed size, or one with a parent).
    window.fixedSize = parent && !parent->toplevel;
    // Where the compositor draws no decoration (GNOME, weston) a window with a
    // title draws the classic one itself; VU_WAYLAND_DECORATIONS=client asks
    // for it everywhere.
    const char* asked = getenv("VU_WAYLAND_DECORATIONS");
    const bool ours = !fDecorations || (asked && strcmp(asked, "client") == 0);
    window.decorated = ours && window.description.look != B_NO_BORDER_WINDOW_LOOK;
    SetSizeLimits(window);
    if (fDecorations && !window.decorated) {
        window.decoration =
            zxdg_decoration_manager_v1_get_toplevel_decoration(fDecorations, window.toplevel);
        const bool borderless = window.description.look == B_NO_BORDER_WINDOW_LOOK;
        zxdg_toplevel_decoration_v1_set_mode(
            window.decoration, borderless ? ZXDG_TOPLEVEL_DECORATION_V1_MODE_CLIENT_SIDE
                                          : ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    }
    window.origin = window.description.frame.LeftTop();
}

// A fixed size is told as equal limits, which also makes tiling compositors
// float the window.
void WaylandDriver::SetSizeLimits(Window& window) {
    if (!window.toplevel) {
        return;
    }
    const uint32 flags = window.description.flags;
    const int32 width = LogicalWidth(window);
    const int32 height = LogicalHeight(window);
    const bool fixedWidth = window.fixedSize || (flags & (B_NOT_RESIZABLE | B_NOT_H_RESIZABLE));
    const bool fixedHeight = window.fixedSize || (flags & (B_NOT_RESIZABLE | B_NOT_V_RESIZABLE));
    xdg_toplevel_set_min_size(window.toplevel, fixedWidth ? width : 0, fixedHeight ? height : 0);
    xdg_toplevel_set_max_size(window.toplevel, fixedWidth ? width : 0, fixedHeight ? height : 0);
}

void WaylandDriver::MakeLayerSurface(Window& window) {
    window.layer = zwlr_layer_shell_v1_get_layer_surface(
        fLayerShell, window.surface, nullptr, ZWLR_LAYER_SHELL_V1_LAYER_TOP, kLayerNamespace);
    zwlr_layer_surface_v1_add_listener(window.layer, &kLayerListener, &window);
    zwlr_layer_surface_v1_set_size(window.layer, uint32(LogicalWidth(window)),
                                   uint32(LogicalHeight(window)));
    zwlr_layer_surface_v1_set_anchor(
        window.layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
    zwlr_layer_surface_v1_set_exclusive_zone(window.layer, -1);  // over panels too, where put
    // On demand (version 4): a click gives it the keyboard, so its shortcuts
    // work, and it never holds the keyboard otherwise.
    if (fLayerShellVersion >= 4) {
        zwlr_layer_surface_v1_set_keyboard_interactivity(
            window.layer, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_ON_DEMAND);
    }
    window.pendingOrigins.clear();
    window.origin = window.description.frame.LeftTop();
    SetMargins(window);
}

// The margins from the output's top left corner are the window's place; the
// compositor applies them with the next commit.
void WaylandDriver::SetMargins(Window& window) {
    const BRect screen = ScreenFrame();
    const BPoint at = window.description.frame.LeftTop();
    zwlr_layer_surface_v1_set_margin(window.layer, ToLogical(at.y - screen.top), 0, 0,
                                     ToLogical(at.x - screen.left));
}

void WaylandDriver::MakePopup(Window& window) {
    Window* parent = Find(fLastInput);
    if (!parent || (!parent->xdgSurface && !parent->layer)) {
        parent = nullptr;
        for (auto& [id, candidate] : fWindows) {
            if (!candidate->description.popup && (candidate->xdgSurface || candidate->layer)) {
                parent = candidate.get();
                break;
            }
        }
    }
    window.xdgSurface = xdg_wm_base_get_xdg_surface(fWmBase, window.surface);
    xdg_surface_add_listener(window.xdgSurface, &kXdgSurfaceListener, &window);
    if (!parent) {
        // Nothing of ours is shown to hang it on: a toplevel of its own.
        window.toplevel = xdg_surface_get_toplevel(window.xdgSurface);
        xdg_toplevel_add_listener(window.toplevel, &kToplevelListener, &window);
        return;
    }
    window.parent = parent->id;
    const BPoint at = window.description.frame.LeftTop() - parent->origin;
    xdg_positioner* positioner = xdg_wm_base_create_positioner(fWmBase);
    xdg_positioner_set_size(positioner, LogicalWidth(window), LogicalHeight(window));
    xdg_positioner_set_anchor_rect(positioner, ToLogical(at.x), ToLogical(at.y), 1, 1);
    xdg_positioner_set_anchor(positioner, XDG_POSITIONER_ANCHOR_TOP_LEFT);
    xdg_positioner_set_gravity(positioner, XDG_POSITIONER_GRAVITY_BOTTOM_RIGHT);
    xdg_positioner_set_constraint_adjustment(positioner,
                                             XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_X |
                                                 XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_Y |
                                                 XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_FLIP_Y);
    window.popup = xdg_surface_get_popup(window.xdgSurface,
                                         parent->layer ? nullptr : parent->xdgSurface, positioner);
    xdg_positioner_destroy(positioner);
    xdg_popup_add_listener(window.popup, &kPopupListener, &window);
    if (parent->layer) {
        zwlr_layer_surface_v1_get_popup(parent->layer, window.popup);
    }
    if (fSeat && fLastSerial) {
        xdg_popup_grab(window.popup, fSeat, fLastSerial);
    }
    window.origin = window.description.frame.LeftTop();
}

void WaylandDriver::OnXdgSurfaceConfigure(Window& window, uint32 serial) {
    xdg_surface_ack_configure(window.xdgSurface, serial);
    window.configured = true;
    window.redraw = true;
}

// The size asked for (0 when it is the client's to choose) is not taken: a
// window keeps the size the program gives it, as the compositor allows.
void WaylandDriver::OnToplevelConfigure(Window&, int32, int32) {}

void WaylandDriver::OnToplevelClose(Window& window) {
    fEvents->WindowCloseRequested(window.id);
}

void WaylandDriver::OnLayerConfigure(Window& window, uint32 serial, uint32, uint32) {
    zwlr_layer_surface_v1_ack_configure(window.layer, serial);
    window.configured = true;
    window.redraw = true;
}

// The compositor took the output away: the window is shown again, on the
// one left.
void WaylandDriver::OnLayerClosed(Window& window) {
    DropRoles(window);
    MakeRoles(window);
}

// Where the compositor put the popup beside its parent (moved to stay on
// the screen, perhaps): the menu hears of its real place.
void WaylandDriver::OnPopupConfigure(Window& window, int32 x, int32 y) {
    Window* parent = Find(window.parent);
    if (!parent) {
        return;
    }
    const BPoint at = parent->origin + BPoint(float(x * fScreenScale), float(y * fScreenScale));
    window.origin = at;
    if (at != window.description.frame.LeftTop()) {
        window.description.frame.OffsetTo(at);
        fEvents->WindowMoved(window.id, at);
    }
}

// A click outside, or the compositor's own reasons: the menu closes.
void WaylandDriver::OnPopupDone(Window&) {
    fEvents->FocusLeft();
}

// The compositor's scale for this surface: the screen's scale until the
// windows are made (the program draws them at the scale the display
// suggests, SuggestedScale), where xdg-output gave none.
void WaylandDriver::OnPreferredScale(Window& window, double scale) {
    window.preferredScale = scale;
    if (!fScaleFromOutputs && scale > 0 && std::abs(scale - fScreenScale) > 0.001) {
        fScreenScale = scale;
        fSuggestedScale.store(float(scale), std::memory_order_relaxed);
        OnOutputsChanged();
    }
}

void WaylandDriver::OnSurfaceOutput(Window& window, wl_output* output, bool entered) {
    auto& outputs = window.outputs;
    outputs.erase(std::remove(outputs.begin(), outputs.end(), output), outputs.end());
    if (entered) {
        outputs.push_back(output);
    }
    window.redraw = true;
}

void WaylandDriver::OnOriginApplied(Window& window, wl_callback* callback) {
    while (!window.pendingOrigins.empty()) {
        auto [pending, origin] = window.pendingOrigins.front();
        window.pendingOrigins.pop_front();
        wl_callback_destroy(pending);
        window.origin = origin;
        if (pending == callback) {
            break;
        }
    }
}

// ---- moves -------------------------------------------------------------------

// A move while the primary button is held down on the window is a drag: the
// compositor's move of a toplevel (started once, from the press), new
// margins for a layer surface. Other moves of a toplevel cannot be made.
void WaylandDriver::DoSetFrame(int32 id, BRect frame) {
    Window* window = Find(id);
    if (!window) {
        return;
    }
    const BRect old = window->description.frame;
    window->description.frame = frame;
    const bool resized =
        old.IntegerWidth() != frame.IntegerWidth() || old.IntegerHeight() != frame.IntegerHeight();
    if (resized) {
        SetSizeLimits(*window);
        if (window->layer) {
            zwlr_layer_surface_v1_set_size(window->layer, uint32(LogicalWidth(*window)),
                                           uint32(LogicalHeight(*window)));
        }
        window->redraw = true;
    }
    if (old.LeftTop() == frame.LeftTop()) {
        return;
    }
    if (window->layer) {
        if (fPressWindow == id && !fDragging) {
            fDragging = true;
            fPressOrigin = window->origin;
        }
        SetMargins(*window);
        wl_surface_commit(window->surface);
        wl_callback* applied = wl_display_sync(fDisplay);
        wl_callback_add_listener(applied, &kOriginListener, window);
        window->pendingOrigins.emplace_back(applied, frame.LeftTop());
        return;
    }
    if (window->toplevel && fPressWindow == id && fCompositorMove != id && fSeat) {
        xdg_toplevel_move(window->toplevel, fSeat, fPressSerial);
        fCompositorMove = id;
        return;
    }
    if (!window->popup) {
        window->origin = frame.LeftTop();  // input keeps to what the core believes
    }
}

// ---- drawing -------------------------------------------------------------------

BRect WaylandDriver::Outer(const Window& window) const {
    return window.decorated ? decorated_frame(window.description)
                            : window.description.ScreenFrame();
}

// The window's size in the compositor's (logical) units, its decoration's
// included: its pixels over the screen's scale, so that each of its pixels
// is one of the output's.
int32 WaylandDriver::LogicalWidth(const Window& window) const {
    return std::max(1, ToLogical(Outer(window).Width() + 1));
}
int32 WaylandDriver::LogicalHeight(const Window& window) const {
    return std::max(1, ToLogical(Outer(window).Height() + 1));
}
int32 WaylandDriver::ToLogical(float screen) const {
    return int32(std::lround(double(screen) / fScreenScale));
}

void WaylandDriver::DrawFrames() {
    for (auto& [id, window] : fWindows) {
        const FrameMailbox::Frame* frame = window->frames->Take();
        if (!frame && window->redraw) {
            frame = window->frames->Current();
        }
        if (!frame || !window->configured || frame->width <= 0) {
            if (frame && !window->configured) {
                window->redraw = true;  // drawn once the role is configured
            }
            continue;
        }
        Draw(*window, *frame);
    }
}

// The window's pixels go to the compositor as they are (the window drew
// them at its scale), shown at its logical size: pixel for pixel on an
// output of the screen's scale.
void WaylandDriver::Draw(Window& window, const FrameMailbox::Frame& frame) {
    const BRect outer = Outer(window);
    const BRect content = window.description.ScreenFrame();
    const int32 width = window.decorated ? outer.IntegerWidth() + 1 : frame.width;
    const int32 height = window.decorated ? outer.IntegerHeight() + 1 : frame.height;
    const int32 left = window.decorated ? int32(content.left - outer.left) : 0;
    const int32 top = window.decorated ? int32(content.top - outer.top) : 0;
    const bool alpha = window.decorated;
    ShmBuffer* buffer = nullptr;
    for (ShmBuffer& candidate : window.buffers) {
        if (!candidate.busy && candidate.Fits(width, height, alpha)) {
            buffer = &candidate;
            break;
        }
    }
    if (!buffer) {
        for (ShmBuffer& candidate : window.buffers) {
            if (!candidate.busy) {
                buffer = &candidate;
                break;
            }
        }
        if (!buffer) {
            window.redraw = true;  // both with the compositor: drawn when one comes back
            return;
        }
        if (!buffer->Create(fShm, width, height, alpha)) {
            return;
        }
    }
    PixelSpan target = buffer->Span();
    if (window.decorated) {
        // Clear beside the tab; the tab and frame around the content, drawn
        // as if the window's outer corner were the screen's.
        for (int32 y = 0; y < height; ++y) {
            std::memset(target.Row(y), 0, size_t(width) * 4);
        }
        WindowDescription placed = window.description;
        placed.frame.OffsetBy(-outer.left, -outer.top);
        draw_decoration(target, placed, fKeyboardWindow == window.id);
    }
    const int32 rows = std::min(frame.height, height - top);
    const int32 columns = std::min(frame.width, width - left);
    for (int32 y = 0; y < rows; ++y) {
        uint32* row = target.Row(y + top) + left;
        std::memcpy(row, frame.pixels.data() + size_t(y) * size_t(frame.width),
                    size_t(columns) * 4);
        if (alpha) {
            for (int32 x = 0; x < columns; ++x) {
                row[x] |= 0xff000000u;  // the content is opaque
            }
        }
    }
    window.redraw = false;
    wl_surface_attach(window.surface, buffer->Buffer(), 0, 0);
    wl_surface_damage_buffer(window.surface, 0, 0, width, height);
    if (window.decorated && window.xdgSurface) {
        xdg_surface_set_window_geometry(window.xdgSurface, 0, 0, LogicalWidth(window),
                                        LogicalHeight(window));
    }
    if (window.viewport) {
        wp_viewport_set_destination(window.viewport, LogicalWidth(window), LogicalHeight(window));
    } else {
        // A whole scale the compositor takes instead; otherwise the pixels
        // show as they are.
        const int32 whole = int32(std::lround(fScreenScale));
        wl_surface_set_buffer_scale(window.surface,
                                    std::abs(fScreenScale - whole) < 0.01 ? std::max(1, whole) : 1);
    }
    buffer->busy = true;
    wl_surface_commit(window.surface);
    window.committed = true;
}

// A point on the surface in the screen's coordinates: a decorated window's
// surface starts at its decoration's corner.
BPoint WaylandDriver::ScreenPoint(const Window& window, double x, double y) const {
    BPoint corner = window.origin;
    if (window.decorated) {
        const BRect outer = Outer(window);
        const BRect content = window.description.ScreenFrame();
        corner -= BPoint(content.left - outer.left, content.top - outer.top);
    }
    return corner + BPoint(float(x * fScreenScale), float(y * fScreenScale));
}

}  // namespace server::wayland
