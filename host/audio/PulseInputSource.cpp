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
                                                         const char* server, std::string* error,
                                                         Notice say) {
    std::unique_ptr<PulseInputSource> input(new PulseInputSource(source, server, std::move(say)));
    std::string ignored;
    PulseLoop::Lock lock(*input->fLoop);
    if (!input->Connect(error ? error : &ignored)) {
        return nullptr;
    }
    input->fMetered = true;
    return input;
}

std::unique_ptr<PulseInputSource> PulseInputSource::Await(const std::string& source,
                                                          const char* server, Notice say) {
    return std::unique_ptr<PulseInputSource>(new PulseInputSource(source, server, std::move(say)));
}

PulseInputSource::PulseInputSource(std::string source, const char* server, Notice say)
    : fAsked(source.empty() ? kDefaultMonitor : std::move(source)),
      fName(fAsked),
      fServer(server ? server : ""),
      fHasServer(server != nullptr),
      fSay(say ? std::move(say) : [](const std::string&) {}),
      fLoop(std::make_unique<PulseLoop>()) {
    fTaken.reserve(kTakenCapacity);
}

PulseInputSource::~PulseInputSource() {
    PulseLoop::Lock lock(*fLoop);
    PulseLoop::CloseStream(fStream);
}

// With the loop locked: the server, then the stream.
bool PulseInputSource::Connect(std::string* error) {
    std::string reason;
    if (!fLoop->Connect(fHasServer ? fServer.c_str() : nullptr, "vuplay", &reason)) {
        *error = "cannot listen to " + fAsked + ": " + reason;
        return false;
    }
    return ConnectStream(error);
}

bool PulseInputSource::ConnectStream(std::string* error) {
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
        *error = "cannot listen to " + fAsked + ": " + fLoop->LastError();
        return false;
    }
    pa_stream_set_state_callback(fStream, wake_on_stream, fLoop.get());
    pa_stream_set_read_callback(fStream, OnData, this);
    if (pa_stream_connect_record(fStream, fAsked.c_str(), &attr, PA_STREAM_ADJUST_LATENCY) < 0) {
        *error = "cannot listen to " + fAsked + ": " + fLoop->LastError();
        PulseLoop::CloseStream(fStream);
        return false;
    }
    while (true) {
        const pa_stream_state_t state = pa_stream_get_state(fStream);
        if (state == PA_STREAM_READY) {
            break;
        }
        if (!PA_STREAM_IS_GOOD(state) || !fLoop->Wait()) {
            *error = "cannot listen to " + fAsked + ": " + fLoop->LastError();
            PulseLoop::CloseStream(fStream);
            return false;
        }
    }
    if (const char* name = pa_stream_get_device_name(fStream)) {
        fName = name;
    }
    fTaken.clear();
    return true;
}

void PulseInputSource::Interrupt() {
    fLoop->Interrupt();
}

// With the loop locked: the stream failed. Says why, once.
void PulseInputSource::Lost() {
    const bool serverGone = !PA_CONTEXT_IS_GOOD(pa_context_get_state(fLoop->Context()));
    const std::string reason = fLoop->LastError();
    PulseLoop::CloseStream(fStream);
    fTaken.clear();
    fSay(serverGone ? std::string("the sound server went away: waiting for it")
                    : "lost the input " + fName + " (" + reason + "): waiting for it");
    fWaitSaid = true;
}

// With the loop locked: connects again, trying every kRetryInterval (the
// first time at once when `tryAtOnce`). False once interrupted.
bool PulseInputSource::WaitForInput(bool tryAtOnce) {
    for (bool first = true;; first = false) {
        if (!(first && tryAtOnce) && !fLoop->Sleep(kRetryInterval)) {
            return false;
        }
        std::string reason;
        if (!fLoop->Connect(fHasServer ? fServer.c_str() : nullptr, "vuplay", &reason)) {
            reason = "cannot reach the sound server (" + reason + ")";
        } else if (ConnectStream(&reason)) {
            fSay("metering " + fName + (fMetered ? " again" : ""));
            fMetered = true;
            fWaitSaid = false;
            return true;
        }
        if (fLoop->Interrupted()) {
            return false;
        }
        if (!fWaitSaid) {
            fSay(reason + ": waiting for it");
            fWaitSaid = true;
        }
    }
}

int PulseInputSource::ReadBlock(Block& block) {
    PulseLoop::Lock lock(*fLoop);
    while (fTaken.size() < sizeof(Block)) {
        if (!fStream) {
            if (!WaitForInput(!fMetered && !fWaitSaid)) {
                return 0;  // stopped: not a problem of the input
            }
            continue;
        }
        if (pa_stream_get_state(fStream) != PA_STREAM_READY || !TakeFragments(true)) {
            Lost();
            continue;
        }
        if (fTaken.size() < sizeof(Block) && !fLoop->Wait()) {
            return 0;
        }
    }
    std::memcpy(block.data(), fTaken.data(), sizeof(Block));
    fTaken.erase(fTaken.begin(), fTaken.begin() + std::ptrdiff_t(sizeof(Block)));
    return kBlockFrames;
}

}  // namespace vuplay
