// What the record does with whatever the user has at the settings path: a
// file of the meter's own is read and replaced, anything else is kept byte
// for byte (set aside under a free name before the record is saved, or not
// touched at all when the name cannot be used), and each case is told once,
// through the storage kit's notices. Each case runs in a child that is not
// the superuser (who may read a file of mode 000), so that the file modes
// mean what they mean to a user.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "ChildProcess.h"
#include "TempDir.h"
#include "TextFile.h"
#include "prefs/SettingsCodec.h"
#include "prefs/VUPrefs.h"
#include "storage/FileReplacement.h"
#include "storage/StateFile.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kName = "vis_VU Meter Preferences";
constexpr uid_t kNobody = 65534;
constexpr float kSavedLeft = 410;  // the window_left of the records below

std::string record_bytes() {
    SettingsRecord record;
    record.window_left = kSavedLeft;
    return EncodeSettings(record);
}

void write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The user's files, in a folder beside the settings folder.
struct Layout {
    const TempDir& dir;
    std::string Settings() const { return dir / (std::string("settings/") + kName); }
    std::string At(const std::string& leaf) const { return dir / leaf; }
};

size_t entries_in(const std::string& folder) {
    return size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

void give_to_nobody(const std::string& root) {
    lchown(root.c_str(), kNobody, kNobody);
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        lchown(entry.path().c_str(), kNobody, kNobody);
    }
}

// In the child: what it found and said, one line each, for the parent.
std::string describe(const VUPrefs& prefs, const std::vector<StateFileNotice>& notices) {
    std::string report = prefs.window_left == kSavedLeft ? "loaded\n" : "defaults\n";
    for (const StateFileNotice& notice : notices) {
        switch (notice.kind) {
            case StateFileNotice::Kind::kSetAside:
                report += "set aside as " + fs::path(notice.kept_as).filename().string() + "\n";
                break;
            case StateFileNotice::Kind::kUnusable:
                report += std::string("unusable: ") +
                          (notice.error ? strerrorname_np(notice.error) : "not regular") + "\n";
                break;
            default:
                report += "other notice\n";
        }
    }
    return report;
}

TEST(SettingsPath, WhatIsNotTheMetersIsKeptByteForByteAndToldOnce) {
    const std::string text = "export PS1='$ '\n";
    const std::string record = record_bytes();
    std::string other_version = record;
    other_version[0] = 'D';
    struct Case {
        const char* what;
        std::function<void(const Layout&)> make;
        const char* report;     // what the child found and was told
        const char* record_at;  // where a record is after the save; null: nothing saved
        const char* kept_at;    // where the bytes that were there are now
        std::string kept;       // those bytes
        int save_error;         // errno of the failed save, 0: saved or nothing to save
    };
    const Case cases[] = {
        {"nothing yet", [](const Layout&) {}, "defaults\n", "settings/vis_VU Meter Preferences",
         nullptr, "", 0},
        {"an empty file (made by an earlier version at start-up)",
         [](const Layout& l) { write(l.Settings(), ""); }, "defaults\n",
         "settings/vis_VU Meter Preferences", nullptr, "", 0},
        {"a record cut short", [&](const Layout& l) { write(l.Settings(), record.substr(0, 30)); },
         "loaded\n", "settings/vis_VU Meter Preferences", nullptr, "", 0},
        {"a plain text file", [&](const Layout& l) { write(l.Settings(), text); },
         "defaults\nset aside as vis_VU Meter Preferences.bad\n",
         "settings/vis_VU Meter Preferences", "settings/vis_VU Meter Preferences.bad", text, 0},
        {"another version's record", [&](const Layout& l) { write(l.Settings(), other_version); },
         "defaults\nset aside as vis_VU Meter Preferences.bad\n",
         "settings/vis_VU Meter Preferences", "settings/vis_VU Meter Preferences.bad",
         other_version, 0},
        {"a record with bytes after it",
         [&](const Layout& l) { write(l.Settings(), record + "tail"); },
         "defaults\nset aside as vis_VU Meter Preferences.bad\n",
         "settings/vis_VU Meter Preferences", "settings/vis_VU Meter Preferences.bad",
         record + "tail", 0},
        {"a text file whose .bad name is taken",
         [&](const Layout& l) {
             write(l.Settings(), text);
             write(l.Settings() + ".bad", "earlier");
         },
         "defaults\nset aside as vis_VU Meter Preferences.bad.1\n",
         "settings/vis_VU Meter Preferences", "settings/vis_VU Meter Preferences.bad.1", text, 0},
        {"a link to the user's dotfile",
         [&](const Layout& l) {
             write(l.At("mybashrc"), text);
             fs::create_symlink("../mybashrc", l.Settings());
         },
         "defaults\nset aside as mybashrc.bad\n", "mybashrc", "mybashrc.bad", text, 0},
        {"a link loop",
         [](const Layout& l) {
             fs::create_symlink("loop", l.Settings());
             fs::create_symlink(kName, l.At("settings/loop"));
         },
         "defaults\nunusable: ELOOP\n", nullptr, nullptr, "", 0},
        {"a link into a folder that is not there",
         [](const Layout& l) { fs::create_symlink(l.At("gone/settings"), l.Settings()); },
         "defaults\nunusable: ENOENT\n", nullptr, nullptr, "", 0},
        {"a file that cannot be read",
         [&](const Layout& l) {
             write(l.Settings(), record);
             fs::permissions(l.Settings(), fs::perms::none);
         },
         "defaults\nunusable: EACCES\n", nullptr, "settings/vis_VU Meter Preferences", record, 0},
        {"a record made read-only",
         [&](const Layout& l) {
             write(l.Settings(), record);
             fs::permissions(l.Settings(), fs::perms(0444));
         },
         "loaded\n", nullptr, "settings/vis_VU Meter Preferences", record, EACCES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const Layout layout{dir};
        fs::create_directory(dir / "settings");
        c.make(layout);
        const size_t entries_before = entries_in(dir / "settings");
        if (geteuid() == 0) {
            give_to_nobody(dir.path());
        }
        const ChildOutcome child = run_in_child([&] {
            if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) {
                return 100;
            }
            std::error_code ignored;
            const bool there_before = fs::exists(fs::symlink_status(layout.Settings()));
            VUPrefs prefs(BEntry(layout.Settings().c_str(), false));
            if (fs::exists(fs::symlink_status(layout.Settings(), ignored)) != there_before) {
                return 101;  // made something before the save
            }
            std::string report = describe(prefs, take_state_file_notices());
            prefs.Save();
            FileReplacementFailure failure;
            if (count_failed_replacements(&failure) > 0) {
                report += std::string("save failed: ") + strerrorname_np(failure.error) + "\n";
            }
            write(layout.At("report"), report);
            return 0;
        });
        ASSERT_TRUE(child.finished);
        ASSERT_EQ(child.exit_code, 0);
        std::string expected = c.report;
        if (c.save_error) {
            expected += std::string("save failed: ") + strerrorname_np(c.save_error) + "\n";
        }
        EXPECT_EQ(read_text(layout.At("report")), expected);
        if (c.kept_at) {
            std::error_code ignored;
            fs::permissions(dir / c.kept_at, fs::perms(0600), ignored);
            EXPECT_EQ(read_text(dir / c.kept_at), c.kept);
        }
        if (!c.record_at) {
            EXPECT_EQ(entries_in(dir / "settings"), entries_before) << "nothing saved";
            EXPECT_FALSE(fs::exists(dir / "gone"));
        } else {
            const std::string saved = read_text(dir / c.record_at);
            EXPECT_EQ(ClassifySettingsFile(saved.data(), saved.size()), SettingsFileShape::kRecord);
            EXPECT_EQ(saved.size(), 54u);
        }
        EXPECT_EQ(fs::is_symlink(layout.Settings()),
                  std::string(c.what).find("link") != std::string::npos)
            << "a link stays a link, and nothing else becomes one";
    }
}

}  // namespace
