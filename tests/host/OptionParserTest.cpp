// The option parser both programs share, on a small command with one option
// of every kind: what it reads, what it refuses and how, and the help it
// prints.
#include "host/OptionParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace cmdline {
namespace {

struct Read {
    bool loud = false;
    double level = 0;
    std::string out = {};
    bool sourceGiven = false;
    std::string source = {};
    std::vector<std::string> files = {};
};

OptionParser sample_parser(Read* r) {
    OptionParser parser("tool run");
    parser.Synopsis("[--loud] [--level L] [--source [S]] -o OUT FILE [FILE]", "runs it")
        .Switch("--loud", "louder", &r->loud)
        .Value("--level", "L", "a level, 0 to 1", number(0, 1, &r->level, "must be from 0 to 1"))
        .OptionalValue("--source", "S", "a source\nor the default",
                       [r](const std::string& source) {
                           r->sourceGiven = true;
                           r->source = source;
                           return std::string();
                       })
        .RequiredValue("-o", "OUT", "the output", store(&r->out))
        .Operands("file", 1, 2, &r->files);
    return parser;
}

TEST(OptionParser, ReadsEveryFormOfOptionInAnyOrder) {
    struct Case {
        std::vector<std::string> words;
        Read want;
    };
    const Case cases[] = {
        {{"a", "-o", "x"}, {.out = "x", .files = {"a"}}},
        {{"-ox", "--loud", "a", "b"}, {.loud = true, .out = "x", .files = {"a", "b"}}},
        {{"--level=0.5", "a", "-o", "-"}, {.level = 0.5, .out = "-", .files = {"a"}}},
        {{"--level", "1", "-o", "--loud", "a"}, {.level = 1, .out = "--loud", .files = {"a"}}},
        {{"--source", "mic", "-o", "x", "a"},
         {.out = "x", .sourceGiven = true, .source = "mic", .files = {"a"}}},
        {{"--source", "-o", "x", "a"}, {.out = "x", .sourceGiven = true, .files = {"a"}}},
        {{"-o", "x", "a", "--source"}, {.out = "x", .sourceGiven = true, .files = {"a"}}},
        {{"--source=", "-o", "x", "a"}, {.out = "x", .sourceGiven = true, .files = {"a"}}},
        {{"-o", "x", "--", "--loud", "-"}, {.out = "x", .files = {"--loud", "-"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        Read r;
        const ParseResult result = sample_parser(&r).Parse(c.words);
        ASSERT_EQ(result.outcome, Outcome::kRun) << result.error;
        EXPECT_EQ(r.loud, c.want.loud);
        EXPECT_EQ(r.level, c.want.level);
        EXPECT_EQ(r.out, c.want.out);
        EXPECT_EQ(r.sourceGiven, c.want.sourceGiven);
        EXPECT_EQ(r.source, c.want.source);
        EXPECT_EQ(r.files, c.want.files);
    }
}

TEST(OptionParser, RefusesWhatItCannotUseWithTheReason) {
    const struct {
        std::vector<std::string> words;
        const char* error;
    } cases[] = {
        {{"--quiet", "-o", "x", "a"}, "unknown option --quiet"},
        {{"--quiet=1", "-o", "x", "a"}, "unknown option --quiet"},
        {{"-q", "-o", "x", "a"}, "unknown option -q"},
        {{"-quiet", "-o", "x", "a"}, "unknown option -quiet"},
        {{"--loud=yes", "-o", "x", "a"}, "option --loud takes no value"},
        {{"a", "-o"}, "option -o needs a value"},
        {{"a", "-o", ""}, "option -o needs a value"},
        {{"a", "--level=", "-o", "x"}, "option --level needs a value"},
        {{"a", "--level", "2", "-o", "x"}, "--level must be from 0 to 1, not '2'"},
        {{"a", "--level", " 0.5", "-o", "x"}, "--level must be from 0 to 1, not ' 0.5'"},
        {{"a", "--level", "0.5x", "-o", "x"}, "--level must be from 0 to 1, not '0.5x'"},
        {{"a"}, "option -o is required"},
        {{"-o", "x"}, "no file given"},
        {{"-o", "x", "a", "b", "c"}, "at most 2 files; also given 'c'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        Read r;
        const ParseResult result = sample_parser(&r).Parse(c.words);
        EXPECT_EQ(result.outcome, Outcome::kUsageError);
        EXPECT_EQ(result.error, c.error);
    }
}

TEST(OptionParser, HelpIsAnsweredBeforeRequiredOptionsAndOperandsAreChecked) {
    Read r;
    EXPECT_EQ(sample_parser(&r).Parse({"--help"}).outcome, Outcome::kHelp);
    EXPECT_EQ(sample_parser(&r).Parse({"--loud", "-h"}).outcome, Outcome::kHelp);
    EXPECT_EQ(sample_parser(&r).Parse({"--version"}).outcome, Outcome::kUsageError)
        << "a command that does not offer --version";
    EXPECT_EQ(sample_parser(&r).Parse({"-o", "x", "--", "--help"}).outcome, Outcome::kRun);
}

TEST(OptionParser, ACommandWordEndsTheOptionsOfTheProgramBeforeIt) {
    std::vector<std::string> words;
    OptionParser parser("tool");
    parser.WithVersion().Operands("command", 1, -1, &words).StopAtFirstOperand();
    ASSERT_EQ(parser.Parse({"run", "--help", "-o", "x"}).outcome, Outcome::kRun);
    EXPECT_EQ(words, (std::vector<std::string>{"run", "--help", "-o", "x"}));
    EXPECT_EQ(parser.Parse({"--version", "run"}).outcome, Outcome::kVersion);
    EXPECT_EQ(parser.Parse({}).error, "no command given");
}

TEST(OptionParser, HelpShowsTheSynopsisAndEveryOptionInColumns) {
    Read r;
    const std::string help = sample_parser(&r).Help();
    EXPECT_EQ(help,
              "usage: tool run [--loud] [--level L] [--source [S]] -o OUT FILE [FILE]   runs it\n"
              "\n"
              "Options:\n"
              "  --loud         louder\n"
              "  --level L      a level, 0 to 1\n"
              "  --source [S]   a source or the default\n"
              "  -o OUT         the output\n"
              "  -h, --help     show this help and exit\n"
              "\n"
              "Exit status: 0 done, 1 a file or device failed, 2 a wrong command line.\n");
}

// The help fits 80 columns: a help text is filled beside its option, its
// own line breaks taken as spaces, and a synopsis breaks between its
// groups, an option kept with its value.
TEST(OptionParser, HelpFillsItsLinesToEightyColumns) {
    bool on = false;
    std::string out;
    OptionParser parser("tool draw");
    parser
        .Synopsis(
            "--left P --right P [--background IMG] [--foreground IMG] [--needle R,G,B]\n"
            "[--scale S] [--curve FILE [-y]] -o OUT.png")
        .Switch("--no-white-transparent",
                "lay a user foreground by its alpha, white pixels included (by default\npure "
                "white is see-through, as in the meter and in the preferences window)",
                &on)
        .RequiredValue("-o", "OUT.png", "the PNG file to write", store(&out));
    EXPECT_EQ(parser.Help(),
              "usage: tool draw --left P --right P [--background IMG] [--foreground IMG]\n"
              "                 [--needle R,G,B] [--scale S] [--curve FILE [-y]] -o OUT.png\n"
              "\n"
              "Options:\n"
              "  --no-white-transparent   lay a user foreground by its alpha, white pixels\n"
              "                           included (by default pure white is see-through, as\n"
              "                           in the meter and in the preferences window)\n"
              "  -o OUT.png               the PNG file to write\n"
              "  -h, --help               show this help and exit\n"
              "\n"
              "Exit status: 0 done, 1 a file or device failed, 2 a wrong command line.\n");
    EXPECT_EQ(parser.Usage(),
              "usage: tool draw --left P --right P [--background IMG] [--foreground IMG]\n"
              "                 [--needle R,G,B] [--scale S] [--curve FILE [-y]] -o OUT.png\n");
}

}  // namespace
}  // namespace cmdline
