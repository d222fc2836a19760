#include "server/DisplayScale.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace server {

namespace {

constexpr double kDoubleDensityDpi = 192;

}  // namespace

int32 default_window_scale(const char* gdkScale, double xftDpi) {
    if (gdkScale && *gdkScale) {
        char* end = nullptr;
        errno = 0;
        const long asked = std::strtol(gdkScale, &end, 10);
        if (errno == 0 && end && *end == '\0' && asked >= 1) {
            return int32(std::min(asked, 4L));
        }
    }
    return xftDpi >= kDoubleDensityDpi ? 2 : 1;
}

}  // namespace server
