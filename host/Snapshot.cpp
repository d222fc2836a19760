#include "host/Snapshot.h"

#include <cstdio>

#include "server/Server.h"
#include "translation/PngEncoder.h"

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

bool write_meter_snapshot(const std::string& path, const OutputRule& rule) {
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
    // B_RGB32 words are B, G, R, A in memory on a little-endian machine.
    std::string png;
    if (!encode_rgb_png(reinterpret_cast<const uint8*>(image.pixels.data()), image.width,
                        image.height, image.width * 4, &png)) {
        std::fprintf(stderr, "vuplay: cannot write the snapshot %s: out of memory\n", path.c_str());
        return false;
    }
    if (const OutputRefusal refusal = write_output(path, rule, png.data(), png.size())) {
        std::fprintf(stderr, "vuplay: %s\n", refusal.message.c_str());
        return false;
    }
    return true;
}

}  // namespace vuplay
