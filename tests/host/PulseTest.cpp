// The PulseAudio paths against a private sound server: a pulseaudio of its
// own with a null sink and a null source, in a temporary runtime dir and
// home, started once for the suite and stopped by its pid (killed if it will
// not stop, also when a test fails). The null sink's monitor captures
// whatever is played to it; the null source ("quiet"), preferred to a
// monitor, is the default source.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "LiveTestSupport.h"
#include "PrivateSessionBus.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "TextFile.h"
#include "host/Player.h"
#include "host/PulseSources.h"
#include "host/audio/PulseInputSource.h"
#include "host/audio/PulseSink.h"

namespace vuplay {
namespace {

using namespace std::chrono_literals;

constexpr const char* kPulseAudio = "/usr/bin/pulseaudio";

class PrivatePulse {
public:
    PrivatePulse() {
        std::filesystem::create_directories(fDir.Path() / "run");
        std::filesystem::create_directories(fDir.Path() / "home");
        std::filesystem::permissions(fDir.Path() / "run", std::filesystem::perms::owner_all);
        fServer = "unix:" + fDir.File("run/pulse/native");
        Start();
    }
    ~PrivatePulse() {
        fKeepAliveStop.store(true);
        if (fKeepAliveSource) {
            fKeepAliveSource->Interrupt();
        }
        if (fKeepAlive.joinable()) {
            fKeepAlive.join();
        }
        Stop();
    }

    // The server, as a desktop's is started (again).
    void Start() {
        fLog = fDir.File("pulseaudio-" + std::to_string(++fStarts) + ".log");
        fProgram = std::make_unique<RunningProgram>(
            std::vector<std::string>{kPulseAudio, "-n", "-L", "module-null-sink", "-L",
                                     "module-null-source source_name=quiet", "-L",
                                     "module-native-protocol-unix", "--exit-idle-time=-1",
                                     "--daemonize=no"},
            // Everything that could lead it to a desktop's own sound server
            // or configuration is replaced or removed.
            ChildEnvironment{"XDG_RUNTIME_DIR=" + fDir.File("run"),
                             "PULSE_RUNTIME_PATH=" + fDir.File("run/pulse"),
                             "HOME=" + fDir.File("home")}
                .Unset("XDG_CONFIG_HOME")
                .Unset("PULSE_STATE_PATH")
                .Unset("PULSE_CONFIG_PATH")
                .Unset("PULSE_SERVER"),
            fLog);
    }
    // As `systemctl --user stop` does: SIGTERM, and killed if it will not go.
    void Stop() {
        if (fProgram && fProgram->Started()) {
            fProgram->Signal(SIGTERM);
            fProgram->Wait(3s);  // killed by pid if it has not stopped by then
        }
        fProgram.reset();
    }

    // Waits until a client can connect and the monitor delivers; false when
    // the server did not come up.
    bool WaitUntilReady(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::unique_ptr<PulseInputSource> monitor;
        while (!monitor && std::chrono::steady_clock::now() < deadline) {
            if (std::filesystem::exists(fDir.File("run/pulse/native"))) {
                std::string error;
                monitor = PulseInputSource::Open("", fServer.c_str(), &error, {},
                                                 PulseInputSource::Pace::OneBlock);
            }
            if (!monitor) {
                std::this_thread::sleep_for(20ms);  // polling for another process's socket
            }
        }
        if (!monitor) {
            return false;
        }
        Block block;
        if (monitor->ReadBlock(block) != kBlockFrames) {
            return false;
        }
        if (fKeepAliveSource) {
            return true;  // the reader of the first start connects again by itself
        }
        // An idle null sink renders in chunks of up to two seconds, and a new
        // client's first block waits for the next chunk. One low-latency
        // reader held open for the suite keeps the sink rendering in small
        // steps, so every test's clients start at once (and a monitor's
        // fragments, as long as the sink's latency, are one block).
        fKeepAliveSource = std::move(monitor);
        fKeepAlive = std::thread([this, source = fKeepAliveSource.get()] {
            Block discard;
            while (!fKeepAliveStop.load() && source->ReadBlock(discard) == kBlockFrames) {
            }
        });
        return true;
    }

    const char* Server() const { return fServer.c_str(); }
    // SIGSTOP and SIGCONT: a server that stops answering, and answers again.
    void Signal(int sig) { fProgram->Signal(sig); }
    std::string Log() const {
        std::ifstream in(fLog);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    TempDir fDir;
    std::string fServer;
    std::string fLog;
    int fStarts = 0;
    std::unique_ptr<RunningProgram> fProgram;
    std::unique_ptr<PulseInputSource> fKeepAliveSource;
    std::thread fKeepAlive;
    std::atomic<bool> fKeepAliveStop{false};
};

// Brings the suite's server back up when a test that stops it ends, however
// it ends, so that the tests after it find it running.
struct ServerBackAtEnd {
    PrivatePulse* server;
    ~ServerBackAtEnd() {
        if (!server->WaitUntilReady(100ms)) {
            server->Stop();
            server->Start();
            server->WaitUntilReady(5s);
        }
    }
};

class PulseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!std::filesystem::exists(kPulseAudio)) {
            return;
        }
        pulse = new PrivatePulse();
        ready = pulse->WaitUntilReady(5s);
    }
    static void TearDownTestSuite() {
        delete pulse;
        pulse = nullptr;
    }
    void SetUp() override {
        if (!pulse) {
            GTEST_SKIP() << kPulseAudio << " is not installed: no private sound server";
        }
        ASSERT_TRUE(ready) << "the private pulseaudio did not come up:\n" << pulse->Log();
    }

    static PrivatePulse* pulse;
    static bool ready;
};

PrivatePulse* PulseTest::pulse = nullptr;
bool PulseTest::ready = false;

TEST_F(PulseTest, AToneGoesOutAndComesBackThroughTheDefaultMonitorWithASaneLatency) {
    std::string error;
    auto input = PulseInputSource::Open("", pulse->Server(), &error);
    ASSERT_TRUE(input) << error;
    EXPECT_EQ(input->Name(), "null.monitor");  // as the server names it
    PulseSink sink(pulse->Server());
    ASSERT_TRUE(sink.Open(44100, &error)) << error;

    // Tone at half scale, the right side 6 dB lower, until it is heard: the
    // writes are paced once the server's buffer and the sink's queue are full.
    std::atomic<int64_t> maxLatency{0};
    std::atomic<int64_t> minLatency{INT64_MAX};
    std::atomic<bool> heard{false};
    std::thread player([&] {
        std::string writeError;
        for (int i = 0; i < 4 * 86 && (i < 16 || !heard.load()); ++i) {
            if (!sink.Write(tone_block(int64_t(i) * kBlockFrames, 0.5), &writeError)) {
                return;
            }
            if (i >= 8) {  // past the prebuffer: the stream is running
                const int64_t latency = sink.LatencyUsecs();
                maxLatency.store(std::max(maxLatency.load(), latency));
                minLatency.store(std::min(minLatency.load(), latency));
            }
        }
        sink.Flush();
    });

    double loudest[2] = {0, 0};
    Block block;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (loudest[0] < 5000 && std::chrono::steady_clock::now() < deadline) {
        ASSERT_EQ(input->ReadBlock(block), kBlockFrames) << input->Problem();
        for (int c = 0; c < 2; ++c) {
            loudest[c] = std::max(loudest[c], mean_abs(block, c));
        }
    }
    heard.store(true);
    player.join();
    // A half-scale sine averages 0.5 * 2/pi * 32767 = 10430.
    EXPECT_GT(loudest[0], 5000);
    EXPECT_GT(loudest[1], 1000);
    ASSERT_NE(minLatency.load(), INT64_MAX) << "no latency was measured";
    EXPECT_GT(minLatency.load(), 0);
    // Never more than the buffer asked for and the queue.
    EXPECT_LT(maxLatency.load(), (PulseSink::kTargetLatencyUsecs + PulseSink::kQueueUsecs) * 5 / 4);
}

TEST_F(PulseTest, TheInputKeepsEveryFrameInOrderAlsoForAReaderThatFellBehind) {
    // The reader starts once a second of tone has been played, so that what
    // came meanwhile is more than the input takes in on its own. (The start
    // of the tone itself may be missing: the sink mixes a new stream in over
    // what its monitor has already passed on.)
    std::string error;
    auto input = PulseInputSource::Open("", pulse->Server(), &error);
    ASSERT_TRUE(input) << error;
    PulseSink sink(pulse->Server());
    ASSERT_TRUE(sink.Open(44100, &error)) << error;
    std::atomic<bool> played{false};
    std::atomic<bool> done{false};
    std::thread player([&] {
        std::string writeError;
        for (int i = 0; !done.load() && i < 8 * 43; ++i) {
            if (!sink.Write(tone_block(int64_t(i) * kBlockFrames, 0.5), &writeError)) {
                return;
            }
            const int64_t writtenUsecs = int64_t(i + 1) * kBlockFrames * 1000000 / 44100;
            if (writtenUsecs - sink.LatencyUsecs() > 1000000) {
                played.store(true);
            }
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!played.load() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);  // polling the player's flag
    }
    ASSERT_TRUE(played.load());
    // A sine follows x[n] = 2 cos(w) x[n-1] - x[n-2] but for rounding; a
    // frame lost, doubled or out of order breaks it.
    const double twoCos = 2 * std::cos(2 * M_PI * 440 / 44100);
    std::vector<int16_t> left;
    Block block;
    while (left.size() < 2 * 44100) {
        ASSERT_EQ(input->ReadBlock(block), kBlockFrames) << input->Problem();
        for (int f = 0; f < kBlockFrames; ++f) {
            left.push_back(block[size_t(2 * f)]);
        }
    }
    done.store(true);
    player.join();
    const auto start = std::find_if(left.begin(), left.end(), [](int16_t s) { return s != 0; });
    ASSERT_GT(std::distance(start, left.end()), 44100) << "no second of tone came";
    int broken = 0;
    for (auto x = start + 2; x != left.end(); ++x) {
        broken += std::abs(*x - (twoCos * x[-1] - x[-2])) > 4;
    }
    EXPECT_EQ(broken, 0);
}

TEST_F(PulseTest, AMonitorLeavesTheSinkItsLatencyAndEachBlockWaitsUntilHeardOneBlockApart) {
    // A sink of its own, with no low-latency reader on it: idle, a null sink
    // renders two seconds ahead, and the monitor must not shorten that.
    TempDir dir;
    const ChildEnvironment env{std::string("PULSE_SERVER=") + pulse->Server()};
    RunningProgram load({"/usr/bin/pactl", "load-module", "module-null-sink", "sink_name=calm"},
                        env, dir.File("load.err"), dir.File("module"));
    ASSERT_EQ(load.Wait(10s), 0);
    std::ifstream moduleFile(dir.File("module"));
    std::string module;
    std::getline(moduleFile, module);
    struct Unload {
        std::vector<std::string> args;
        const ChildEnvironment& env;
        ~Unload() { RunningProgram(args, env).Wait(10s); }
    } unload{{"/usr/bin/pactl", "unload-module", module}, env};

    std::string error;
    auto input = PulseInputSource::Open("calm.monitor", pulse->Server(), &error);
    ASSERT_TRUE(input) << error;
    // Half a second of blocks: their heard times run on one block apart, but
    // where a new timing answer moved them (once the first data is in, and
    // once for a block that came later than the answer before said).
    const auto blockTime = std::chrono::microseconds(int64_t(kBlockFrames) * 1000000 / 44100);
    Block block;
    std::chrono::steady_clock::time_point previous{};
    int moved = 0;
    for (int i = 0; i < 22; ++i) {
        ASSERT_EQ(input->ReadBlock(block), kBlockFrames);
        const auto heard = input->LastBlockHeardAt();
        ASSERT_NE(heard, std::chrono::steady_clock::time_point{}) << "block " << i;
        moved += i > 0 && std::chrono::abs(heard - previous - blockTime) > 5ms;
        previous = heard;
    }
    EXPECT_LE(moved, 2);
    // And the sink kept its own latency.
    RunningProgram list({"/usr/bin/pactl", "list", "sinks"}, env, dir.File("list.err"),
                        dir.File("sinks"));
    ASSERT_EQ(list.Wait(10s), 0);
    const std::string sinks = read_text(dir.File("sinks"));
    const size_t calm = sinks.find("Name: calm");
    ASSERT_NE(calm, std::string::npos) << sinks;
    const size_t configured = sinks.find("configured ", sinks.find("Latency:", calm));
    ASSERT_NE(configured, std::string::npos) << sinks;
    EXPECT_GT(std::stoll(sinks.substr(configured + 11)), 1000000) << sinks;
}

// Silence with one loud block, at `loudBlock`.
class ClickSource : public AudioSource {
public:
    ClickSource(int blocks, int loudBlock) : fBlocks(blocks), fLoud(loudBlock) {}
    int ReadBlock(Block& block) override {
        if (fNext == fBlocks) {
            return 0;
        }
        block.fill(fNext++ == fLoud ? int16_t(20000) : int16_t(0));
        return kBlockFrames;
    }
    int SampleRate() const override { return 44100; }
    std::string Name() const override { return "click"; }

private:
    int fBlocks, fLoud, fNext = 0;
};

class ClickTimer : public BlockConsumer {
public:
    void SourceStarted(const SourceInfo&) override {}
    void BlockHeard(const HeardBlock& block) override {
        if (block.samples[0] != 0) {
            fAt.store(std::chrono::steady_clock::now().time_since_epoch().count());
        }
    }
    std::atomic<int64_t> fAt{0};
};

// Reads the monitor on a thread of its own and notes when a click (a sample
// past 10000) first comes through.
class ClickListener {
public:
    explicit ClickListener(std::unique_ptr<PulseInputSource> monitor)
        : fMonitor(std::move(monitor)), fThread([this] { Listen(); }) {}
    ~ClickListener() { Stop(); }
    void Stop() {
        fDone.store(true);
        if (fThread.joinable()) {
            fThread.join();
        }
    }
    // steady_clock's count, 0 until the click came.
    int64_t CapturedAt() const { return fCapturedAt.load(); }

private:
    void Listen() {
        Block block;
        while (!fDone.load() && fMonitor->ReadBlock(block) == kBlockFrames) {
            if (fCapturedAt.load() == 0 &&
                std::any_of(block.begin(), block.end(), [](int16_t s) { return s > 10000; })) {
                fCapturedAt.store(std::chrono::steady_clock::now().time_since_epoch().count());
            }
        }
    }

    std::unique_ptr<PulseInputSource> fMonitor;
    std::atomic<int64_t> fCapturedAt{0};
    std::atomic<bool> fDone{false};
    std::thread fThread;  // last: it starts once the fields above are made
};

TEST_F(PulseTest, TheMeterGetsEachBlockWhenTheSinkPlaysItHoweverLongTheServersBuffer) {
    // The click goes out 1.5 s into the stream, with the server's buffer
    // already full: the player must hand it on when it is played, not when
    // it was written, up to two seconds earlier.
    std::string error;
    // Each block as the sink renders it: what the sink does, not when.
    auto monitor =
        PulseInputSource::Open("", pulse->Server(), &error, {}, PulseInputSource::Pace::OneBlock);
    ASSERT_TRUE(monitor) << error;
    ClickListener listener(std::move(monitor));
    std::vector<SourceEntry> sources;
    sources.push_back({[](std::string*) { return std::make_unique<ClickSource>(4 * 43, 65); }, ""});
    ClickTimer meter;
    StopSignal stop;
    Console console;
    Player player(std::move(sources), std::make_unique<PulseSink>(pulse->Server()), meter, stop,
                  console);
    player.Start();
    const auto reason = stop.Wait(15s);
    player.Stop();
    listener.Stop();
    ASSERT_EQ(reason, StopReason::EndOfInput);
    ASSERT_NE(meter.fAt.load(), 0);
    ASSERT_NE(listener.CapturedAt(), 0) << "the click never reached the monitor";
    // The monitor hands blocks on a fragment after they were played.
    const auto apart = std::chrono::nanoseconds(listener.CapturedAt() - meter.fAt.load());
    EXPECT_LT(std::chrono::abs(apart), 100ms)
        << "the meter got the click " << std::chrono::duration<double>(apart).count()
        << " s before the monitor";
}

TEST_F(PulseTest, ADrainPlaysEverythingWrittenTheSinksQueueToo) {
    // Three seconds of silence and a click at the end: more than the
    // server's buffer, so the click is still in the sink's queue when the
    // writes end.
    std::string error;
    // Each block as the sink renders it: what the sink does, not when.
    auto monitor =
        PulseInputSource::Open("", pulse->Server(), &error, {}, PulseInputSource::Pace::OneBlock);
    ASSERT_TRUE(monitor) << error;
    ClickListener listener(std::move(monitor));
    PulseSink sink(pulse->Server());
    ASSERT_TRUE(sink.Open(44100, &error)) << error;
    Block block{};
    for (int i = 0; i < 3 * 43; ++i) {
        ASSERT_TRUE(sink.Write(block, &error)) << error;
    }
    block.fill(20000);
    ASSERT_TRUE(sink.Write(block, &error)) << error;
    sink.Drain();
    const int64_t drainedAt = std::chrono::steady_clock::now().time_since_epoch().count();
    const auto deadline = std::chrono::steady_clock::now() + 1s;
    while (listener.CapturedAt() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);  // polling the listener's flag
    }
    listener.Stop();
    ASSERT_NE(listener.CapturedAt(), 0) << "the last block written was never played";
    EXPECT_LT(std::chrono::nanoseconds(listener.CapturedAt() - drainedAt), 100ms)
        << "the drain ended before the last block was played";
}

// An endless tone at half scale, able to seek.
class ToneSource : public AudioSource {
public:
    int ReadBlock(Block& block) override {
        block = tone_block(fFrame, 0.5);
        fFrame += kBlockFrames;
        return kBlockFrames;
    }
    int SampleRate() const override { return 44100; }
    std::string Name() const override { return "tone"; }
    bool CanSeek() const override { return true; }
    bool Seek(int64_t frame) override {
        fFrame = frame;
        return true;
    }

private:
    int64_t fFrame = 0;
};

class CountingConsumer : public BlockConsumer {
public:
    void SourceStarted(const SourceInfo&) override {}
    void BlockHeard(const HeardBlock&) override { fHeard.fetch_add(1); }
    std::atomic<int> fHeard{0};
};

TEST_F(PulseTest, APauseSilencesTheSinkAtOnceThoughItsBufferHoldsTwoSeconds) {
    std::string error;
    // Each block as the sink renders it: what the sink does, not when.
    auto monitor =
        PulseInputSource::Open("", pulse->Server(), &error, {}, PulseInputSource::Pace::OneBlock);
    ASSERT_TRUE(monitor) << error;
    std::atomic<int64_t> pausedAt{0};
    std::atomic<int64_t> quietAt{0};
    std::atomic<bool> done{false};
    std::thread listener([&] {
        Block block;
        while (!done.load() && monitor->ReadBlock(block) == kBlockFrames) {
            const int64_t now = std::chrono::steady_clock::now().time_since_epoch().count();
            if (pausedAt.load() != 0 && quietAt.load() == 0 && mean_abs(block, 0) < 100) {
                quietAt.store(now);
            }
        }
    });
    std::vector<SourceEntry> sources;
    sources.push_back({[](std::string*) { return std::make_unique<ToneSource>(); }, ""});
    CountingConsumer meter;
    StopSignal stop;
    Console console;
    Player player(std::move(sources), std::make_unique<PulseSink>(pulse->Server()), meter, stop,
                  console);
    player.Start();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (meter.fHeard.load() < 20 && std::chrono::steady_clock::now() < deadline) {
        stop.Wait(5ms);
    }
    ASSERT_GE(meter.fHeard.load(), 20);
    pausedAt.store(std::chrono::steady_clock::now().time_since_epoch().count());
    player.TogglePause();
    while (quietAt.load() == 0 && std::chrono::steady_clock::now() < deadline) {
        stop.Wait(5ms);
    }
    const int heardWhenQuiet = meter.fHeard.load();
    player.Stop();
    done.store(true);
    listener.join();
    ASSERT_NE(quietAt.load(), 0) << "the tone went on";
    const auto silentAfter = std::chrono::nanoseconds(quietAt.load() - pausedAt.load());
    EXPECT_LT(silentAfter, 500ms) << "the sink played on for "
                                  << std::chrono::duration<double>(silentAfter).count() << " s";
    EXPECT_TRUE(player.Now().paused);
    EXPECT_EQ(meter.fHeard.load(), heardWhenQuiet) << "the meter got blocks while paused";
}

TEST_F(PulseTest, WaitsOnAServerThatStoppedAnsweringEndOnInterrupt) {
    std::string error;
    PulseSink sink(pulse->Server());
    ASSERT_TRUE(sink.Open(44100, &error)) << error;
    auto input = PulseInputSource::Open("", pulse->Server(), &error);
    ASSERT_TRUE(input) << error;

    pulse->Signal(SIGSTOP);
    struct Resume {
        PrivatePulse* server;
        ~Resume() { server->Signal(SIGCONT); }
    } resume{pulse};
    // More than the server's buffer holds, and reads until the input runs dry.
    std::atomic<bool> writeEnded{false};
    std::atomic<bool> readEnded{false};
    std::thread writer([&] {
        const Block block = tone_block(0, 0.1);
        std::string writeError;
        for (int i = 0; i < 4 * 86 && sink.Write(block, &writeError); ++i) {
        }
        writeEnded.store(true);
    });
    std::thread reader([&] {
        Block block;
        for (int i = 0; i < 4 * 86 && input->ReadBlock(block) == kBlockFrames; ++i) {
        }
        readEnded.store(true);
    });
    sink.Interrupt();
    input->Interrupt();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!(writeEnded.load() && readEnded.load()) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);  // polling the two flags
    }
    EXPECT_TRUE(writeEnded.load()) << "the write still waits for the stopped server";
    EXPECT_TRUE(readEnded.load()) << "the read still waits for the stopped server";
    pulse->Signal(SIGCONT);
    writer.join();
    reader.join();
    EXPECT_EQ(input->Problem(), "") << "a stop is not a problem of the input";
}

TEST_F(PulseTest, ASourceThatDoesNotExistIsAClearError) {
    std::string error;
    EXPECT_FALSE(PulseInputSource::Open("no.such.source", pulse->Server(), &error));
    EXPECT_NE(error.find("cannot listen to no.such.source"), std::string::npos) << error;
}

TEST_F(PulseTest, TheServerListsItsSourcesWithTheMonitorsAndTheDefaultsKnown) {
    std::string error;
    const std::optional<PulseSourceList> list = list_pulse_sources(pulse->Server(), &error);
    ASSERT_TRUE(list) << error;
    ASSERT_EQ(list->sources.size(), 2u);
    EXPECT_EQ(list->sources[0].name, "null.monitor");
    EXPECT_TRUE(list->sources[0].monitor);
    EXPECT_EQ(list->sources[1].name, "quiet");
    EXPECT_FALSE(list->sources[1].monitor);
    EXPECT_EQ(list->defaultMonitor, "null.monitor");
    EXPECT_EQ(list->defaultSource, "quiet");

    const std::pair<const char*, const char*> resolved[] = {
        {"@DEFAULT_MONITOR@", "null.monitor"},
        {"@DEFAULT_SOURCE@", "quiet"},
        {"quiet", "quiet"},
        {"null", ""},  // the sink, not a source
        {"no.such.source", ""},
    };
    for (const auto& [name, meant] : resolved) {
        EXPECT_EQ(list->Resolve(name), meant) << name;
    }

    EXPECT_FALSE(list_pulse_sources("unix:/nonexistent/native", &error));
    EXPECT_NE(error.find("cannot reach the sound server"), std::string::npos) << error;
}

TEST_F(PulseTest, VuplayListsTheSourcesMetersOneByItsNameAndRefusesAnUnknownOneListingThem) {
    TempDir dir;
    const std::string table =
        "null.monitor  Monitor of Null Output  [monitor, @DEFAULT_MONITOR@]\n"
        "quiet         Null Input              [@DEFAULT_SOURCE@]\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out;       // stdout, exactly
        std::string err;       // found in stderr
        std::string metering;  // the source the add-on was told of, if any
    };
    const Case cases[] = {
        {{"--list-sources"}, 0, table, "", ""},
        {{"--listen", "--seconds", "0.2"}, 0, "", "", "null.monitor"},
        {{"--listen", "@DEFAULT_MONITOR@", "--seconds", "0.2"}, 0, "", "", "null.monitor"},
        {{"--listen=@DEFAULT_SOURCE@", "--seconds", "0.2"}, 0, "", "", "quiet"},
        {{"--listen", "no.such.source", "--seconds", "5"},
         1,
         "",
         "cannot listen to no.such.source: the sound server has no such source; it has:\n"
         "  null.monitor  Monitor of Null Output  [monitor, @DEFAULT_MONITOR@]\n"
         "  quiet         Null Input              [@DEFAULT_SOURCE@]\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        std::vector<std::string> args = {VUPLAY_PATH,          "--headless", "--settings-dir",
                                         dir.File("settings"), "--plugin",   FAKE_ADDON_PATH};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::remove(dir.File("settings/fake.log").c_str());
        RunningProgram program(args, {std::string("PULSE_SERVER=") + pulse->Server()},
                               dir.File("stderr"), dir.File("stdout"));
        EXPECT_EQ(program.Wait(10s), c.status);
        std::ifstream out(dir.File("stdout"));
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(out), {}), c.out);
        std::ifstream err(dir.File("stderr"));
        const std::string said(std::istreambuf_iterator<char>(err), {});
        EXPECT_NE(said.find(c.err), std::string::npos) << said;
        std::ifstream log(dir.File("settings/fake.log"));
        const std::string logged(std::istreambuf_iterator<char>(log), {});
        if (!c.metering.empty()) {
            EXPECT_NE(logged.find("song " + c.metering + "\n"), std::string::npos) << logged;
        }
    }
}

TEST_F(PulseTest, VuplayPlaysAFileThroughTheServerAndMetersLiveInput) {
    TempDir dir;
    SF_INFO info{};
    info.channels = 2;
    info.samplerate = 44100;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(dir.File("tone.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    for (int i = 0; i < 20; ++i) {
        const Block block = tone_block(int64_t(i) * kBlockFrames, 0.3);
        sf_writef_short(file, block.data(), kBlockFrames);
    }
    sf_close(file);
    // Twice the rate the server's protocol takes (libpulse would abort on it).
    info.samplerate = 2 * PulseSink::kMaxRate;
    file = sf_open(dir.File("high.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    for (int i = 0; i < 40; ++i) {
        const Block block = tone_block(int64_t(i) * kBlockFrames, 0.3);
        sf_writef_short(file, block.data(), kBlockFrames);
    }
    sf_close(file);

    const std::string server = std::string("PULSE_SERVER=") + pulse->Server();
    struct Case {
        const char* what;
        std::vector<std::string> extra;
        int minRenders, maxRenders;
        const char* says;
    };
    const Case cases[] = {
        {"a file, paced by the server", {dir.File("tone.wav")}, 20, 20, ""},
        {"live input for half a second", {"--listen", "--seconds", "0.5"}, 15, 25, ""},
        {"a 768 kHz file, played to its end resampled",
         {dir.File("high.wav")},
         40,
         40,
         "vuplay: the sound server plays at most 384000 Hz: 768000 Hz is resampled to that for "
         "playback"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> args = {VUPLAY_PATH,          "--headless", "--settings-dir",
                                         dir.File("settings"), "--plugin",   FAKE_ADDON_PATH};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        std::remove(dir.File("settings/fake.log").c_str());
        RunningProgram program(args, {server}, dir.File("stderr"));
        EXPECT_EQ(program.Wait(10s), 0);
        std::ifstream err(dir.File("stderr"));
        const std::string said(std::istreambuf_iterator<char>(err), {});
        EXPECT_EQ(said.find("playing silently"), std::string::npos) << said;
        if (*c.says) {
            EXPECT_EQ(count_of(said, c.says), 1u) << said;
        }
        std::ifstream log(dir.File("settings/fake.log"));
        int renders = -1;
        for (std::string line; std::getline(log, line);) {
            if (line.rfind("cleanup renders=", 0) == 0) {
                renders = std::stoi(line.substr(16));
            }
        }
        EXPECT_GE(renders, c.minRenders) << said;
        EXPECT_LE(renders, c.maxRenders) << said;
    }
}

TEST_F(PulseTest, ListeningWaitsForTheServerAtTheStartAndAfterARestartAndMetersAgain) {
    TempDir dir;
    pulse->Stop();
    const ServerBackAtEnd restart{pulse};
    const std::string blocks = dir.File("settings/blocks.raw");
    // Its notices reach the desktop's notifications too: stderr is a file.
    PrivateSessionBus bus;
    const bool notified = bus.Ready() && bus.StartNotifications(dir.File("notifications"));
    RunningProgram vuplay({VUPLAY_PATH, "--headless", "--settings-dir", dir.File("settings"),
                           "--plugin", FAKE_ADDON_PATH, "--listen"},
                          {std::string("PULSE_SERVER=") + pulse->Server(), "FAKE_BLOCKS=1",
                           "DBUS_SESSION_BUS_ADDRESS=" + bus.Address()},
                          dir.File("stderr"));
    auto said = [&](const std::string& text) {
        return read_text(dir.File("stderr")).find(text) != std::string::npos;
    };
    // No server: the meter opens all the same and waits, needles at rest.
    ASSERT_TRUE(eventually([&] { return said("cannot reach the sound server"); }))
        << read_text(dir.File("stderr"));
    EXPECT_TRUE(said("waiting for it"));
    EXPECT_NE(read_text(dir.File("settings/fake.log")).find("init"), std::string::npos);
    EXPECT_EQ(size_of(blocks), 0u);

    pulse->Start();
    ASSERT_TRUE(pulse->WaitUntilReady(5s)) << pulse->Log();
    ASSERT_TRUE(eventually([&] { return said("metering null.monitor\n"); }))
        << read_text(dir.File("stderr"));
    ASSERT_TRUE(eventually([&] { return size_of(blocks) > 0; }));

    // Restarted under it: said once, no blocks meanwhile, then the same
    // source again.
    pulse->Stop();
    ASSERT_TRUE(eventually([&] { return said("the sound server went away: waiting for it"); }))
        << read_text(dir.File("stderr"));
    const uintmax_t whileAway = size_of(blocks);
    pulse->Start();
    ASSERT_TRUE(pulse->WaitUntilReady(5s)) << pulse->Log();
    ASSERT_TRUE(eventually([&] { return said("metering null.monitor again"); }))
        << read_text(dir.File("stderr"));
    EXPECT_TRUE(eventually([&] { return size_of(blocks) > whileAway + 10 * 4096; }))
        << "the needles do not move again";
    if (notified) {
        EXPECT_TRUE(eventually([&] {
            return read_text(dir.File("notifications"))
                       .find(
                           "VU Meter: the sound server went away: waiting for it\n"
                           "VU Meter: metering null.monitor again\n") != std::string::npos;
        })) << read_text(dir.File("notifications"));
    }

    // Away again, and SIGTERM ends the wait at once, saving.
    pulse->Stop();
    ASSERT_TRUE(eventually([&] {
        const std::string text = read_text(dir.File("stderr"));
        return text.find("went away") != text.rfind("went away");
    })) << read_text(dir.File("stderr"));
    vuplay.Signal(SIGTERM);
    EXPECT_EQ(vuplay.Wait(2s), 0) << read_text(dir.File("stderr"));
    EXPECT_NE(read_text(dir.File("settings/fake.log")).find("cleanup"), std::string::npos);
    const std::string text = read_text(dir.File("stderr"));
    EXPECT_EQ(text.find("went away"), text.find("went away: waiting for it")) << text;
}

TEST_F(PulseTest, PlaybackWaitsForARestartedServerAndGoesOnFromWhatWasHeard) {
    // Block i of the file holds the value i + 1 throughout, so that the
    // blocks the meter got show any gap or repeat.
    TempDir dir;
    SF_INFO info{};
    info.channels = 2;
    info.samplerate = 44100;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(dir.File("steps.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr);
    for (int i = 0; i < 10 * 43; ++i) {
        Block block;
        block.fill(int16_t(i + 1));
        sf_writef_short(file, block.data(), kBlockFrames);
    }
    sf_close(file);
    const ServerBackAtEnd restart{pulse};

    const std::string blocks = dir.File("settings/blocks.raw");
    RunningProgram vuplay({VUPLAY_PATH, "--headless", "--settings-dir", dir.File("settings"),
                           "--plugin", FAKE_ADDON_PATH, dir.File("steps.wav")},
                          {std::string("PULSE_SERVER=") + pulse->Server(), "FAKE_BLOCKS=1"},
                          dir.File("stderr"));
    auto said = [&](const std::string& text) {
        return read_text(dir.File("stderr")).find(text) != std::string::npos;
    };
    ASSERT_TRUE(eventually([&] { return size_of(blocks) >= 20 * sizeof(Block); }));
    pulse->Stop();
    ASSERT_TRUE(eventually([&] { return said("the sound server went away: waiting for it"); }))
        << read_text(dir.File("stderr"));
    pulse->Start();
    ASSERT_TRUE(pulse->WaitUntilReady(5s)) << pulse->Log();
    ASSERT_TRUE(eventually([&] { return said("the sound server is back: playing again"); }))
        << read_text(dir.File("stderr"));
    const uintmax_t whenBack = size_of(blocks);
    ASSERT_TRUE(eventually([&] { return size_of(blocks) >= whenBack + 20 * sizeof(Block); }))
        << "no sound after the server came back";
    vuplay.Signal(SIGTERM);
    EXPECT_EQ(vuplay.Wait(5s), 0) << read_text(dir.File("stderr"));
    EXPECT_FALSE(said("playing silently")) << read_text(dir.File("stderr"));

    // The file went on where it was heard: every block once, in order.
    const std::string raw = read_text(blocks);
    std::vector<int16_t> firsts;
    for (size_t at = 0; at + sizeof(Block) <= raw.size(); at += sizeof(Block)) {
        int16_t value = 0;
        std::memcpy(&value, raw.data() + at, sizeof value);
        firsts.push_back(value);
    }
    ASSERT_FALSE(firsts.empty());
    for (size_t i = 0; i < firsts.size(); ++i) {
        ASSERT_EQ(firsts[i], int16_t(i + 1)) << "block " << i << " of " << firsts.size();
    }
}

TEST_F(PulseTest, AMonitorsBlocksAreHeardTheSinksLatencyAndTheOffsetAfterTheSinkPlaysThem) {
    // Of the server's sources only a sink's monitor knows when its blocks
    // are heard: the null sink's latency is about nothing, so about when
    // they come in.
    std::string error;
    for (const auto& [name, known] :
         {std::pair{"@DEFAULT_MONITOR@", true}, std::pair{"quiet", false}}) {
        SCOPED_TRACE(name);
        auto input = PulseInputSource::Open(name, pulse->Server(), &error);
        ASSERT_TRUE(input) << error;
        Block block;
        for (int i = 0; i < 10; ++i) {  // past the first answer about the sink
            ASSERT_EQ(input->ReadBlock(block), kBlockFrames);
        }
        const auto heard = input->LastBlockHeardAt();
        EXPECT_EQ(heard != std::chrono::steady_clock::time_point{}, known);
        if (known) {
            EXPECT_LT(std::chrono::abs(heard - std::chrono::steady_clock::now()), 100ms);
        }
    }

    // A click played through the sink reaches the meter --offset later than
    // the monitor has it: 200 ms the sink does not report.
    auto monitor = PulseInputSource::Open("", pulse->Server(), &error);
    ASSERT_TRUE(monitor) << error;
    ClickListener listener(std::move(monitor));
    std::vector<SourceEntry> sources;
    const std::string server = pulse->Server();
    sources.push_back({[server](std::string* openError) -> std::unique_ptr<AudioSource> {
                           return PulseInputSource::Open("", server.c_str(), openError);
                       },
                       ""});
    ClickTimer meter;
    StopSignal stop;
    Console console;
    Player player(std::move(sources), std::make_unique<UnpacedSink>(), meter, stop, console);
    player.SetHeardOffset(200ms);
    player.Start();
    PulseSink sink(pulse->Server());
    ASSERT_TRUE(sink.Open(44100, &error)) << error;
    Block silence{};
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(sink.Write(silence, &error)) << error;
    }
    Block click;
    click.fill(20000);
    ASSERT_TRUE(sink.Write(click, &error)) << error;
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(sink.Write(silence, &error)) << error;
    }
    sink.Drain();
    EXPECT_TRUE(eventually([&] { return meter.fAt.load() != 0; }, 2s));
    player.Stop();
    listener.Stop();
    ASSERT_NE(listener.CapturedAt(), 0) << "the click never reached the monitor";
    ASSERT_NE(meter.fAt.load(), 0) << "the meter never got the click";
    const auto later = std::chrono::nanoseconds(meter.fAt.load() - listener.CapturedAt());
    EXPECT_GT(later, 150ms) << std::chrono::duration<double>(later).count() << " s";
    EXPECT_LT(later, 250ms) << std::chrono::duration<double>(later).count() << " s";
}

TEST_F(PulseTest, OneApplicationsStreamIsMeteredAloneAndFollowedToItsNextStream) {
    // A loud application and a quiet one on the same sink; the meter hears
    // the quiet one alone. A half-scale sine averages 10430 on the left.
    auto loud = std::make_unique<TonePlayer>(pulse->Server(), "loud-app", 0.5);
    auto quiet = std::make_unique<TonePlayer>(pulse->Server(), "quiet-app", 0.05);
    ASSERT_TRUE(eventually([&] {
        std::string error;
        const auto apps = list_pulse_apps(pulse->Server(), &error);
        return apps && apps->size() == 2;
    })) << "the two applications do not play";

    TempDir dir;
    RunningProgram list({VUPLAY_PATH, "--list-apps"},
                        {std::string("PULSE_SERVER=") + pulse->Server()}, dir.File("stderr"),
                        dir.File("stdout"));
    ASSERT_EQ(list.Wait(10s), 0) << read_text(dir.File("stderr"));
    const std::string table = read_text(dir.File("stdout"));
    const std::string pid = std::to_string(getpid());
    const std::string gap(pid.size() - 3, ' ');  // a pid is longer than "PID"
    // The two streams in the order they reached the server.
    const std::string heading = "APPLICATION  PID" + gap + "  MEDIA  SINK\n";
    const std::string loudLine = "loud-app     " + pid + "  meter  null\n";
    const std::string quietLine = "quiet-app    " + pid + "  meter  null\n";
    EXPECT_TRUE(table == heading + loudLine + quietLine || table == heading + quietLine + loudLine)
        << table;

    std::atomic<double> level{-1};
    std::vector<std::string> said;
    std::mutex saidLock;
    auto input = PulseInputSource::AwaitApp("QUIET-.*", pulse->Server(), [&](const std::string& t) {
        std::lock_guard lock(saidLock);
        said.push_back(t);
    });
    std::thread reader([&] {
        Block block;
        while (input->ReadBlock(block) == kBlockFrames) {
            level.store(mean_abs(block, 0));
        }
    });
    struct Stop {
        PulseInputSource& input;
        std::thread& reader;
        ~Stop() {
            input.Interrupt();
            reader.join();
        }
    } stop{*input, reader};
    auto level_near = [&](double expected) {
        return eventually([&] { return std::abs(level.load() - expected) < expected / 4; }, 5s);
    };
    EXPECT_TRUE(level_near(1043)) << level.load();

    // Its stream ends (the track is over) and the next one begins louder.
    quiet.reset();
    std::this_thread::sleep_for(200ms);  // a gap between the tracks, as a player leaves
    quiet = std::make_unique<TonePlayer>(pulse->Server(), "quiet-app", 0.1);
    EXPECT_TRUE(level_near(2086)) << level.load();
    {
        std::lock_guard lock(saidLock);
        EXPECT_EQ(said, std::vector<std::string>{"metering quiet-app"});
    }

    // The server restarted under both: the input says so and waits for it,
    // then for the application, which plays again once it is back.
    const ServerBackAtEnd restart{pulse};
    pulse->Stop();
    quiet.reset();
    loud.reset();
    pulse->Start();
    ASSERT_TRUE(pulse->WaitUntilReady(5s)) << pulse->Log();
    level.store(-1);
    quiet = std::make_unique<TonePlayer>(pulse->Server(), "quiet-app", 0.05);
    EXPECT_TRUE(level_near(1043)) << level.load();
    std::lock_guard lock(saidLock);
    EXPECT_EQ(said, (std::vector<std::string>{"metering quiet-app",
                                              "the sound server went away: waiting for it",
                                              "metering quiet-app again"}));
}

}  // namespace
}  // namespace vuplay
