// How every reason to stop reaches the main thread: a self-pipe. SIGINT,
// SIGTERM and SIGHUP, the add-on's close request (on the host looper's
// thread), the end of the input and a fatal audio error (on the player's
// threads), the display gone (on the platform's display thread) each write
// one byte naming the reason; the main thread waits on
// the pipe, and then stops everything in order on its own thread. The signal
// handler does nothing but write(), so no add-on or platform code ever runs
// in it.
//
// A reason must take effect even while the main thread is held up, e.g. in
// the add-on's Init waiting in an alert that only the platform's quit
// answers: WatchForFirstRequest gives the pipe a reader thread of its own,
// which runs a function the moment the first reason comes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace vuplay {

enum class StopReason : char {
    Interrupted = 'i',   // SIGINT, SIGTERM or SIGHUP
    CloseRequest = 'c',  // the add-on asked to be closed
    EndOfInput = 'e',    // all files played
    Failed = 'f',        // the input could not go on
    DisplayLost = 'd',   // the X server went away (on the display thread)
};

class StopSignal {
public:
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    // Routes SIGINT, SIGTERM and SIGHUP here, and ignores SIGXFSZ (a write
    // past the file-size limit fails instead); at most one StopSignal does so.
    void CatchTerminationSignals();

    // Any thread, and signal handlers: never blocks.
    void Request(StopReason reason);

    // Main thread: the first reason posted, waiting at most `timeout`.
    std::optional<StopReason> Wait(std::chrono::milliseconds timeout);

    // Main thread, once, before anything posts: from now on a thread of the
    // StopSignal's own takes the first reason as soon as it is posted and
    // runs `atFirst` there; Wait returns that reason from then on.
    void WatchForFirstRequest(std::function<void()> atFirst);

private:
    void Watch();

    int fRead = -1;
    int fWrite = -1;

    std::function<void()> fAtFirst;  // set before the watcher starts
    std::thread fWatcher;
    std::mutex fLock;  // guards fFirst
    std::condition_variable fFirstPosted;
    std::optional<StopReason> fFirst;  // taken by the watcher
};

}  // namespace vuplay
