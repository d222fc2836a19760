#include "host/audio/PulseInputSource.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "host/audio/PulseApps.h"
#include "host/audio/PulseLoop.h"

namespace vuplay {

namespace {

constexpr size_t kFrameBytes = kBlockChannels * sizeof(int16_t);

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

std::unique_ptr<PulseInputSource> PulseInputSource::AwaitApp(const std::string& app,
                                                             const char* server, Notice say) {
    std::unique_ptr<PulseInputSource> input(new PulseInputSource(app, server, std::move(say)));
    input->fApp = app;
    return input;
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
    if (fLoop->Context()) {
        pa_context_set_subscribe_callback(fLoop->Context(), nullptr, nullptr);
    }
}

// With the loop locked: the server, then the stream.
bool PulseInputSource::Connect(std::string* error) {
    std::string reason;
    if (!fLoop->Connect(fHasServer ? fServer.c_str() : nullptr, "vuplay", &reason)) {
        *error = "cannot listen to " + fAsked + ": " + reason;
        return false;
    }
    Subscribe();
    return ConnectStream(error);
}

// With the loop locked, once a context: the server's news of sinks (their
// latency) and of streams (an application's next one).
void PulseInputSource::Subscribe() {
    pa_context* context = fLoop->Context();
    if (context == fSubscribed) {
        return;
    }
    fSubscribed = context;
    pa_context_set_subscribe_callback(context, OnServerEvent, this);
    const auto mask = pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK |
                                             (fApp.empty() ? 0 : PA_SUBSCRIPTION_MASK_SINK_INPUT));
    if (pa_operation* subscribe = pa_context_subscribe(context, mask, nullptr, nullptr)) {
        pa_operation_unref(subscribe);
    }
}

// With the loop locked: the stream of the application asked for (the
// first the server lists) and the monitor of the sink it plays to. False
// with a reason when it plays nothing.
bool PulseInputSource::FindAppStream(uint32_t* input, std::string* monitor, std::string* error) {
    struct Search {
        PulseInputSource* self;
        const std::string& app;
        bool found = false;
        PulseApp stream;
        std::string monitor;
        bool done = false;
    } search{this, fApp, false, {}, {}, false};
    auto wait_for = [&](pa_operation* operation) {
        search.done = false;
        bool waited = operation != nullptr;
        while (waited && !search.done &&
               pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
            waited = fLoop->Wait();
        }
        if (operation) {
            if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
                pa_operation_cancel(operation);  // its callback must not run after this
            }
            pa_operation_unref(operation);
        }
        return waited && search.done;
    };
    fNewStream = false;
    const bool listed = wait_for(pa_context_get_sink_input_info_list(
        fLoop->Context(),
        [](pa_context*, const pa_sink_input_info* info, int eol, void* userdata) {
            auto* s = static_cast<Search*>(userdata);
            if (eol != 0 || !info) {
                s->done = true;
                s->self->fLoop->Wake();
                return;
            }
            const PulseApp app = app_of(*info);
            if (!s->found && app_matches(app, s->app)) {
                s->found = true;
                s->stream = app;
            }
        },
        &search));
    if (!listed || !search.found) {
        *error = listed ? fApp + " plays nothing" : "cannot listen to " + fApp;
        return false;
    }
    const bool sinkKnown = wait_for(pa_context_get_sink_info_by_index(
        fLoop->Context(), search.stream.sink,
        [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
            auto* s = static_cast<Search*>(userdata);
            if (eol == 0 && info && info->monitor_source_name) {
                s->monitor = info->monitor_source_name;
            }
            if (eol != 0) {
                s->done = true;
                s->self->fLoop->Wake();
            }
        },
        &search));
    if (!sinkKnown || search.monitor.empty()) {
        *error = "cannot listen to " + fApp + ": its sink has no monitor";
        return false;
    }
    *input = search.stream.index;
    *monitor = search.monitor;
    fName = search.stream.application;
    return true;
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
    std::string device = fAsked;
    if (!fApp.empty()) {
        uint32_t input = 0;
        if (!FindAppStream(&input, &device, error)) {
            PulseLoop::CloseStream(fStream);
            return false;
        }
        pa_stream_set_monitor_stream(fStream, input);
    }
    if (pa_stream_connect_record(fStream, device.c_str(), &attr, PA_STREAM_ADJUST_LATENCY) < 0) {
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
    const char* name = pa_stream_get_device_name(fStream);
    if (name && fApp.empty()) {
        fName = name;
    }
    fTaken.clear();
    WatchSink();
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
    if (!serverGone && !fApp.empty()) {
        // The application's stream ended: its next is waited for quietly.
        fFollowing = true;
        fWaitSaid = true;
        return;
    }
    fFollowing = false;
    fSay(serverGone ? std::string("the sound server went away: waiting for it")
                    : "lost the input " + fName + " (" + reason + "): waiting for it");
    fWaitSaid = true;
}

// With the loop locked: connects again, trying every kRetryInterval (the
// first time at once when `tryAtOnce`). False once interrupted.
bool PulseInputSource::WaitForInput(bool tryAtOnce) {
    for (bool first = true;; first = false) {
        // An application's next stream is looked for as soon as one begins.
        if (!(first && tryAtOnce) && !fLoop->Sleep(kRetryInterval, &fNewStream)) {
            return false;
        }
        std::string reason;
        if (!fLoop->Connect(fHasServer ? fServer.c_str() : nullptr, "vuplay", &reason)) {
            reason = "cannot reach the sound server (" + reason + ")";
        } else if (Subscribe(), ConnectStream(&reason)) {
            if (!fFollowing) {
                fSay("metering " + fName + (fMetered ? " again" : ""));
            }
            fFollowing = false;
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
    // What came in last (in fTaken and the library's buffer) is what the
    // sink handed out last, just now: the block's first frame came out of
    // the sink as long before as the block and all that came after it take
    // to play, and is heard the sink's latency after that.
    const Clock::time_point now = Clock::now();
    const size_t inLibrary = pa_stream_readable_size(fStream);
    const int64_t framesSince =
        kBlockFrames +
        int64_t((fTaken.size() + (inLibrary == size_t(-1) ? 0 : inLibrary)) / kFrameBytes);
    fLastHeardAt =
        fSinkIndex == kNoSink
            ? Clock::time_point{}
            : now + std::chrono::microseconds(fSinkLatencyUsecs - framesSince * 1000000 / kRate);
    if (fSinkIndex != kNoSink && now >= fNextLatencyAsk) {
        AskSinkLatency();
    }
    return kBlockFrames;
}

// ---- the latency of the sink a monitor watches ----

// With the loop locked, after connecting: learns whether the source is a
// sink's monitor, and follows that sink's latency from then on: asked once a
// kLatencyRefresh and whenever the server says the sink changed (a
// Bluetooth headset's codec or profile).
void PulseInputSource::WatchSink() {
    fSinkIndex = kNoSink;
    fSinkLatencyUsecs = 0;
    pa_context* context = fLoop->Context();
    const uint32_t source = pa_stream_get_device_index(fStream);
    if (pa_operation* ask =
            pa_context_get_source_info_by_index(context, source, OnSourceInfo, this)) {
        pa_operation_unref(ask);
    }
}

// On the loop's thread: the source's description; a monitor names its sink.
void PulseInputSource::OnSourceInfo(pa_context*, const pa_source_info* info, int eol, void* input) {
    auto* self = static_cast<PulseInputSource*>(input);
    if (eol != 0 || !info || info->monitor_of_sink == PA_INVALID_INDEX) {
        return;
    }
    self->fSinkIndex = info->monitor_of_sink;
    self->AskSinkLatency();
}

// On the loop's thread: a sink came, went or changed.
void PulseInputSource::OnServerEvent(pa_context*, pa_subscription_event_type_t type, uint32_t index,
                                     void* input) {
    auto* self = static_cast<PulseInputSource*>(input);
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    if (facility == PA_SUBSCRIPTION_EVENT_SINK && kind == PA_SUBSCRIPTION_EVENT_CHANGE &&
        index == self->fSinkIndex) {
        self->AskSinkLatency();
    }
    if (facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT && kind == PA_SUBSCRIPTION_EVENT_NEW) {
        self->fNewStream = true;  // perhaps the application's next
        self->fLoop->Wake();
    }
}

// With the loop locked: asks for the watched sink's latency, without
// waiting for the answer.
void PulseInputSource::AskSinkLatency() {
    fNextLatencyAsk = Clock::now() + kLatencyRefresh;
    if (pa_operation* ask =
            pa_context_get_sink_info_by_index(fLoop->Context(), fSinkIndex, OnSinkInfo, this)) {
        pa_operation_unref(ask);
    }
}

// On the loop's thread: the sink's latency, as the server reckons it now.
void PulseInputSource::OnSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* input) {
    auto* self = static_cast<PulseInputSource*>(input);
    if (eol == 0 && info && info->index == self->fSinkIndex) {
        self->fSinkLatencyUsecs = int64_t(info->latency);
    }
}

}  // namespace vuplay
