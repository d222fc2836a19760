// A stand-in add-on for testing the player: it records what the player calls
// in "fake.log" in the settings directory it is given, and, when
// FAKE_CLOSE_AFTER=N is set, posts the close request after N blocks, the way
// a real add-on does when the user closes its window. FAKE_INIT_FAILS=1 makes
// Init answer false.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "app/Looper.h"
#include "app/Message.h"
#include "plugin/VisualizationPlugin.h"

namespace {

class FakePlugin : public VisualizationPlugin {
public:
    explicit FakePlugin(const char* settingsDir) {
        fLog = std::fopen((std::string(settingsDir) + "/fake.log").c_str(), "a");
        const char* closeAfter = std::getenv("FAKE_CLOSE_AFTER");
        fCloseAfter = closeAfter ? std::atoi(closeAfter) : 0;
        Log("created");
    }
    ~FakePlugin() override {
        Log("destroyed");
        std::fclose(fLog);
    }

    bool Init() override {
        fInitThread = std::this_thread::get_id();
        Log("init");
        const char* fails = std::getenv("FAKE_INIT_FAILS");
        return !(fails && fails[0] == '1');
    }
    void Cleanup() override {
        fCleanedUp.store(true);
        Log("cleanup renders=" + std::to_string(fRenders.load()));
    }
    bool About(bool) override { return true; }
    bool Prefs(bool) override {
        Log("prefs");
        return true;
    }
    uint32 GetFlags() override { return 1; }
    void SongInfo(const SongInfoStruct* song) override {
        Log(std::string("song ") + (song->title ? song->title : "?"));
    }
    bool Render(const VisAudioInfoStruct* info) override {
        if (fCleanedUp.load()) {
            Log("render after cleanup");
            return false;
        }
        const int n = fRenders.fetch_add(1) + 1;
        if (n == 1) {
            long sum = 0;
            for (int i = 0; i < 2048; ++i) {
                sum += std::labs(long(info->samples[i]));
            }
            Log("first render on " +
                std::string(std::this_thread::get_id() == fInitThread ? "the init thread"
                                                                      : "another thread") +
                " frames=" + std::to_string(info->frame_count) +
                " channels=" + std::to_string(info->channel_count) +
                " rate=" + std::to_string(info->frame_rate) + " sum=" + std::to_string(sum));
        }
        if (n == fCloseAfter && host_handler && host_handler->Looper()) {
            BMessage request(CLOSE_REQUEST_MSG);
            request.AddPointer(CLOSE_REQUEST_OBJECT, this);
            host_handler->Looper()->PostMessage(&request, host_handler);
            Log("close requested");
        }
        return true;
    }

private:
    void Log(const std::string& line) {
        std::lock_guard lock(fLock);
        std::fprintf(fLog, "%s\n", line.c_str());
        std::fflush(fLog);
    }

    std::mutex fLock;  // guards fLog: Init and Cleanup run on the main thread, Render on another
    std::FILE* fLog;
    int fCloseAfter = 0;
    std::thread::id fInitThread;  // written by Init before the first Render
    std::atomic<int> fRenders{0};
    std::atomic<bool> fCleanedUp{false};
};

}  // namespace

extern "C" VU_EXPORT VisualizationPlugin* NewPlugin(PluginConstructorStruct* info) {
    info->version = 1;
    return new FakePlugin(info->settings_directory);
}
