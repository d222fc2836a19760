#include "host/OptionParser.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "host/StandardOutput.h"

#ifndef VU_VERSION
#error "VU_VERSION is defined by the build from the project's version"
#endif

namespace cmdline {

namespace {

constexpr const char* kExitStatusText =
    "Exit status: 0 done, 1 a file or device failed, 2 a wrong command line.\n";

// The help fits a terminal of 80 columns: no line is longer than this (the
// last column left free, so that no terminal wraps a line of its own).
constexpr size_t kHelpWidth = 79;
constexpr size_t kNarrowestColumn = 20;

// Lines of `text` after the first start at `indent`.
std::string indented(const std::string& text, size_t indent) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '\n') {
            out.append(indent, ' ');
        }
    }
    return out;
}

// The words of `text`, its line breaks taken as spaces. In a synopsis a
// bracketed group ("[--curve FILE [-y]]") is one word, and so is an option
// with its value ("-o OUT.png").
std::vector<std::string> words_of(const std::string& text, bool synopsis) {
    std::vector<std::string> words;
    std::string word;
    int depth = 0;
    for (char c : text) {
        depth += !synopsis ? 0 : c == '[' ? 1 : c == ']' && depth > 0 ? -1 : 0;
        if ((c == ' ' || c == '\n') && depth == 0) {
            if (!word.empty()) {
                words.push_back(word);
            }
            word.clear();
        } else {
            word += c == '\n' ? ' ' : c;
        }
    }
    if (!word.empty()) {
        words.push_back(word);
    }
    if (synopsis) {
        std::vector<std::string> joined;
        for (const std::string& w : words) {
            if (!joined.empty() && joined.back()[0] == '-' &&
                joined.back().find(' ') == std::string::npos && w[0] != '-' && w[0] != '[') {
                joined.back() += " " + w;
            } else {
                joined.push_back(w);
            }
        }
        words = std::move(joined);
    }
    return words;
}

// `text` filled into lines that end by kHelpWidth when its first line starts
// at column `start` and the others at `indent` (those spaces not included;
// join with `indented`). A word longer than a line has one of its own. A
// synopsis keeps its groups whole (words_of).
std::string filled(const std::string& text, size_t start, size_t indent, bool synopsis = false) {
    std::string out;
    size_t column = start;
    for (const std::string& word : words_of(text, synopsis)) {
        const bool first = out.empty() || out.back() == '\n';
        if (!first && column + 1 + word.size() > kHelpWidth) {
            out += '\n';
            column = indent;
        } else if (!first) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
    }
    return out;
}

size_t last_line_length(const std::string& text) {
    const size_t newline = text.rfind('\n');
    return newline == std::string::npos ? text.size() : text.size() - newline - 1;
}

// Rows as two columns, the second starting three spaces after the longest
// line of the first and filled to the help's width (where it leaves it
// kNarrowestColumn at least); a row's second column starts beside its last
// line.
std::string two_columns(const std::vector<std::pair<std::string, std::string>>& rows, size_t lead) {
    size_t width = 0;
    for (const auto& [left, right] : rows) {
        size_t start = 0;
        for (size_t end; (end = left.find('\n', start)) != std::string::npos; start = end + 1) {
            width = std::max(width, end - start);
        }
        width = std::max(width, left.size() - start);
    }
    const size_t column = lead + width + 3;
    std::string out;
    for (const auto& [left, right] : rows) {
        std::string line = std::string(lead, ' ') + indented(left, lead);
        if (!right.empty()) {
            line.append(column - last_line_length(line), ' ');
            // A column too narrow to read is left as it is written.
            const bool fills = column + kNarrowestColumn <= kHelpWidth;
            line += indented(fills ? filled(right, column, column) : right, column);
        }
        out += line + "\n";
    }
    return out;
}

}  // namespace

const char* version() {
    return VU_VERSION;
}

OptionParser::OptionParser(std::string command) : fCommand(std::move(command)) {
    Add({"--help", "-h", Takes::kNothing, {}, "show this help and exit", {}, false});
}

OptionParser& OptionParser::Synopsis(std::string line, std::string note) {
    fSynopsis.emplace_back(std::move(line), std::move(note));
    return *this;
}

OptionParser& OptionParser::Description(std::string text) {
    fDescription = std::move(text);
    return *this;
}

OptionParser& OptionParser::Section(std::string title,
                                    std::vector<std::pair<std::string, std::string>> rows) {
    fSections.emplace_back(std::move(title), std::move(rows));
    return *this;
}

OptionParser& OptionParser::Epilogue(std::string text) {
    fEpilogue = std::move(text);
    return *this;
}

OptionParser& OptionParser::WithVersion() {
    return Add({"--version", {}, Takes::kNothing, {}, "show the version and exit", {}, false});
}

OptionParser& OptionParser::WithOverwrite(bool* on) {
    return Add({"--overwrite",
                "-y",
                Takes::kNothing,
                {},
                "replace an output file that exists",
                [on](const std::string&) {
                    *on = true;
                    return std::string();
                },
                false});
}

OptionParser& OptionParser::Switch(std::string name, std::string help, bool* on) {
    return Add({std::move(name),
                {},
                Takes::kNothing,
                {},
                std::move(help),
                [on](const std::string&) {
                    *on = true;
                    return std::string();
                },
                false});
}

OptionParser& OptionParser::Value(std::string name, std::string valueName, std::string help,
                                  Setter set) {
    return AddValue(Takes::kValue, false, std::move(name), std::move(valueName), std::move(help),
                    std::move(set));
}

OptionParser& OptionParser::RequiredValue(std::string name, std::string valueName, std::string help,
                                          Setter set) {
    return AddValue(Takes::kValue, true, std::move(name), std::move(valueName), std::move(help),
                    std::move(set));
}

OptionParser& OptionParser::OptionalValue(std::string name, std::string valueName, std::string help,
                                          Setter set) {
    return AddValue(Takes::kOptionalValue, false, std::move(name), std::move(valueName),
                    std::move(help), std::move(set));
}

OptionParser& OptionParser::AddValue(Takes takes, bool required, std::string name,
                                     std::string valueName, std::string help, Setter set) {
    return Add({std::move(name),
                {},
                takes,
                std::move(valueName),
                std::move(help),
                std::move(set),
                required});
}

OptionParser& OptionParser::Operands(std::string noun, int min, int max,
                                     std::vector<std::string>* out) {
    fOperandNoun = std::move(noun);
    fOperandsMin = min;
    fOperandsMax = max;
    fOperands = out;
    return *this;
}

OptionParser& OptionParser::StopAtFirstOperand() {
    fStopAtFirstOperand = true;
    return *this;
}

OptionParser& OptionParser::Finally(Check check) {
    fChecks.push_back(std::move(check));
    return *this;
}

OptionParser& OptionParser::Add(Option option) {
    // --help and --version stay last in the help.
    const auto builtIn = std::find_if(fOptions.begin(), fOptions.end(), [](const Option& o) {
        return o.name == "--help" || o.name == "--version";
    });
    if (option.name == "--version" || builtIn == fOptions.end()) {
        fOptions.push_back(std::move(option));
    } else {
        fOptions.insert(builtIn, std::move(option));
    }
    return *this;
}

const OptionParser::Option* OptionParser::Find(const std::string& name) const {
    for (const Option& option : fOptions) {
        if (option.name == name || (!option.alias.empty() && option.alias == name)) {
            return &option;
        }
    }
    return nullptr;
}

ParseResult OptionParser::Parse(const std::vector<std::string>& args) const {
    auto error = [](std::string text) {
        return ParseResult{Outcome::kUsageError, std::move(text)};
    };
    std::vector<std::string> operands;
    std::vector<const Option*> seen;
    bool optionsEnded = false;

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (optionsEnded || word.size() < 2 || word[0] != '-') {
            operands.push_back(word);
            optionsEnded = optionsEnded || fStopAtFirstOperand;
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        // "--name=value" and "-xvalue" carry their value in the word.
        std::string name = word;
        std::optional<std::string> attached;
        if (word[1] == '-') {
            if (const size_t equals = word.find('='); equals != std::string::npos) {
                name = word.substr(0, equals);
                attached = word.substr(equals + 1);
            }
        } else if (word.size() > 2) {
            name = word.substr(0, 2);
            attached = word.substr(2);
        }
        const Option* option = Find(name);
        if (!option) {
            return error("unknown option " + (word[1] == '-' ? name : word));
        }
        std::string value;
        switch (option->takes) {
            case Takes::kNothing:
                if (attached) {
                    return error("option " + name + " takes no value");
                }
                if (option->name == "--help") {
                    return {Outcome::kHelp, {}};
                }
                if (option->name == "--version") {
                    return {Outcome::kVersion, {}};
                }
                break;
            case Takes::kValue:
                if (attached) {
                    value = *attached;
                } else if (i + 1 < args.size()) {
                    value = args[++i];
                }
                if (value.empty()) {
                    return error("option " + name + " needs a value");
                }
                break;
            case Takes::kOptionalValue:
                if (attached) {
                    value = *attached;
                } else if (i + 1 < args.size() && !args[i + 1].empty() && args[i + 1][0] != '-') {
                    value = args[++i];
                }
                break;
        }
        if (const std::string broken = option->set(value); !broken.empty()) {
            return error(name + " " + broken + ", not '" + value + "'");
        }
        seen.push_back(option);
    }

    for (const Option& option : fOptions) {
        if (option.required && std::find(seen.begin(), seen.end(), &option) == seen.end()) {
            return error("option " + option.name + " is required");
        }
    }
    const int count = int(operands.size());
    if (count < fOperandsMin) {
        return error(fOperandsMin == 1 ? "no " + fOperandNoun + " given"
                                       : "at least " + std::to_string(fOperandsMin) + " " +
                                             fOperandNoun + "s needed");
    }
    if (fOperandsMax >= 0 && count > fOperandsMax) {
        const std::string& extra = operands[size_t(fOperandsMax)];
        return error(fOperandsMax == 0 ? "unexpected argument '" + extra + "'"
                     : fOperandsMax == 1
                         ? "one " + fOperandNoun + " only; also given '" + extra + "'"
                         : "at most " + std::to_string(fOperandsMax) + " " + fOperandNoun +
                               "s; also given '" + extra + "'");
    }
    if (fOperands) {
        *fOperands = std::move(operands);
    }
    for (const Check& check : fChecks) {
        if (std::string broken = check(); !broken.empty()) {
            return error(std::move(broken));
        }
    }
    return {};
}

std::optional<int> OptionParser::Handle(const std::vector<std::string>& args) const {
    const ParseResult result = Parse(args);
    switch (result.outcome) {
        case Outcome::kRun:
            return std::nullopt;
        case Outcome::kHelp:
            std::fputs(Help().c_str(), stdout);
            // A help longer than stdout's buffer is partly written already:
            // a failure there keeps its reason for the check at exit.
            flush_standard_output();
            return kExitOk;
        case Outcome::kVersion:
            std::printf("%s %s\n", fCommand.c_str(), version());
            return kExitOk;
        case Outcome::kUsageError:
            break;
    }
    return UsageError(result.error);
}

int OptionParser::UsageError(const std::string& error) const {
    std::fprintf(stderr, "%s: %s\n%sTry '%s --help' for more.\n", fCommand.c_str(), error.c_str(),
                 Usage().c_str(), fCommand.c_str());
    return kExitUsage;
}

std::string OptionParser::Usage() const {
    std::string out;
    for (size_t i = 0; i < fSynopsis.size(); ++i) {
        out += SynopsisLine(i) + "\n";
    }
    return out;
}

// "usage: vutool frame --left P ...", filled to the help's width, its lines
// after the first starting under the first word after the command.
std::string OptionParser::SynopsisLine(size_t i) const {
    const std::string lead = (i == 0 ? "usage: " : "       ") + fCommand + " ";
    return lead + indented(filled(fSynopsis[i].first, lead.size(), lead.size(), true), lead.size());
}

std::string OptionParser::Help() const {
    std::vector<std::pair<std::string, std::string>> synopsis;
    for (size_t i = 0; i < fSynopsis.size(); ++i) {
        synopsis.emplace_back(SynopsisLine(i), fSynopsis[i].second);
    }
    std::string out = two_columns(synopsis, 0);
    if (!fDescription.empty()) {
        out += "\n" + fDescription + "\n";
    }
    for (const auto& [title, rows] : fSections) {
        out += "\n" + title + ":\n" + two_columns(rows, 2);
    }
    std::vector<std::pair<std::string, std::string>> options;
    for (const Option& option : fOptions) {
        std::string label = option.alias.empty() ? option.name : option.alias + ", " + option.name;
        if (option.takes == Takes::kValue) {
            label += " " + option.valueName;
        } else if (option.takes == Takes::kOptionalValue) {
            label += " [" + option.valueName + "]";
        }
        options.emplace_back(std::move(label), option.help);
    }
    out += "\nOptions:\n" + two_columns(options, 2);
    if (!fEpilogue.empty()) {
        out += "\n" + fEpilogue + "\n";
    }
    return out + "\n" + kExitStatusText;
}

Setter store(std::string* out) {
    return [out](const std::string& value) {
        *out = value;
        return std::string();
    };
}

Setter number(double low, double high, double* out, std::string rule) {
    return [=](const std::string& value) {
        return parse_number(value, low, high, out) ? std::string() : rule;
    };
}

Setter single(float low, float high, double* out, std::string rule) {
    return [=](const std::string& value) {
        float parsed = 0;
        if (!parse_float(value, low, high, &parsed)) {
            return rule;
        }
        *out = parsed;
        return std::string();
    };
}

Setter integer(long low, long high, long* out, std::string rule) {
    return [=](const std::string& value) {
        return parse_integer(value, low, high, out) ? std::string() : rule;
    };
}

bool parse_number(const std::string& text, double low, double high, double* value) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) {
        return false;  // strtod would skip leading blanks
    }
    errno = 0;
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(parsed) || parsed < low || parsed > high) {
        return false;
    }
    *value = parsed;
    return true;
}

bool parse_float(const std::string& text, float low, float high, float* value) {
    double parsed = 0;
    if (!parse_number(text, -DBL_MAX, DBL_MAX, &parsed)) {
        return false;
    }
    const float stored = float(parsed);
    if (!std::isfinite(stored) || stored < low || stored > high) {
        return false;
    }
    *value = stored;
    return true;
}

bool parse_integer(const std::string& text, long low, long high, long* value) {
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) {
        return false;  // strtol would skip leading blanks
    }
    errno = 0;
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high) {
        return false;
    }
    *value = parsed;
    return true;
}

}  // namespace cmdline
