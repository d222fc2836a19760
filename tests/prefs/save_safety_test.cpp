// Saving the settings when the world is against it: a file-size limit, a
// directory that takes no new files, a process killed halfway through, a
// FIFO where the file should be. Each save runs in a child process, which
// the limit, the lost privilege or the death would otherwise harm. Whatever
// happens, the file holds the old record whole or the new one whole.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "TempDir.h"
#include "prefs/SettingsCodec.h"
#include "prefs/VUPrefs.h"
#include "storage/FileReplacement.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

constexpr const char* kName = "vis_VU Meter Preferences";

Bytes bytes_of(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// A settings directory holding a record with two images in a long-named
// folder (so the record is a few hundred bytes, like a real one), and the
// record a save of a few changes to it must write.
class SaveSafety : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string images = (fs::canonical(dir.path()) / std::string(150, 'i')).string();
        fs::create_directory(images);
        old_record.window_left = 410;
        old_record.back_path = images + "/dial.png";
        old_record.front_path = images + "/cover.png";
        old_record.gain = 2.5f;
        old_record.needle_red = 200;
        old_bytes = bytes_of(EncodeSettings(old_record));
        dir.Write(kName, old_bytes);

        SettingsRecord changed = old_record;
        changed.window_left = 99;
        changed.gain = 0.7f;
        changed.needle_red = 1;
        changed.needle_green = 2;
        changed.needle_blue = 3;
        new_bytes = bytes_of(EncodeSettings(changed));
        ASSERT_EQ(new_bytes.size(), old_bytes.size());
        ASSERT_GT(new_bytes.size(), 300u);
    }

    // In the child: loads the file, changes what `changed` holds and saves.
    // Exits with the errno of a failed save, 0 when it went through.
    int SaveChanges() const {
        VUPrefs prefs(BEntry(Settings().c_str(), false));
        if (prefs.back_entry.InitCheck() != B_OK) {
            return 200;  // the record did not load as written
        }
        prefs.window_left = 99;
        prefs.gain = 0.7f;
        prefs.needle_red = 1;
        prefs.needle_green = 2;
        prefs.needle_blue = 3;
        prefs.Save();
        FileReplacementFailure failure;
        return count_failed_replacements(&failure) == 0 ? 0 : failure.error;
    }

    std::string Settings() const { return dir / kName; }

    TempDir dir;
    SettingsRecord old_record;
    Bytes old_bytes;
    Bytes new_bytes;
};

void limit_file_size(rlim_t bytes) {
    const rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
}

TEST_F(SaveSafety, ASaveOverTheFileSizeLimitFailsAndLeavesTheOldRecordWhole) {
    const ChildOutcome child = run_in_child([&] {
        signal(SIGXFSZ, SIG_IGN);  // as vuplay does: the write fails instead
        limit_file_size(100);
        return SaveChanges();
    });
    ASSERT_TRUE(child.finished);
    EXPECT_EQ(child.exit_code, EFBIG);
    EXPECT_EQ(dir.Read(kName), old_bytes);
}

TEST_F(SaveSafety, ASaveIntoADirectoryThatTakesNoNewFilesFailsAndLeavesTheOldRecordWhole) {
    fs::permissions(Settings(), fs::perms(0666));
    fs::permissions(dir.path(), fs::perms(0555));
    const ChildOutcome child = run_in_child([&] {
        // The superuser writes anywhere: the child gives that up first.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
            return 201;
        }
        return SaveChanges();
    });
    fs::permissions(dir.path(), fs::perms(0700));
    ASSERT_TRUE(child.finished);
    EXPECT_EQ(child.exit_code, EACCES);
    EXPECT_EQ(dir.Read(kName), old_bytes);
}

TEST_F(SaveSafety, ASaveKilledAtAnyWriteLeavesTheOldRecordOrTheNewOneNeverAMix) {
    // The file-size limit kills the child (SIGXFSZ) at the first write that
    // would pass it, so each limit stops the save at a chosen byte.
    const rlim_t size = new_bytes.size();
    for (rlim_t limit :
         {rlim_t(0), rlim_t(1), rlim_t(30), rlim_t(60), size / 2, size - 1, size, size + 100}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        dir.Write(kName, old_bytes);
        const ChildOutcome child = run_in_child([&] {
            limit_file_size(limit);
            return SaveChanges();
        });
        ASSERT_TRUE(child.finished);
        if (limit >= size) {
            EXPECT_EQ(child.exit_code, 0);
            EXPECT_EQ(dir.Read(kName), new_bytes);
        } else {
            EXPECT_EQ(child.signal, SIGXFSZ);
            EXPECT_EQ(dir.Read(kName), old_bytes);
        }
    }
}

TEST(SettingsFifo, AFifoOrALinkToOneIsLeftAloneAndTheDefaultsStand) {
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    fs::create_symlink("fifo", dir / "link");
    for (const char* name : {"fifo", "link"}) {
        SCOPED_TRACE(name);
        const std::string path = dir / name;
        const ChildOutcome child = run_in_child([&] {
            VUPrefs prefs(BEntry(path.c_str(), false));
            const bool defaults = prefs.damping == 10 && prefs.gain == 1.0f;
            prefs.damping = 20;
            prefs.Save();
            return defaults && count_failed_replacements() == 0 ? 0 : 1;
        });
        ASSERT_TRUE(child.finished) << "blocked on the FIFO";
        EXPECT_EQ(child.exit_code, 0);
        EXPECT_TRUE(fs::is_fifo(dir / "fifo")) << "nothing saved over it";
    }
}

}  // namespace
