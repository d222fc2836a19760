// What a driver's core-facing methods hand its display thread: tasks queued
// under a mutex, and an eventfd that wakes the thread's poll for a task or
// a frame (Present writes it without taking any lock). The x11 and wayland
// drivers share it.
//
// Threads: Post, Wake and Quit on any thread; the rest on the display
// thread.
#pragma once

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <functional>
#include <mutex>
#include <vector>

namespace server {

class DisplayTasks {
public:
    using Task = std::function<void()>;

    DisplayTasks() : fWake(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~DisplayTasks() { close(fWake); }
    DisplayTasks(const DisplayTasks&) = delete;
    DisplayTasks& operator=(const DisplayTasks&) = delete;

    // For the display thread's poll: readable once woken.
    int Fd() const { return fWake; }

    void Post(Task task) {
        {
            std::lock_guard lock(fLock);
            fQueue.push_back(std::move(task));
        }
        Wake();
    }
    void Wake() {
        uint64_t one = 1;
        ssize_t written = write(fWake, &one, sizeof(one));
        (void)written;
    }
    // The display thread is to end.
    void Quit() {
        {
            std::lock_guard lock(fLock);
            fQuit = true;
        }
        Wake();
    }

    // Runs the tasks queued so far, in order, without the lock; false (and
    // nothing run) once Quit was asked.
    bool RunQueued() {
        {
            std::lock_guard lock(fLock);
            if (fQuit) {
                return false;
            }
            fRunning.swap(fQueue);
        }
        for (Task& task : fRunning) {
            task();
        }
        fRunning.clear();
        return true;
    }
    // Whether the poll must not sleep: a task is waiting, or Quit was asked.
    bool Busy() {
        std::lock_guard lock(fLock);
        return !fQueue.empty() || fQuit;
    }
    // After a wake-up, before the next poll.
    void ClearWake() {
        uint64_t count = 0;
        ssize_t got = read(fWake, &count, sizeof(count));
        (void)got;
    }
    // Once the display went away: every task from now on is dropped unrun
    // (nothing waits for the display any more), until Quit.
    void DropUntilQuit() {
        for (;;) {
            pollfd wake = {fWake, POLLIN, 0};
            if (poll(&wake, 1, -1) > 0) {
                ClearWake();
            }
            std::vector<Task> dropped;
            std::lock_guard lock(fLock);
            dropped.swap(fQueue);
            if (fQuit) {
                return;
            }
        }
    }

private:
    const int fWake;
    std::mutex fLock;  // guards fQueue and fQuit
    std::vector<Task> fQueue;
    bool fQuit = false;
    std::vector<Task> fRunning;  // the display thread's: the tasks being run
};

}  // namespace server
