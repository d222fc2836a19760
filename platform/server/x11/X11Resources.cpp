// Xft.dpi from the text of an X resource database, through Xlib's resource
// manager (so "Xft.dpi", "Xft*dpi" and "*dpi" lines all count, as they do
// for every X program).
#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "server/DisplayScale.h"

namespace server {

double xft_dpi(const std::string& resources) {
    if (resources.empty()) {
        return 0;
    }
    static std::once_flag initialised;
    std::call_once(initialised, [] { XrmInitialize(); });
    XrmDatabase database = XrmGetStringDatabase(resources.c_str());
    if (!database) {
        return 0;
    }
    char* type = nullptr;
    XrmValue value = {};
    double dpi = 0;
    if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
        const std::string text(value.addr, value.size > 0 ? value.size - 1 : 0);
        char* end = nullptr;
        const double read = std::strtod(text.c_str(), &end);
        if (end != text.c_str() && read > 0) {
            dpi = read;
        }
    }
    XrmDestroyDatabase(database);
    return dpi;
}

}  // namespace server
