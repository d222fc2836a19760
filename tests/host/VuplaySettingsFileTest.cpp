// vuplay with the meter and a settings path the user did something to: a
// link to a dotfile is said once at start and the dotfile kept byte for
// byte; a folder so deep that the file's path passes PATH_MAX is refused at
// start; one where the file fits but a temporary beside it would not saves
// all the same.
#include <gtest/gtest.h>
#include <limits.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "RunProgram.h"
#include "TempDir.h"
#include "TextFile.h"
#include "prefs/SettingsCodec.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kName = "vis_VU Meter Preferences";

class VuplaySettingsFile : public ::testing::Test {
protected:
    int Run(const std::string& settings) {
        RunningProgram vuplay({VUPLAY_PATH, "--headless", "--no-audio", "--seconds", "0.2",
                               "--settings-dir", settings},
                              {}, dir.File("stderr"));
        EXPECT_TRUE(vuplay.Started());
        return vuplay.Wait(20s);
    }
    std::string Stderr() const { return read_text(dir.File("stderr")); }

    // A folder under the scratch one whose settings file's path is `length`
    // bytes long, made of names of at most 200 bytes.
    std::string FolderForAPathOf(size_t length, char letter) {
        std::string folder = fs::canonical(dir.Path()).string();
        const size_t wanted = length - 1 - std::string(kName).size();
        while (folder.size() < wanted) {
            const size_t step = std::min<size_t>(200, wanted - folder.size() - 1);
            folder += "/" + std::string(std::max<size_t>(step, 1), letter);
        }
        fs::create_directories(folder);
        EXPECT_EQ(folder.size() + 1 + std::string(kName).size(), length);
        return folder;
    }

    TempDir dir;
};

TEST_F(VuplaySettingsFile, ALinkToADotfileIsSaidOnceAndTheDotfileIsKeptByteForByte) {
    const std::string home = fs::canonical(dir.Path()).string();
    const std::string dotfile = "alias ll='ls -l'\n";
    std::ofstream(home + "/mybashrc") << dotfile;
    fs::create_directory(home + "/settings");
    fs::create_symlink("../mybashrc", home + "/settings/" + kName);

    ASSERT_EQ(Run(home + "/settings"), 0) << Stderr();
    EXPECT_EQ(count_of(Stderr(), "vuplay: " + home +
                                     "/mybashrc is not a settings file: starting from the "
                                     "defaults; it will be kept as " +
                                     home + "/mybashrc.bad\n"),
              1u)
        << Stderr();
    EXPECT_EQ(read_text(home + "/mybashrc.bad"), dotfile);
    EXPECT_TRUE(fs::is_symlink(home + "/settings/" + kName));
    EXPECT_EQ(read_text(home + "/mybashrc"), EncodeSettings(SettingsRecord()))
        << "the record is saved where the link leads";

    // The next run reads its own record and says nothing.
    ASSERT_EQ(Run(home + "/settings"), 0) << Stderr();
    EXPECT_EQ(count_of(Stderr(), "settings file"), 0u) << Stderr();
}

TEST_F(VuplaySettingsFile, APathPastTheLimitIsRefusedAtStartAndOneJustWithinItSaves) {
    const std::string too_deep = FolderForAPathOf(PATH_MAX, 'a');
    EXPECT_EQ(Run(too_deep), 1);
    EXPECT_NE(Stderr().find("cannot use the settings file " + too_deep.substr(0, 100)),
              std::string::npos)
        << Stderr();
    EXPECT_NE(Stderr().find(": File name too long\n"), std::string::npos) << Stderr();
    EXPECT_TRUE(fs::is_empty(too_deep));

    // The file's path fits; a temporary named after it beside it would not.
    const std::string deep = FolderForAPathOf(PATH_MAX - 8, 'b');
    ASSERT_EQ(Run(deep), 0) << Stderr();
    EXPECT_EQ(Stderr().find("could not save"), std::string::npos) << Stderr();
    EXPECT_EQ(read_text(deep + "/" + kName), EncodeSettings(SettingsRecord()));
    EXPECT_EQ(std::distance(fs::directory_iterator(deep), fs::directory_iterator()), 1)
        << "nothing but the settings file";
}

}  // namespace
