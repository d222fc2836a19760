// The drawing lock under an unpaced player and images reloaded every 10 ms:
// the audio thread tries the lock for every block while the meter's pulse
// waits for it to replace the images. The drawing may pause for a reload,
// never for long.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "meter/VUMeter.h"
#include "meter/VUView.h"
#include "plugin/VUPlugin.h"
#include "prefs/VUPrefs.h"
#include "support/Relaxed.h"
#include "tests/support/Robot.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

TEST(DrawingStall, ImageReloadsEveryTenMillisecondsUnderAnUnpacedPlayerNeverStopTheDrawing) {
    TempDir dir;
    PluginConstructorStruct info{0, dir.path().c_str()};
    std::unique_ptr<VisualizationPlugin> plugin(NewPlugin(&info));
    ASSERT_TRUE(plugin);
    auto* vu = static_cast<VUPlugin*>(plugin.get());
    relaxed_store(vu->plugin_prefs->redraw_interval, int32(1));
    ASSERT_TRUE(plugin->Init());
    robot::Robot robot;
    ASSERT_TRUE(robot.WaitForWindow("METER"));
    VUView* view = vu->plugin_window->meter_view;

    std::atomic<bool> done{false};
    std::thread audio([&] {
        std::vector<int16> samples(2 * RENDER_BLOCK_FRAMES, 12000);
        for (int block = 0; !done.load(std::memory_order_relaxed); ++block) {
            VisAudioInfoStruct audio_block{
                sizeof(VisAudioInfoStruct), 2, 44100, 1024, 0, block, samples.data()};
            plugin->Render(&audio_block);
        }
    });
    std::atomic<int> reloaded{0};  // times the pulse had reloaded since the last request
    std::thread reloads([&] {
        while (!done.load(std::memory_order_relaxed)) {
            if (!relaxed_load(vu->plugin_prefs->front_changed)) {
                reloaded.fetch_add(1);
            }
            relaxed_store(vu->plugin_prefs->front_changed, true);
            relaxed_store(vu->plugin_prefs->back_changed, true);
            std::this_thread::sleep_for(10ms);  // the load's own pace
        }
    });

    // Samples the frame counter and keeps the longest stretch without a frame.
    const Clock::time_point end = Clock::now() + 2s;
    Clock::duration longest{};
    int64 last = view->frames_shown.load();
    Clock::time_point since = Clock::now();
    while (Clock::now() < end) {
        const int64 now = view->frames_shown.load();
        if (now != last) {
            last = now;
            since = Clock::now();
        }
        longest = std::max(longest, Clock::now() - since);
        std::this_thread::sleep_for(1ms);
    }
    done.store(true);
    audio.join();
    reloads.join();
    plugin->Cleanup();

    EXPECT_GT(last, 0);
    EXPECT_GT(reloaded.load(), 10) << "the images were reloaded all along";
    EXPECT_LT(longest, 500ms)
        << "longest time without a frame: "
        << std::chrono::duration_cast<std::chrono::milliseconds>(longest).count() << " ms";
}

}  // namespace
