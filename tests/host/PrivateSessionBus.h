// A session bus of a test's own (dbus-daemon with a configuration written
// here, listening in a temporary folder, started and stopped by its pid),
// with, on demand, the stand-in notification service (NotificationReceiver).
// Programs under test are given DBUS_SESSION_BUS_ADDRESS=Address(), replacing
// a desktop's own.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "RunProgram.h"
#include "TempDir.h"

class PrivateSessionBus {
public:
    static constexpr const char* kDaemon = "/usr/bin/dbus-daemon";

    PrivateSessionBus() {
        if (!std::filesystem::exists(kDaemon)) {
            return;
        }
        std::ofstream(fDir.File("bus.conf"))
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
               "1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n  <type>session</type>\n  <listen>unix:path="
            << fDir.File("bus")
            << "</listen>\n  <auth>EXTERNAL</auth>\n  <policy context=\"default\">\n"
               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n  </policy>\n"
               "</busconfig>\n";
        fDaemon = std::make_unique<RunningProgram>(
            std::vector<std::string>{kDaemon, "--config-file=" + fDir.File("bus.conf"), "--nofork",
                                     "--nopidfile"},
            ChildEnvironment{}, fDir.File("dbus.log"));
        fReady = WaitFor(fDir.File("bus"));
    }
    ~PrivateSessionBus() {
        fReceiver.reset();
        fDaemon.reset();  // killed by its pid
    }

    // False where dbus-daemon is not installed or would not start.
    bool Ready() const { return fReady; }
    std::string Address() const { return "unix:path=" + fDir.File("bus"); }

    // Starts the stand-in notification service, which logs to `log`; true
    // once it owns its name.
    bool StartNotifications(const std::string& log) {
        fReceiver = std::make_unique<RunningProgram>(
            std::vector<std::string>{NOTIFICATION_RECEIVER_PATH, log},
            ChildEnvironment{"DBUS_SESSION_BUS_ADDRESS=" + Address()}, fDir.File("receiver.log"));
        return WaitFor(log);
    }

private:
    static bool WaitFor(const std::string& path) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!std::filesystem::exists(path)) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            // Polling for another process's file: nothing else to wait on.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    TempDir fDir;
    std::unique_ptr<RunningProgram> fDaemon;
    std::unique_ptr<RunningProgram> fReceiver;
    bool fReady = false;
};
