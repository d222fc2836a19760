// vutool settings, run as a user runs it, on files the preferences record wrote.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "TempDir.h"
#include "prefs/VUPrefs.h"

namespace {

struct ToolRun {
    int status;
    std::string out;
};

ToolRun vutool(const std::string& args) {
    std::string command = std::string(VUTOOL_PATH) + " " + args + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) {
        out.append(buffer, n);
    }
    int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

std::string shell_quoted(const std::string& path) {
    return "'" + path + "'";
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
    ToolRun run = vutool("settings " + shell_quoted(file));
    EXPECT_EQ(run.status, 0);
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

TEST(VutoolSettings, ForeignFilesPrintDefaultsAndMissingFilesFail) {
    TempDir dir;
    dir.Write("foreign", {'X', 1, 2, 3});
    ToolRun foreign = vutool("settings " + shell_quoted(dir / "foreign"));
    EXPECT_EQ(foreign.status, 0);
    EXPECT_NE(foreign.out.find("damping 10\n"), std::string::npos);
    EXPECT_EQ(dir.Read("foreign").size(), 4u) << "read-only";

    ToolRun missing = vutool("settings " + shell_quoted(dir / "missing"));
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
}
