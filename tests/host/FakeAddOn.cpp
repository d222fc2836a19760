// A stand-in add-on for testing the player: it records what the player calls
// in "fake.log" in the settings directory it is given, and, when
// FAKE_CLOSE_AFTER=N is set, posts the close request after N blocks, the way
// a real add-on does when the user closes its window. FAKE_INIT_FAILS=1 makes
// Init answer false. FAKE_WINDOW=1 shows a borderless 300x100 window filled
// with kFakeMeterColor, as the meter would, from Init to Cleanup.
// FAKE_BLOCKS=1 appends the samples of every block to "blocks.raw" beside
// the log, and logs "rate N from block I" whenever the block's rate changes
// (I: the block's index in blocks.raw).
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "app/Looper.h"
#include "app/Message.h"
#include "interface/View.h"
#include "interface/Window.h"
#include "plugin/VisualizationPlugin.h"

namespace {

constexpr rgb_color kFakeMeterColor = {10, 120, 230, 255};

class FakePlugin : public VisualizationPlugin {
public:
    explicit FakePlugin(const char* settingsDir) {
        fLog = std::fopen((std::string(settingsDir) + "/fake.log").c_str(), "a");
        const char* blocks = std::getenv("FAKE_BLOCKS");
        if (blocks && blocks[0] == '1') {
            fBlocks = std::fopen((std::string(settingsDir) + "/blocks.raw").c_str(), "a");
        }
        const char* closeAfter = std::getenv("FAKE_CLOSE_AFTER");
        fCloseAfter = closeAfter ? std::atoi(closeAfter) : 0;
        Log("created");
    }
    ~FakePlugin() override {
        Log("destroyed");
        std::fclose(fLog);
        if (fBlocks) {
            std::fclose(fBlocks);
        }
    }

    bool Init() override {
        fInitThread = std::this_thread::get_id();
        Log("init");
        const char* fails = std::getenv("FAKE_INIT_FAILS");
        if (fails && fails[0] == '1') {
            return false;
        }
        const char* window = std::getenv("FAKE_WINDOW");
        if (window && window[0] == '1') {
            ShowWindow();
        }
        return true;
    }
    void Cleanup() override {
        fCleanedUp.store(true);
        if (fWindow && fWindow->Lock()) {
            fWindow->Quit();
            fWindow = nullptr;
        }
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
        RecordBlock(info);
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
    void ShowWindow() {
        fWindow = new BWindow(BRect(40, 40, 339, 139), "fake meter", B_NO_BORDER_WINDOW_LOOK,
                              B_NORMAL_WINDOW_FEEL, 0);
        BView* view = new BView(fWindow->Bounds(), "fake", B_FOLLOW_ALL, B_WILL_DRAW);
        view->SetViewColor(kFakeMeterColor);
        fWindow->AddChild(view);
        fWindow->Show();
        if (fWindow->Lock()) {
            view->SetHighColor(kFakeMeterColor);
            view->FillRect(view->Bounds());
            view->Sync();
            fWindow->Unlock();
        }
        Log("window shown");
    }

    // The feeder thread only.
    void RecordBlock(const VisAudioInfoStruct* info) {
        if (!fBlocks) {
            return;
        }
        if (info->frame_rate != fLastRate) {
            fLastRate = info->frame_rate;
            Log("rate " + std::to_string(fLastRate) + " from block " + std::to_string(fRecorded));
        }
        ++fRecorded;
        std::fwrite(info->samples, sizeof(int16), 2048, fBlocks);
        std::fflush(fBlocks);
    }

    void Log(const std::string& line) {
        std::lock_guard lock(fLock);
        std::fprintf(fLog, "%s\n", line.c_str());
        std::fflush(fLog);
    }

    std::mutex fLock;  // guards fLog: Init and Cleanup run on the main thread, Render on another
    std::FILE* fLog;
    BWindow* fWindow = nullptr;    // main thread only
    std::FILE* fBlocks = nullptr;  // written by Render only
    int32 fLastRate = 0;           // Render only
    long fRecorded = 0;            // Render only: blocks in blocks.raw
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
