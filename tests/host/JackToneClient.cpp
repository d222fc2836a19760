// A JACK client for the tests: plays the test tone (JackTone.h) on two output
// ports, "tone:out_left" and "tone:out_right", until SIGTERM or until the
// server goes away.
//
//   jack_tone READY_FILE [stall]
//
// It waits up to five seconds for the server (JACK_DEFAULT_SERVER) to come
// up, and creates READY_FILE once it plays. With "stall" it holds up one
// cycle in fifty for 100 ms, which the server reports as an xrun.
#include <jack/jack.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "JackTone.h"

namespace {

using namespace std::chrono_literals;

struct Tone {
    jack_port_t* ports[2] = {};
    std::array<float, kTonePeriod> periods[2] = {tone_period(kToneLeft), tone_period(kToneRight)};
    bool stall = false;
    int phase = 0;   // process thread only
    int cycles = 0;  // process thread only
};

int process(jack_nframes_t frames, void* arg) {
    auto* tone = static_cast<Tone*>(arg);
    for (int side = 0; side < 2; ++side) {
        auto* out = static_cast<float*>(jack_port_get_buffer(tone->ports[side], frames));
        for (jack_nframes_t i = 0; i < frames; ++i) {
            out[i] = tone->periods[side][size_t((tone->phase + int(i)) % kTonePeriod)];
        }
    }
    tone->phase = int((tone->phase + frames) % kTonePeriod);
    if (tone->stall && ++tone->cycles % 50 == 0) {
        usleep(100000);  // what a real-time callback must never do
    }
    return 0;
}

void shutdown(void*) {
    kill(getpid(), SIGTERM);  // ends the wait in main
}

void quiet(const char*) {}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && !(argc == 3 && std::string(argv[2]) == "stall")) {
        std::fprintf(stderr, "usage: jack_tone READY_FILE [stall]\n");
        return 2;
    }
    // Blocked before libjack starts its threads, so that only sigwait sees them.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    jack_set_error_function(quiet);
    jack_set_info_function(quiet);

    jack_client_t* client = nullptr;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!client && std::chrono::steady_clock::now() < deadline) {
        client =
            jack_client_open("tone", jack_options_t(JackNoStartServer | JackUseExactName), nullptr);
        if (!client) {
            std::this_thread::sleep_for(20ms);  // polling for the server's socket
        }
    }
    if (!client) {
        std::fprintf(stderr, "jack_tone: no JACK server\n");
        return 1;
    }
    Tone tone;
    tone.stall = argc == 3;
    const char* names[2] = {"out_left", "out_right"};
    for (int side = 0; side < 2; ++side) {
        tone.ports[side] =
            jack_port_register(client, names[side], JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    }
    jack_set_process_callback(client, process, &tone);
    jack_on_shutdown(client, shutdown, nullptr);
    if (!tone.ports[0] || !tone.ports[1] || jack_activate(client) != 0) {
        std::fprintf(stderr, "jack_tone: cannot start\n");
        return 1;
    }
    if (std::FILE* ready = std::fopen(argv[1], "w")) {
        std::fclose(ready);
    }
    int signal = 0;
    sigwait(&stops, &signal);
    jack_client_close(client);
    return 0;
}
