#include "host/Snapshot.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <cstdio>
#include <vector>

#include "server/Server.h"

namespace vuplay {

namespace {

constexpr int kMeterWidth = 300;
constexpr int kMeterHeight = 100;

// The meter's window: the shown borderless one, preferring the meter's size.
int32 find_meter_window(server::Server& windowServer) {
    int32 found = -1;
    for (const server::WindowInfo& window : windowServer.Windows()) {
        if (!window.shown || window.look != B_NO_BORDER_WINDOW_LOOK) {
            continue;
        }
        const bool meterSized = window.frame.IntegerWidth() + 1 == kMeterWidth &&
                                window.frame.IntegerHeight() + 1 == kMeterHeight;
        if (meterSized || found < 0) {
            found = window.id;
        }
    }
    return found;
}

}  // namespace

bool write_meter_snapshot(const char* path) {
    server::Server& windowServer = server::Server::Get();
    const int32 id = find_meter_window(windowServer);
    if (id < 0) {
        std::fprintf(stderr, "vuplay: no snapshot: the add-on shows no meter window\n");
        return false;
    }
    server::Image image;
    if (!windowServer.CurrentDriver().ReadWindow(id, &image) || image.width <= 0 ||
        image.height <= 0) {
        std::fprintf(stderr,
                     "vuplay: no snapshot: this display cannot read the meter window back\n");
        return false;
    }
    // B_RGB32 is B, G, R, A in memory: SDL's RGB888 on a little-endian
    // machine, which ignores the unused alpha byte.
    std::vector<uint32> pixels = image.pixels;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        pixels.data(), image.width, image.height, 32, image.width * 4, SDL_PIXELFORMAT_RGB888);
    if (!surface) {
        std::fprintf(stderr, "vuplay: no snapshot: %s\n", SDL_GetError());
        return false;
    }
    const int result = IMG_SavePNG(surface, path);
    SDL_FreeSurface(surface);
    if (result != 0) {
        std::fprintf(stderr, "vuplay: cannot write the snapshot %s: %s\n", path, IMG_GetError());
        return false;
    }
    return true;
}

}  // namespace vuplay
