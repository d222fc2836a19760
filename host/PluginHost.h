// The add-on as the player holds it: the loaded library, the plug-in object
// it made, the player's handler for the close request (in a looper of the
// player's own) and the feed from the player's feeder thread into Render.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "app/Handler.h"
#include "host/Console.h"
#include "host/Player.h"
#include "host/StopSignal.h"
#include "plugin/VisualizationPlugin.h"

class BLooper;

namespace vuplay {

// Receives the add-on's close request on the host looper's thread and passes
// it to the main thread as StopReason::CloseRequest; the main thread calls
// Cleanup. A request naming another object is ignored.
class HostHandler : public BHandler {
public:
    explicit HostHandler(StopSignal& stop);
    void MessageReceived(BMessage* message) override;
    // Main thread, before the handler can receive anything.
    void SetPlugin(VisualizationPlugin* plugin) { fPlugin.store(plugin); }

private:
    StopSignal& fStop;
    std::atomic<VisualizationPlugin*> fPlugin{nullptr};
};

class LoadedAddOn {
public:
    // dlopen (RTLD_NOW | RTLD_LOCAL) and the factory NewPlugin; null and a
    // message when either is missing.
    static std::unique_ptr<LoadedAddOn> Load(const std::string& path, std::string* error);
    // Deletes the plug-in (Cleanup must have run), then closes the library.
    ~LoadedAddOn();

    // Calls the factory with `settingsDir`; the text must outlive the plug-in.
    VisualizationPlugin* Create(const std::string& settingsDir, std::string* error);
    VisualizationPlugin* Plugin() const { return fPlugin; }
    void DestroyPlugin();

private:
    LoadedAddOn(void* library, NewPluginFunc factory, std::string path);

    void* fLibrary;
    NewPluginFunc fFactory;
    std::string fPath;
    PluginConstructorStruct fConstructor{};
    VisualizationPlugin* fPlugin = nullptr;
};

// Says what the storage kit found of the add-on's settings file while the
// add-on was made (a file that is not a settings file, one that cannot be
// used). False, after saying so, when the settings cannot be kept at all
// (their path passes the system's limit): vuplay then stops. Main thread.
bool ReportSettingsFile(Console& console);

// Calls the add-on's Cleanup, which saves its settings, and says once on the
// console when a file could not be saved meanwhile. The add-on reports
// nothing itself; the platform's storage kit counts every file it could not
// replace (the file then keeps what it held), and this compares the count
// before and after. Main thread.
void CleanUpReportingFailedSaves(VisualizationPlugin* plugin, Console& console);

// The player's own looper with the host handler in it.
class HostLooper {
public:
    explicit HostLooper(HostHandler* handler);
    // Removes the handler and quits the looper, waiting for its thread.
    ~HostLooper();

private:
    BLooper* fLooper;
    HostHandler* fHandler;
};

// Hands each heard block to Render, with SongInfo first for each source.
// Both run on the feeder thread.
class PluginFeed : public BlockConsumer {
public:
    explicit PluginFeed(VisualizationPlugin* plugin) : fPlugin(plugin) {}
    void SourceStarted(const SourceInfo& source) override;
    void BlockHeard(const HeardBlock& block) override;
    void FeederSleeps(std::chrono::steady_clock::time_point until,
                      std::chrono::steady_clock::duration period) override;

private:
    VisualizationPlugin* fPlugin;
};

}  // namespace vuplay
