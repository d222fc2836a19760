// The plug-in object before it has a window: the answers the player gets, and
// the settings file it sets up in the player's directory.
#include <gtest/gtest.h>

#include <filesystem>

#include "TempDir.h"
#include "plugin/VUPlugin.h"
#include "prefs/VUPrefs.h"

TEST(Plugin, FactoryStoresOneAndNamesTheMeter) {
    TempDir dir;
    PluginConstructorStruct info{0, dir.path().c_str()};
    VisualizationPlugin* plugin = NewPlugin(&info);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(info.version, 1);
    EXPECT_STREQ(plugin->name, "Meter");
    EXPECT_STREQ(plugin->description, "A VU Meter");
    EXPECT_EQ(plugin->host_handler, nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir / "vis_VU Meter Preferences"))
        << "the settings file is made by the first save";
    delete plugin;
    EXPECT_EQ(NewPlugin(nullptr), nullptr);
}

TEST(Plugin, AnswersBeforeInit) {
    TempDir dir;
    PluginConstructorStruct info{0, dir.path().c_str()};
    VUPlugin plugin(&info);
    EXPECT_EQ(plugin.GetFlags(), 1u);
    EXPECT_TRUE(plugin.About(true));
    EXPECT_TRUE(plugin.Prefs(true));
    plugin.SongInfo(nullptr);
    int16 samples[2048] = {};
    VisAudioInfoStruct block{sizeof(VisAudioInfoStruct), 2, 44100, 1024, 0, 0, samples};
    EXPECT_FALSE(plugin.Render(&block));
    EXPECT_FALSE(plugin.Render(nullptr));
    plugin.Cleanup();
    EXPECT_FALSE(std::filesystem::exists(dir / "vis_VU Meter Preferences"))
        << "Cleanup without a window saves nothing";
    EXPECT_EQ(plugin.GetFlags(), 1u);
}

TEST(Plugin, SettingsEntryIsNotFollowedThroughALink) {
    TempDir dir;
    dir.Write("elsewhere", {});
    std::filesystem::create_symlink(dir / "elsewhere", dir / "vis_VU Meter Preferences");
    PluginConstructorStruct info{0, dir.path().c_str()};
    VUPlugin plugin(&info);
    ASSERT_NE(plugin.plugin_prefs, nullptr);
    EXPECT_TRUE(plugin.plugin_prefs->settings_file.IsReadable());
}
