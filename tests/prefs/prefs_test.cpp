// The preferences record on a real settings file: created when missing,
// replaced whole by each save, read back field for field.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "TempDir.h"
#include "prefs/SettingsCodec.h"
#include "prefs/VUPrefs.h"
#include "storage/Path.h"

namespace {

constexpr const char* kName = "vis_VU Meter Preferences";

BEntry settings_entry(const TempDir& dir) {
    return BEntry((dir / kName).c_str(), false);
}

std::string path_of(const BEntry& entry) {
    BPath path(&entry);
    return path.Path() ? path.Path() : "";
}

void expect_defaults(const VUPrefs& p) {
    EXPECT_EQ(p.window_left, 50.0f);
    EXPECT_EQ(p.window_top, 50.0f);
    EXPECT_EQ(p.prefs_left, 100.0f);
    EXPECT_EQ(p.prefs_top, 100.0f);
    EXPECT_EQ(p.rise_rate, 0.54f);
    EXPECT_EQ(p.fall_rate, 0.54f);
    EXPECT_EQ(p.redraw_interval, 3);
    EXPECT_EQ(p.damping, 10);
    EXPECT_EQ(p.gain, 1.0f);
    EXPECT_TRUE(p.lock_rates);
    EXPECT_TRUE(p.default_front);
    EXPECT_TRUE(p.default_back);
    EXPECT_TRUE(p.white_transparent);
    EXPECT_EQ(p.needle_red | p.needle_green | p.needle_blue, 0);
    EXPECT_NE(p.back_entry.InitCheck(), B_OK);
    EXPECT_NE(p.front_entry.InitCheck(), B_OK);
}

}  // namespace

TEST(Prefs, NoFileYetGivesDefaultsCreatesNothingAndSaveWrites54Bytes) {
    TempDir dir;
    VUPrefs prefs(settings_entry(dir));
    expect_defaults(prefs);
    EXPECT_FALSE(prefs.front_changed);
    EXPECT_FALSE(prefs.back_changed);
    EXPECT_FALSE(prefs.window_showing);
    EXPECT_FALSE(std::filesystem::exists(dir / kName)) << "made before the save";
    prefs.Save();
    EXPECT_EQ(std::filesystem::file_size(dir / kName), 54u);
}

TEST(Prefs, SaveThenAFreshRecordReproducesEveryField) {
    TempDir dir;
    dir.Write("dial.png", {1});
    std::string imageDir = dir.path();
    {
        VUPrefs prefs(settings_entry(dir));
        prefs.window_left = 410;
        prefs.window_top = 77.5f;
        prefs.prefs_left = 12;
        prefs.prefs_top = 34;
        prefs.rise_rate = 0.29f;
        prefs.fall_rate = 1.25f;
        prefs.redraw_interval = 1;
        prefs.damping = 25;
        prefs.gain = 0.7f;
        prefs.lock_rates = false;
        prefs.default_front = false;
        prefs.default_back = false;
        prefs.white_transparent = false;
        prefs.needle_red = 255;
        prefs.needle_green = 1;
        prefs.needle_blue = 128;
        // A relative name is stored as the absolute path of the file.
        std::filesystem::path before = std::filesystem::current_path();
        std::filesystem::current_path(imageDir);
        prefs.SetBackBitmapName("dial.png");
        std::filesystem::current_path(before);
        prefs.Save();
    }
    VUPrefs again(settings_entry(dir));
    EXPECT_EQ(again.window_left, 410.0f);
    EXPECT_EQ(again.window_top, 77.5f);
    EXPECT_EQ(again.prefs_left, 12.0f);
    EXPECT_EQ(again.prefs_top, 34.0f);
    EXPECT_EQ(again.rise_rate, 0.29f);
    EXPECT_EQ(again.fall_rate, 1.25f);
    EXPECT_EQ(again.redraw_interval, 1);
    EXPECT_EQ(again.damping, 25);
    EXPECT_EQ(again.gain, 0.7f);
    EXPECT_FALSE(again.lock_rates);
    EXPECT_FALSE(again.default_front);
    EXPECT_FALSE(again.default_back);
    EXPECT_FALSE(again.white_transparent);
    EXPECT_EQ(again.needle_red, 255);
    EXPECT_EQ(again.needle_green, 1);
    EXPECT_EQ(again.needle_blue, 128);
    EXPECT_EQ(path_of(again.back_entry), std::filesystem::canonical(dir / "dial.png").string());
    EXPECT_NE(again.front_entry.InitCheck(), B_OK);
    EXPECT_FALSE(again.back_changed) << "loading asks for no reload";
}

TEST(Prefs, SaveAfterAShorterPathLeavesExactlyTheNewRecord) {
    TempDir dir;
    std::filesystem::create_directory(dir / "a-rather-long-directory-name");
    std::string longPath = dir / "a-rather-long-directory-name/background.png";
    std::string shortPath = dir / "b.png";
    {
        VUPrefs prefs(settings_entry(dir));
        prefs.SetBackBitmapName(longPath.c_str());
        prefs.damping = 7;
        prefs.Save();
    }
    size_t longSize = std::filesystem::file_size(dir / kName);
    {
        VUPrefs prefs(settings_entry(dir));
        prefs.SetBackBitmapName(shortPath.c_str());
        prefs.damping = 4;
        prefs.Save();
    }
    EXPECT_EQ(std::filesystem::file_size(dir / kName),
              longSize - (longPath.size() - shortPath.size()))
        << "no tail of the longer record";
    VUPrefs again(settings_entry(dir));
    EXPECT_EQ(path_of(again.back_entry), std::filesystem::weakly_canonical(shortPath).string());
    EXPECT_EQ(again.damping, 4);
}

TEST(Prefs, SaveThroughASymbolicLinkReplacesItsTargetAndKeepsTheModeAndTheLink) {
    TempDir dir;
    std::filesystem::create_directory(dir / "real");
    dir.Write("real/settings", {});
    std::filesystem::permissions(dir / "real/settings", std::filesystem::perms(0640));
    std::filesystem::create_symlink("real/settings", dir / kName);
    {
        VUPrefs prefs(settings_entry(dir));
        prefs.damping = 12;
        prefs.Save();
    }
    EXPECT_TRUE(std::filesystem::is_symlink(dir / kName));
    EXPECT_EQ(std::filesystem::file_size(dir / "real/settings"), 54u);
    EXPECT_EQ(std::filesystem::status(dir / "real/settings").permissions(),
              std::filesystem::perms(0640));
    VUPrefs again(settings_entry(dir));
    EXPECT_EQ(again.damping, 12);
}

TEST(Prefs, SetBitmapNameSetsTheFlagOnlyWhenTheEntryChanges) {
    TempDir dir;
    dir.Write("one.png", {1});
    dir.Write("two.png", {1});
    VUPrefs prefs(settings_entry(dir));
    prefs.SetBackBitmapName((dir / "one.png").c_str());
    EXPECT_TRUE(prefs.back_changed);
    prefs.back_changed = false;
    prefs.SetBackBitmapName((dir / "./one.png").c_str());
    EXPECT_FALSE(prefs.back_changed) << "the same entry by another spelling";
    prefs.SetBackBitmapName((dir / "two.png").c_str());
    EXPECT_TRUE(prefs.back_changed);
    EXPECT_FALSE(prefs.front_changed);
    prefs.SetFrontBitmapName("");
    EXPECT_FALSE(prefs.front_changed) << "no name and no entry are equal";
    prefs.SetFrontBitmapName((dir / "one.png").c_str());
    EXPECT_TRUE(prefs.front_changed);
}

TEST(Prefs, SetDefaultsLeavesEntriesAndWindowStateAndSetsBothFlags) {
    TempDir dir;
    dir.Write("one.png", {1});
    VUPrefs prefs(settings_entry(dir));
    prefs.SetBackBitmapName((dir / "one.png").c_str());
    prefs.damping = 3;
    prefs.window_showing = true;
    prefs.front_changed = prefs.back_changed = false;
    prefs.SetDefaults();
    EXPECT_EQ(prefs.damping, 10);
    EXPECT_TRUE(prefs.front_changed);
    EXPECT_TRUE(prefs.back_changed);
    EXPECT_TRUE(prefs.window_showing);
    EXPECT_EQ(prefs.back_entry.InitCheck(), B_OK);
    prefs.window_showing = false;
}

TEST(Prefs, UnopenableSettingsFileKeepsDefaultsAndSaveDoesNothing) {
    TempDir dir;
    BEntry nowhere((dir / "missing-dir/settings").c_str(), false);
    VUPrefs prefs(nowhere);
    expect_defaults(prefs);
    prefs.Save();
    EXPECT_FALSE(std::filesystem::exists(dir / "missing-dir"));
}

TEST(Prefs, AnOldFileReadAndSavedKeepsItsRecordAndGetsNoBlock) {
    TempDir dir;
    SettingsRecord record;
    record.damping = 9;
    record.needle_green = 200;
    const std::string old_bytes = EncodeSettings(record);
    dir.Write(kName, std::vector<unsigned char>(old_bytes.begin(), old_bytes.end()));
    {
        VUPrefs prefs(settings_entry(dir));
        EXPECT_EQ(prefs.meter_type, METER_CLASSIC);
        EXPECT_FALSE(prefs.meter_settings_damaged);
        prefs.Save();
    }
    const std::vector<unsigned char> after = dir.Read(kName);
    EXPECT_EQ(std::string(after.begin(), after.end()), old_bytes);
}

TEST(Prefs, MeterSettingsAreSavedAfterTheRecordAndReadBack) {
    TempDir dir;
    {
        VUPrefs prefs(settings_entry(dir));
        prefs.damping = 9;
        prefs.meter_type = METER_PPM_EBU;
        prefs.reference_dbfs = -14;
        prefs.hold_until_clicked = true;
        prefs.Save();
    }
    const std::vector<unsigned char> bytes = dir.Read(kName);
    SettingsRecord record;
    record.damping = 9;
    const std::string expected_record = EncodeSettings(record);
    ASSERT_EQ(bytes.size(), expected_record.size() + METER_BLOCK_SIZE);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + long(expected_record.size())),
              expected_record)
        << "the record's bytes are those of a record alone";

    VUPrefs again(settings_entry(dir));
    EXPECT_EQ(again.damping, 9);
    EXPECT_EQ(again.meter_type, METER_PPM_EBU);
    EXPECT_EQ(again.reference_dbfs, -14);
    EXPECT_TRUE(again.hold_until_clicked);
    EXPECT_FALSE(again.meter_settings_damaged);
    again.SetDefaults();
    EXPECT_EQ(again.meter_type, METER_CLASSIC) << "Defaults restores the meter settings too";
}

TEST(Prefs, ADamagedBlockGivesTheMeterDefaultsAndKeepsTheRecord) {
    TempDir dir;
    SettingsRecord record;
    record.gain = 3.5f;
    MeterSettings meter;
    meter.meter_type = METER_VU;
    std::string bytes = EncodeSettings(record) + EncodeMeterSettings(meter);
    bytes[bytes.size() - 1] ^= 1;  // the check sum no longer fits
    dir.Write(kName, std::vector<unsigned char>(bytes.begin(), bytes.end()));
    VUPrefs prefs(settings_entry(dir));
    EXPECT_EQ(prefs.gain, 3.5f);
    EXPECT_EQ(prefs.meter_type, METER_CLASSIC);
    EXPECT_TRUE(prefs.meter_settings_damaged);
}
