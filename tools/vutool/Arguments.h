// Reading a subcommand's options: `--name VALUE` pairs and plain operands,
// with numbers checked strictly (the whole text, in range) so that a typing
// slip is an error rather than a silently different value.
#pragma once

#include <string>
#include <vector>

// Walks the arguments of one subcommand. Options come as `--name VALUE` or
// `--name=VALUE`, switches as `--name`; everything else is an operand.
class Arguments {
public:
    Arguments(int argc, char** argv) : fArgs(argv, argv + argc) {}

    // True while there is an argument left; Next() then gives it.
    bool More() const { return fNext < fArgs.size(); }
    // The next argument; for `--name=VALUE` only `--name`, the value being
    // kept for the Value() call that follows.
    std::string Next();
    // The value of the option Next() just gave, or false when it is missing.
    bool Value(std::string* value);

private:
    std::vector<std::string> fArgs;
    size_t fNext = 0;
    std::string fInlineValue;
    bool fHasInlineValue = false;
};

// A decimal number within [low, high]; false for anything else (empty, not a
// number, trailing text, not finite, out of range).
bool parse_number(const std::string& text, double low, double high, double* value);
// A whole decimal number within [low, high].
bool parse_integer(const std::string& text, long low, long high, long* value);
// Three whole numbers 0..255 separated by commas: "R,G,B".
bool parse_colour(const std::string& text, unsigned char rgb[3]);
