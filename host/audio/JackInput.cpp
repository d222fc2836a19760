// Sections: the client session and its callbacks; finding and connecting the
// ports; opening; the reader (blocks, waiting, losing and finding the server).
#include "host/audio/JackInput.h"

#include <jack/jack.h>
#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace vuplay {

namespace {

// JACK's periods are at most 8192 frames; four of them leave the reader
// time to be late.
constexpr size_t kRingFrames = 4 * 8192;

// The reader wakes this long after the cycle that should complete a block,
// so that the process callback has run; and at least this often, to notice
// a server that went away.
constexpr int64_t kWakeMarginUsecs = 1000;
constexpr int64_t kMinWaitUsecs = 250;
constexpr int64_t kMaxWaitUsecs = 100000;

std::string server_name() {
    const char* name = std::getenv("JACK_DEFAULT_SERVER");
    return name && *name ? name : "default";
}

// libjack prints its own complaints on stderr, every second while the server
// is away: the messages of ours say what matters instead.
void quiet(const char*) {}

}  // namespace

// ---------------------------------------------------------------------------
// One client on one server, from open to close.

// Closing: jack_client_close cancels libjack's notification thread, and
// libjack handles every notification with a lock of its own held; a thread
// cancelled in the middle of one leaves that lock held for ever, and the
// close then waits on it for ever. So that thread is made to take a cancel
// only where it waits (ThreadStarts), not anywhere as libjack has it; only a
// client coming or going on the server at the very moment of a close still
// meets one. And when the server goes away it sends its last notifications
// as it goes: the client of a lost server is closed once that thread has
// read the end of its connection (libjack's second shutdown call, the last
// thing the thread does), or a while after.
struct JackInput::Session {
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kLostCloseWait{1};

    JackInput* input = nullptr;
    jack_client_t* client = nullptr;
    jack_port_t* ports[2] = {};
    // Set by the shutdown callback after it wrote `reason`.
    std::atomic<bool> gone{false};
    char reason[200] = {};
    Clock::time_point goneSeen;  // the reader: when it saw `gone`

    std::mutex endLock;
    std::condition_variable endWake;
    bool notificationsEnd = false;  // guarded by endLock

    ~Session() {
        if (!client) {
            return;
        }
        if (gone.load(std::memory_order_acquire)) {
            const bool seen = goneSeen != Clock::time_point{};
            std::unique_lock lock(endLock);
            endWake.wait_until(lock, (seen ? goneSeen : Clock::now()) + kLostCloseWait,
                               [this] { return notificationsEnd; });
        }
        jack_client_close(client);
    }

    // JACK's process thread: real-time; copies and returns.
    static int Process(jack_nframes_t frames, void* arg) {
        auto* self = static_cast<Session*>(arg);
        const auto* left = static_cast<const float*>(jack_port_get_buffer(self->ports[0], frames));
        const auto* right = static_cast<const float*>(jack_port_get_buffer(self->ports[1], frames));
        // A full ring means the reader is far behind: the newest frames are
        // the ones lost, and the meter catches up when it reads again.
        self->input->fRing.Write(left, right, frames);
        self->input->fNextCycleFrame.store(int64_t(jack_last_frame_time(self->client)) + frames,
                                           std::memory_order_relaxed);
        return 0;
    }
    static int BufferSizeChanged(jack_nframes_t frames, void* arg) {
        static_cast<Session*>(arg)->input->fBufferFrames.store(int(frames),
                                                               std::memory_order_relaxed);
        return 0;
    }
    static int RateChanged(jack_nframes_t rate, void* arg) {
        static_cast<Session*>(arg)->input->fRate.store(int(rate), std::memory_order_relaxed);
        return 0;
    }
    static int Xrun(void* arg) {
        static_cast<Session*>(arg)->input->fXruns.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    // Any of JACK's threads, the process thread too: no allocation here.
    static void Shutdown(jack_status_t, const char* reason, void* arg) {
        auto* self = static_cast<Session*>(arg);
        std::strncpy(self->reason, reason ? reason : "", sizeof self->reason - 1);
        self->gone.store(true, std::memory_order_release);
    }
    // On the notification thread when the client is activated, and on the
    // process thread as it starts (left as it is: its waits take no cancel).
    static void ThreadStarts(void* arg) {
        auto* self = static_cast<Session*>(arg);
        if (!pthread_equal(pthread_self(), jack_client_thread_id(self->client))) {
            pthread_setcanceltype(PTHREAD_CANCEL_DEFERRED, nullptr);
        }
    }
    // libjack's second shutdown call: on the notification thread as its
    // connection to the server ends (nothing follows it there), or on the
    // process thread.
    static void ShutdownEnds(void* arg) {
        auto* self = static_cast<Session*>(arg);
        if (pthread_equal(pthread_self(), jack_client_thread_id(self->client))) {
            return;
        }
        {
            std::lock_guard lock(self->endLock);
            self->notificationsEnd = true;
        }
        self->endWake.notify_all();
    }

    // Opens the client and its ports and starts processing; null and a
    // message when the server is not there.
    static std::unique_ptr<Session> Open(JackInput* input, std::string* error) {
        auto session = std::make_unique<Session>();
        session->input = input;
        jack_status_t status{};
        session->client = jack_client_open(kClientName, JackNoStartServer, &status);
        if (!session->client) {
            *error = "cannot reach the JACK server \"" + server_name() +
                     "\": is jackd (or PipeWire's JACK) running?";
            return nullptr;
        }
        for (int side = 0; side < 2; ++side) {
            session->ports[side] = jack_port_register(session->client, kPortNames[side],
                                                      JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
            if (!session->ports[side]) {
                *error = std::string("cannot make the JACK port ") + kPortNames[side];
                return nullptr;
            }
        }
        Session* arg = session.get();
        jack_set_process_callback(session->client, Process, arg);
        jack_set_buffer_size_callback(session->client, BufferSizeChanged, arg);
        jack_set_sample_rate_callback(session->client, RateChanged, arg);
        jack_set_xrun_callback(session->client, Xrun, arg);
        jack_on_info_shutdown(session->client, Shutdown, arg);
        jack_on_shutdown(session->client, ShutdownEnds, arg);
        jack_set_thread_init_callback(session->client, ThreadStarts, arg);
        // No process thread runs yet: the reader may reset what it shares.
        input->fRate.store(int(jack_get_sample_rate(session->client)), std::memory_order_relaxed);
        input->fBufferFrames.store(int(jack_get_buffer_size(session->client)),
                                   std::memory_order_relaxed);
        input->fNextCycleFrame.store(-1, std::memory_order_relaxed);
        input->fRing.Clear();
        if (jack_activate(session->client) != 0) {
            *error = "the JACK server would not start the client " + std::string(kClientName);
            return nullptr;
        }
        return session;
    }
};

// ---------------------------------------------------------------------------
// Ports.

namespace {

// The server's audio output ports matching `pattern` (all when null).
std::vector<std::string> output_ports(jack_client_t* client, const char* pattern,
                                      unsigned long flags = 0) {
    std::vector<std::string> names;
    const char** ports =
        jack_get_ports(client, pattern, JACK_DEFAULT_AUDIO_TYPE, flags | JackPortIsOutput);
    for (const char** p = ports; p && *p; ++p) {
        names.emplace_back(*p);
    }
    jack_free(ports);
    return names;
}

// A port by its exact name, else the first whose name the expression matches.
std::string find_port(jack_client_t* client, const std::string& nameOrPattern) {
    jack_port_t* port = jack_port_by_name(client, nameOrPattern.c_str());
    if (port && (jack_port_flags(port) & JackPortIsOutput)) {
        return nameOrPattern;
    }
    const std::vector<std::string> matches = output_ports(client, nameOrPattern.c_str());
    return matches.empty() ? std::string() : matches.front();
}

std::string not_there(jack_client_t* client, const std::string& wanted) {
    std::string text = "no JACK output port is called or matches \"" + wanted + "\"; ";
    const std::vector<std::string> ports = output_ports(client, nullptr);
    if (ports.empty()) {
        return text + "the server has no audio output ports";
    }
    text += "the output ports are:";
    for (const std::string& name : ports) {
        text += "\n  " + name;
    }
    return text;
}

}  // namespace

// Connects the inputs still pending; false with a message when a port is
// not there (that input stays pending) or will not connect.
bool JackInput::Connect(std::string* error) {
    jack_client_t* client = fSession->client;
    std::string sources[2] = {fOptions.leftPort, fOptions.rightPort};
    if (sources[0].empty() && sources[1].empty()) {
        const std::vector<std::string> capture = output_ports(client, nullptr, JackPortIsPhysical);
        if (capture.empty()) {
            fPendingSides.clear();
            fOptions.say("the JACK server has no physical capture ports: connect " +
                         std::string(kClientName) + ":" + kPortNames[0] + " and " + kPortNames[1] +
                         " to what you want to meter");
            return true;
        }
        sources[0] = capture[0];
        sources[1] = capture.size() > 1 ? capture[1] : capture[0];
    }
    std::vector<int> stillPending;
    for (int side : fPendingSides) {
        const std::string source = find_port(client, sources[side]);
        const std::string ours = jack_port_name(fSession->ports[side]);
        const int code =
            source.empty() ? ENOENT : jack_connect(client, source.c_str(), ours.c_str());
        if (code == 0 || code == EEXIST) {
            continue;
        }
        if (stillPending.empty()) {
            *error = source.empty() ? not_there(client, sources[side])
                                    : "cannot connect " + source + " to " + ours;
        }
        stillPending.push_back(side);
    }
    fPendingSides = stillPending;
    return fPendingSides.empty();
}

// ---------------------------------------------------------------------------
// Opening and closing.

JackInput::JackInput(JackInputOptions options)
    : fOptions(std::move(options)), fRing(kRingFrames), fScratch(size_t(kBlockSamples)) {
    if (!fOptions.say) {
        fOptions.say = [](const std::string&) {};
    }
}

std::shared_ptr<JackInput> JackInput::Open(JackInputOptions options, std::string* error) {
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);
    std::shared_ptr<JackInput> input(new JackInput(std::move(options)));
    input->fSession = Session::Open(input.get(), error);
    if (!input->fSession) {
        return nullptr;
    }
    input->fPendingSides = {0, 1};
    if (!input->Connect(error)) {
        return nullptr;
    }
    input->SetConnected(true);
    return input;
}

JackInput::~JackInput() {
    Interrupt();
    fSession.reset();
    fLostSession.reset();
}

void JackInput::SetConnected(bool connected) {
    {
        std::lock_guard lock(fNameLock);
        fClientName = connected ? jack_get_client_name(fSession->client) : fClientName;
    }
    fConnected.store(connected, std::memory_order_relaxed);
}

JackStatus JackInput::Status() const {
    JackStatus status;
    {
        std::lock_guard lock(fNameLock);
        status.clientName = fClientName;
    }
    status.connected = fConnected.load(std::memory_order_relaxed);
    status.rate = fRate.load(std::memory_order_relaxed);
    status.bufferFrames = fBufferFrames.load(std::memory_order_relaxed);
    status.xruns = fXruns.load(std::memory_order_relaxed);
    status.secondsMetered = double(fMeteredUsecs.load(std::memory_order_relaxed)) / 1e6;
    return status;
}

void JackInput::Interrupt() {
    fInterrupted.store(true);
    {
        // Taken so that a reader between its test and its wait hears this.
        std::lock_guard lock(fWaitLock);
    }
    fWake.notify_all();
}

// ---------------------------------------------------------------------------
// The reader.

int JackInput::ReadBlock(Block& block) {
    if (fFirstRead) {
        fRing.Clear();
        fFirstRead = false;
    }
    while (!fInterrupted.load()) {
        if (!fSession) {
            if (Clock::now() >= fNextAttempt) {
                TryReconnect();
            } else {
                WaitUntil(fNextAttempt);
            }
            continue;
        }
        if (fSession->gone.load(std::memory_order_acquire)) {
            ServerLost();
            continue;
        }
        if (!fPendingSides.empty() && Clock::now() >= fNextAttempt) {
            ConnectPending();
        }
        if (fRing.Available() >= size_t(kBlockFrames)) {
            fRing.Read(fScratch.data(), size_t(kBlockFrames));
            fStereo.Convert(fScratch.data(), kBlockFrames, block.data());
            const int rate = std::max(1, SampleRate());
            fMeteredUsecs.fetch_add(int64_t(kBlockFrames) * 1000000 / rate,
                                    std::memory_order_relaxed);
            return kBlockFrames;
        }
        Clock::time_point due = NextBlockDue();
        if (!fPendingSides.empty()) {
            due = std::min(due, fNextAttempt);
        }
        WaitUntil(due);
    }
    return 0;
}

JackInput::Clock::time_point JackInput::NextReadDue() const {
    if (!fSession || fSession->gone.load(std::memory_order_acquire)) {
        return Clock::time_point::max();
    }
    if (fRing.Available() >= size_t(kBlockFrames)) {
        return Clock::now();
    }
    const Clock::time_point due = NextBlockDue();
    return fPendingSides.empty() ? due : std::min(due, fNextAttempt);
}

// When the process cycle that completes the next block has run: JACK hands
// over whole periods, so the block is there after the cycle that brings its
// last frame, whatever the period is.
JackInput::Clock::time_point JackInput::NextBlockDue() const {
    const Clock::time_point now = Clock::now();
    const int64_t missing = kBlockFrames - int64_t(fRing.Available());
    const int64_t period = std::max(1, fBufferFrames.load(std::memory_order_relaxed));
    const int64_t rate = std::max(1, SampleRate());
    const int64_t nextCycle = fNextCycleFrame.load(std::memory_order_relaxed);
    int64_t waitUsecs;
    if (nextCycle < 0) {
        waitUsecs = (missing + period) * 1000000 / rate;
    } else {
        const int64_t cycles = (missing + period - 1) / period;
        const auto lastFrame = jack_nframes_t(nextCycle + (cycles - 1) * period);
        waitUsecs = int64_t(jack_frames_to_time(fSession->client, lastFrame)) -
                    int64_t(jack_get_time()) + kWakeMarginUsecs;
    }
    return now + std::chrono::microseconds(std::clamp(waitUsecs, kMinWaitUsecs, kMaxWaitUsecs));
}

void JackInput::WaitUntil(Clock::time_point deadline) {
    std::unique_lock lock(fWaitLock);
    fWake.wait_until(lock, deadline, [this] { return fInterrupted.load(); });
}

// After a reconnection: a port that is not back yet is tried every second.
void JackInput::ConnectPending() {
    std::string error;
    if (!Connect(&error) && !fPendingSaid) {
        fOptions.say(error.substr(0, error.find(';')) + " yet: trying again every second");
        fPendingSaid = true;
    }
    fNextAttempt = Clock::now() + kRetryInterval;
}

void JackInput::ServerLost() {
    std::string reason = fSession->reason;
    fSession->goneSeen = Clock::now();
    fLostSession = std::move(fSession);  // closed before the next attempt
    SetConnected(false);
    fOptions.say("lost the JACK server" + (reason.empty() ? std::string() : " (" + reason + ")") +
                 "; the meter stays open and reconnects when the server is back");
    fNextAttempt = Clock::now() + kRetryInterval;
}

void JackInput::TryReconnect() {
    fLostSession.reset();
    fNextAttempt = Clock::now() + kRetryInterval;
    std::string error;
    fSession = Session::Open(this, &error);
    if (!fSession) {
        return;
    }
    SetConnected(true);
    fOptions.say("the JACK server is back: metering again");
    fPendingSides = {0, 1};
    fPendingSaid = false;
    fNextAttempt = Clock::now();
    ConnectPending();
}

// ---------------------------------------------------------------------------
// The player's view.

namespace {

class JackSource : public AudioSource {
public:
    explicit JackSource(std::shared_ptr<JackInput> input) : fInput(std::move(input)) {}
    int ReadBlock(Block& block) override { return fInput->ReadBlock(block); }
    int SampleRate() const override { return fInput->SampleRate(); }
    std::string Name() const override { return "JACK " + fInput->Status().clientName; }
    bool Live() const override { return true; }
    void Interrupt() override { fInput->Interrupt(); }
    std::chrono::steady_clock::time_point NextBlockDue() const override {
        return fInput->NextReadDue();
    }

private:
    std::shared_ptr<JackInput> fInput;
};

}  // namespace

std::unique_ptr<AudioSource> JackInput::MakeSource(std::shared_ptr<JackInput> input) {
    return std::make_unique<JackSource>(std::move(input));
}

}  // namespace vuplay
