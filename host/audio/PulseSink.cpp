#include "host/audio/PulseSink.h"

#include <algorithm>
#include <cstring>

#include "host/audio/PulseLoop.h"

namespace vuplay {

namespace {

constexpr size_t kFrameBytes = kBlockChannels * sizeof(int16_t);

void wake_on_stream(pa_stream*, void* loop) {
    static_cast<PulseLoop*>(loop)->Wake();
}

void wake_on_done(pa_stream*, int, void* loop) {
    static_cast<PulseLoop*>(loop)->Wake();
}

}  // namespace

// On the loop's thread: the server has room. What is queued goes out from
// here, and the writer is woken to queue more.
void PulseSink::OnRequest(pa_stream*, size_t, void* sink) {
    auto* self = static_cast<PulseSink*>(sink);
    self->MoveQueued();
    if (std::chrono::steady_clock::now() - self->fTimingAskedAt >= kTimingRefresh) {
        self->AskForTiming();
    }
    self->fLoop->Wake();
}

// On the loop's thread: the stream started playing, or ran dry; the
// interpolated timing is off until the server says where it is.
void PulseSink::OnRestart(pa_stream*, void* sink) {
    static_cast<PulseSink*>(sink)->AskForTiming();
}

// With the loop locked: as much of the queue as the server has room for.
void PulseSink::MoveQueued() {
    const size_t room = pa_stream_writable_size(fStream);
    if (room == size_t(-1) || fQueued == 0) {
        return;
    }
    size_t bytes = std::min(room, fQueued);
    bytes -= bytes % kFrameBytes;
    if (bytes == 0 ||
        pa_stream_write(fStream, fQueue.data(), bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
        return;  // a failed stream is seen by the writer
    }
    std::memmove(fQueue.data(), fQueue.data() + bytes, fQueued - bytes);
    fQueued -= bytes;
}

// With the loop locked.
void PulseSink::AskForTiming() {
    fTimingAskedAt = std::chrono::steady_clock::now();
    if (pa_operation* update = pa_stream_update_timing_info(fStream, nullptr, nullptr)) {
        pa_operation_unref(update);
    }
}

PulseSink::PulseSink(const char* server, std::string clientName)
    : fServer(server ? server : ""),
      fHasServer(server != nullptr),
      fClientName(std::move(clientName)),
      fLoop(std::make_unique<PulseLoop>()) {}

PulseSink::~PulseSink() {
    PulseLoop::Lock lock(*fLoop);
    PulseLoop::CloseStream(fStream);
}

void PulseSink::Wake() {
    PulseLoop::Lock lock(*fLoop);
    fWoken = true;
    fLoop->Wake();
}

void PulseSink::Interrupt() {
    fLoop->Interrupt();
}

bool PulseSink::Open(int rate, std::string* error) {
    std::string ignored;
    error = error ? error : &ignored;
    {
        // A stream that failed (its server went away) is opened anew.
        PulseLoop::Lock lock(*fLoop);
        if (fStream && pa_stream_get_state(fStream) != PA_STREAM_READY) {
            PulseLoop::CloseStream(fStream);
        }
    }
    if (fStream && rate == fRate) {
        return true;
    }
    // libpulse asserts (and aborts the process) on a sample spec it finds
    // invalid: a rate it cannot take is refused here instead.
    static_assert(kMaxRate == PA_RATE_MAX, "the protocol's limit");
    if (rate < 1 || rate > kMaxRate) {
        *error = "the sound server cannot play " + std::to_string(rate) + " Hz (it takes 1 to " +
                 std::to_string(kMaxRate) + ")";
        return false;
    }
    if (fStream) {
        Drain();
    }
    PulseLoop::Lock lock(*fLoop);
    PulseLoop::CloseStream(fStream);
    fQueued = 0;
    std::string reason;
    if (!fLoop->Connect(fHasServer ? fServer.c_str() : nullptr, fClientName, &reason)) {
        *error = "cannot play through the sound server: " + reason;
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
    fStream = pa_stream_new(fLoop->Context(), "meter", &format, nullptr);
    if (!fStream) {
        *error = "cannot play through the sound server: " + fLoop->LastError();
        return false;
    }
    pa_stream_set_state_callback(fStream, wake_on_stream, fLoop.get());
    pa_stream_set_write_callback(fStream, OnRequest, this);
    pa_stream_set_started_callback(fStream, OnRestart, this);
    pa_stream_set_underflow_callback(fStream, OnRestart, this);
    // Half the buffer in the sound card, half queued in the server, so that
    // the total latency is the one asked for.
    const auto flags = pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(fStream, nullptr, &attr, flags, nullptr, nullptr) < 0) {
        *error = "cannot play through the sound server: " + fLoop->LastError();
        PulseLoop::CloseStream(fStream);
        return false;
    }
    while (true) {
        const pa_stream_state_t state = pa_stream_get_state(fStream);
        if (state == PA_STREAM_READY) {
            break;
        }
        if (!PA_STREAM_IS_GOOD(state) || !fLoop->Wait()) {
            *error = "cannot play through the sound server: " + fLoop->LastError();
            PulseLoop::CloseStream(fStream);
            return false;
        }
    }
    fRate = rate;
    fQueue.assign(pa_usec_to_bytes(kQueueUsecs, &format), 0);
    fQueued = 0;
    AskForTiming();  // for the first latency figure
    return true;
}

int64_t PulseSink::WriteSome(const int16_t* samples, int64_t frames, std::string* error) {
    std::string ignored;
    error = error ? error : &ignored;
    PulseLoop::Lock lock(*fLoop);
    if (!fStream) {
        *error = "the playback stream is not open";
        return -1;
    }
    const auto* data = reinterpret_cast<const uint8_t*>(samples);
    const size_t total = size_t(frames) * kFrameBytes;
    size_t done = 0;
    while (done < total) {
        if (pa_stream_get_state(fStream) != PA_STREAM_READY) {
            *error = "playback failed: " + fLoop->LastError();
            return -1;
        }
        const size_t room = pa_stream_writable_size(fStream);
        if (room == size_t(-1)) {
            *error = "playback failed: " + fLoop->LastError();
            return -1;
        }
        // Straight to the server while it has room and nothing is queued
        // (at the start, after a flush, or a request larger than the queue).
        if (fQueued == 0 && room >= kFrameBytes) {
            size_t chunk = std::min(room, total - done);
            chunk -= chunk % kFrameBytes;
            // Into the server's shared memory where it offers a buffer.
            void* buffer = nullptr;
            size_t offered = chunk;
            if (pa_stream_begin_write(fStream, &buffer, &offered) == 0 && buffer &&
                offered >= kFrameBytes) {
                chunk = std::min(chunk, offered - offered % kFrameBytes);
                std::memcpy(buffer, data + done, chunk);
            } else {
                if (buffer) {
                    pa_stream_cancel_write(fStream);
                }
                buffer = const_cast<uint8_t*>(data + done);  // copied by the library
            }
            if (pa_stream_write(fStream, buffer, chunk, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
                *error = "playback failed: " + fLoop->LastError();
                return -1;
            }
            done += chunk;
            continue;
        }
        MoveQueued();  // room that came before the queue was filled
        size_t spare = fQueue.size() - fQueued;
        spare -= spare % kFrameBytes;
        if (spare > 0) {
            const size_t chunk = std::min(spare, total - done);
            std::memcpy(fQueue.data() + fQueued, data + done, chunk);
            fQueued += chunk;
            done += chunk;
            continue;
        }
        if (done > 0) {
            break;  // what fitted; the caller comes back for the rest
        }
        if (fWoken) {
            fWoken = false;
            return 0;
        }
        if (!fLoop->Wait()) {
            *error = "playback stopped";
            return -1;
        }
    }
    return int64_t(done / kFrameBytes);
}

int64_t PulseSink::LatencyUsecs() {
    PulseLoop::Lock lock(*fLoop);
    if (!fStream) {
        return 0;
    }
    // The first figure, and the first after a flush, wait for the server's
    // timing answer.
    pa_stream_set_latency_update_callback(fStream, wake_on_stream, fLoop.get());
    int64_t latency = 0;
    bool asked = false;
    while (pa_stream_get_state(fStream) == PA_STREAM_READY) {
        pa_usec_t usec = 0;
        int negative = 0;
        if (pa_stream_get_latency(fStream, &usec, &negative) == 0) {
            latency = negative ? 0 : int64_t(usec);
            break;
        }
        if (pa_context_errno(fLoop->Context()) != PA_ERR_NODATA) {
            break;
        }
        if (!asked) {
            AskForTiming();  // should the answer asked for have been lost
            asked = true;
        }
        if (!fLoop->Wait()) {
            break;
        }
    }
    pa_stream_set_latency_update_callback(fStream, nullptr, nullptr);
    // The queue is heard after everything the server holds.
    return latency + int64_t(pa_bytes_to_usec(fQueued, pa_stream_get_sample_spec(fStream)));
}

void PulseSink::Drain() {
    PulseLoop::Lock lock(*fLoop);
    if (!fStream) {
        return;
    }
    // The queue goes out first, as the server asks for it.
    while (fQueued > 0 && pa_stream_get_state(fStream) == PA_STREAM_READY) {
        MoveQueued();
        if (fQueued > 0 && !fLoop->Wait()) {
            return;
        }
    }
    pa_operation* drain = pa_stream_drain(fStream, wake_on_done, fLoop.get());
    if (!drain) {
        return;
    }
    while (pa_operation_get_state(drain) == PA_OPERATION_RUNNING &&
           pa_stream_get_state(fStream) == PA_STREAM_READY && fLoop->Wait()) {
    }
    if (pa_operation_get_state(drain) == PA_OPERATION_RUNNING) {
        pa_operation_cancel(drain);
    }
    pa_operation_unref(drain);
}

void PulseSink::Flush() {
    PulseLoop::Lock lock(*fLoop);
    fQueued = 0;
    if (fStream) {
        // Not waited for: closing the stream drops whatever is left anyway.
        if (pa_operation* flush = pa_stream_flush(fStream, nullptr, nullptr)) {
            pa_operation_unref(flush);
        }
        // The write index is unknown until the server answers this.
        AskForTiming();
    }
}

}  // namespace vuplay
