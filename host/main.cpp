// vuplay: plays audio files, live input or the built-in demo signal through a
// visualization add-on. See CommandLine.h for the command line and Player.h
// for the threads.
//
// The main thread loads and creates the add-on, runs Init, Prefs and Cleanup,
// and waits on the StopSignal; the writer and feeder threads play and call
// Render; the host looper's thread receives the add-on's close request.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "app/AppQuit.h"
#include "host/CommandLine.h"
#include "host/Console.h"
#include "host/Paths.h"
#include "host/Player.h"
#include "host/PluginHost.h"
#include "host/PulseSources.h"
#include "host/RunOnlySettings.h"
#include "host/Snapshot.h"
#include "host/StandardOutput.h"
#include "host/StopSignal.h"
#include "host/TerminalKeys.h"
#include "host/audio/AudioFile.h"
#include "host/audio/ClockSink.h"
#include "host/audio/DemoSource.h"
#include "host/audio/PulseInputSource.h"
#include "host/audio/PulseSink.h"
#include "host/audio/ResamplingSink.h"
#include "plugin/MeterOverride.h"
#include "server/DisplayScale.h"
#include "server/Server.h"
#include "storage/StateFile.h"
#ifdef VUPLAY_HAVE_JACK
#include "host/audio/JackInput.h"
#endif

using namespace vuplay;

namespace {

using cmdline::kExitFailure;
using cmdline::kExitOk;

// The driver is chosen through the environment, which the platform reads
// when it starts: this runs before any platform code does. True when the
// user chose the driver (--headless, --x11 or $VU_DRIVER); otherwise the
// in-memory screen stands in for a display that is missing (neither
// $WAYLAND_DISPLAY nor $DISPLAY), and the user is told.
bool choose_display_driver(const Options& options) {
    const char* named = std::getenv("VU_DRIVER");
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const bool chosen = options.headless || options.x11 || (named && named[0] != '\0');
    const bool anyDisplay = (display && display[0] != '\0') || (wayland && wayland[0] != '\0');
    if (options.headless || (!chosen && !anyDisplay)) {
        setenv("VU_DRIVER", "headless", 1);
    } else if (options.x11) {
        setenv("VU_DRIVER", "x11", 1);
    }
    return chosen;
}

// Says once that the meter is on the invisible in-memory screen because the
// display would not open. A driver named in $VU_DRIVER that cannot start is
// reported by the platform itself. Main thread, after Init made the windows.
void tell_if_the_meter_is_invisible(Console& console) {
    if (std::strcmp(server::Server::Get().CurrentDriver().Name(), "headless") != 0) {
        return;
    }
    const char* display = std::getenv("DISPLAY");
    std::string which = display && display[0] != '\0' ? std::string("DISPLAY=") + display
                                                      : std::string("DISPLAY is not set");
    if (const char* wayland = std::getenv("WAYLAND_DISPLAY"); wayland && wayland[0] != '\0') {
        which = std::string("WAYLAND_DISPLAY=") + wayland + ", " + which;
    }
    console.Message("the display could not be opened (" + which + "): the meter is not visible");
}

// How much larger the meter's window is shown: as asked, else as the
// display suggests (the in-memory screen suggests nothing). Main thread,
// before Init makes the window.
float meter_scale(const Options& options) {
    if (options.scale > 0) {
        return options.scale;
    }
    server::Driver& driver = server::Server::Get().CurrentDriver();
    if (!driver.Seen()) {
        return 1;
    }
    // A Wayland output's own scale, unless GDK_SCALE says otherwise.
    const char* gdkScale = std::getenv("GDK_SCALE");
    if (const float suggested = driver.SuggestedScale();
        suggested > 0 && !(gdkScale && gdkScale[0] != '\0')) {
        return std::clamp(std::round(suggested * 4) / 4, 1.0f, 4.0f);
    }
    return server::default_window_scale(gdkScale, server::xft_dpi(driver.Resources()));
}

// While it lives, the display going away (the X server ended) asks the main
// thread to stop: vuplay then saves and exits 1, the platform having said
// why. Declared after the StopSignal, so it lets go of it first.
class DisplayLossWatch {
public:
    explicit DisplayLossWatch(StopSignal& stop) {
        server::Server::Get().SetDisplayLostHandler(
            [&stop] { stop.Request(StopReason::DisplayLost); });
    }
    ~DisplayLossWatch() { server::Server::Get().SetDisplayLostHandler(nullptr); }
    DisplayLossWatch(const DisplayLossWatch&) = delete;
    DisplayLossWatch& operator=(const DisplayLossWatch&) = delete;
};

std::vector<SourceEntry> make_sources(const Options& options, std::unique_ptr<AudioSource>& live) {
    std::vector<SourceEntry> sources;
    switch (options.mode) {
        case InputMode::Demo:
            sources.push_back({[](std::string*) { return std::make_unique<DemoSource>(); }, {}});
            break;
        case InputMode::Jack:
        case InputMode::Listen: {
            // Opened already, so that a missing source stops the start.
            auto shared = std::make_shared<std::unique_ptr<AudioSource>>(std::move(live));
            sources.push_back({[shared](std::string*) { return std::move(*shared); }, {}});
            break;
        }
        case InputMode::Files:
            for (const std::string& path : options.files) {
                sources.push_back({[path](std::string* error) -> std::unique_ptr<AudioSource> {
                                       return open_audio_file(path, error);
                                   },
                                   path});
            }
            break;
    }
    return sources;
}

#ifdef VUPLAY_HAVE_JACK
// "JACK vu-meter  1:02  48000 Hz, 256 frames, 0 xruns"; the time is the
// audio metered, which stands still while the server is away.
void show_jack_progress(Console& console, const JackInput& jack, bool paused) {
    if (!console.IsTerminal()) {
        return;
    }
    const JackStatus status = jack.Status();
    std::string details = progress_details(status.secondsMetered, -1, paused);
    if (status.connected) {
        details += "  " + std::to_string(status.rate) + " Hz, " +
                   std::to_string(status.bufferFrames) + " frames";
    } else {
        details += "  waiting for the server";
    }
    details += ", " + std::to_string(status.xruns) + (status.xruns == 1 ? " xrun" : " xruns");
    console.Progress("JACK " + status.clientName, details);
}
#endif

void show_progress(Console& console, const Player& player) {
    if (!console.IsTerminal()) {
        return;
    }
    const NowPlaying now = player.Now();
    if (!now.started || now.rate <= 0) {
        return;
    }
    int64_t position = now.positionFrames;
    if (now.totalFrames >= 0 && position > now.totalFrames) {
        position = now.totalFrames;
    }
    console.Progress(now.name,
                     progress_details(double(position) / now.rate,
                                      now.totalFrames < 0 ? -1 : double(now.totalFrames) / now.rate,
                                      now.paused));
}

// --list-sources: the table on stdout.
// --list-apps: the table on stdout.
int list_apps(Console& console) {
    std::string error;
    const std::optional<std::vector<PulseApp>> apps = list_pulse_apps(nullptr, &error);
    if (!apps) {
        console.Notice(error);
        return kExitFailure;
    }
    if (apps->empty()) {
        console.Message("no application plays through the sound server");
        return kExitOk;
    }
    std::fputs(apps_table(*apps).c_str(), stdout);
    return kExitOk;
}

int list_sources(Console& console) {
    std::string error;
    const std::optional<PulseSourceList> list = list_pulse_sources(nullptr, &error);
    if (!list) {
        console.Notice(error);
        return kExitFailure;
    }
    if (list->sources.empty()) {
        console.Message("the sound server has no sources");
        return kExitOk;
    }
    std::fputs(list->Table().c_str(), stdout);
    return kExitOk;
}

// Opens the live input --listen names. The server's own list settles what a
// name means: an unknown name is refused with the names there are. The
// input asks for the name as given, so that a special name (the default
// monitor) is asked for again, and may mean another source, should the
// server restart. With no server to ask, the meter opens all the same and
// the input waits for one.
std::unique_ptr<AudioSource> open_live_input(const std::string& asked, Console& console) {
    const std::string name = asked.empty() ? PulseSourceList::kDefaultMonitorName : asked;
    auto say = [&console](const std::string& text) { console.Notice(text); };
    std::string error;
    const std::optional<PulseSourceList> list = list_pulse_sources(nullptr, &error);
    if (!list) {
        return PulseInputSource::Await(name, nullptr, say);
    }
    if (list->Resolve(name).empty()) {
        std::string table = list->Table("  ");
        if (!table.empty()) {
            table.pop_back();  // the message ends the line
        }
        console.Notice("cannot listen to " + name + ": the sound server has no such source" +
                       (table.empty() ? std::string(" (it has none)") : "; it has:\n" + table));
        return nullptr;
    }
    std::unique_ptr<AudioSource> live = PulseInputSource::Open(name, nullptr, &error, say);
    if (!live) {
        console.Notice(error);
    }
    return live;
}

// The keys' thread: a key typed in the terminal.
void follow_key(Key key, Player& player, StopSignal& stop) {
    constexpr double kSeekSeconds = 5;
    switch (key) {
        case Key::TogglePause:
            player.TogglePause();
            break;
        case Key::Next:
            player.Next();
            break;
        case Key::SeekBack:
            player.SeekBy(-kSeekSeconds);
            break;
        case Key::SeekForward:
            player.SeekBy(kSeekSeconds);
            break;
        case Key::Quit:
            stop.Request(StopReason::Interrupted);  // as Ctrl+C: cleans up and saves
            break;
    }
}

int run(const Options& options, bool displayChosen) {
    Console console;
    if (options.listSources) {
        return list_sources(console);
    }
    if (options.listApps) {
        return list_apps(console);
    }
    // The snapshot asked for is checked before anything plays: a file that
    // exists (without -y), one of the files played, a folder that is not
    // there would only be found at the end.
    const OutputRule snapshotRule{options.overwrite, options.files};
    if (!options.snapshotPath.empty()) {
        if (const OutputRefusal refusal = check_output(options.snapshotPath, snapshotRule)) {
            console.Notice(refusal.message);
            return refusal.ExitStatus();
        }
    }

    std::string error;
    const std::string settingsDir =
        options.settingsDir.empty()
            ? default_settings_dir(std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"))
            : options.settingsDir;
    if (!make_private_dir(settingsDir, &error)) {
        console.Notice(error);
        return kExitFailure;
    }
    const std::string pluginPath =
        options.pluginPath.empty() ? default_plugin_path(executable_dir()) : options.pluginPath;

    StopSignal stop;
    stop.CatchTerminationSignals();
    // Whatever asks vuplay to stop asks the platform to quit at once, which
    // answers any alert the add-on waits in: Init (on this thread) or the
    // meter window's thread (its window locked, which Cleanup must lock)
    // then carry on.
    stop.WatchForFirstRequest(request_app_quit);

    std::unique_ptr<AudioSource> live;
    if (options.mode == InputMode::Listen && !options.listenApp.empty()) {
        // Waits for the application (and the server) as long as it takes.
        live = PulseInputSource::AwaitApp(
            options.listenApp, nullptr,
            [&console](const std::string& text) { console.Notice(text); });
    } else if (options.mode == InputMode::Listen) {
        live = open_live_input(options.listenSource, console);
        if (!live) {
            return kExitFailure;
        }
    }
#ifdef VUPLAY_HAVE_JACK
    std::shared_ptr<JackInput> jack;
    if (options.mode == InputMode::Jack) {
        jack = JackInput::Open({options.jackLeft, options.jackRight,
                                [&console](const std::string& text) { console.Notice(text); }},
                               &error);
        if (!jack) {
            console.Notice(error);
            return kExitFailure;
        }
        live = JackInput::MakeSource(jack);
    }
#else
    if (options.mode == InputMode::Jack) {
        console.Notice("this vuplay was built without JACK");
        return kExitFailure;
    }
#endif

    // The meter settings asked for go into the settings file the add-on
    // reads as it is created. A file that is not the meter's is left alone
    // (the meter says what it does with it) and the run goes on without them.
    // Where the file cannot take them, the add-on is given a copy of this
    // run's own instead, removed at the end: the user's file stays as it is.
    // Declared before the add-on, so the copy goes after the add-on saved.
    RunOnlySettings runOnly;
    std::string addOnSettingsDir = settingsDir;
    if (!options.meter.Empty()) {
        const MeterOverrideResult applied =
            override_meter_settings(settingsDir + "/" + meter_settings_file_name(), options.meter);
        if (!applied.message.empty()) {
            console.Notice(applied.message);
        }
        if (applied.outcome == MeterOverrideResult::Outcome::kRunOnly) {
            if (runOnly.Make(meter_settings_file_name(), applied.settings, &error)) {
                addOnSettingsDir = runOnly.Folder();
            } else {
                console.Notice(error + ": the meter settings were not set");
                // The add-on opens the same name again and tells the same.
                take_state_file_notices();
            }
        }
    }

    std::unique_ptr<LoadedAddOn> addOn = LoadedAddOn::Load(pluginPath, &error);
    if (!addOn) {
        console.Notice(error);
        return kExitFailure;
    }
    HostHandler handler(stop);
    VisualizationPlugin* plugin = addOn->Create(addOnSettingsDir, &error);
    if (!plugin) {
        console.Notice(error);
        return kExitFailure;
    }
    if (!ReportSettingsFile(console)) {
        return kExitFailure;  // never started: nothing to clean up or save
    }
    handler.SetPlugin(plugin);
    // Declared after the add-on: it quits before the plug-in is deleted.
    auto looper = std::make_unique<HostLooper>(&handler);
    plugin->host_handler = &handler;

    DisplayLossWatch displayLoss(stop);
    // The meter and every other window (the preferences window, its colour
    // window and file panel, menus, alerts) at one scale, as the user reads
    // them.
    const float scale = meter_scale(options);
    server::Server::Get().SetBorderlessScale(scale);
    server::Server::Get().SetDialogScale(scale);
    if (!plugin->Init()) {
        console.Notice("the add-on " + pluginPath + " failed to start");
        looper.reset();
        return kExitFailure;
    }
    if (!displayChosen) {
        tell_if_the_meter_is_invisible(console);
    }
    // Asked to stop while Init waited (in an alert): nothing is played.
    std::optional<StopReason> reason = stop.Wait(std::chrono::milliseconds(0));
    if (options.prefs && !reason) {
        plugin->Prefs(false);
    }

    std::unique_ptr<AudioSink> sink;
    if (options.mode == InputMode::Listen || options.mode == InputMode::Jack) {
        sink = std::make_unique<UnpacedSink>();
    } else if (options.noAudio) {
        console.Message("--no-audio: playing silently, paced by the clock");
        sink = std::make_unique<ClockSink>();
    } else {
        // Rates above the sound server's limit are played resampled.
        sink = std::make_unique<ResamplingSink>(
            std::make_unique<PulseSink>(), PulseSink::kMaxRate,
            [&console](const std::string& text) { console.Message(text); });
    }
    PluginFeed feed(plugin);
    Player player(make_sources(options, live), std::move(sink), feed, stop, console);
    player.SetHeardOffset(std::chrono::milliseconds(options.offsetMs));

    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const bool limited = options.seconds > 0;
    const Clock::time_point deadline =
        start + std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double>(limited ? options.seconds : 0));
    if (!reason) {
        player.Start();
    }
    auto show_any_progress = [&] {
#ifdef VUPLAY_HAVE_JACK
        if (jack) {
            show_jack_progress(console, *jack, player.Now().paused);
            return;
        }
#endif
        show_progress(console, player);
    };
    // Declared after the player, so it is gone before the player stops.
    TerminalKeys keys([&](Key key) { follow_key(key, player, stop); });

    // No reason at the end: the time given by --seconds ran out.
    while (!reason) {
        auto wait = std::chrono::milliseconds(console.IsTerminal() ? 250 : 1000);
        if (limited) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                break;
            }
            wait = std::min(wait, left);
        }
        reason = stop.Wait(wait);
        if (reason) {
            break;
        }
        show_any_progress();
    }
    // The end of --seconds posts no reason, so it asks for the quit here
    // (every reason asked through the watcher; asking twice is harmless).
    request_app_quit();
#ifdef VUPLAY_HAVE_JACK
    if (jack) {
        jack->Interrupt();  // the reader may be waiting for a server that is away
    }
#endif
    player.Stop();
    show_any_progress();
    console.EndProgress();
    // Every file named that could not be read, said once more at the end:
    // the run then fails, even where others played.
    const std::vector<size_t> unread = player.UnreadSources();
    if (options.mode == InputMode::Files && !unread.empty() && options.files.size() > 1) {
        std::string names;
        for (size_t index : unread) {
            names += (names.empty() ? "" : ", ") + options.files[index];
        }
        console.Message(std::to_string(unread.size()) + " of " +
                        std::to_string(options.files.size()) +
                        " files could not be read: " + names);
    }

    // The snapshot asked for and not written is a failure, said on stderr.
    const bool snapshotFailed =
        !options.snapshotPath.empty() && !write_meter_snapshot(options.snapshotPath, snapshotRule);
    CleanUpReportingFailedSaves(plugin, console);
    looper.reset();
    plugin->host_handler = nullptr;
    addOn.reset();

    if (snapshotFailed) {
        return kExitFailure;
    }
    if (options.mode == InputMode::Files && !unread.empty()) {
        return kExitFailure;  // said as the player went on, and once more above
    }
    if (options.mode == InputMode::Listen && reason == StopReason::EndOfInput) {
        return kExitFailure;  // the input went away; the reason was said
    }
    if (reason == StopReason::DisplayLost) {
        return kExitFailure;  // the platform said so
    }
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    cmdline::check_standard_output_at_exit("vuplay");
    Options options;
    const cmdline::OptionParser parser = command_line_parser(&options);
    if (const std::optional<int> status = parser.Handle({argv + 1, argv + argc})) {
        return *status;
    }
    return run(options, choose_display_driver(options));
}
