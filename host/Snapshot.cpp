#include "host/Snapshot.h"

#include <cstdio>

namespace vuplay {

bool write_meter_snapshot(const char* path) {
    // The window server does not yet offer a way to read a window's last
    // frame from the player.
    std::fprintf(stderr, "vuplay: cannot write the snapshot %s: this build has no window capture\n",
                 path);
    return false;
}

}  // namespace vuplay
