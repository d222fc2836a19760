// vutool settings, run as a user runs it, on files the preferences record wrote
// and on files that are not settings files at all.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>

#include "TempDir.h"
#include "ToolRun.h"
#include "prefs/SettingsCodec.h"
#include "prefs/VUPrefs.h"

namespace {

ToolResult vutool_settings(const TempDir& dir, const std::string& file) {
    return run_vutool(dir.path(), "settings " + shell_quoted(file));
}

void write_record(const TempDir& dir, const std::string& leaf, const SettingsRecord& record,
                  size_t cut = std::string::npos) {
    const std::string bytes = EncodeSettings(record).substr(0, cut);
    dir.Write(leaf, std::vector<unsigned char>(bytes.begin(), bytes.end()));
}

}  // namespace

TEST(VutoolSettings, PrintsEveryFieldOfASavedFileInFileOrder) {
    TempDir dir;
    dir.Write("back.png", {1});
    std::string file = dir / "vis_VU Meter Preferences";
    {
        VUPrefs prefs(BEntry(file.c_str(), false));
        prefs.window_left = 61;
        prefs.rise_rate = 0.29f;
        prefs.damping = 12;
        prefs.needle_red = 255;
        prefs.white_transparent = false;
        prefs.SetBackBitmapName((dir / "back.png").c_str());
        prefs.Save();
    }
    std::string back = std::filesystem::canonical(dir / "back.png").string();
    ToolResult run = vutool_settings(dir, file);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "window_left 61\n"
              "window_top 50\n"
              "prefs_left 100\n"
              "prefs_top 100\n"
              "rise_rate 0.289999992\n"
              "fall_rate 0.540000021\n"
              "redraw_interval 3\n"
              "lock_rates 1\n"
              "default_front 1\n"
              "default_back 1\n"
              "white_transparent 0\n"
              "back_entry " +
                  back +
                  "\n"
                  "front_entry \n"
                  "damping 12\n"
                  "gain 1\n"
                  "needle_red 255\n"
                  "needle_green 0\n"
                  "needle_blue 0\n");
}

TEST(VutoolSettings, AValueTheMeterWouldNotUseShowsTheValueUsedAndBesideItTheStoredOne) {
    TempDir dir;
    SettingsRecord record;
    record.window_left = std::numeric_limits<float>::quiet_NaN();
    record.rise_rate = 5.0f;
    record.fall_rate = 0.01f;
    record.redraw_interval = 0;
    record.back_path = std::string(5000, 'a');
    record.damping = 40;
    record.gain = std::numeric_limits<float>::infinity();
    write_record(dir, "odd", record);
    ToolResult run = vutool_settings(dir, "odd");
    // No version of the meter stores such a path: the meter keeps this file
    // aside, and says so.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("odd is not a meter settings file (a path of 5000 bytes, longer than "
                           "any path): the meter keeps it aside"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.out,
              "window_left 50 (stored nan)\n"
              "window_top 50\n"
              "prefs_left 100\n"
              "prefs_top 100\n"
              "rise_rate 1.5 (stored 5)\n"
              "fall_rate 0.100000001 (stored 0.00999999978)\n"
              "redraw_interval 1 (stored 0)\n"
              "lock_rates 1\n"
              "default_front 1\n"
              "default_back 1\n"
              "white_transparent 1\n"
              "back_entry  (stored more than 4096 bytes: not a path)\n"
              "front_entry \n"
              "damping 25 (stored 40)\n"
              "gain 1 (stored inf)\n"
              "needle_red 0\n"
              "needle_green 0\n"
              "needle_blue 0\n");
}

TEST(VutoolSettings, AFileThatHoldsNoWholeRecordFailsAndSaysWhatItIs) {
    TempDir dir;
    dir.Write("empty", {});
    dir.Write("foreign", {'X', 1, 2, 3});
    const std::string tailed = EncodeSettings(SettingsRecord()) + "tail";
    dir.Write("tailed", std::vector<unsigned char>(tailed.begin(), tailed.end()));
    write_record(dir, "cut", SettingsRecord(), 40);
    std::filesystem::create_directory(dir / "folder");
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    std::filesystem::create_symlink("fifo", dir / "link");
    struct Case {
        const char* file;
        const char* says;
        bool prints_fields;
    };
    const Case cases[] = {
        {"missing", "cannot open missing: No such file or directory", false},
        {"empty", "empty is empty: it holds no settings", false},
        {"foreign", "foreign is not a meter settings file (its first byte is not 'C')", false},
        {"tailed", "tailed is not a meter settings file (4 bytes follow the record)", true},
        {"folder", "folder is a directory, not a settings file", false},
        {"fifo", "fifo is a FIFO (named pipe), not a settings file", false},
        {"link", "link is a FIFO (named pipe), not a settings file", false},
        {"cut", "cut ends inside the record", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ToolResult run = vutool_settings(dir, c.file);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(run.out.find("window_left 50\n") == 0, c.prints_fields) << run.out;
    }
    EXPECT_EQ(dir.Read("foreign").size(), 4u) << "read-only";
}

TEST(VutoolSettings, PrintsTheMeterSettingsAfterTheRecordAndSaysWhenTheyAreDamaged) {
    TempDir dir;
    MeterSettings meter;
    meter.meter_type = METER_PPM_NORDIC;
    meter.reference_dbfs = -20;
    meter.hold_until_clicked = true;
    const std::string good = EncodeSettings(SettingsRecord()) + EncodeMeterSettings(meter);
    dir.Write("good", std::vector<unsigned char>(good.begin(), good.end()));
    ToolResult run = vutool_settings(dir, dir / "good");
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string block =
        "meter_type ppm-nordic\n"
        "reference_dbfs -20\n"
        "peak_lamp on (the type's default)\n"
        "peak_detector true-peak\n"
        "peak_threshold -1\n"
        "peak_hold until-clicked\n";
    EXPECT_NE(run.out.find("needle_blue 0\n" + block), std::string::npos) << run.out;

    const std::string damaged = good.substr(0, good.size() - 3);
    dir.Write("damaged", std::vector<unsigned char>(damaged.begin(), damaged.end()));
    run = vutool_settings(dir, dir / "damaged");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("needle_blue 0\nmeter_type classic\nreference_dbfs -18\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.err.find("the meter settings after the record are damaged"), std::string::npos)
        << run.err;
}
