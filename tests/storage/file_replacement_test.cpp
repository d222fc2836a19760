// Replacing a file's contents in one step, and BFile refusing what is not a
// regular file without waiting on it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "TempDir.h"
#include "storage/File.h"
#include "storage/FileReplacement.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

status_t replace(const std::string& path, const std::string& text) {
    return replace_file_contents(path.c_str(), text.data(), text.size());
}

std::string text_of(const TempDir& dir, const std::string& leaf) {
    const Bytes bytes = dir.Read(leaf);
    return std::string(bytes.begin(), bytes.end());
}

size_t entries_in(const std::string& directory) {
    return size_t(std::distance(fs::directory_iterator(directory), fs::directory_iterator()));
}

}  // namespace

TEST(FileReplacement, ReplacesTheWholeContentsKeepingTheModeAndLeavesNothingElse) {
    TempDir dir;
    dir.Write("f", Bytes(100, 'o'));
    fs::permissions(dir / "f", fs::perms(0640));
    ASSERT_EQ(replace(dir / "f", "new"), B_OK);
    EXPECT_EQ(text_of(dir, "f"), "new");
    EXPECT_EQ(fs::status(dir / "f").permissions(), fs::perms(0640));

    ASSERT_EQ(replace(dir / "fresh", "made"), B_OK);  // nothing there yet
    EXPECT_EQ(text_of(dir, "fresh"), "made");
    EXPECT_EQ(entries_in(dir.path()), 2u) << "no temporary file left behind";
}

TEST(FileReplacement, FollowsSymbolicLinksToTheFileTheyNameAndKeepsTheLinks) {
    TempDir dir;
    fs::create_directory(dir / "real");
    dir.Write("real/target", Bytes(10, 'o'));
    fs::create_symlink("real/target", dir / "second");  // relative to the link's folder
    fs::create_symlink(dir / "second", dir / "first");
    fs::create_symlink("real/missing", dir / "dangling");

    ASSERT_EQ(replace(dir / "first", "through two links"), B_OK);
    EXPECT_EQ(text_of(dir, "real/target"), "through two links");
    EXPECT_TRUE(fs::is_symlink(dir / "first"));
    EXPECT_TRUE(fs::is_symlink(dir / "second"));

    ASSERT_EQ(replace(dir / "dangling", "created"), B_OK);
    EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
    EXPECT_EQ(text_of(dir, "real/missing"), "created");
    EXPECT_EQ(entries_in(dir / "real"), 2u);
}

TEST(FileReplacement, WhatIsNotARegularFileStaysAndEachFailureIsCounted) {
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    fs::create_directory(dir / "folder");
    struct Case {
        const char* leaf;
        int error;
    };
    for (const Case& c :
         {Case{"fifo", EINVAL}, Case{"folder", EISDIR}, Case{"no-such-folder/f", ENOENT}}) {
        SCOPED_TRACE(c.leaf);
        const uint64 before = count_failed_replacements();
        EXPECT_NE(replace(dir / c.leaf, "x"), B_OK);
        FileReplacementFailure failure;
        EXPECT_EQ(count_failed_replacements(&failure), before + 1);
        EXPECT_EQ(failure.path, dir / c.leaf);
        EXPECT_EQ(failure.error, c.error);
    }
    EXPECT_TRUE(fs::is_fifo(dir / "fifo"));
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
}

TEST(File, OnlyRegularFilesOpenAndAFifoIsRefusedWithoutWaitingForItsOtherEnd) {
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0644), 0);
    fs::create_symlink("fifo", dir / "link");
    fs::create_directory(dir / "folder");
    // Holding both ends means a FIFO open cannot block even where the
    // refusal were missing: the test then fails instead of hanging.
    const int ends = open((dir / "fifo").c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(ends, 0);
    struct Case {
        std::string path;
        uint32 mode;
        status_t status;
    };
    const Case cases[] = {
        {dir / "fifo", B_READ_ONLY, B_BAD_TYPE},
        {dir / "fifo", B_READ_WRITE | B_CREATE_FILE, B_BAD_TYPE},
        {dir / "link", B_READ_WRITE | B_CREATE_FILE, B_BAD_TYPE},
        {"/dev/null", B_READ_ONLY, B_BAD_TYPE},
        {dir / "folder", B_READ_ONLY, B_IS_A_DIRECTORY},
        {dir / "folder", B_READ_WRITE, B_IS_A_DIRECTORY},
    };
    for (const Case& c : cases) {
        BFile file(c.path.c_str(), c.mode);
        EXPECT_EQ(file.InitCheck(), c.status) << c.path << " mode " << c.mode;
        EXPECT_FALSE(file.IsReadable());
    }
    close(ends);
}
