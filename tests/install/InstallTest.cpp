// What a user gets from `cmake --install` and from the Debian package: a tree
// that runs wherever it is put, finding its own libraries, add-on and video
// module; a package that holds that tree, depends on the libraries it links,
// and that Debian's checker (lintian) finds no error in; manual pages that
// render cleanly and name every option the programs take; a valid desktop
// entry with its icons.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "TextFile.h"
#include "tests/host/RunProgram.h"
#include "tests/tools/WavFile.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Drives the outside tools that install, package and check the product, and compares what they
// print with what is expected. Each tool goes through run, which returns a Ran with the exit
// status and both output streams; small parsers then turn that text into lists of loaded
// libraries, package fields, files or option names. Paths to programs and folders come from the
// build as macros that must be string literals, since they are joined with other literals. The
// tests share no state, and what they produce goes into temporary directories.
struct Ran {
    // What Wait returned, or -1 if the program could not be started.
    int status;
    std::string out;
    std::string err;
};

// Runs argv to its end (at most `timeout`), keeping its output apart.
Ran run(const std::vector<std::string>& argv, const ChildEnvironment& env = {},
        std::chrono::milliseconds timeout = 60s) {
    // A directory for this call alone, so the outputs of two runs cannot mix. Both files are read
    // into strings before it is destroyed on return.
    TempDir scratch;
    // The path for stderr comes before the one for stdout.
    RunningProgram program(argv, env, scratch / "err", scratch / "out");
    if (!program.Started()) {
        return {-1, {}, "could not start " + argv[0]};
    }
    // The wait must come before the files are read, or the output could be cut short.
    const int status = program.Wait(timeout);
    return {status, read_text(scratch / "out"), read_text(scratch / "err")};
}

// The environment of a user who has never built anything here: no display,
// no library path, no driver chosen, a home of their own.
ChildEnvironment user_environment(const TempDir& dir) {
    // The / binds tighter than the +, so the path is built first and "HOME=" put before it. With
    // XDG_CONFIG_HOME unset, the configuration folder falls back to one below this HOME, inside
    // the test's own directory.
    return ChildEnvironment{"HOME=" + dir / "home"}
        .Unset("DISPLAY")
        .Unset("LD_LIBRARY_PATH")
        .Unset("VU_DRIVER")
        .Unset("XDG_CONFIG_HOME");
}

// The shared objects the dynamic loader initialised in the runs that wrote
// LD_DEBUG=libs output to `prefix`.<pid>, as normalised paths.
std::vector<std::string> objects_initialised(const std::string& prefix) {
    std::vector<std::string> objects;
    const fs::path dir = fs::path(prefix).parent_path();
    // The loader appends a dot and the process id to the name it is given, so "ld" becomes a file
    // such as "ld.4711". With the dot in the stem, other names that merely begin with "ld" are
    // left alone.
    const std::string stem = fs::path(prefix).filename().string() + ".";
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        if (entry.path().filename().string().rfind(stem, 0) != 0) {
            continue;
        }
        std::istringstream log(read_text(entry.path().string()));
        for (std::string line; std::getline(log, line);) {
            // The searched text is 14 characters long, so the path starts at at + 14. Libraries
            // found relative to a program can show up as "/x/bin/../lib/libplatform.so", which
            // normalising folds to "/x/lib/libplatform.so" without looking at the disk.
            const size_t at = line.find("calling init: ");
            if (at != std::string::npos) {
                objects.push_back(fs::path(line.substr(at + 14)).lexically_normal().string());
            }
        }
        // Each call uses up its logs. Left in place, they would make the next case see the
        // libraries of the earlier ones.
        fs::remove(entry.path());
    }
    return objects;
}

// Compares whole paths, brought to the same normal form as the list, so a library of the same name
// from another folder does not match.
bool has_object(const std::vector<std::string>& objects, const std::string& path) {
    return std::find(objects.begin(), objects.end(), fs::path(path).lexically_normal().string()) !=
           objects.end();
}

// The width and height a PNG file's header gives, or {0, 0}.
std::pair<int, int> png_size(const std::string& path) {
    const std::string bytes = read_text(path);
    // The width is at byte 16 and the height at byte 20, four bytes each, so at least 24 bytes are
    // needed. A missing or foreign file ends here and then fails the comparison with the expected
    // size.
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) {
        return {0, 0};
    }
    // PNG stores numbers with the highest byte first: 00 00 01 2C is 1 * 256 + 44 = 300. The cast
    // to uint8_t keeps a byte above 127 from turning negative where char is signed.
    auto word = [&](size_t at) {
        return int(uint8_t(bytes[at])) << 24 | int(uint8_t(bytes[at + 1])) << 16 |
               int(uint8_t(bytes[at + 2])) << 8 | int(uint8_t(bytes[at + 3]));
    };
    return {word(16), word(20)};
}

TEST(InstallTest, TheInstalledTreeRunsWhereverItIsMovedWithItsOwnLibrariesAndAddOn) {
    TempDir dir;
    const Ran install = run({CMAKE_PATH, "--install", BUILD_DIR, "--prefix", dir / "first"});
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    fs::rename(dir / "first", dir / "moved");
    const std::string prefix = dir / "moved";
    const std::string platform = prefix + "/" ADDON_DIR "/libplatform.so";
    const std::string addOn = prefix + "/" ADDON_DIR "/vis_vu_meter.so";
    const std::string videoModule = prefix + "/" ADDON_DIR "/vutool_video.so";
    const std::string settings = dir / "settings";
    const std::string ldLog = dir / "ld";
    // A fifth of a second of sound, for a video.
    write_wav(dir / "tone.wav", 44100, 8820, [](int frame, int) { return square(frame, 8000); });

    struct Case {
        const char* what;
        std::vector<std::string> argv;
        std::vector<std::string> loaded;     // must be initialised
        std::vector<std::string> notLoaded;  // must not be
    };
    const Case cases[] = {
        {"vuplay on the headless screen, with the installed add-on",
         {prefix + "/bin/vuplay", "--headless", "--seconds", "0.3", "--no-audio", "--settings-dir",
          settings, "--snapshot", dir / "meter.png"},
         {platform, addOn},
         {}},
        {"vuplay with --plugin, which wins over the installed add-on",
         {prefix + "/bin/vuplay", "--headless", "--seconds", "0.3", "--no-audio", "--settings-dir",
          settings, "--plugin", FAKE_ADDON_PATH},
         {platform, FAKE_ADDON_PATH},
         {addOn}},
        {"vutool", {prefix + "/bin/vutool", "--version"}, {platform}, {videoModule}},
        {"vutool render, with the installed video module",
         {prefix + "/bin/vutool", "render", "--no-audio", dir / "tone.wav", "-o", dir / "tone.gif"},
         {platform, videoModule},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Ran ran = run(
            c.argv, user_environment(dir).Set("LD_DEBUG", "libs").Set("LD_DEBUG_OUTPUT", ldLog));
        EXPECT_EQ(ran.status, 0) << ran.err;
        const std::vector<std::string> objects = objects_initialised(ldLog);
        for (const std::string& path : c.loaded) {
            EXPECT_TRUE(has_object(objects, path)) << path << " was not loaded";
        }
        for (const std::string& path : c.notLoaded) {
            EXPECT_FALSE(has_object(objects, path)) << path << " was loaded";
        }
        for (const std::string& path : objects) {
            const bool fromBuildTree = path.rfind(BUILD_DIR "/", 0) == 0 && path != FAKE_ADDON_PATH;
            EXPECT_FALSE(fromBuildTree) << "loaded from the build tree: " << path;
        }
        if (std::string(c.argv[1]) == "--version") {
            EXPECT_EQ(ran.out, "vutool " VU_VERSION "\n");
        }
    }
    EXPECT_EQ(png_size(dir / "meter.png"), std::make_pair(300, 100));
    EXPECT_EQ(read_text(dir / "tone.gif").substr(0, 6), "GIF89a");
    EXPECT_TRUE(fs::exists(settings + "/fake.log")) << "the --plugin add-on did not run";
}

// The lines of `text` that start with `prefix`, without it.
std::vector<std::string> field(const std::string& text, const std::string& prefix) {
    std::vector<std::string> values;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // All matches are kept in their order. Comparing the result with a list of one value
        // therefore fails for a missing field as well as for a repeated one.
        if (line.rfind(prefix, 0) == 0) {
            values.push_back(line.substr(prefix.size()));
        }
    }
    return values;
}

// The sizes the icons come in, as hicolor names them, besides the scalable one.
const char* const kIconSizes[] = {"16x16", "32x32", "48x48", "64x64", "128x128", "256x256"};

// Builds the Debian package into `dir`; its path, or empty (with a failure).
std::string make_package(const TempDir& dir) {
    const Ran pack =
        run({CPACK_PATH, "--config", BUILD_DIR "/CPackConfig.cmake", "-B", dir.path()});
    EXPECT_EQ(pack.status, 0) << pack.out << pack.err;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path())) {
        if (entry.path().extension() == ".deb") {
            return entry.path().string();
        }
    }
    ADD_FAILURE() << "no package: " << pack.out;
    return {};
}

TEST(InstallTest, TheDebianPackageHoldsTheInstalledTreeAndDependsOnTheLibrariesItLinks) {
    TempDir dir;
    const std::string deb = make_package(dir);
    ASSERT_FALSE(deb.empty());

    const Ran info = run({"/usr/bin/dpkg-deb", "-I", deb});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(field(info.out, " Package: "), std::vector<std::string>{"vu-meter"});
    EXPECT_EQ(field(info.out, " Version: "), std::vector<std::string>{VU_VERSION});
    const std::vector<std::string> depends = field(info.out, " Depends: ");
    ASSERT_EQ(depends.size(), 1u) << info.out;
    // The libraries of the display, text, images and sound, found by
    // dpkg-shlibdeps, and the font that no library names.
    for (const char* package :
         {"libx11-6", "libxext6", "libfreetype6", "libfontconfig1", "libsdl2-image-2.0-0",
          "libsndfile1", "libpulse0", "libc6", "fonts-dejavu-core"}) {
        const std::regex named("(^|, )" + std::string(package) + "( \\(|,|$)");
        EXPECT_TRUE(std::regex_search(depends[0], named)) << package << " in " << depends[0];
    }
    EXPECT_EQ(depends[0].find("platform"), std::string::npos) << "our own library is inside";

    const Ran contents = run({"/usr/bin/dpkg-deb", "-c", deb});
    ASSERT_EQ(contents.status, 0) << contents.err;
    std::set<std::string> files;
    std::istringstream lines(contents.out);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] != 'd') {
            files.insert(line.substr(line.rfind(' ') + 1));
        }
    }
    std::set<std::string> expected = {
        "./usr/bin/vuplay",
        "./usr/bin/vutool",
        "./usr/" ADDON_DIR "/vis_vu_meter.so",
        "./usr/" ADDON_DIR "/libplatform.so",
        "./usr/" ADDON_DIR "/vutool_video.so",
        "./usr/share/man/man1/vuplay.1.gz",
        "./usr/share/man/man1/vutool.1.gz",
        "./usr/share/applications/vu-meter.desktop",
        "./usr/share/icons/hicolor/scalable/apps/vu-meter.svg",
        "./usr/share/doc/vu-meter/copyright",
        "./usr/share/doc/vu-meter/changelog.gz",
    };
    for (const char* size : kIconSizes) {
        expected.insert(std::string("./usr/share/icons/hicolor/") + size + "/apps/vu-meter.png");
    }
    EXPECT_EQ(files, expected) << contents.out;
}

// lintian, Debian's own check of a package, finds no error in it: a copyright
// file in the machine-readable format, a changelog where a native package
// keeps it, a maintainer with a real address, and so on. Its warnings are
// printed for whoever reads the log.
TEST(InstallTest, LintianFindsNoErrorInTheDebianPackage) {
    TempDir dir;
    const std::string deb = make_package(dir);
    ASSERT_FALSE(deb.empty());
    // No profile of the user's.
    const ChildEnvironment env = ChildEnvironment{"HOME=" + dir / "home"}.Unset("LINTIAN_PROFILE");
    const Ran lintian = run(
        {"/usr/bin/lintian", "--fail-on", "error", "--display-info", "--pedantic", deb}, env, 300s);
    std::printf("lintian %s:\n%s%s", fs::path(deb).filename().c_str(), lintian.out.c_str(),
                lintian.err.c_str());
    EXPECT_EQ(lintian.status, 0) << lintian.out << lintian.err;
    EXPECT_EQ(field(lintian.out, "E: "), std::vector<std::string>{}) << lintian.out;
}

// Every word of `help` that names an option ("--seconds", "-o"), from the
// lines that list options, in the order they come.
std::vector<std::string> options_in_help(const std::string& help) {
    std::vector<std::string> names;
    // Names may hold digits after their first letter (--x11).
    const std::regex option("^  (-[a-z]|--[a-z][a-z0-9-]*)((, )(--[a-z][a-z0-9-]*))?");
    std::istringstream lines(help);
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (std::regex_search(line, match, option)) {
            names.push_back(match[1]);
            if (match[4].matched) {
                names.push_back(match[4]);
            }
        }
    }
    return names;
}

// The command names in the "Commands:" table of `help`.
std::vector<std::string> commands_in_help(const std::string& help) {
    std::vector<std::string> names;
    std::istringstream lines(help);
    bool inTable = false;
    for (std::string line; std::getline(lines, line);) {
        if (line == "Commands:") {
            inTable = true;
        } else if (inTable && line.rfind("  ", 0) == 0 && line.size() > 2 && line[2] != ' ') {
            // In "  show  text" the name starts at 2 and the next space is at 6, which leaves 4
            // characters, "show". Without a space after the name, the huge length is cut at the
            // end of the line.
            names.push_back(line.substr(2, line.find(' ', 2) - 2));
        } else if (inTable && line.empty()) {
            // An empty line closes the table, so indented lines of later sections are not taken
            // for commands. A help text without the table yields an empty list.
            inTable = false;
        }
    }
    return names;
}

// "--no-audio" as roff writes it, "\-\-no\-audio", standing as a word.
bool names_option(const std::string& page, const std::string& name) {
    std::string roff;
    for (char c : name) {
        roff += c == '-' ? std::string("\\-") : std::string(1, c);
    }
    // One hit inside a longer name does not settle it, so the search goes on one character further
    // until a hit stands alone.
    for (size_t at = page.find(roff); at != std::string::npos; at = page.find(roff, at + 1)) {
        const size_t end = at + roff.size();
        // A letter, a digit or a backslash after the hit means that the name goes on: "\-\-no"
        // inside "\-\-no\-audio" is followed by a backslash and does not count as "--no".
        if (end == page.size() || !(std::isalnum(uint8_t(page[end])) || page[end] == '\\')) {
            return true;
        }
    }
    return false;
}

// A command's section of a manual page: from its ".SS COMMAND" line to the
// next section; empty where the page has none.
std::string section_of(const std::string& page, const std::string& command) {
    const size_t start = page.find("\n.SS " + command + "\n");
    if (start == std::string::npos) {
        return {};
    }
    const size_t end = std::min(page.find("\n.SS ", start + 1), page.find("\n.SH ", start + 1));
    return page.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The long options a stretch of roff names, "\-\-gain" as "--gain".
std::set<std::string> options_named_in(const std::string& roff) {
    std::set<std::string> names;
    const std::regex option(R"(\\-\\-[a-z][a-z0-9]*(\\-[a-z0-9]+)*)");
    for (std::sregex_iterator it(roff.begin(), roff.end(), option), end; it != end; ++it) {
        names.insert(std::regex_replace(it->str(), std::regex(R"(\\-)"), "-"));
    }
    return names;
}

// Each page names every option of its program; a command's section names
// every option of that command, and only options it takes (a user reads the
// section of the command at hand).
TEST(InstallTest, ManualPagesRenderWithoutWarningsAndNameEveryOptionOfTheirProgram) {
    struct Page {
        const char* file;
        const char* program;
    };
    for (const Page page : {Page{"vuplay.1", VUPLAY_PATH}, Page{"vutool.1", VUTOOL_PATH}}) {
        SCOPED_TRACE(page.file);
        const std::string path = std::string(SOURCE_DIR "/docs/man/") + page.file;
        const Ran groff = run({"/usr/bin/groff", "-man", "-ww", "-z", path});
        EXPECT_EQ(groff.status, 0);
        EXPECT_EQ(groff.err, "");
        const Ran man =
            run({"/usr/bin/man", "--warnings", "-l", path}, ChildEnvironment{"MANPAGER=cat"});
        EXPECT_EQ(man.status, 0);
        EXPECT_EQ(man.err, "");

        const std::string text = read_text(path);
        const Ran help = run({page.program, "--help"});
        ASSERT_EQ(help.status, 0);
        const std::vector<std::string> programOptions = options_in_help(help.out);
        EXPECT_FALSE(programOptions.empty());
        for (const std::string& option : programOptions) {
            EXPECT_TRUE(names_option(text, option)) << option << " is not in " << page.file;
        }
        for (const std::string& command : commands_in_help(help.out)) {
            const std::string section = section_of(text, command);
            EXPECT_FALSE(section.empty()) << "no section for " << command;
            const Ran commandHelp = run({page.program, command, "--help"});
            EXPECT_EQ(commandHelp.status, 0) << command;
            const std::vector<std::string> options = options_in_help(commandHelp.out);
            EXPECT_FALSE(options.empty()) << command;
            for (const std::string& option : options) {
                EXPECT_TRUE(option == "-h" || option == "--help" || names_option(section, option))
                    << option << " is not in the section " << command << " of " << page.file;
            }
            for (const std::string& named : options_named_in(section)) {
                EXPECT_NE(std::find(options.begin(), options.end(), named), options.end())
                    << "the section " << command << " of " << page.file << " names " << named
                    << ", which " << command << " does not take";
            }
        }
    }
}

// The command lines the README and docs/ show, as "vuplay ..." or "vutool
// COMMAND ...", in code blocks (a line ending in "\\" goes on) or inline
// code: each with the options it names.
std::vector<std::vector<std::string>> documented_command_lines(const std::string& markdown) {
    std::vector<std::string> texts;
    std::istringstream lines(markdown);
    bool block = false;
    std::string pending;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("```", 0) == 0) {
            block = !block;
            continue;
        }
        if (block) {
            const bool goesOn = !line.empty() && line.back() == '\\';
            pending += goesOn ? line.substr(0, line.size() - 1) + " " : line;
            if (!goesOn) {
                texts.push_back(pending);
                pending.clear();
            }
            continue;
        }
        for (size_t open = line.find('`'); open != std::string::npos;) {
            const size_t close = line.find('`', open + 1);
            if (close == std::string::npos) {
                break;
            }
            texts.push_back(line.substr(open + 1, close - open - 1));
            open = line.find('`', close + 1);
        }
    }
    std::vector<std::vector<std::string>> commands;
    const std::regex program(R"((^|[\s|$])(vuplay|vutool)\s)");
    for (const std::string& text : texts) {
        std::smatch found;
        if (!std::regex_search(text, found, program)) {
            continue;
        }
        // The words from the program to a comment, a pipe or the line's end.
        std::string rest = text.substr(size_t(found.position(2)));
        rest = rest.substr(0, std::min(rest.find(" #"), rest.find(" |")));
        std::vector<std::string> words;
        std::istringstream split(rest);
        for (std::string word; split >> word;) {
            word.erase(std::remove(word.begin(), word.end(), '['), word.end());
            word.erase(std::remove(word.begin(), word.end(), ']'), word.end());
            words.push_back(word.substr(0, word.find('=')));
        }
        commands.push_back(words);
    }
    return commands;
}

// Every option a command line of the README or docs/ gives is one the
// program (or the vutool command) takes: what a user copies runs.
TEST(InstallTest, TheDocumentsCommandLinesUseOptionsTheProgramsTake) {
    std::map<std::string, std::vector<std::string>> takes;
    auto options_of = [&](const std::vector<std::string>& argv) -> const std::vector<std::string>& {
        std::string key;
        for (const std::string& word : argv) {
            key += word + " ";
        }
        if (!takes.count(key)) {
            std::vector<std::string> with = argv;
            with.push_back("--help");
            takes[key] = options_in_help(run(with).out);
        }
        return takes[key];
    };
    const std::vector<std::string> commands = commands_in_help(run({VUTOOL_PATH, "--help"}).out);
    int checked = 0;
    for (const char* file :
         {"README.md", "docs/vutool.md", "docs/videos.md", "docs/meter-types.md"}) {
        SCOPED_TRACE(file);
        for (const std::vector<std::string>& words :
             documented_command_lines(read_text(std::string(SOURCE_DIR "/") + file))) {
            std::vector<std::string> argv = {words[0] == "vuplay" ? VUPLAY_PATH : VUTOOL_PATH};
            if (words[0] == "vutool") {
                if (words.size() < 2 ||
                    std::find(commands.begin(), commands.end(), words[1]) == commands.end()) {
                    continue;  // "vutool COMMAND --help", "vutool --version"
                }
                argv.push_back(words[1]);
            }
            const std::vector<std::string>& options = options_of(argv);
            for (const std::string& word : words) {
                if (word.rfind("--", 0) == 0 && word.size() > 2) {
                    ++checked;
                    EXPECT_NE(std::find(options.begin(), options.end(), word), options.end())
                        << words[0] << (argv.size() > 1 ? " " + words[1] : "") << " takes no "
                        << word;
                }
            }
        }
    }
    EXPECT_GT(checked, 40) << "the documents' command lines were not found";
}

TEST(InstallTest, TheDesktopEntryIsValidAndMetersWhatTheDesktopPlays) {
    const std::string entry = SOURCE_DIR "/data/vu-meter.desktop";
    const Ran validate = run({"/usr/bin/desktop-file-validate", entry});
    EXPECT_EQ(validate.status, 0);
    EXPECT_EQ(validate.out + validate.err, "");
    const std::string text = read_text(entry);
    EXPECT_EQ(field(text, "Exec="), std::vector<std::string>{"vuplay --listen"});
    const std::vector<std::string> icons = field(text, "Icon=");
    ASSERT_EQ(icons.size(), 1u);
    for (const char* size : kIconSizes) {
        const std::string png =
            std::string(SOURCE_DIR "/data/icons/") + size + "/" + icons[0] + ".png";
        const int side = std::stoi(size);
        EXPECT_EQ(png_size(png), std::make_pair(side, side)) << png;
    }
    // The scalable icon is an SVG drawing of a square.
    const std::string svg = read_text(SOURCE_DIR "/data/icons/scalable/" + icons[0] + ".svg");
    std::smatch box;
    ASSERT_TRUE(std::regex_search(
        svg, box,
        std::regex("^<svg xmlns=\"http://www.w3.org/2000/svg\"[^>]* viewBox=\"[-0-9.]+ "
                   "[-0-9.]+ ([0-9.]+) ([0-9.]+)\"")))
        << svg.substr(0, 200);
    EXPECT_EQ(box[1], box[2]);
    EXPECT_NE(svg.find("</svg>"), std::string::npos);
}

}  // namespace
