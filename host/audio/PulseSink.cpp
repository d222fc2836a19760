#include "host/audio/PulseSink.h"

#include <pulse/error.h>
#include <pulse/simple.h>

namespace vuplay {

struct PulseSink::Stream {
    pa_simple* handle = nullptr;
};

PulseSink::PulseSink(const char* server, std::string clientName)
    : fServer(server ? server : ""), fHasServer(server != nullptr), fClientName(clientName) {}

PulseSink::~PulseSink() {
    Close();
}

void PulseSink::Close() {
    if (fStream && fStream->handle) {
        pa_simple_free(fStream->handle);
    }
    fStream.reset();
}

bool PulseSink::Open(int rate, std::string* error) {
    if (fStream && rate == fRate) {
        return true;
    }
    if (fStream) {
        Drain();
        Close();
    }
    pa_sample_spec sample_format{};
    sample_format.format = PA_SAMPLE_S16LE;
    sample_format.rate = uint32_t(rate);
    sample_format.channels = kBlockChannels;
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(pa_usec_to_bytes(kTargetLatencyUsecs, &sample_format));
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    attr.fragsize = uint32_t(-1);
    int code = 0;
    pa_simple* handle =
        pa_simple_new(fHasServer ? fServer.c_str() : nullptr, fClientName.c_str(),
                      PA_STREAM_PLAYBACK, nullptr, "meter", &sample_format, nullptr, &attr, &code);
    if (!handle) {
        if (error) {
            *error = std::string("cannot play through the sound server: ") + pa_strerror(code);
        }
        return false;
    }
    fStream = std::make_unique<Stream>();
    fStream->handle = handle;
    fRate = rate;
    return true;
}

bool PulseSink::Write(const Block& block, std::string* error) {
    if (!fStream) {
        if (error) {
            *error = "the playback stream is not open";
        }
        return false;
    }
    int code = 0;
    if (pa_simple_write(fStream->handle, block.data(), sizeof(block), &code) < 0) {
        if (error) {
            *error = std::string("playback failed: ") + pa_strerror(code);
        }
        return false;
    }
    return true;
}

int64_t PulseSink::LatencyUsecs() {
    if (!fStream) {
        return 0;
    }
    int code = 0;
    const pa_usec_t latency = pa_simple_get_latency(fStream->handle, &code);
    return latency == pa_usec_t(-1) ? 0 : int64_t(latency);
}

void PulseSink::Drain() {
    if (fStream) {
        int code = 0;
        pa_simple_drain(fStream->handle, &code);
    }
}

void PulseSink::Flush() {
    if (fStream) {
        int code = 0;
        pa_simple_flush(fStream->handle, &code);
    }
}

}  // namespace vuplay
