#include "host/audio/PulseInputSource.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <utility>

namespace vuplay {

struct PulseInputSource::Stream {
    pa_simple* handle = nullptr;
    ~Stream() {
        if (handle) {
            pa_simple_free(handle);
        }
    }
};

std::unique_ptr<PulseInputSource> PulseInputSource::Open(const std::string& source,
                                                         const char* server, std::string* error) {
    const std::string device = source.empty() ? kDefaultMonitor : source;
    pa_sample_spec sample_format{};
    sample_format.format = PA_SAMPLE_S16LE;
    sample_format.rate = kRate;
    sample_format.channels = kBlockChannels;
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(-1);
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    // One block a fragment: the meter sees each block as soon as it is there.
    attr.fragsize = uint32_t(sizeof(Block));
    int code = 0;
    pa_simple* handle = pa_simple_new(server, "vuplay", PA_STREAM_RECORD, device.c_str(),
                                      "meter input", &sample_format, nullptr, &attr, &code);
    if (!handle) {
        if (error) {
            *error = "cannot listen to " + device + ": " + pa_strerror(code);
        }
        return nullptr;
    }
    auto stream = std::make_unique<Stream>();
    stream->handle = handle;
    return std::unique_ptr<PulseInputSource>(new PulseInputSource(device, std::move(stream)));
}

PulseInputSource::PulseInputSource(std::string source, std::unique_ptr<Stream> stream)
    : fSource(std::move(source)), fStream(std::move(stream)) {}

PulseInputSource::~PulseInputSource() = default;

int PulseInputSource::ReadBlock(Block& block) {
    if (!fStream) {
        return 0;
    }
    int code = 0;
    if (pa_simple_read(fStream->handle, block.data(), sizeof(block), &code) < 0) {
        fProblem = "lost the input " + fSource + ": " + pa_strerror(code);
        fStream.reset();
        return 0;
    }
    return kBlockFrames;
}

}  // namespace vuplay
