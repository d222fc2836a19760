// The one rule for every file a command writes because its user named it,
// tried on each writing command as a user meets it: vuplay --snapshot,
// vutool frame, vutool render to a video and to a sequence of PNG files.
// An output that exists is refused without -y; with it a link stays and the
// file it names is replaced; an output that is an input is refused; a
// file-size limit, /dev/full and a write-protected file fail cleanly, with
// nothing half-written and no temporary left. And standard output is
// checked at exit by every command that prints.
//
// Where the tests run as the superuser (who writes anything), each command
// runs as nobody, so that a write-protected file means what it means to a
// user.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "TempDir.h"
#include "TextFile.h"
#include "tests/tools/ToolRun.h"
#include "tests/tools/WavFile.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;
const std::string kUsers = "the user's own bytes";

// A folder of the user's: a second of a song, a skin, a folder for frames.
class Folder {
public:
    Folder() {
        write_wav(dir / "song.wav", 8000, 8000, [](int f, int) { return square(f, 8000); });
        // The built-in dial, as a skin of the right size.
        EXPECT_EQ(run_vutool(dir.path(), "frame --left 0 --right 0 -o skin.png").status, 0);
        fs::create_directory(dir / "frames");
        fs::create_directory(dir / "settings");
    }

    // Runs `words` in the folder, as nobody where the tests are the superuser.
    ToolResult Run(const std::string& words, const std::string& limit = {}) const {
        std::string prefix = limit.empty() ? std::string() : "/usr/bin/prlimit " + limit + " ";
        if (geteuid() == 0) {
            lchown(dir.path().c_str(), kNobody, kNobody);
            for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
                lchown(entry.path().c_str(), kNobody, kNobody);
            }
            prefix += "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups ";
        }
        return run_in_shell(dir.path(), prefix + words);
    }

    // What the folder holds, the settings folder left out.
    std::set<std::string> Names() const {
        std::set<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
            const std::string name = entry.path().lexically_relative(dir.path()).string();
            if (name.rfind("settings", 0) != 0) {
                names.insert(name);
            }
        }
        return names;
    }

    void Write(const std::string& name, const std::string& text) const {
        dir.Write(name, std::vector<unsigned char>(text.begin(), text.end()));
    }
    std::string Read(const std::string& name) const { return read_text(dir / name); }

    TempDir dir;
};

struct Writer {
    const char* what;
    std::string program;  // "vuplay: " or "vutool: " starts its messages
    std::string words;    // the command, writing "OUT"
    std::string out;      // the file the command writes first
    std::string named;    // what the command line names
    std::string input;    // a file the command reads
};

std::vector<Writer> writers() {
    const std::string vuplay = VUPLAY_PATH;
    const std::string vutool = VUTOOL_PATH;
    return {
        {"vuplay --snapshot", "vuplay",
         vuplay + " --headless --no-audio --seconds 0.1 --settings-dir settings --snapshot OUT "
                  "song.wav",
         "out.png", "out.png", "song.wav"},
        {"vutool frame", "vutool",
         vutool + " frame --left 0.5 --right 0.5 --background skin.png -o OUT", "out.png",
         "out.png", "skin.png"},
        {"vutool render", "vutool",
         vutool + " render --fps 5 --background skin.png song.wav -o OUT", "out.mp4", "out.mp4",
         "skin.png"},
        {"vutool render, frames", "vutool",
         vutool + " render --fps 5 --background skin.png song.wav -o OUT", "frames/002.png",
         "'frames/%03d.png'", "song.wav"},
    };
}

std::string command(const Writer& writer, const std::string& extra = {}) {
    std::string words = writer.words;
    words.replace(words.find("OUT"), 3, writer.named);
    return words + extra;
}

TEST(OutputRule, EveryWritingCommandKeepsWhatItWasNotToldToReplace) {
    struct Case {
        const char* what;
        std::function<void(const Folder&, const Writer&)> make;
        const char* extra;  // more words for the command
        int status;
        // After "PROGRAM: "; OUT stands for the output's name, IN for the input's.
        std::string says;
        const char* also;  // elsewhere in the message
        bool kept;         // the user's bytes are still there
    };
    const Case cases[] = {
        {"an output that exists", [](const Folder& f, const Writer& w) { f.Write(w.out, kUsers); },
         "", 1, "OUT exists: add -y to replace it\n", "", true},
        {"a write-protected output, with -y",
         [](const Folder& f, const Writer& w) {
             f.Write(w.out, kUsers);
             fs::permissions(f.dir / w.out, fs::perms(0444));
         },
         " -y", 1, "cannot write OUT: Permission denied\n", "", true},
        {"an input, through a link, with -y",
         [](const Folder& f, const Writer& w) {
             fs::create_symlink(fs::absolute(f.dir / w.input), f.dir / w.out);
         },
         " -y", 2, "OUT is the same file as the input IN\n", "", false},
        {"a file-size limit",
         [](const Folder& f, const Writer& w) { f.Write(w.out + ".keep", kUsers); }, "", 1,
         "cannot write ", ": File too large\n", false},
        {"/dev/full, with -y",
         [](const Folder& f, const Writer& w) { fs::create_symlink("/dev/full", f.dir / w.out); },
         " -y", 1, "cannot write OUT: No space left on device\n", "", false},
    };
    for (const Writer& writer : writers()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(writer.what) + ": " + c.what);
            Folder folder;
            c.make(folder, writer);
            const std::set<std::string> before = folder.Names();
            const std::string input = folder.Read(writer.input);
            const bool limited = std::string(c.what) == "a file-size limit";
            const ToolResult run =
                folder.Run(command(writer, c.extra), limited ? "--fsize=1000" : "");
            EXPECT_EQ(run.status, c.status) << run.err;
            std::string says = c.says;
            if (const size_t at = says.find("OUT"); at != std::string::npos) {
                says.replace(at, 3, writer.out);
            }
            if (const size_t at = says.find("IN\n"); at != std::string::npos) {
                says.replace(at, 2, writer.input);
            }
            EXPECT_NE(run.err.find(writer.program + ": " + says), std::string::npos) << run.err;
            EXPECT_NE(run.err.find(c.also), std::string::npos) << run.err;
            EXPECT_EQ(folder.Names(), before) << "nothing made, nothing left behind";
            if (c.kept) {
                fs::permissions(folder.dir / writer.out, fs::perms(0644));
                EXPECT_EQ(folder.Read(writer.out), kUsers);
            }
            EXPECT_EQ(folder.Read(writer.input), input);
        }
    }
}

TEST(OutputRule, WithYesALinkStaysAndTheFileItNamesIsReplaced) {
    for (const Writer& writer : writers()) {
        SCOPED_TRACE(writer.what);
        Folder folder;
        folder.Write("mine", kUsers);
        fs::create_symlink(fs::absolute(folder.dir / "mine"), folder.dir / writer.out);
        const ToolResult run = folder.Run(command(writer, " -y"));
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(fs::is_symlink(folder.dir / writer.out));
        EXPECT_NE(folder.Read("mine"), kUsers);
        EXPECT_FALSE(folder.Read("mine").empty());
    }
}

TEST(OutputRule, AnInterruptedSequenceRemovesTheFramesItMadeAndNoOthers) {
    Folder folder;
    // The user's frame 1 is replaced (-y); frame 3 cannot be written.
    folder.Write("frames/001.png", kUsers);
    fs::create_symlink("/dev/full", folder.dir / "frames/003.png");
    folder.Write("frames/notes.txt", kUsers);
    const ToolResult run =
        folder.Run(std::string(VUTOOL_PATH) + " render --fps 5 song.wav -o 'frames/%03d.png' -y");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("vutool: cannot write frames/003.png: No space left on device"),
              std::string::npos)
        << run.err;
    const std::set<std::string> expected = {"frames",           "frames/001.png", "frames/003.png",
                                            "frames/notes.txt", "skin.png",       "song.wav"};
    EXPECT_EQ(folder.Names(), expected) << "frames 0 and 2 were this run's; 1 was the user's";
    EXPECT_EQ(folder.Read("frames/001.png").substr(1, 3), "PNG") << "replaced, as -y asked";
}

TEST(OutputRule, AnImageOutputMustBeNamedAsAPng) {
    Folder folder;
    folder.Write("song.flac", kUsers);
    for (const std::string& words :
         {std::string(VUPLAY_PATH) + " --headless --no-audio --snapshot song.flac song.flac",
          std::string(VUTOOL_PATH) + " frame --left 0 --right 0 -o song.flac"}) {
        SCOPED_TRACE(words);
        const ToolResult run = folder.Run(words);
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("takes a .png name, not 'song.flac'"), std::string::npos) << run.err;
        EXPECT_EQ(folder.Read("song.flac"), kUsers);
    }
}

TEST(StandardOutput, EveryCommandThatPrintsFailsWhenItsOutputCannotBeWritten) {
    Folder folder;
    ASSERT_EQ(folder.Run(std::string(VUTOOL_PATH) + " render --fps 5 song.wav -o v.mp4").status, 0);
    const std::string vutool = VUTOOL_PATH;
    const std::string vuplay = VUPLAY_PATH;
    ASSERT_EQ(
        folder.Run(vuplay + " --headless --no-audio --seconds 0.1 --settings-dir settings").status,
        0);
    const std::string settings = "'settings/vis_VU Meter Preferences'";
    for (const std::string& words : {
             vutool + " levels song.wav",
             vutool + " needles song.wav",
             vutool + " settings " + settings,
             vutool + " --help",
             vutool + " render --help",
             vutool + " --version",
             vuplay + " --help",
             vuplay + " --version",
         }) {
        SCOPED_TRACE(words);
        const ToolResult run = folder.Run(words + " >/dev/full");
        EXPECT_EQ(run.status, 1);
        const std::string program = words.rfind(vuplay, 0) == 0 ? "vuplay" : "vutool";
        EXPECT_NE(run.err.find(program + ": write error: No space left on device\n"),
                  std::string::npos)
            << run.err;
    }
}

}  // namespace
