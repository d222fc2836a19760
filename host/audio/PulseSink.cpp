#include "host/audio/PulseSink.h"

#include <algorithm>
#include <cstring>

#include "host/audio/PulseLoop.h"

namespace vuplay {

namespace {

void wake_on_stream(pa_stream*, void* loop) {
    static_cast<PulseLoop*>(loop)->Wake();
}

void wake_on_request(pa_stream*, size_t, void* loop) {
    static_cast<PulseLoop*>(loop)->Wake();
}

void wake_on_done(pa_stream*, int, void* loop) {
    static_cast<PulseLoop*>(loop)->Wake();
}

}  // namespace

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
    if (fStream && rate == fRate) {
        return true;
    }
    if (fStream) {
        Drain();
    }
    PulseLoop::Lock lock(*fLoop);
    PulseLoop::CloseStream(fStream);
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
    pa_stream_set_write_callback(fStream, wake_on_request, fLoop.get());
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
    constexpr size_t kFrameBytes = kBlockChannels * sizeof(int16_t);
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
        if (room < kFrameBytes) {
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
            continue;
        }
        // Straight into the server's shared memory where it offers a buffer.
        size_t chunk = std::min(room, total - done);
        chunk -= chunk % kFrameBytes;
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
    }
    // Fresh timing for the latency that follows, one answer a write.
    if (pa_operation* update = pa_stream_update_timing_info(fStream, nullptr, nullptr)) {
        pa_operation_unref(update);
    }
    return int64_t(done / kFrameBytes);
}

int64_t PulseSink::LatencyUsecs() {
    PulseLoop::Lock lock(*fLoop);
    if (!fStream) {
        return 0;
    }
    // The first figure waits for the server's first timing answer.
    pa_stream_set_latency_update_callback(fStream, wake_on_stream, fLoop.get());
    int64_t latency = 0;
    while (pa_stream_get_state(fStream) == PA_STREAM_READY) {
        pa_usec_t usec = 0;
        int negative = 0;
        if (pa_stream_get_latency(fStream, &usec, &negative) == 0) {
            latency = negative ? 0 : int64_t(usec);
            break;
        }
        if (pa_context_errno(fLoop->Context()) != PA_ERR_NODATA || !fLoop->Wait()) {
            break;
        }
    }
    pa_stream_set_latency_update_callback(fStream, nullptr, nullptr);
    return latency;
}

void PulseSink::Drain() {
    PulseLoop::Lock lock(*fLoop);
    if (!fStream) {
        return;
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
    if (fStream) {
        // Not waited for: closing the stream drops whatever is left anyway.
        if (pa_operation* flush = pa_stream_flush(fStream, nullptr, nullptr)) {
            pa_operation_unref(flush);
        }
    }
}

}  // namespace vuplay
