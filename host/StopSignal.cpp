#include "host/StopSignal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iterator>

namespace vuplay {

namespace {

// The signals that end vuplay the clean way: Ctrl+C, a polite kill, and the
// terminal going away.
constexpr int kTerminationSignals[] = {SIGINT, SIGTERM, SIGHUP};

// What each of kTerminationSignals and SIGXFSZ did before they were routed
// here, put back when the StopSignal goes. Main thread only.
struct sigaction gPrevious[std::size(kTerminationSignals) + 1];

// The write end the signal handler uses; set once before the handler is.
std::atomic<int> gSignalPipe{-1};

// Not a reason: tells the watcher thread to end.
constexpr char kEndWatch = 'x';

// Waits until the pipe has a byte and reads it; -1 when it cannot.
int read_byte(int fd, int timeoutMs) {
    pollfd pfd{fd, POLLIN, 0};
    int ready = 0;
    do {
        ready = poll(&pfd, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR && timeoutMs < 0);
    char byte = 0;
    if (ready <= 0 || read(fd, &byte, 1) != 1) {
        return -1;
    }
    return static_cast<unsigned char>(byte);
}

extern "C" void on_termination_signal(int) {
    const int saved = errno;
    const int fd = gSignalPipe.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const char byte = char(StopReason::Interrupted);
        [[maybe_unused]] ssize_t n = write(fd, &byte, 1);
    }
    errno = saved;
}

}  // namespace

StopSignal::StopSignal() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::abort();  // no file descriptors left at start-up: nothing can work
    }
    fRead = fds[0];
    fWrite = fds[1];
}

StopSignal::~StopSignal() {
    if (fWatcher.joinable()) {
        const char byte = kEndWatch;
        [[maybe_unused]] ssize_t n = write(fWrite, &byte, 1);
        fWatcher.join();
    }
    if (gSignalPipe.load() == fWrite) {
        for (size_t i = 0; i < std::size(kTerminationSignals); ++i) {
            sigaction(kTerminationSignals[i], &gPrevious[i], nullptr);
        }
        sigaction(SIGXFSZ, &gPrevious[std::size(kTerminationSignals)], nullptr);
        gSignalPipe.store(-1);
    }
    close(fRead);
    close(fWrite);
}

void StopSignal::CatchTerminationSignals() {
    gSignalPipe.store(fWrite);
    struct sigaction action {};
    action.sa_handler = on_termination_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kTerminationSignals); ++i) {
        const int sig = kTerminationSignals[i];
        sigaction(sig, nullptr, &gPrevious[i]);
        // Started under nohup: the hang-up stays ignored, as it was asked.
        if (sig == SIGHUP && gPrevious[i].sa_handler == SIG_IGN) {
            continue;
        }
        sigaction(sig, &action, nullptr);
    }
    // A write past the file-size limit then fails with EFBIG, which the
    // settings save survives with the old file whole, instead of killing the
    // process halfway through it.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &gPrevious[std::size(kTerminationSignals)]);
}

void StopSignal::Request(StopReason reason) {
    const char byte = char(reason);
    // A full pipe already holds a reason: losing this one is harmless.
    [[maybe_unused]] ssize_t n = write(fWrite, &byte, 1);
}

std::optional<StopReason> StopSignal::Wait(std::chrono::milliseconds timeout) {
    if (fWatcher.joinable()) {
        std::unique_lock hold(fLock);
        fFirstPosted.wait_for(hold, timeout, [this] { return fFirst.has_value(); });
        return fFirst;
    }
    const int byte = read_byte(fRead, int(timeout.count()));
    if (byte < 0) {
        return std::nullopt;
    }
    return StopReason(byte);
}

void StopSignal::WatchForFirstRequest(std::function<void()> atFirst) {
    fAtFirst = std::move(atFirst);
    fWatcher = std::thread([this] { Watch(); });
}

// The watcher thread: ends after the first reason (later ones change
// nothing) or at kEndWatch from the destructor.
void StopSignal::Watch() {
    const int byte = read_byte(fRead, -1);
    if (byte < 0 || byte == kEndWatch) {
        return;
    }
    {
        std::lock_guard hold(fLock);
        fFirst = StopReason(char(byte));
    }
    fFirstPosted.notify_all();
    fAtFirst();
}

}  // namespace vuplay
