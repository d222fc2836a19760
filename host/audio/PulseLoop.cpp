#include "host/audio/PulseLoop.h"

#include <pulse/error.h>
#include <pulse/timeval.h>

namespace vuplay {

PulseLoop::PulseLoop() : fLoop(pa_threaded_mainloop_new()) {}

PulseLoop::~PulseLoop() {
    if (!fLoop) {
        return;
    }
    {
        Lock lock(*this);
        if (fContext) {
            pa_context_set_state_callback(fContext, nullptr, nullptr);
            pa_context_disconnect(fContext);
            pa_context_unref(fContext);
            fContext = nullptr;
        }
    }
    if (fStarted) {
        pa_threaded_mainloop_stop(fLoop);
    }
    pa_threaded_mainloop_free(fLoop);
}

PulseLoop::Lock::Lock(PulseLoop& loop) : fLoop(loop.fLoop) {
    if (fLoop) {
        pa_threaded_mainloop_lock(fLoop);
    }
}

PulseLoop::Lock::~Lock() {
    if (fLoop) {
        pa_threaded_mainloop_unlock(fLoop);
    }
}

void PulseLoop::WakeCallback(pa_context*, void* loop) {
    static_cast<PulseLoop*>(loop)->Wake();
}

void PulseLoop::Wake() {
    pa_threaded_mainloop_signal(fLoop, 0);
}

bool PulseLoop::Wait() {
    if (fInterrupted) {
        return false;
    }
    pa_threaded_mainloop_wait(fLoop);
    return !fInterrupted;
}

bool PulseLoop::Sleep(std::chrono::milliseconds time, const bool* cut) {
    if (fInterrupted || !Start()) {
        return false;
    }
    struct Alarm {
        PulseLoop* loop;
        bool rang = false;
    } alarm{this};
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(fLoop);
    timeval when{};
    pa_timeval_add(pa_gettimeofday(&when), pa_usec_t(time.count()) * PA_USEC_PER_MSEC);
    pa_time_event* event = api->time_new(
        api, &when,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* userdata) {
            auto* ringing = static_cast<Alarm*>(userdata);
            ringing->rang = true;
            ringing->loop->Wake();
        },
        &alarm);
    if (!event) {
        return !fInterrupted;
    }
    while (!alarm.rang && !fInterrupted && !(cut && *cut)) {
        pa_threaded_mainloop_wait(fLoop);
    }
    api->time_free(event);
    return !fInterrupted;
}

void PulseLoop::Interrupt() {
    if (!fLoop) {
        return;
    }
    Lock lock(*this);
    fInterrupted = true;
    pa_threaded_mainloop_signal(fLoop, 0);
}

void PulseLoop::CloseStream(pa_stream*& stream) {
    if (!stream) {
        return;
    }
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_latency_update_callback(stream, nullptr, nullptr);
    pa_stream_set_started_callback(stream, nullptr, nullptr);
    pa_stream_set_underflow_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    stream = nullptr;
}

std::string PulseLoop::LastError() const {
    return pa_strerror(fContext ? pa_context_errno(fContext) : PA_ERR_CONNECTIONREFUSED);
}

// Started with the lock held: the new thread waits for it.
bool PulseLoop::Start() {
    if (!fStarted && pa_threaded_mainloop_start(fLoop) >= 0) {
        fStarted = true;
    }
    return fStarted;
}

bool PulseLoop::Connect(const char* server, const std::string& client, std::string* reason) {
    if (!fLoop) {
        *reason = "out of memory";
        return false;
    }
    if (fContext && pa_context_get_state(fContext) == PA_CONTEXT_READY) {
        return true;
    }
    if (!Start()) {
        *reason = "no thread for the sound server's events";
        return false;
    }
    if (fContext) {
        pa_context_set_state_callback(fContext, nullptr, nullptr);
        pa_context_disconnect(fContext);
        pa_context_unref(fContext);
    }
    fContext = pa_context_new(pa_threaded_mainloop_get_api(fLoop), client.c_str());
    if (!fContext) {
        *reason = "out of memory";
        return false;
    }
    pa_context_set_state_callback(fContext, WakeCallback, this);
    if (pa_context_connect(fContext, server, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        *reason = LastError();
        return false;
    }
    while (true) {
        const pa_context_state_t state = pa_context_get_state(fContext);
        if (state == PA_CONTEXT_READY) {
            return true;
        }
        if (!PA_CONTEXT_IS_GOOD(state)) {
            *reason = LastError();
            return false;
        }
        if (!Wait()) {
            *reason = "stopped while connecting";
            return false;
        }
    }
}

}  // namespace vuplay
