#include "server/DisplayScale.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace server {

namespace {

constexpr double kPlainDpi = 96;
// The density hint goes up in quarters, to twice a plain screen's.
constexpr double kMostFromDpi = 2;

}  // namespace

float default_window_scale(const char* gdkScale, double xftDpi) {
    if (gdkScale && *gdkScale) {
        char* end = nullptr;
        errno = 0;
        const long asked = std::strtol(gdkScale, &end, 10);
        if (errno == 0 && end && *end == '\0' && asked >= 1) {
            return float(std::min(asked, 4L));
        }
    }
    if (!(xftDpi >= kPlainDpi)) {
        return 1;
    }
    const double quarters = std::floor(std::min(xftDpi / kPlainDpi, kMostFromDpi) * 4 + 1e-9);
    return float(quarters / 4);
}

}  // namespace server
