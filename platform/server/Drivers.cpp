// The bootstrap table of display drivers, in the order they are tried when
// $VU_DRIVER names none. A driver's create() returns null when it cannot run
// (the x11 one when $DISPLAY does not open); headless always can.
#include "server/Driver.h"

namespace server {

Driver* create_headless_driver(DisplayEvents* events);
Driver* create_x11_driver(DisplayEvents* events);

const std::vector<DriverBootstrap>& driver_table() {
    static const std::vector<DriverBootstrap> table = {
        {"x11", create_x11_driver},
        {"headless", create_headless_driver},
    };
    return table;
}

}  // namespace server
