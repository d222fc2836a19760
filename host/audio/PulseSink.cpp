#include "host/audio/PulseSink.h"

#include <pulse/error.h>
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstring>

namespace vuplay {

// Everything but Interrupt() runs on the writer thread; the callbacks run on
// the loop's thread with the loop locked, and only wake the writer.
struct PulseSink::Connection {
    pa_threaded_mainloop* loop = nullptr;
    bool started = false;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    bool interrupted = false;  // guarded by the loop's lock
    bool woken = false;        // guarded by the loop's lock
};

namespace {

class LoopLock {
public:
    explicit LoopLock(pa_threaded_mainloop* loop) : fLoop(loop) {
        pa_threaded_mainloop_lock(fLoop);
    }
    ~LoopLock() { pa_threaded_mainloop_unlock(fLoop); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pa_threaded_mainloop* fLoop;
};

void wake_writer(pa_threaded_mainloop* loop) {
    pa_threaded_mainloop_signal(loop, 0);
}

void on_context_state(pa_context*, void* loop) {
    wake_writer(static_cast<pa_threaded_mainloop*>(loop));
}

void on_stream_state(pa_stream*, void* loop) {
    wake_writer(static_cast<pa_threaded_mainloop*>(loop));
}

void on_stream_request(pa_stream*, size_t, void* loop) {
    wake_writer(static_cast<pa_threaded_mainloop*>(loop));
}

void on_stream_notify(pa_stream*, void* loop) {
    wake_writer(static_cast<pa_threaded_mainloop*>(loop));
}

void on_operation_done(pa_stream*, int, void* loop) {
    wake_writer(static_cast<pa_threaded_mainloop*>(loop));
}

std::string context_error(pa_context* context) {
    return pa_strerror(context ? pa_context_errno(context) : PA_ERR_CONNECTIONREFUSED);
}

}  // namespace

PulseSink::PulseSink(const char* server, std::string clientName)
    : fServer(server ? server : ""),
      fHasServer(server != nullptr),
      fClientName(std::move(clientName)),
      fPulse(std::make_unique<Connection>()) {
    fPulse->loop = pa_threaded_mainloop_new();
}

PulseSink::~PulseSink() {
    if (!fPulse->loop) {
        return;
    }
    {
        LoopLock lock(fPulse->loop);
        CloseStream();
        if (fPulse->context) {
            pa_context_disconnect(fPulse->context);
            pa_context_unref(fPulse->context);
            fPulse->context = nullptr;
        }
    }
    if (fPulse->started) {
        pa_threaded_mainloop_stop(fPulse->loop);
    }
    pa_threaded_mainloop_free(fPulse->loop);
}

void PulseSink::CloseStream() {
    if (fPulse->stream) {
        pa_stream_set_state_callback(fPulse->stream, nullptr, nullptr);
        pa_stream_set_write_callback(fPulse->stream, nullptr, nullptr);
        pa_stream_set_latency_update_callback(fPulse->stream, nullptr, nullptr);
        pa_stream_disconnect(fPulse->stream);
        pa_stream_unref(fPulse->stream);
        fPulse->stream = nullptr;
    }
}

bool PulseSink::Wait() {
    if (fPulse->interrupted) {
        return false;
    }
    pa_threaded_mainloop_wait(fPulse->loop);
    return !fPulse->interrupted;
}

void PulseSink::Wake() {
    if (!fPulse->loop) {
        return;
    }
    LoopLock lock(fPulse->loop);
    fPulse->woken = true;
    wake_writer(fPulse->loop);
}

void PulseSink::Interrupt() {
    if (!fPulse->loop) {
        return;
    }
    LoopLock lock(fPulse->loop);
    fPulse->interrupted = true;
    wake_writer(fPulse->loop);
}

// With the loop locked.
bool PulseSink::Connect(std::string* error) {
    if (fPulse->context && pa_context_get_state(fPulse->context) == PA_CONTEXT_READY) {
        return true;
    }
    if (fPulse->context) {
        pa_context_disconnect(fPulse->context);
        pa_context_unref(fPulse->context);
    }
    fPulse->context =
        pa_context_new(pa_threaded_mainloop_get_api(fPulse->loop), fClientName.c_str());
    if (!fPulse->context) {
        *error = "cannot play through the sound server: out of memory";
        return false;
    }
    pa_context_set_state_callback(fPulse->context, on_context_state, fPulse->loop);
    if (pa_context_connect(fPulse->context, fHasServer ? fServer.c_str() : nullptr,
                           PA_CONTEXT_NOFLAGS, nullptr) < 0) {
        *error = "cannot play through the sound server: " + context_error(fPulse->context);
        return false;
    }
    while (true) {
        const pa_context_state_t state = pa_context_get_state(fPulse->context);
        if (state == PA_CONTEXT_READY) {
            return true;
        }
        if (!PA_CONTEXT_IS_GOOD(state)) {
            *error = "cannot play through the sound server: " + context_error(fPulse->context);
            return false;
        }
        if (!Wait()) {
            *error = "cannot play through the sound server: stopped while connecting";
            return false;
        }
    }
}

bool PulseSink::Open(int rate, std::string* error) {
    std::string ignored;
    error = error ? error : &ignored;
    if (!fPulse->loop) {
        *error = "cannot play through the sound server: out of memory";
        return false;
    }
    if (fPulse->stream && rate == fRate) {
        return true;
    }
    if (fPulse->stream) {
        Drain();
    }
    if (!fPulse->started) {
        if (pa_threaded_mainloop_start(fPulse->loop) < 0) {
            *error = "cannot play through the sound server: no thread for it";
            return false;
        }
        fPulse->started = true;
    }
    LoopLock lock(fPulse->loop);
    CloseStream();
    if (!Connect(error)) {
        return false;
    }
    pa_sample_spec format{};
    format.format = PA_SAMPLE_S16LE;
    format.rate = uint32_t(rate);
    format.channels = kBlockChannels;
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(pa_usec_to_bytes(kTargetLatencyUsecs, &format));
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(kRequestBlocks * sizeof(Block));
    attr.fragsize = uint32_t(-1);
    fPulse->stream = pa_stream_new(fPulse->context, "meter", &format, nullptr);
    if (!fPulse->stream) {
        *error = "cannot play through the sound server: " + context_error(fPulse->context);
        return false;
    }
    pa_stream_set_state_callback(fPulse->stream, on_stream_state, fPulse->loop);
    pa_stream_set_write_callback(fPulse->stream, on_stream_request, fPulse->loop);
    // The library's own timing updates start over at 10 ms after every
    // write; one asked for after each write is plenty for the interpolation.
    const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(fPulse->stream, nullptr, &attr, flags, nullptr, nullptr) < 0) {
        *error = "cannot play through the sound server: " + context_error(fPulse->context);
        CloseStream();
        return false;
    }
    while (true) {
        const pa_stream_state_t state = pa_stream_get_state(fPulse->stream);
        if (state == PA_STREAM_READY) {
            break;
        }
        if (!PA_STREAM_IS_GOOD(state) || !Wait()) {
            *error = "cannot play through the sound server: " + context_error(fPulse->context);
            CloseStream();
            return false;
        }
    }
    fRate = rate;
    return true;
}

int64_t PulseSink::WriteSome(const int16_t* samples, int64_t frames, std::string* error) {
    std::string ignored;
    error = error ? error : &ignored;
    if (!fPulse->loop) {
        *error = "the playback stream is not open";
        return -1;
    }
    LoopLock lock(fPulse->loop);
    if (!fPulse->stream) {
        *error = "the playback stream is not open";
        return -1;
    }
    constexpr size_t kFrameBytes = kBlockChannels * sizeof(int16_t);
    const auto* data = reinterpret_cast<const uint8_t*>(samples);
    const size_t total = size_t(frames) * kFrameBytes;
    size_t done = 0;
    while (done < total) {
        if (pa_stream_get_state(fPulse->stream) != PA_STREAM_READY) {
            *error = "playback failed: " + context_error(fPulse->context);
            return -1;
        }
        const size_t room = pa_stream_writable_size(fPulse->stream);
        if (room == size_t(-1)) {
            *error = "playback failed: " + context_error(fPulse->context);
            return -1;
        }
        if (room < kFrameBytes) {
            if (done > 0) {
                break;  // what fitted; the caller comes back for the rest
            }
            if (fPulse->woken) {
                fPulse->woken = false;
                return 0;
            }
            if (!Wait()) {
                *error = "playback stopped";
                return -1;
            }
            continue;
        }
        // Straight into the server's shared memory where it offers a buffer.
        size_t chunk = std::min(room, total - done);
        chunk -= chunk % kFrameBytes;
        void* buffer = nullptr;
        size_t offered = chunk;
        if (pa_stream_begin_write(fPulse->stream, &buffer, &offered) == 0 && buffer &&
            offered >= kFrameBytes) {
            chunk = std::min(chunk, offered - offered % kFrameBytes);
            std::memcpy(buffer, data + done, chunk);
        } else {
            if (buffer) {
                pa_stream_cancel_write(fPulse->stream);
            }
            buffer = const_cast<uint8_t*>(data + done);  // copied by the library
        }
        if (pa_stream_write(fPulse->stream, buffer, chunk, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
            *error = "playback failed: " + context_error(fPulse->context);
            return -1;
        }
        done += chunk;
    }
    // Fresh timing for the latency that follows, one answer a write.
    if (pa_operation* update = pa_stream_update_timing_info(fPulse->stream, nullptr, nullptr)) {
        pa_operation_unref(update);
    }
    return int64_t(done / kFrameBytes);
}

int64_t PulseSink::LatencyUsecs() {
    if (!fPulse->loop) {
        return 0;
    }
    LoopLock lock(fPulse->loop);
    if (!fPulse->stream) {
        return 0;
    }
    // The first figure needs one answer from the server.
    pa_stream_set_latency_update_callback(fPulse->stream, on_stream_notify, fPulse->loop);
    int64_t latency = 0;
    while (pa_stream_get_state(fPulse->stream) == PA_STREAM_READY) {
        pa_usec_t usec = 0;
        int negative = 0;
        if (pa_stream_get_latency(fPulse->stream, &usec, &negative) == 0) {
            latency = negative ? 0 : int64_t(usec);
            break;
        }
        if (pa_context_errno(fPulse->context) != PA_ERR_NODATA || !Wait()) {
            break;
        }
    }
    pa_stream_set_latency_update_callback(fPulse->stream, nullptr, nullptr);
    return latency;
}

void PulseSink::Drain() {
    if (!fPulse->loop) {
        return;
    }
    LoopLock lock(fPulse->loop);
    if (!fPulse->stream) {
        return;
    }
    pa_operation* drain = pa_stream_drain(fPulse->stream, on_operation_done, fPulse->loop);
    if (!drain) {
        return;
    }
    while (pa_operation_get_state(drain) == PA_OPERATION_RUNNING &&
           pa_stream_get_state(fPulse->stream) == PA_STREAM_READY && Wait()) {
    }
    if (pa_operation_get_state(drain) == PA_OPERATION_RUNNING) {
        pa_operation_cancel(drain);
    }
    pa_operation_unref(drain);
}

void PulseSink::Flush() {
    if (!fPulse->loop) {
        return;
    }
    LoopLock lock(fPulse->loop);
    if (fPulse->stream) {
        // Not waited for: closing the stream drops whatever is left anyway.
        if (pa_operation* flush = pa_stream_flush(fPulse->stream, nullptr, nullptr)) {
            pa_operation_unref(flush);
        }
    }
}

}  // namespace vuplay
