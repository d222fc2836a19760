#include "host/audio/PulseInputSource.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "host/audio/PulseApps.h"
#include "host/audio/PulseLoop.h"

namespace vuplay {

namespace {

constexpr int64_t kBlockUsecs = int64_t(kBlockFrames) * 1000000 / PulseInputSource::kRate;

void wake_on_stream(pa_stream*, void* loop) {
    static_cast<PulseLoop*>(loop)->Wake();
}

}  // namespace

void PulseInputSource::Held::Reset(size_t capacity) {
    fBytes.assign(capacity, 0);
    fHead = 0;
    fSize = 0;
}

void PulseInputSource::Held::Push(const uint8_t* bytes, size_t length) {
    size_t at = (fHead + fSize) % fBytes.size();
    fSize += length;
    while (length > 0) {
        const size_t run = std::min(length, fBytes.size() - at);
        if (bytes) {
            std::memcpy(fBytes.data() + at, bytes, run);
            bytes += run;
        } else {
            std::memset(fBytes.data() + at, 0, run);
        }
        length -= run;
        at = 0;
    }
}

void PulseInputSource::Held::Pop(uint8_t* out, size_t length) {
    fSize -= length;
    while (length > 0) {
        const size_t run = std::min(length, fBytes.size() - fHead);
        std::memcpy(out, fBytes.data() + fHead, run);
        out += run;
        length -= run;
        fHead = (fHead + run) % fBytes.size();
    }
}

// On the loop's thread: fragments arrived.
void PulseInputSource::OnData(pa_stream*, size_t, void* input) {
    auto* self = static_cast<PulseInputSource*>(input);
    self->TakeFragments(false);
    if (std::exchange(self->fTimingStale, false)) {
        self->AskForTiming();
    }
    self->fLoop->Wake();
}

// With the loop locked: moves whole fragments from the library into fTaken,
// as long as they fit in its capacity, or, for the reader, until it holds a
// block. False when the stream failed.
bool PulseInputSource::TakeFragments(bool forReader) {
    while (!forReader || fTaken.Size() < sizeof(Block)) {
        const void* data = nullptr;
        size_t length = 0;
        if (pa_stream_peek(fStream, &data, &length) < 0) {
            return false;
        }
        if (length == 0) {
            return true;
        }
        if (length > fTaken.Room()) {
            // Left in the library until the reader makes room; one that fell
            // that far behind drops what it holds, the oldest.
            if (!forReader) {
                return true;
            }
            Block dropped;
            while (length > fTaken.Room() && fTaken.Size() > 0) {
                fTaken.Pop(reinterpret_cast<uint8_t*>(dropped.data()),
                           std::min(sizeof(Block), fTaken.Size()));
            }
            if (length > fTaken.Room()) {
                pa_stream_drop(fStream);  // more than the whole buffer in one piece
                fReadBytes += int64_t(length);
                continue;
            }
        }
        // A hole in the stream (no data there) reads as silence.
        fTaken.Push(static_cast<const uint8_t*>(data), length);
        pa_stream_drop(fStream);
        fReadBytes += int64_t(length);
    }
    return true;
}

// With the loop locked: the configured latency of the sink whose monitor
// `device` is (else its latency; 0 when it says neither), -1 for another
// source or when the server will not say. Notes the sink in fSinkIndex.
int64_t PulseInputSource::MonitoredLatencyUsecs(const std::string& device) {
    fSinkIndex = kNoSink;
    struct Query {
        PulseLoop* loop;
        bool done = false;
        uint32_t sink = PA_INVALID_INDEX;
        int64_t latency = -1;
    } query{fLoop.get()};
    auto wait = [&](pa_operation* operation) {
        if (!operation) {
            return false;
        }
        while (!query.done && pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
            if (!fLoop->Wait()) {
                break;
            }
        }
        pa_operation_unref(operation);
        return query.done;
    };
    auto onSource = [](pa_context*, const pa_source_info* info, int eol, void* data) {
        auto* q = static_cast<Query*>(data);
        if (info) {
            q->sink = info->monitor_of_sink;
        }
        if (eol) {
            q->done = true;
            q->loop->Wake();
        }
    };
    if (!wait(pa_context_get_source_info_by_name(fLoop->Context(), device.c_str(), onSource,
                                                 &query)) ||
        query.sink == PA_INVALID_INDEX) {
        return -1;
    }
    fSinkIndex = query.sink;
    query.done = false;
    auto onSink = [](pa_context*, const pa_sink_info* info, int eol, void* data) {
        auto* q = static_cast<Query*>(data);
        if (info) {
            q->latency =
                int64_t(info->configured_latency ? info->configured_latency : info->latency);
        }
        if (eol) {
            q->done = true;
            q->loop->Wake();
        }
    };
    wait(pa_context_get_sink_info_by_index(fLoop->Context(), query.sink, onSink, &query));
    return query.latency;
}

// With the loop locked; the answer comes to OnTiming.
void PulseInputSource::AskForTiming() {
    fTimingAskedAt = Clock::now();
    if (pa_operation* update = pa_stream_update_timing_info(fStream, OnTiming, this)) {
        pa_operation_unref(update);
    }
}

// On the loop's thread: where the stream was when the server answered. The
// server had written `write_index` bytes into the stream then; the last of
// them left the source `source_usec` before, and the monitored sink plays
// what it rendered `sink_usec` after (0 for a source that is no monitor).
void PulseInputSource::OnTiming(pa_stream* stream, int success, void* input) {
    auto* self = static_cast<PulseInputSource*>(input);
    const pa_timing_info* timing = success ? pa_stream_get_timing_info(stream) : nullptr;
    if (!timing) {
        return;
    }
    // The answer's moment is on the wall clock: carried over to the steady one.
    timeval wall{};
    pa_gettimeofday(&wall);
    const int64_t ago = int64_t(pa_timeval_diff(&wall, &timing->timestamp)) *
                        (pa_timeval_cmp(&wall, &timing->timestamp) >= 0 ? 1 : -1);
    self->fAnchorBytes = timing->write_index;
    self->fAnchorHeard =
        std::chrono::steady_clock::now() +
        std::chrono::microseconds(int64_t(timing->sink_usec) - int64_t(timing->source_usec) - ago);
    self->fAnchored = true;
}

std::unique_ptr<PulseInputSource> PulseInputSource::Open(const std::string& source,
                                                         const char* server, std::string* error,
                                                         Notice say, Pace pace) {
    std::unique_ptr<PulseInputSource> input(
        new PulseInputSource(source, server, std::move(say), pace));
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
    return std::unique_ptr<PulseInputSource>(
        new PulseInputSource(source, server, std::move(say), Pace::TheSinks));
}

std::unique_ptr<PulseInputSource> PulseInputSource::AwaitApp(const std::string& app,
                                                             const char* server, Notice say) {
    std::unique_ptr<PulseInputSource> input(
        new PulseInputSource(app, server, std::move(say), Pace::TheSinks));
    input->fApp = app;
    return input;
}

PulseInputSource::PulseInputSource(std::string source, const char* server, Notice say, Pace pace)
    : fAsked(source.empty() ? kDefaultMonitor : std::move(source)),
      fName(fAsked),
      fServer(server ? server : ""),
      fHasServer(server != nullptr),
      fSay(say ? std::move(say) : [](const std::string&) {}),
      fPace(pace),
      fLoop(std::make_unique<PulseLoop>()) {}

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
// latency) and of streams (an application's next one; a stream that starts,
// stops or changes makes a sink render again what it had rendered ahead).
void PulseInputSource::Subscribe() {
    pa_context* context = fLoop->Context();
    if (context == fSubscribed) {
        return;
    }
    fSubscribed = context;
    pa_context_set_subscribe_callback(context, OnServerEvent, this);
    const auto mask =
        pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SINK_INPUT);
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
    // A monitor asks no latency of its source, and so none of the sink; its
    // fragments are one block (where the server tells the sink's latency:
    // PulseAudio hands them on as the sink renders) or kUnsaidFragmentBlocks
    // (PipeWire, which takes a fragment for a latency asked for). Any other
    // source, and a listener at the OneBlock pace, asks for one block.
    const size_t block = sizeof(Block);
    fSinkIndex = kNoSink;
    const int64_t monitored = fPace == Pace::TheSinks ? MonitoredLatencyUsecs(device) : -1;
    attr.fragsize = uint32_t(monitored == 0 ? kUnsaidFragmentBlocks * block : block);
    const auto flags =
        pa_stream_flags_t(monitored >= 0 ? PA_STREAM_NOFLAGS : PA_STREAM_ADJUST_LATENCY);
    fTaken.Reset(2 * pa_usec_to_bytes(pa_usec_t(kMostEarlyUsecs), &format) + 16 * block);
    fLastHeardAt = Clock::time_point{};
    fReadBytes = 0;
    fAnchored = false;
    if (pa_stream_connect_record(fStream, device.c_str(), &attr, flags) < 0) {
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
    AskForTiming();
    fTimingStale = true;  // and once the first data is in: where the sink was then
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
    fTaken.Reset(0);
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
        const bool reached =
            fLoop->Connect(fHasServer ? fServer.c_str() : nullptr, "vuplay", &reason);
        if (!reached) {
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
        if (!reached && fFollowing) {
            // The server went while the application played nothing.
            fSay("the sound server went away: waiting for it");
            fFollowing = false;
            fWaitSaid = true;
        } else if (!fWaitSaid) {
            fSay(reason + ": waiting for it");
            fWaitSaid = true;
        }
    }
}

int PulseInputSource::ReadBlock(Block& block) {
    PulseLoop::Lock lock(*fLoop);
    while (fTaken.Size() < sizeof(Block)) {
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
        if (fTaken.Size() < sizeof(Block) && !fLoop->Wait()) {
            return 0;
        }
    }
    fTaken.Pop(reinterpret_cast<uint8_t*>(block.data()), sizeof(Block));
    // The block starts what is still held and itself before the end of what
    // was taken from the library: its time runs on from the last answer's,
    // however long it waited here.
    const Clock::time_point now = Clock::now();
    if (fSinkIndex != kNoSink && fAnchored) {
        const int64_t start = fReadBytes - int64_t(fTaken.Size() + sizeof(Block));
        const int64_t sign = start >= fAnchorBytes ? 1 : -1;
        const auto afterAnchor = std::chrono::microseconds(
            sign * int64_t(pa_bytes_to_usec(uint64_t(sign * (start - fAnchorBytes)),
                                            pa_stream_get_sample_spec(fStream))));
        fLastHeardAt = std::min(fAnchorHeard + afterAnchor,
                                now + 2 * std::chrono::microseconds(kMostEarlyUsecs));
    } else {
        fLastHeardAt = Clock::time_point{};
    }
    // A block that comes later than the last answer says it is heard: the
    // sink's rendering and the stream's bytes went apart (a sink that
    // renders just in time, in chunks); asked again, at most once a second.
    const bool late = fLastHeardAt != Clock::time_point{} &&
                      fLastHeardAt + std::chrono::microseconds(kBlockUsecs) < now;
    if (now - fTimingAskedAt >= kTimingRefresh ||
        (late && now - fTimingAskedAt >= std::chrono::seconds(1))) {
        AskForTiming();
    }
    return kBlockFrames;
}

// ---- the sink a monitor watches ----

// On the loop's thread: a sink came, went or changed; a stream began. The
// stream's timing is asked for again when the monitored sink changed (a
// Bluetooth headset's codec or profile), as well as every kTimingRefresh.
void PulseInputSource::OnServerEvent(pa_context*, pa_subscription_event_type_t type, uint32_t index,
                                     void* input) {
    auto* self = static_cast<PulseInputSource*>(input);
    const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const auto kind = type & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    // The sink rendered again what it had rendered ahead (a stream started,
    // stopped, paused or changed its volume), and the monitor hands that on
    // after what it had already handed on: the stream's bytes no longer run
    // on from the last timing answer. Asked again once that comes in.
    const bool sinkChanged = facility == PA_SUBSCRIPTION_EVENT_SINK &&
                             kind == PA_SUBSCRIPTION_EVENT_CHANGE && index == self->fSinkIndex;
    if (self->fSinkIndex != kNoSink &&
        (sinkChanged || facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT)) {
        self->fTimingStale = true;
    }
    if (facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT && kind == PA_SUBSCRIPTION_EVENT_NEW) {
        self->fNewStream = true;  // perhaps the application's next
        self->fLoop->Wake();
    }
}

}  // namespace vuplay
