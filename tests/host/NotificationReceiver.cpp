// A stand-in for the desktop's notification service on a test's private
// session bus (DBUS_SESSION_BUS_ADDRESS): it owns org.freedesktop.Notifications,
// answers Notify, and appends each notification's summary and body to the
// file it is given, "summary: body" a line. The file is made once the name
// is owned. It runs until it is killed.
#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstdio>

namespace {

std::FILE* gOut = nullptr;

int on_notify(sd_bus_message* call, void*, sd_bus_error*) {
    const char* app = nullptr;
    uint32_t replaces = 0;
    const char* icon = nullptr;
    const char* summary = nullptr;
    const char* body = nullptr;
    if (sd_bus_message_read(call, "susss", &app, &replaces, &icon, &summary, &body) < 0) {
        return -EINVAL;
    }
    std::fprintf(gOut, "%s: %s\n", summary, body);
    std::fflush(gOut);
    return sd_bus_reply_method_return(call, "u", 1u);
}

const sd_bus_vtable kNotifications[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", on_notify, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: notification_receiver LOG\n");
        return 2;
    }
    sd_bus* bus = nullptr;
    if (sd_bus_open_user(&bus) < 0 ||
        sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/Notifications",
                                 "org.freedesktop.Notifications", kNotifications, nullptr) < 0 ||
        sd_bus_request_name(bus, "org.freedesktop.Notifications", 0) < 0) {
        std::fprintf(stderr, "notification_receiver: no session bus to serve on\n");
        return 1;
    }
    gOut = std::fopen(argv[1], "a");
    if (!gOut) {
        return 1;
    }
    while (true) {
        const int processed = sd_bus_process(bus, nullptr);
        if (processed < 0) {
            return 1;
        }
        if (processed == 0 && sd_bus_wait(bus, UINT64_MAX) < 0) {
            return 1;
        }
    }
}
