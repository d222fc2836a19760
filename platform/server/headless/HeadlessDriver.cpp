// The headless driver: an in-memory screen (1920x1080 unless $VU_SCREEN says
// "WxH") with 32 workspaces. It keeps the last pixels presented for each
// window and composes the screen image on demand: the desktop colour, then
// the shown windows of the current workspace from bottom to top, titled ones
// with the classic decoration drawn here (yellow tab with the title, grey
// frame). Input comes from the test robot through the core's DisplayEvents
// side, so this driver never reports anything itself. A scaled window's
// pixels are at its scale already: it is read and composed as it drew.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "interface/Font.h"
#include "server/Decoration.h"
#include "server/Driver.h"

namespace server {
namespace {

constexpr int32 kWorkspaces = 32;

class HeadlessDriver final : public Driver {
public:
    HeadlessDriver(int32 width, int32 height) : fWidth(width), fHeight(height) {}

    const char* Name() const override { return "headless"; }
    bool Seen() const override { return false; }
    BRect ScreenFrame() const override { return BRect(0, 0, fWidth - 1, fHeight - 1); }
    int32 CountWorkspaces() const override { return kWorkspaces; }
    int32 CurrentWorkspace() const override {
        std::lock_guard lock(fLock);
        return fWorkspace;
    }
    void SetCurrentWorkspace(int32 workspace) override {
        std::lock_guard lock(fLock);
        fWorkspace = workspace;
    }

    void CreateWindow(int32 id, const WindowDescription& description) override {
        std::lock_guard lock(fLock);
        Window& window = fWindows[id];
        window.description = description;
        Resize(window);
        fOrder.push_back(id);
    }
    void DestroyWindow(int32 id) override {
        std::lock_guard lock(fLock);
        fWindows.erase(id);
        fOrder.erase(std::remove(fOrder.begin(), fOrder.end(), id), fOrder.end());
        if (fActive == id) {
            fActive = -1;
        }
    }
    void ShowWindow(int32 id, bool shown) override {
        std::lock_guard lock(fLock);
        if (auto* window = Find(id)) {
            window->shown = shown;
        }
    }
    void SetFrame(int32 id, BRect frame) override {
        std::lock_guard lock(fLock);
        if (auto* window = Find(id)) {
            window->description.frame = frame;
            Resize(*window);
        }
    }
    void SetTitle(int32 id, const char* title) override {
        std::lock_guard lock(fLock);
        if (auto* window = Find(id)) {
            window->description.title = title;
        }
    }
    void SetWorkspaces(int32 id, uint32 workspaces) override {
        std::lock_guard lock(fLock);
        if (auto* window = Find(id)) {
            window->description.workspaces = workspaces;
        }
    }
    void Activate(int32 id) override {
        std::lock_guard lock(fLock);
        auto it = std::find(fOrder.begin(), fOrder.end(), id);
        if (it == fOrder.end()) {
            return;
        }
        fOrder.erase(it);
        fOrder.push_back(id);
        std::stable_partition(fOrder.begin(), fOrder.end(), [this](int32 each) {
            return !is_floating_feel(fWindows[each].description.feel);
        });
        fActive = id;
    }
    void SetPointerCapture(int32, bool) override {}

    void Present(int32 id, const PixelSpan& pixels, const BRegion& dirty) override {
        std::lock_guard lock(fLock);
        Window* window = Find(id);
        if (!window || !pixels.bits) {
            return;
        }
        // A window resized by the robot through the core (as a window manager
        // would) presents its new size before this driver heard of it.
        if (pixels.width != window->image.width || pixels.height != window->image.height) {
            BRect& frame = window->description.frame;
            frame.right = frame.left + float(pixels.width - 1);
            frame.bottom = frame.top + float(pixels.height - 1);
            Resize(*window);
        }
        Image& image = window->image;
        const int32 width = std::min(image.width, pixels.width);
        const int32 height = std::min(image.height, pixels.height);
        for (int32 i = 0; i < dirty.CountRects(); ++i) {
            const clipping_rect part = dirty.RectAtInt(i);
            const int32 left = std::max(0, part.left);
            const int32 right = std::min(part.right, width - 1);
            if (left > right) {
                continue;
            }
            for (int32 y = std::max(0, part.top); y <= std::min(part.bottom, height - 1); ++y) {
                std::memcpy(image.pixels.data() + size_t(y) * size_t(image.width) + left,
                            pixels.Row(y) + left, size_t(right - left + 1) * 4);
            }
        }
    }

    bool ReadWindow(int32 id, Image* out) override {
        std::lock_guard lock(fLock);
        Window* window = Find(id);
        if (!window) {
            return false;
        }
        *out = Shown(*window);
        return true;
    }

    bool ReadScreen(Image* out) override {
        std::lock_guard lock(fLock);
        out->width = fWidth;
        out->height = fHeight;
        out->pixels.assign(size_t(fWidth) * size_t(fHeight), 0);
        PixelSpan screen{reinterpret_cast<uint8*>(out->pixels.data()), fWidth, fHeight, fWidth * 4};
        DrawState state;
        state.clip = screen.Bounds();
        state.high = ui_color(B_DESKTOP_COLOR);
        painter::FillRect(screen, state, screen.Bounds());
        for (int32 id : fOrder) {
            const Window& window = fWindows[id];
            if (!window.shown || !(window.description.workspaces & (1u << fWorkspace))) {
                continue;
            }
            draw_decoration(screen, window.description, id == fActive);
            const Image image = Shown(window);
            PixelSpan source{reinterpret_cast<uint8*>(const_cast<uint32*>(image.pixels.data())),
                             image.width, image.height, image.width * 4};
            BRect frame = window.description.frame;
            painter::DrawBitmap(screen, state, source, false, source.Bounds(),
                                BRect(frame.left, frame.top, frame.left + image.width - 1,
                                      frame.top + image.height - 1));
        }
        // Opaque, whatever the windows left in the alpha bytes.
        for (uint32& pixel : out->pixels) {
            pixel |= 0xff000000u;
        }
        return true;
    }

private:
    struct Window {
        WindowDescription description;
        bool shown = false;
        Image image;
    };

    // What the window shows: its pixels, drawn at its scale.
    static const Image& Shown(const Window& window) { return window.image; }

    Window* Find(int32 id) {
        auto it = fWindows.find(id);
        return it == fWindows.end() ? nullptr : &it->second;
    }
    static void Resize(Window& window) {
        int32 width = window.description.PixelWidth();
        int32 height = window.description.PixelHeight();
        if (width == window.image.width && height == window.image.height) {
            return;
        }
        Image resized;
        resized.width = width;
        resized.height = height;
        resized.pixels.assign(size_t(width) * size_t(height), 0xffffffffu);
        for (int32 y = 0; y < std::min(height, window.image.height); ++y) {
            for (int32 x = 0; x < std::min(width, window.image.width); ++x) {
                resized.pixels[size_t(y) * width + x] = window.image.At(x, y);
            }
        }
        window.image = std::move(resized);
    }

    const int32 fWidth;
    const int32 fHeight;
    mutable std::mutex fLock;  // guards everything below; taken by every method
    std::map<int32, Window> fWindows;
    std::vector<int32> fOrder;  // bottom to top
    int32 fWorkspace = 0;
    int32 fActive = -1;
};

}  // namespace

Driver* create_headless_driver(DisplayEvents*) {
    int32 width = 1920;
    int32 height = 1080;
    if (const char* size = getenv("VU_SCREEN")) {
        int w = 0;
        int h = 0;
        if (sscanf(size, "%dx%d", &w, &h) == 2 && w > 0 && h > 0 && w <= 16384 && h <= 16384) {
            width = w;
            height = h;
        }
    }
    return new HeadlessDriver(width, height);
}

}  // namespace server
