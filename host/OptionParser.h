// Reading a command line: one parser for vuplay and every vutool command, so
// that both programs take their options the same way, print help of the same
// shape and exit with the same codes.
//
// Words: `--name VALUE` or `--name=VALUE`; `-o VALUE` or `-oVALUE` for a
// one-letter name; `--name` alone for a switch; "--" ends the options, and
// "-" alone is an operand. Options and operands may come in any order.
// `-h`/`--help` (always there) and `--version` (where offered) stop the
// parse: the command prints and exits 0.
//
// A command declares each option once, with its help text: adding one is one
// call. An option group used by several commands is a function that adds its
// options to a parser (see tools/vutool/Arguments.h).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cmdline {

// The exit codes of both programs.
constexpr int kExitOk = 0;       // done
constexpr int kExitFailure = 1;  // a file or a device failed
constexpr int kExitUsage = 2;    // the command line was wrong

// The project's version, "major.minor.patch".
const char* version();

// Takes an option's value: empty when it was taken, else the rule it broke
// ("must be a number from 0.1 to 10"); the error then reads
// "--gain must be a number from 0.1 to 10, not 'x'".
using Setter = std::function<std::string(const std::string& value)>;

// A run after all the words were read, for rules between options: empty,
// else the whole error ("--demo and --listen exclude each other").
using Check = std::function<std::string()>;

enum class Outcome { kRun, kHelp, kVersion, kUsageError };

struct ParseResult {
    Outcome outcome = Outcome::kRun;
    std::string error;  // for kUsageError: one line, without the command's name
};

class OptionParser {
public:
    // command: the words the user types for it, "vuplay" or "vutool levels".
    explicit OptionParser(std::string command);

    // A synopsis line, shown after "usage: COMMAND", with a note beside it.
    OptionParser& Synopsis(std::string line, std::string note = {});
    // A paragraph under the synopsis.
    OptionParser& Description(std::string text);
    // A table of two columns before the options ("Commands:").
    OptionParser& Section(std::string title, std::vector<std::pair<std::string, std::string>> rows);
    // A paragraph after the options.
    OptionParser& Epilogue(std::string text);
    // Offers --version.
    OptionParser& WithVersion();
    // Offers -y, --overwrite, for a command that writes files its user names:
    // without it an output that exists is refused (storage/OutputFile.h).
    OptionParser& WithOverwrite(bool* on);

    // name: "--long" or "-x". A help text is one paragraph, its line breaks
    // taken as spaces: the help fills it to 79 columns beside the options.
    OptionParser& Switch(std::string name, std::string help, bool* on);
    // An option with a value; valueName names it in the help ("N", "FILE").
    OptionParser& Value(std::string name, std::string valueName, std::string help, Setter set);
    // The same, refused when the command line lacks it.
    OptionParser& RequiredValue(std::string name, std::string valueName, std::string help,
                                Setter set);
    // A value that may be left out: after '=', or the next word unless that
    // is empty or starts with '-'. set then gets an empty value.
    OptionParser& OptionalValue(std::string name, std::string valueName, std::string help,
                                Setter set);

    // The operands, `noun` in errors ("file"): from min to max of them (max
    // -1: any number). Without this call the command takes none.
    OptionParser& Operands(std::string noun, int min, int max, std::vector<std::string>* out);
    // Everything from the first operand on is an operand, options or not:
    // for a program whose first operand names a command with options of its own.
    OptionParser& StopAtFirstOperand();
    OptionParser& Finally(Check check);

    ParseResult Parse(const std::vector<std::string>& args) const;
    // Parses; prints the help or the version to stdout (exit 0) or the error,
    // the synopsis and a pointer to --help to stderr (exit 2). Nothing when
    // the command should run.
    std::optional<int> Handle(const std::vector<std::string>& args) const;
    // The usage error for a problem found after parsing, printed as Handle
    // prints one; returns kExitUsage.
    int UsageError(const std::string& error) const;

    std::string Help() const;
    std::string Usage() const;                 // the synopsis lines
    std::string SynopsisLine(size_t i) const;  // one of them, filled

private:
    enum class Takes { kNothing, kValue, kOptionalValue };
    struct Option {
        std::string name;
        std::string alias;  // "-h" beside "--help"
        Takes takes = Takes::kNothing;
        std::string valueName;
        std::string help;
        Setter set;
        bool required = false;
    };

    OptionParser& Add(Option option);
    // An option that takes a value, as Value, RequiredValue and OptionalValue
    // declare it.
    OptionParser& AddValue(Takes takes, bool required, std::string name, std::string valueName,
                           std::string help, Setter set);
    const Option* Find(const std::string& name) const;

    std::string fCommand;
    std::vector<std::pair<std::string, std::string>> fSynopsis;
    std::string fDescription;
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> fSections;
    std::string fEpilogue;
    std::vector<Option> fOptions;
    std::string fOperandNoun;
    int fOperandsMin = 0;
    int fOperandsMax = 0;
    std::vector<std::string>* fOperands = nullptr;
    bool fStopAtFirstOperand = false;
    std::vector<Check> fChecks;
};

// Setters for the common kinds of value.
Setter store(std::string* out);
// A decimal number in [low, high], checked strictly (see parse_number).
Setter number(double low, double high, double* out, std::string rule);
// A whole decimal number in [low, high].
Setter integer(long low, long high, long* out, std::string rule);
// A decimal number for a setting kept in single precision: in range when,
// as a float, it lies in [low, high], so that the "0.1" a message names is
// taken for the 0.1f the setting holds. `out` gets the float's value.
Setter single(float low, float high, double* out, std::string rule);

// A decimal number within [low, high]; false for anything else (empty,
// leading blanks, not a number, trailing text, not finite, out of range), so
// that a typing slip is an error rather than a silently different value.
bool parse_number(const std::string& text, double low, double high, double* value);
// The same for a float setting (see single).
bool parse_float(const std::string& text, float low, float high, float* value);
// A whole decimal number within [low, high], as strictly.
bool parse_integer(const std::string& text, long low, long high, long* value);

}  // namespace cmdline
