// Words for a person who has no terminal (vuplay started from the desktop's
// menu): each notice goes to the desktop's notification service
// (org.freedesktop.Notifications on the session bus, through sd-bus), and
// is dropped silently where no bus or no such service answers.
//
// Threads: Post() is called from any thread (the player's threads too) and
// only queues the text; one thread of the notifier's own talks to the bus,
// so that no caller waits on it. The destructor sends what is queued (each
// call waits at most kCallTimeout) and ends that thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace vuplay {

class DesktopNotifier {
public:
    static constexpr std::chrono::milliseconds kCallTimeout{1000};

    DesktopNotifier() = default;
    ~DesktopNotifier();
    DesktopNotifier(const DesktopNotifier&) = delete;
    DesktopNotifier& operator=(const DesktopNotifier&) = delete;

    // Any thread; never waits on the bus.
    void Post(const std::string& text);

private:
    void Run();

    std::mutex fLock;  // guards the fields below
    std::condition_variable fWake;
    std::deque<std::string> fQueue;
    bool fEnding = false;
    std::thread fThread;  // started by the first Post
};

}  // namespace vuplay
