// The add-on as the player loads it: vis_vu_meter.so through dlopen, the
// factory found by name, a window on the headless screen, a block rendered,
// and the settings written by Cleanup.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "TempDir.h"
#include "plugin/VisualizationPlugin.h"
#include "tests/support/Robot.h"

TEST(AddOnModule, LoadsThroughTheFactoryOpensTheMeterAndCleansUp) {
    void* module = dlopen(VU_ADDON_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module, nullptr) << dlerror();
    auto factory = reinterpret_cast<NewPluginFunc>(dlsym(module, "NewPlugin"));
    ASSERT_NE(factory, nullptr);

    robot::Robot robot;
    TempDir dir;
    PluginConstructorStruct info{0, dir.path().c_str()};
    VisualizationPlugin* plugin = factory(&info);
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(plugin->Init());
    auto meter = robot.WaitForWindow("METER");
    ASSERT_TRUE(meter);
    EXPECT_EQ(meter->frame, BRect(50, 50, 349, 149));
    std::vector<int16> samples(2048, 16384);
    VisAudioInfoStruct block{sizeof(VisAudioInfoStruct), 2, 44100, 1024, 0, 0, samples.data()};
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(plugin->Render(&block));
    }
    plugin->Cleanup();
    EXPECT_FALSE(robot.FindWindow("METER"));
    EXPECT_FALSE(plugin->Render(&block));
    EXPECT_GT(std::filesystem::file_size(dir / "vis_VU Meter Preferences"), 0u);
    delete plugin;
    dlclose(module);
}
