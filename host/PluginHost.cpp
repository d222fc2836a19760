#include "host/PluginHost.h"

#include <dlfcn.h>

#include <cstring>

#include "app/Looper.h"
#include "app/Message.h"
#include "kernel/SteadyWakeups.h"
#include "storage/FileReplacement.h"
#include "storage/StateFile.h"

namespace vuplay {

HostHandler::HostHandler(StopSignal& stop) : BHandler("vuplay host"), fStop(stop) {}

void HostHandler::MessageReceived(BMessage* message) {
    if (message->what != CLOSE_REQUEST_MSG) {
        BHandler::MessageReceived(message);
        return;
    }
    void* object = nullptr;
    if (message->FindPointer(CLOSE_REQUEST_OBJECT, &object) == B_OK && object != nullptr &&
        object == fPlugin.load()) {
        fStop.Request(StopReason::CloseRequest);
    }
}

namespace {

// Says each notice of the storage kit; false when one leaves no way to keep
// the settings.
bool say_state_file_notices(Console& console) {
    bool usable = true;
    for (const StateFileNotice& notice : take_state_file_notices()) {
        switch (notice.kind) {
            case StateFileNotice::Kind::kSetAside:
                console.Message(notice.path +
                                " is not a settings file: starting from the defaults; it will "
                                "be kept as " +
                                notice.kept_as);
                break;
            case StateFileNotice::Kind::kKeptElsewhere:
                console.Message(notice.path + " was kept as " + notice.kept_as);
                break;
            case StateFileNotice::Kind::kUnusable: {
                const std::string which = notice.target.empty()
                                              ? notice.path
                                              : notice.path + ", a link to " + notice.target;
                const std::string reason =
                    notice.error != 0 ? std::strerror(notice.error) : "not a regular file";
                console.Message("cannot use the settings file " + which + " (" + reason +
                                "): starting from the defaults; nothing will be saved over it");
                break;
            }
            case StateFileNotice::Kind::kPathTooLong:
                console.Message("cannot use the settings file " + notice.path + ": " +
                                std::strerror(notice.error));
                usable = false;
                break;
        }
    }
    return usable;
}

}  // namespace

bool ReportSettingsFile(Console& console) {
    return say_state_file_notices(console);
}

void CleanUpReportingFailedSaves(VisualizationPlugin* plugin, Console& console) {
    const uint64 before = count_failed_replacements();
    plugin->Cleanup();
    FileReplacementFailure failure;
    if (count_failed_replacements(&failure) != before) {
        console.Message("could not save the settings to " + failure.path + " (" +
                        std::strerror(failure.error) + "): the file keeps the settings it had");
    }
    say_state_file_notices(console);
}

std::unique_ptr<LoadedAddOn> LoadedAddOn::Load(const std::string& path, std::string* error) {
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* reason = dlerror();
        *error = "cannot load the add-on " + path + ": " + (reason ? reason : "unknown error");
        return nullptr;
    }
    dlerror();
    void* symbol = dlsym(library, "NewPlugin");
    if (!symbol) {
        *error = "the add-on " + path + " has no NewPlugin: it is not a visualization add-on";
        dlclose(library);
        return nullptr;
    }
    // POSIX guarantees that a data pointer from dlsym converts to a function pointer.
    NewPluginFunc factory = reinterpret_cast<NewPluginFunc>(symbol);
    return std::unique_ptr<LoadedAddOn>(new LoadedAddOn(library, factory, path));
}

LoadedAddOn::LoadedAddOn(void* library, NewPluginFunc factory, std::string path)
    : fLibrary(library), fFactory(factory), fPath(std::move(path)) {}

LoadedAddOn::~LoadedAddOn() {
    DestroyPlugin();
    dlclose(fLibrary);
}

VisualizationPlugin* LoadedAddOn::Create(const std::string& settingsDir, std::string* error) {
    fConstructor.version = 0;
    fConstructor.settings_directory = settingsDir.c_str();
    fPlugin = fFactory(&fConstructor);
    if (!fPlugin) {
        *error = "the add-on " + fPath + " made no plug-in";
    }
    return fPlugin;
}

void LoadedAddOn::DestroyPlugin() {
    delete fPlugin;
    fPlugin = nullptr;
}

HostLooper::HostLooper(HostHandler* handler)
    : fLooper(new BLooper("vuplay host")), fHandler(handler) {
    // The looper starts locked once; Run() gives that hold up.
    fLooper->AddHandler(fHandler);
    fLooper->Run();
}

HostLooper::~HostLooper() {
    if (fLooper->Lock()) {
        fLooper->RemoveHandler(fHandler);
        fLooper->Quit();
    }
}

void PluginFeed::SourceStarted(const SourceInfo& source) {
    SongInfoStruct song{};
    song.title = source.name.c_str();
    song.path = source.path.empty() ? nullptr : source.path.c_str();
    song.length_usecs = source.totalFrames < 0 || source.rate <= 0
                            ? -1
                            : bigtime_t(source.totalFrames) * 1000000 / bigtime_t(source.rate);
    fPlugin->SongInfo(&song);
}

void PluginFeed::BlockHeard(const HeardBlock& block) {
    VisAudioInfoStruct info{};
    info.struct_size = sizeof info;
    info.channel_count = kBlockChannels;
    info.frame_rate = block.source.rate;
    info.frame_count = kBlockFrames;
    info.position_usecs =
        block.source.rate > 0 ? block.positionFrames * 1000000 / block.source.rate : 0;
    info.block_index = int32(block.blockIndex);
    info.samples = block.samples.data();
    fPlugin->Render(&info);
}

// The add-on's windows let their pulses ride on these wake-ups: the
// platform's clock, system_time(), is the steady clock in microseconds.
void PluginFeed::FeederSleeps(std::chrono::steady_clock::time_point until,
                              std::chrono::steady_clock::duration period) {
    using std::chrono::duration_cast;
    using std::chrono::microseconds;
    if (until == std::chrono::steady_clock::time_point::max() || period <= period.zero()) {
        steady_wakeups::Withdraw();
        return;
    }
    steady_wakeups::Announce(duration_cast<microseconds>(until.time_since_epoch()).count(),
                             duration_cast<microseconds>(period).count());
}

}  // namespace vuplay
