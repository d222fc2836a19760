// A connection to the sound server on a threaded main loop of its own, for
// PulseAudio's asynchronous API (PipeWire's pulse server too): the loop's
// thread runs the library and its callbacks; the thread that owns the
// connection waits on the loop for their news. Every wait ends on
// Interrupt(), so that a stop never hangs on a server that stopped answering.
#pragma once

#include <pulse/pulseaudio.h>

#include <chrono>
#include <string>

namespace vuplay {

class PulseLoop {
public:
    PulseLoop();
    ~PulseLoop();  // stops the loop's thread after the context is gone
    PulseLoop(const PulseLoop&) = delete;
    PulseLoop& operator=(const PulseLoop&) = delete;

    // Holds the loop's lock: the library and the fields below are used only
    // while it is held.
    class Lock {
    public:
        explicit Lock(PulseLoop& loop);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* fLoop;
    };

    // With the lock held: connects to `server` (null: the default one) as
    // `client`, unless connected already; never starts a server. False with
    // the library's reason.
    bool Connect(const char* server, const std::string& client, std::string* reason);
    pa_context* Context() const { return fContext; }
    // With the lock held: sleeps until a callback calls Wake(); false at once
    // and from then on after Interrupt().
    bool Wait();
    // With the lock held: sleeps for `time` (callbacks' wake-ups aside), or
    // until a callback sets `*cut` (and wakes the loop's owner); false at
    // once, or as soon as Interrupt() comes.
    bool Sleep(std::chrono::milliseconds time, const bool* cut = nullptr);
    // With the lock held: Interrupt() came.
    bool Interrupted() const { return fInterrupted; }
    // From a callback on the loop's thread, or with the lock held.
    void Wake();
    // Any thread but the loop's: ends the current and every later wait.
    void Interrupt();

    // With the lock held: silences and disconnects `stream`, then lets it go
    // and sets it to null. Nothing when it is null.
    static void CloseStream(pa_stream*& stream);

    // The library's message for the context's last error.
    std::string LastError() const;
    // A pa_*_cb_t that wakes the loop's owner, for any callback whose
    // user data is this PulseLoop.
    static void WakeCallback(pa_context*, void* loop);

private:
    bool Start();

    pa_threaded_mainloop* fLoop = nullptr;
    bool fStarted = false;
    pa_context* fContext = nullptr;
    bool fInterrupted = false;  // guarded by the loop's lock
};

}  // namespace vuplay
