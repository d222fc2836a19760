#include "host/TerminalKeys.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <iterator>

namespace vuplay {

std::optional<Key> KeyDecoder::Feed(unsigned char byte) {
    constexpr unsigned char kEscape = 0x1b;
    switch (fState) {
        case State::Escape:
            if (byte == '[' || byte == 'O') {
                fState = State::Sequence;
                return std::nullopt;
            }
            fState = State::Plain;
            break;  // Alt and a key: read as the key alone
        case State::Sequence:
            // Parameters ("1;5") until the final byte names the key.
            if (byte >= 0x40 && byte <= 0x7e) {
                fState = State::Plain;
                if (byte == 'C') {
                    return Key::SeekForward;
                }
                if (byte == 'D') {
                    return Key::SeekBack;
                }
            }
            return std::nullopt;
        case State::Plain:
            break;
    }
    switch (byte) {
        case kEscape:
            fState = State::Escape;
            return std::nullopt;
        case ' ':
            return Key::TogglePause;
        case 'n':
        case 'N':
        case '\r':
        case '\n':
            return Key::Next;
        case 'q':
        case 'Q':
            return Key::Quit;
        default:
            return std::nullopt;
    }
}

// The terminal's modes and the signal handlers that put its own mode back.
// Set up by the constructor before any handler can run, read by handlers;
// one TerminalKeys at a time.
namespace {

termios gOwnMode{};   // the terminal's mode as we found it
termios gKeysMode{};  // each key as typed, no echo
std::atomic<bool> gOn{false};

// Signals that end the process with the terminal still ours unless caught.
constexpr int kFatalSignals[] = {SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGPIPE};
struct sigaction gOldFatal[std::size(kFatalSignals)];
struct sigaction gOldStop;
struct sigaction gOldContinue;

bool in_foreground() {
    return tcgetpgrp(STDIN_FILENO) == getpgrp();
}

// Only the foreground's terminal mode is ours to change; in the background
// tcsetattr would stop the process (SIGTTOU) besides.
void set_mode(const termios& mode) {
    if (in_foreground()) {
        tcsetattr(STDIN_FILENO, TCSANOW, &mode);
    }
}

// Ctrl+Z: the terminal's own mode while stopped, ours again once continued
// in the foreground.
void on_stop(int) {
    const int saved = errno;
    set_mode(gOwnMode);
    raise(SIGSTOP);
    errno = saved;
}

void on_continue(int) {
    const int saved = errno;
    if (gOn.load(std::memory_order_relaxed)) {
        set_mode(gKeysMode);
    }
    errno = saved;
}

// Puts the terminal back, then lets the signal do what it did before: a
// fault recurs when the handler returns, a sent signal is sent again.
void on_fatal(int signal, siginfo_t* info, void*) {
    set_mode(gOwnMode);
    for (size_t i = 0; i < std::size(kFatalSignals); ++i) {
        if (kFatalSignals[i] == signal) {
            sigaction(signal, &gOldFatal[i], nullptr);
        }
    }
    if (info->si_code <= 0) {  // SI_USER, SI_TKILL, SI_QUEUE...: not a fault
        raise(signal);
    }
}

void install_handlers() {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    action.sa_handler = on_stop;
    sigaction(SIGTSTP, &action, &gOldStop);
    action.sa_handler = on_continue;
    sigaction(SIGCONT, &action, &gOldContinue);
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    action.sa_sigaction = on_fatal;
    for (size_t i = 0; i < std::size(kFatalSignals); ++i) {
        sigaction(kFatalSignals[i], nullptr, &gOldFatal[i]);
        if (gOldFatal[i].sa_handler != SIG_IGN) {
            sigaction(kFatalSignals[i], &action, nullptr);
        }
    }
}

void remove_handlers() {
    sigaction(SIGTSTP, &gOldStop, nullptr);
    sigaction(SIGCONT, &gOldContinue, nullptr);
    for (size_t i = 0; i < std::size(kFatalSignals); ++i) {
        sigaction(kFatalSignals[i], &gOldFatal[i], nullptr);
    }
}

}  // namespace

TerminalKeys::TerminalKeys(std::function<void(Key)> pressed) : fPressed(std::move(pressed)) {
    if (!isatty(STDIN_FILENO) || !in_foreground() || tcgetattr(STDIN_FILENO, &gOwnMode) != 0) {
        return;
    }
    int wake[2];
    if (pipe2(wake, O_CLOEXEC) != 0) {
        return;
    }
    fWakeRead = wake[0];
    fWakeWrite = wake[1];
    gKeysMode = gOwnMode;
    gKeysMode.c_lflag &= ~tcflag_t(ICANON | ECHO);
    gKeysMode.c_cc[VMIN] = 1;
    gKeysMode.c_cc[VTIME] = 0;
    install_handlers();
    gOn.store(true, std::memory_order_relaxed);
    set_mode(gKeysMode);
    // The keys' thread takes no signal sent to the process: those go to the
    // threads that are already running. One that came while the thread
    // starts would find it half made (ThreadSanitizer's runtime crashes on
    // it). Faults stay unblocked: a blocked fault kills without a handler.
    sigset_t sent;
    sigset_t before;
    sigfillset(&sent);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
        sigdelset(&sent, fault);
    }
    pthread_sigmask(SIG_BLOCK, &sent, &before);
    fThread = std::thread([this] { ReadLoop(); });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

TerminalKeys::~TerminalKeys() {
    if (fThread.joinable()) {
        const char stop = 's';
        while (write(fWakeWrite, &stop, 1) < 0 && errno == EINTR) {
        }
        fThread.join();
        gOn.store(false, std::memory_order_relaxed);
        remove_handlers();
        set_mode(gOwnMode);
    }
    for (int fd : {fWakeRead, fWakeWrite}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

// The keys' thread: waits for a key or the destructor's wake-up. In the
// background (after Ctrl+Z and bg) the keys belong to the foreground job, so
// it only looks every half second whether it is back in the foreground.
void TerminalKeys::ReadLoop() {
    constexpr int kBackgroundLookMs = 500;
    KeyDecoder decoder;
    while (true) {
        const bool foreground = in_foreground();
        pollfd fds[2] = {{fWakeRead, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        const int ready = poll(fds, foreground ? 2 : 1, foreground ? -1 : kBackgroundLookMs);
        if (ready < 0 && errno != EINTR) {
            return;
        }
        if (fds[0].revents != 0) {
            return;
        }
        if (!foreground || fds[1].revents == 0 || !in_foreground()) {
            continue;
        }
        unsigned char bytes[64];
        const ssize_t count = read(STDIN_FILENO, bytes, sizeof bytes);
        if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN)) {
            return;  // the terminal hung up
        }
        for (ssize_t i = 0; i < count; ++i) {
            if (const std::optional<Key> key = decoder.Feed(bytes[i])) {
                fPressed(*key);
            }
        }
    }
}

}  // namespace vuplay
