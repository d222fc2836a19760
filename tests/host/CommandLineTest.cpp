// vuplay's command line as a table of good and bad words, and the defaults
// that come from the environment.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "TempDir.h"
#include "host/CommandLine.h"
#include "host/Paths.h"

namespace vuplay {
namespace {

ParsedCommandLine parse(std::vector<std::string> words) {
    std::vector<const char*> argv = {"vuplay"};
    for (const std::string& w : words) {
        argv.push_back(w.c_str());
    }
    return parse_command_line(int(argv.size()), argv.data());
}

TEST(CommandLine, GoodCommandLines) {
    struct Case {
        std::vector<std::string> words;
        void (*check)(const Options&);
    };
    const Case cases[] = {
        {{}, [](const Options& o) { EXPECT_EQ(o.mode, InputMode::Demo); }},
        {{"--demo", "--no-audio", "--headless", "--prefs"},
         [](const Options& o) {
             EXPECT_EQ(o.mode, InputMode::Demo);
             EXPECT_TRUE(o.noAudio && o.headless && o.prefs);
         }},
        {{"a.flac", "--seconds", "2.5", "b.mp3"},
         [](const Options& o) {
             EXPECT_EQ(o.mode, InputMode::Files);
             EXPECT_EQ(o.files, (std::vector<std::string>{"a.flac", "b.mp3"}));
             EXPECT_EQ(o.seconds, 2.5);
         }},
        {{"--seconds=1", "--settings-dir=/tmp/s", "--plugin", "x.so", "--snapshot", "o.png"},
         [](const Options& o) {
             EXPECT_EQ(o.seconds, 1.0);
             EXPECT_EQ(o.settingsDir, "/tmp/s");
             EXPECT_EQ(o.pluginPath, "x.so");
             EXPECT_EQ(o.snapshotPath, "o.png");
         }},
        {{"--listen"},
         [](const Options& o) {
             EXPECT_EQ(o.mode, InputMode::Listen);
             EXPECT_EQ(o.listenSource, "");
         }},
        {{"--listen", "alsa_input.usb-mic", "--seconds", "3"},
         [](const Options& o) {
             EXPECT_EQ(o.mode, InputMode::Listen);
             EXPECT_EQ(o.listenSource, "alsa_input.usb-mic");
             EXPECT_EQ(o.seconds, 3.0);
         }},
        {{"--listen", "--no-audio"},
         [](const Options& o) {
             EXPECT_EQ(o.listenSource, "");
             EXPECT_TRUE(o.noAudio);
         }},
        {{"--listen=null.monitor"},
         [](const Options& o) { EXPECT_EQ(o.listenSource, "null.monitor"); }},
        {{"--jack"},
         [](const Options& o) {
             EXPECT_EQ(o.mode, InputMode::Jack);
             EXPECT_EQ(o.jackLeft + "|" + o.jackRight, "|");
         }},
        {{"--jack", "--connect", "system:capture_1,mixer:out_.*"},
         [](const Options& o) {
             EXPECT_EQ(o.jackLeft + "|" + o.jackRight, "system:capture_1|mixer:out_.*");
         }},
        {{"--connect=bus:mono", "--jack"},
         [](const Options& o) { EXPECT_EQ(o.jackLeft + "|" + o.jackRight, "bus:mono|bus:mono"); }},
        {{}, [](const Options& o) { EXPECT_EQ(o.scale, 0) << "the display's choice"; }},
        {{"--scale", "3"}, [](const Options& o) { EXPECT_EQ(o.scale, 3); }},
        {{"--listen", "--offset", "-200"}, [](const Options& o) { EXPECT_EQ(o.offsetMs, -200); }},
        {{"--offset=500"}, [](const Options& o) { EXPECT_EQ(o.offsetMs, 500); }},
        {{"--scale=1.75"}, [](const Options& o) { EXPECT_EQ(o.scale, 1.75f); }},
        {{"--listen-app", "fire.*x"},
         [](const Options& o) {
             EXPECT_EQ(o.mode, InputMode::Listen);
             EXPECT_EQ(o.listenApp, "fire.*x");
         }},
        {{"--list-apps"}, [](const Options& o) { EXPECT_TRUE(o.listApps); }},
        {{"--", "--odd-name.wav", "-"},
         [](const Options& o) {
             EXPECT_EQ(o.files, (std::vector<std::string>{"--odd-name.wav", "-"}));
         }},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& w : c.words) {
            line += w + " ";
        }
        SCOPED_TRACE(line);
        const ParsedCommandLine parsed = parse(c.words);
        ASSERT_EQ(parsed.result.outcome, cmdline::Outcome::kRun) << parsed.result.error;
        c.check(parsed.options);
    }
}

TEST(CommandLine, BadCommandLinesSayWhatIsWrong) {
    struct Case {
        std::vector<std::string> words;
        const char* message;  // a part of the error
    };
    const Case cases[] = {
        {{"--loud"}, "unknown option --loud"},
        {{"-x"}, "unknown option -x"},
        {{"--seconds"}, "--seconds needs a value"},
        {{"--seconds", "soon"}, "positive number"},
        {{"--seconds", "0"}, "positive number"},
        {{"--seconds", "-1"}, "positive number"},
        {{"--seconds", "1e999"}, "positive number"},
        {{"--seconds", "nan"}, "positive number"},
        {{"--seconds=2x"}, "positive number"},
        {{"--scale", "0"}, "number from 1 to 4 in steps of 0.25"},
        {{"--scale", "5"}, "number from 1 to 4 in steps of 0.25"},
        {{"--scale=1.3"}, "number from 1 to 4 in steps of 0.25"},
        {{"--offset", "501"}, "milliseconds from -500 to 500"},
        {{"--listen-app", "(mpv"}, "--listen-app must be a name, a process id or a regular "},
        {{"--listen-app", "(mpv"}, "expression), not '(mpv'"},
        {{"--listen-app", "mpv", "--listen"}, "exclude each other"},
        {{"--list-apps", "song.flac"}, "--list-apps takes no input to play"},
        {{"--offset=0.5"}, "milliseconds from -500 to 500"},
        {{"--plugin"}, "--plugin needs a value"},
        {{"--plugin="}, "--plugin needs a value"},
        {{"--settings-dir"}, "--settings-dir needs a value"},
        {{"--snapshot"}, "--snapshot needs a value"},
        {{"--no-audio=yes"}, "--no-audio takes no value"},
        {{"--demo", "song.wav"}, "--demo takes no FILE"},
        {{"--listen", "src", "song.wav"}, "--listen takes no FILE"},
        {{"--demo", "--listen"}, "exclude each other"},
        {{"--jack", "--listen"}, "exclude each other"},
        {{"--jack", "song.wav"}, "--jack takes no FILE"},
        {{"--connect", "a,b"}, "--connect goes with --jack"},
        {{"--jack", "--connect", "a,"}, "PORT_L,PORT_R"},
        {{"--jack", "--connect", ",b"}, "PORT_L,PORT_R"},
        {{"--jack", "--connect", "a,b,c"}, "PORT_L,PORT_R"},
        {{"--list-sources", "--listen"}, "--list-sources takes no input"},
        {{"--list-sources", "song.wav"}, "--list-sources takes no input"},
    };
    for (const Case& c : cases) {
        const ParsedCommandLine parsed = parse(c.words);
        EXPECT_EQ(parsed.result.outcome, cmdline::Outcome::kUsageError) << c.words.front();
        EXPECT_NE(parsed.result.error.find(c.message), std::string::npos)
            << "got '" << parsed.result.error << "', want '" << c.message << "'";
    }
}

TEST(CommandLine, HelpAndVersionAreAnsweredEvenOnALineThatWouldNotRun) {
    for (const auto& [words, outcome] :
         {std::pair{std::vector<std::string>{"--demo", "--help", "song.wav"},
                    cmdline::Outcome::kHelp},
          std::pair{std::vector<std::string>{"-h"}, cmdline::Outcome::kHelp},
          std::pair{std::vector<std::string>{"--listen", "--version"},
                    cmdline::Outcome::kVersion}}) {
        EXPECT_EQ(parse(words).result.outcome, outcome) << words.front();
    }
}

TEST(Paths, SettingsDirComesFromXdgConfigHomeThenHome) {
    EXPECT_EQ(default_settings_dir("/x/cfg", "/home/u"), "/x/cfg/vu-meter");
    EXPECT_EQ(default_settings_dir(nullptr, "/home/u"), "/home/u/.config/vu-meter");
    // A relative XDG_CONFIG_HOME is invalid and ignored.
    EXPECT_EQ(default_settings_dir("cfg", "/home/u"), "/home/u/.config/vu-meter");
    EXPECT_EQ(default_settings_dir("", ""), "");
}

TEST(Paths, MissingSettingsDirsAreCreatedPrivate) {
    TempDir dir;
    const std::string nested = dir.File("config/vu-meter");
    std::string error;
    ASSERT_TRUE(make_private_dir(nested, &error)) << error;
    struct stat st {};
    ASSERT_EQ(stat(nested.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(make_private_dir(nested, &error)) << "an existing directory is fine";

    const std::string file = dir.File("plain");
    ASSERT_TRUE(make_private_dir(dir.File("x"), &error));
    FILE* f = fopen(file.c_str(), "w");
    fclose(f);
    EXPECT_FALSE(make_private_dir(file, &error));
    EXPECT_NE(error.find("not a directory"), std::string::npos) << error;
    EXPECT_FALSE(make_private_dir("", &error));
}

}  // namespace
}  // namespace vuplay
