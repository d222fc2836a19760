// How every reason to stop reaches the main thread: a self-pipe. SIGINT,
// SIGTERM and SIGHUP, the add-on's close request (on the host looper's
// thread), the end of the input and a fatal audio error (on the player's
// threads) each write one byte naming the reason; the main thread waits on
// the pipe, and then stops everything in order on its own thread. The signal
// handler does nothing but write(), so no add-on or platform code ever runs
// in it.
#pragma once

#include <chrono>
#include <optional>

namespace vuplay {

enum class StopReason : char {
    Interrupted = 'i',   // SIGINT, SIGTERM or SIGHUP
    CloseRequest = 'c',  // the add-on asked to be closed
    EndOfInput = 'e',    // all files played
    Failed = 'f',        // the input could not go on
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

private:
    int fRead = -1;
    int fWrite = -1;
};

}  // namespace vuplay
