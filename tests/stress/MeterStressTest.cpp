// A fake player and a restless user on one meter: the audio thread renders
// as fast as it can while the player opens and closes the meter twenty
// times, the user opens the preferences window with Ctrl+P and closes it,
// extra pulses are posted to the meter, and the preferences record changes
// under everyone's feet (the way the preferences window writes it).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "TempDir.h"
#include "app/AppDefs.h"
#include "app/Messenger.h"
#include "interface/InterfaceDefs.h"
#include "meter/VUMeter.h"
#include "meter/VUView.h"
#include "plugin/VUPlugin.h"
#include "prefs/VUPrefs.h"
#include "server/Server.h"
#include "support/Relaxed.h"
#include "tests/support/Robot.h"

namespace {

using robot::WaitFor;

constexpr int kCycles = 20;
constexpr bigtime_t kShortPatience = 500'000;

TEST(MeterStress, PlayerUserAndPreferencesRaceOnOneMeter) {
    TempDir dir;
    PluginConstructorStruct info{0, dir.path().c_str()};
    std::unique_ptr<VisualizationPlugin> plugin(NewPlugin(&info));
    ASSERT_TRUE(plugin);
    ASSERT_EQ(info.version, 1);
    VUPrefs* prefs = static_cast<VUPlugin*>(plugin.get())->plugin_prefs;
    ASSERT_TRUE(prefs);

    std::atomic<bool> done{false};
    std::atomic<int> renders{0};
    std::atomic<int> rendered_to_window{0};
    std::atomic<int> prefs_opened{0};
    // The open meter, for the pulse poster: a messenger stays safe to use
    // after the window has gone.
    std::mutex meter_lock;
    BMessenger meter;

    std::thread audio([&] {
        std::vector<int16> samples(2 * RENDER_BLOCK_FRAMES);
        for (int block = 0; block < 2'000'000 && !done.load(); ++block) {
            const int16 level = int16((block * 997) % 30000);
            for (size_t i = 0; i < samples.size(); ++i) {
                samples[i] = (i & 2) ? level : int16(-level);
            }
            VisAudioInfoStruct audio_block{
                sizeof(VisAudioInfoStruct), 2, 44100, 1024, 0, block, samples.data()};
            if (plugin->Render(&audio_block)) {
                rendered_to_window.fetch_add(1);
            }
            renders.fetch_add(1);
        }
    });

    std::thread preferences([&] {
        for (int step = 0; step < 1'000'000 && !done.load(); ++step) {
            relaxed_store(prefs->damping, int32(1 + step % 20));
            relaxed_store(prefs->gain, 0.5f + float(step % 8) * 0.25f);
            relaxed_store(prefs->needle_red, uint8(step));
            relaxed_store(prefs->needle_green, uint8(step * 3));
            relaxed_store(prefs->needle_blue, uint8(step * 7));
            if (step % 64 == 0) {
                relaxed_store(prefs->white_transparent, (step / 64) % 2 == 0);
                relaxed_store(prefs->front_changed, true);  // reloaded on the next pulse
            }
            if (step % 256 == 0) {
                relaxed_store(prefs->back_changed, true);
            }
            std::this_thread::yield();
        }
    });

    std::thread pulses([&] {
        for (int pulse = 0; pulse < 1'000'000 && !done.load(); ++pulse) {
            BMessenger target;
            {
                std::lock_guard hold(meter_lock);
                target = meter;
            }
            target.SendMessage(B_PULSE);
            std::this_thread::yield();
        }
    });

    // The user: Ctrl+P on the meter whenever it is there and active, then
    // closes the preferences window with its close box.
    std::thread user([&] {
        robot::Robot hands;
        for (int attempt = 0; attempt < 10'000 && !done.load(); ++attempt) {
            auto shown = hands.WaitForWindow("METER", kShortPatience);
            if (!shown) {
                continue;
            }
            if (!shown->active) {
                hands.Click(shown->frame.LeftTop() + BPoint(10, 10));
                WaitFor(
                    [&] {
                        auto now = hands.FindWindow("METER");
                        return !now || now->active;
                    },
                    kShortPatience);
            }
            hands.TypeKey('p', B_COMMAND_KEY);
            auto opened = hands.WaitForWindow("Meter Preferences", kShortPatience);
            if (!opened) {
                continue;
            }
            prefs_opened.fetch_add(1);
            server::Server::Get().WindowCloseRequested(opened->id);
            WaitFor([&] { return !hands.FindWindow("Meter Preferences"); }, kShortPatience);
        }
    });

    robot::Robot robot;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        ASSERT_TRUE(plugin->Init());
        VUMeter* window = static_cast<VUPlugin*>(plugin.get())->plugin_window;
        ASSERT_TRUE(window);
        {
            std::lock_guard hold(meter_lock);
            meter = BMessenger(window);
        }
        ASSERT_TRUE(robot.WaitForWindow("METER"));
        // Let the meter draw a few frames from the audio before it goes.
        const int64 shown = window->meter_view->frames_shown.load();
        EXPECT_TRUE(WaitFor([&] { return window->meter_view->frames_shown.load() > shown + 3; }));
        plugin->Cleanup();
        {
            std::lock_guard hold(meter_lock);
            meter = BMessenger();
        }
        EXPECT_FALSE(robot.FindWindow("METER"));
    }
    // One more open, for the user to reach the preferences at least once.
    ASSERT_TRUE(plugin->Init());
    EXPECT_TRUE(WaitFor([&] { return prefs_opened.load() > 0; }));
    done.store(true);
    audio.join();
    preferences.join();
    pulses.join();
    user.join();

    EXPECT_GT(rendered_to_window.load(), 0);
    plugin->Cleanup();
    EXPECT_FALSE(plugin->Render(nullptr));
    plugin.reset();  // quits a preferences window left open with the record
    EXPECT_TRUE(WaitFor([&] { return robot.Windows().empty(); }));
}

}  // namespace
