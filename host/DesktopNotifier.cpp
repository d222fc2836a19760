#include "host/DesktopNotifier.h"

#include <systemd/sd-bus.h>

namespace vuplay {

namespace {

// Sends one notification; false when the bus is not there. A service that
// is missing or refuses is no reason to stop sending.
void notify(sd_bus* bus, const std::string& text) {
    sd_bus_message* call = nullptr;
    if (sd_bus_message_new_method_call(bus, &call, "org.freedesktop.Notifications",
                                       "/org/freedesktop/Notifications",
                                       "org.freedesktop.Notifications", "Notify") < 0) {
        return;
    }
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout
    const bool built = sd_bus_message_append(call, "susss", "VU Meter", 0u, "vu-meter", "VU Meter",
                                             text.c_str()) >= 0 &&
                       sd_bus_message_append(call, "as", 0) >= 0 &&
                       sd_bus_message_open_container(call, 'a', "{sv}") >= 0 &&
                       sd_bus_message_close_container(call) >= 0 &&
                       sd_bus_message_append(call, "i", -1) >= 0;
    if (built) {
        sd_bus_error error = SD_BUS_ERROR_NULL;
        sd_bus_message* reply = nullptr;
        const auto timeout = uint64_t(
            std::chrono::duration_cast<std::chrono::microseconds>(DesktopNotifier::kCallTimeout)
                .count());
        sd_bus_call(bus, call, timeout, &error, &reply);
        sd_bus_message_unref(reply);
        sd_bus_error_free(&error);
    }
    sd_bus_message_unref(call);
}

}  // namespace

DesktopNotifier::~DesktopNotifier() {
    {
        std::lock_guard lock(fLock);
        fEnding = true;
    }
    fWake.notify_all();
    if (fThread.joinable()) {
        fThread.join();
    }
}

void DesktopNotifier::Post(const std::string& text) {
    {
        std::lock_guard lock(fLock);
        if (fEnding) {
            return;
        }
        fQueue.push_back(text);
        if (!fThread.joinable()) {
            fThread = std::thread([this] { Run(); });
        }
    }
    fWake.notify_all();
}

// The notifier's thread: connects once, then sends each notice in turn
// until the queue is empty and the notifier ends.
void DesktopNotifier::Run() {
    sd_bus* bus = nullptr;
    const bool connected = sd_bus_open_user(&bus) >= 0;
    std::unique_lock lock(fLock);
    while (true) {
        fWake.wait(lock, [this] { return fEnding || !fQueue.empty(); });
        if (fQueue.empty()) {
            break;
        }
        const std::string text = std::move(fQueue.front());
        fQueue.pop_front();
        lock.unlock();
        if (connected) {
            notify(bus, text);
        }
        lock.lock();
    }
    lock.unlock();
    sd_bus_flush_close_unref(bus);
}

}  // namespace vuplay
