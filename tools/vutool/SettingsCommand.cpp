// vutool settings FILE: what the meter's own reader makes of a settings file,
// one `name value` line a field, in file order. Read-only.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "host/OptionParser.h"
#include "prefs/SettingsCodec.h"
#include "prefs/SettingsFile.h"
#include "storage/File.h"
#include "tools/vutool/Commands.h"

namespace {

void print_float(const char* name, float value) {
    printf("%s %.9g\n", name, double(value));
}
void print_int(const char* name, int64_t value) {
    printf("%s %" PRId64 "\n", name, value);
}

}  // namespace

int settings_command(const std::vector<std::string>& args) {
    std::vector<std::string> files;
    cmdline::OptionParser parser("vutool settings");
    parser.Synopsis("FILE").Description(
        "Reads a settings file with the meter's own reader and prints each field as\n"
        "`name value`, one a line, in file order. The file is never written.");
    parser.Operands("file", 1, 1, &files);
    if (const std::optional<int> status = parser.Handle(args)) {
        return *status;
    }
    const char* path = files.front().c_str();
    BFile file(path, B_READ_ONLY);
    if (file.InitCheck() != B_OK) {
        fprintf(stderr, "vutool: cannot open %s: %s\n", path,
                file.InitCheck() == B_IS_A_DIRECTORY ? "it is a directory" : strerror(errno));
        return cmdline::kExitFailure;
    }
    SettingsRecord r;
    SettingsFileSource source(file);
    switch (ReadSettings(source, r)) {
        case SettingsLoad::kEmpty:
            fprintf(stderr, "vutool: %s is empty: the meter keeps its defaults\n", path);
            break;
        case SettingsLoad::kForeign:
            fprintf(stderr,
                    "vutool: %s is not a meter settings file (first byte is not 'C'): "
                    "the meter keeps its defaults\n",
                    path);
            break;
        case SettingsLoad::kPartial:
            fprintf(stderr,
                    "vutool: %s ends inside the record: the fields from the cut on "
                    "keep their defaults\n",
                    path);
            break;
        case SettingsLoad::kComplete:
            break;
    }
    print_float("window_left", r.window_left);
    print_float("window_top", r.window_top);
    print_float("prefs_left", r.prefs_left);
    print_float("prefs_top", r.prefs_top);
    print_float("rise_rate", r.rise_rate);
    print_float("fall_rate", r.fall_rate);
    print_int("redraw_interval", r.redraw_interval);
    print_int("lock_rates", r.lock_rates);
    print_int("default_front", r.default_front);
    print_int("default_back", r.default_back);
    print_int("white_transparent", r.white_transparent);
    printf("back_entry %s\n", r.back_path.c_str());
    printf("front_entry %s\n", r.front_path.c_str());
    print_int("damping", r.damping);
    print_float("gain", r.gain);
    print_int("needle_red", r.needle_red);
    print_int("needle_green", r.needle_green);
    print_int("needle_blue", r.needle_blue);
    return cmdline::kExitOk;
}
