// The storage kit as the preferences record uses it: entries named by path,
// their equality, and files that are created but never truncated.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "TempDir.h"
#include "storage/Directory.h"
#include "storage/Entry.h"
#include "storage/File.h"
#include "storage/Path.h"
#include "support/String.h"

TEST(Entry, EmptyPathNamesNothingAndEqualsAnotherEmptyEntry) {
    BEntry a("", false), b;
    EXPECT_NE(a.InitCheck(), B_OK);
    EXPECT_FALSE(a.Exists());
    EXPECT_TRUE(a == b);
    BPath path;
    EXPECT_NE(a.GetPath(&path), B_OK);
    EXPECT_EQ(path.Path(), nullptr);
}

TEST(Entry, MissingLeafInExistingDirectoryIsAnEntryThatDoesNotExist) {
    TempDir dir;
    BEntry entry((dir / "later").c_str());
    EXPECT_EQ(entry.InitCheck(), B_OK);
    EXPECT_FALSE(entry.Exists());
    BEntry inMissingDir((dir / "no/such/file").c_str());
    EXPECT_NE(inMissingDir.InitCheck(), B_OK);
}

TEST(Entry, EqualityMeansTheSameEntryOfTheFileSystem) {
    TempDir dir;
    dir.Write("a.png", {1});
    std::filesystem::create_directory(dir / "sub");
    std::filesystem::create_symlink(dir / "a.png", dir / "link.png");

    BEntry plain((dir / "a.png").c_str());
    BEntry dotted((dir / "sub/../a.png").c_str());
    BEntry viaLink((dir / "link.png").c_str(), false);
    BEntry throughLink((dir / "link.png").c_str(), true);
    BEntry empty;

    EXPECT_TRUE(plain == dotted);
    EXPECT_FALSE(plain == viaLink) << "an unfollowed link is an entry of its own";
    EXPECT_TRUE(plain == throughLink);
    EXPECT_FALSE(plain == empty);
}

TEST(Entry, RelativePathsAreTakenFromTheWorkingDirectory) {
    TempDir dir;
    std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    BEntry entry("image.png");
    std::filesystem::current_path(before);
    BPath path;
    ASSERT_EQ(entry.GetPath(&path), B_OK);
    EXPECT_EQ(std::string(path.Path()),
              std::filesystem::canonical(dir.path()).string() + "/image.png");
}

TEST(Entry, RefsRoundTripThroughEntries) {
    TempDir dir;
    dir.Write("x", {1});
    BEntry entry((dir / "x").c_str());
    entry_ref ref;
    ASSERT_EQ(entry.GetRef(&ref), B_OK);
    EXPECT_EQ(ref.name, "x");
    BEntry again(&ref);
    EXPECT_TRUE(again == entry);
}

TEST(Directory, EntryInDirectoryDoesNotFollowALinkUnlessAsked) {
    TempDir dir;
    dir.Write("target", {1});
    std::filesystem::create_symlink(dir / "target", dir / "settings");
    BDirectory directory(dir.path().c_str());
    ASSERT_EQ(directory.InitCheck(), B_OK);
    BEntry entry(&directory, "settings", false);
    BPath path(&entry);
    EXPECT_EQ(std::string(path.Leaf()), "settings");
    BEntry followed(&directory, "settings", true);
    BPath followedPath(&followed);
    EXPECT_EQ(std::string(followedPath.Leaf()), "target");
}

TEST(Directory, ListsEntriesInNameOrder) {
    TempDir dir;
    dir.Write("b", {});
    dir.Write("a", {});
    std::filesystem::create_directory(dir / "c");
    BDirectory directory(dir.path().c_str());
    BEntry entry;
    std::vector<std::string> names;
    while (directory.GetNextEntry(&entry) == B_OK) {
        char name[B_FILE_NAME_LENGTH];
        entry.GetName(name);
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(directory.CountEntries(), 3);
}

TEST(File, CreateWithoutTruncatingAndWriteOverTheStart) {
    TempDir dir;
    dir.Write("f", {'a', 'b', 'c', 'd', 'e'});
    BEntry entry((dir / "f").c_str());
    {
        BFile file(&entry, B_READ_WRITE | B_CREATE_FILE);
        ASSERT_EQ(file.InitCheck(), B_OK);
        EXPECT_TRUE(file.IsWritable());
        char first;
        EXPECT_EQ(file.Read(&first, 1), 1);
        EXPECT_EQ(first, 'a');
        EXPECT_EQ(file.Seek(0, SEEK_SET), 0);
        EXPECT_EQ(file.Write("XY", 2), 2);
    }
    EXPECT_EQ(dir.Read("f"), (std::vector<unsigned char>{'X', 'Y', 'c', 'd', 'e'}));

    BEntry fresh((dir / "new").c_str());
    BFile created(&fresh, B_READ_WRITE | B_CREATE_FILE);
    ASSERT_EQ(created.InitCheck(), B_OK);
    off_t size = -1;
    created.GetSize(&size);
    EXPECT_EQ(size, 0);
}

TEST(File, ReadOnlyFilesAreNotWritableAndMissingDirectoriesFail) {
    TempDir dir;
    dir.Write("f", {1});
    BFile readOnly((dir / "f").c_str(), B_READ_ONLY);
    EXPECT_FALSE(readOnly.IsWritable());
    char byte = 0;
    EXPECT_LT(readOnly.Write(&byte, 1), 0);

    BEntry nowhere((dir / "missing/f").c_str());
    BFile file(&nowhere, B_READ_WRITE | B_CREATE_FILE);
    EXPECT_NE(file.InitCheck(), B_OK);
    EXPECT_FALSE(file.IsWritable());
}

TEST(String, AppendsTextIntegersAndFloatsWithTwoDecimals) {
    BString label("Gain");
    label << "  (" << 2.5f << ")";
    EXPECT_STREQ(label.String(), "Gain  (2.50)");
    BString count("Dampening");
    count << "  (" << int32(10) << ")";
    EXPECT_STREQ(count.String(), "Dampening  (10)");
}
