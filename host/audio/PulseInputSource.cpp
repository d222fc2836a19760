#include "host/audio/PulseInputSource.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "host/audio/PulseLoop.h"

namespace vuplay {

namespace {

void wake_on_stream(pa_stream*, void* loop) {
    static_cast<PulseLoop*>(loop)->Wake();
}

}  // namespace

// On the loop's thread: fragments arrived.
void PulseInputSource::OnData(pa_stream*, size_t, void* input) {
    auto* self = static_cast<PulseInputSource*>(input);
    self->TakeFragments(false);
    self->fLoop->Wake();
}

// With the loop locked: moves whole fragments from the library into fTaken,
// as long as they fit in its capacity, or, for the reader, until it holds a
// block. False when the stream failed.
bool PulseInputSource::TakeFragments(bool forReader) {
    while (!forReader || fTaken.size() < sizeof(Block)) {
        const void* data = nullptr;
        size_t length = 0;
        if (pa_stream_peek(fStream, &data, &length) < 0) {
            return false;
        }
        if (length == 0) {
            return true;
        }
        if (!forReader && fTaken.size() + length > kTakenCapacity) {
            return true;  // left in the library until the reader comes
        }
        // A hole in the stream (no data there) reads as silence.
        const auto* bytes = static_cast<const uint8_t*>(data);
        if (bytes) {
            fTaken.insert(fTaken.end(), bytes, bytes + length);
        } else {
            fTaken.insert(fTaken.end(), length, uint8_t(0));
        }
        pa_stream_drop(fStream);
    }
    return true;
}

std::unique_ptr<PulseInputSource> PulseInputSource::Open(const std::string& source,
                                                         const char* server, std::string* error) {
    std::unique_ptr<PulseInputSource> input(
        new PulseInputSource(source.empty() ? kDefaultMonitor : source));
    std::string ignored;
    if (!input->Connect(server, error ? error : &ignored)) {
        return nullptr;
    }
    return input;
}

PulseInputSource::PulseInputSource(std::string source)
    : fSource(std::move(source)), fLoop(std::make_unique<PulseLoop>()) {
    fTaken.reserve(kTakenCapacity);
}

PulseInputSource::~PulseInputSource() {
    PulseLoop::Lock lock(*fLoop);
    PulseLoop::CloseStream(fStream);
}

bool PulseInputSource::Connect(const char* server, std::string* error) {
    PulseLoop::Lock lock(*fLoop);
    std::string reason;
    if (!fLoop->Connect(server, "vuplay", &reason)) {
        *error = "cannot listen to " + fSource + ": " + reason;
        return false;
    }
    pa_sample_spec format{};
    format.format = PA_SAMPLE_S16LE;
    format.rate = kRate;
    format.channels = kBlockChannels;
    pa_buffer_attr attr{};
    attr.maxlength = uint32_t(-1);
    attr.tlength = uint32_t(-1);
    attr.prebuf = uint32_t(-1);
    attr.minreq = uint32_t(-1);
    // One block a fragment: the meter sees each block as soon as it is there.
    attr.fragsize = uint32_t(sizeof(Block));
    fStream = pa_stream_new(fLoop->Context(), "meter input", &format, nullptr);
    if (!fStream) {
        *error = "cannot listen to " + fSource + ": " + fLoop->LastError();
        return false;
    }
    pa_stream_set_state_callback(fStream, wake_on_stream, fLoop.get());
    pa_stream_set_read_callback(fStream, OnData, this);
    if (pa_stream_connect_record(fStream, fSource.c_str(), &attr, PA_STREAM_ADJUST_LATENCY) < 0) {
        *error = "cannot listen to " + fSource + ": " + fLoop->LastError();
        PulseLoop::CloseStream(fStream);
        return false;
    }
    while (true) {
        const pa_stream_state_t state = pa_stream_get_state(fStream);
        if (state == PA_STREAM_READY) {
            return true;
        }
        if (!PA_STREAM_IS_GOOD(state) || !fLoop->Wait()) {
            *error = "cannot listen to " + fSource + ": " + fLoop->LastError();
            PulseLoop::CloseStream(fStream);
            return false;
        }
    }
}

void PulseInputSource::Interrupt() {
    fLoop->Interrupt();
}

int PulseInputSource::ReadBlock(Block& block) {
    PulseLoop::Lock lock(*fLoop);
    if (!fStream) {
        return 0;
    }
    while (fTaken.size() < sizeof(Block)) {
        if (pa_stream_get_state(fStream) != PA_STREAM_READY || !TakeFragments(true)) {
            fProblem = "lost the input " + fSource + ": " + fLoop->LastError();
            PulseLoop::CloseStream(fStream);
            return 0;
        }
        if (fTaken.size() < sizeof(Block) && !fLoop->Wait()) {
            return 0;  // stopped: not a problem of the input
        }
    }
    std::memcpy(block.data(), fTaken.data(), sizeof(Block));
    fTaken.erase(fTaken.begin(), fTaken.begin() + std::ptrdiff_t(sizeof(Block)));
    return kBlockFrames;
}

}  // namespace vuplay
