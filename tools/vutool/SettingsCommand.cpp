// vutool settings FILE: what the meter's own reader makes of a settings file,
// one `name value` line a field, in file order. The value is the one the meter
// uses; where the file stores another (out of range, not a number), that one
// follows in brackets. The meter settings of the extension block after the
// record follow when the file has one. Read-only.
#include <sys/stat.h>

#include <cerrno>
#include <cinttypes>
#include <cmath>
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

// What a path names that is not a regular file, for the user.
const char* kind_of(const char* path) {
    struct stat st;
    if (stat(path, &st) != 0) {
        return "not a regular file";
    }
    switch (st.st_mode & S_IFMT) {
        case S_IFDIR:
            return "a directory";
        case S_IFIFO:
            return "a FIFO (named pipe)";
        case S_IFCHR:
            return "a character device";
        case S_IFBLK:
            return "a block device";
        case S_IFSOCK:
            return "a socket";
        default:
            return "not a regular file";
    }
}

bool same_bits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void print_float(const char* name, float used, float stored) {
    if (same_bits(used, stored)) {
        printf("%s %.9g\n", name, double(used));
    } else {
        printf("%s %.9g (stored %.9g)\n", name, double(used), double(stored));
    }
}

void print_int(const char* name, int64_t used, int64_t stored) {
    if (used == stored) {
        printf("%s %" PRId64 "\n", name, used);
    } else {
        printf("%s %" PRId64 " (stored %" PRId64 ")\n", name, used, stored);
    }
}

void print_path(const char* name, const std::string& used, const std::string& stored) {
    if (used == stored) {
        printf("%s %s\n", name, used.c_str());
    } else {
        printf("%s %s (stored more than %" PRIu32 " bytes: not a path)\n", name, used.c_str(),
               SettingsLimits::kPathMax);
    }
}

void print_record(const SettingsRecord& used, const SettingsRecord& stored) {
    print_float("window_left", used.window_left, stored.window_left);
    print_float("window_top", used.window_top, stored.window_top);
    print_float("prefs_left", used.prefs_left, stored.prefs_left);
    print_float("prefs_top", used.prefs_top, stored.prefs_top);
    print_float("rise_rate", used.rise_rate, stored.rise_rate);
    print_float("fall_rate", used.fall_rate, stored.fall_rate);
    print_int("redraw_interval", used.redraw_interval, stored.redraw_interval);
    print_int("lock_rates", used.lock_rates, stored.lock_rates);
    print_int("default_front", used.default_front, stored.default_front);
    print_int("default_back", used.default_back, stored.default_back);
    print_int("white_transparent", used.white_transparent, stored.white_transparent);
    print_path("back_entry", used.back_path, stored.back_path);
    print_path("front_entry", used.front_path, stored.front_path);
    print_int("damping", used.damping, stored.damping);
    print_float("gain", used.gain, stored.gain);
    print_int("needle_red", used.needle_red, stored.needle_red);
    print_int("needle_green", used.needle_green, stored.needle_green);
    print_int("needle_blue", used.needle_blue, stored.needle_blue);
}

const char* const kMeterTypeNames[METER_TYPE_CODES] = {"classic",    "vu",      "ppm-din",
                                                       "ppm-nordic", "ppm-bbc", "ppm-ebu"};

void print_meter_settings(const MeterSettings& m) {
    printf("meter_type %s\n", kMeterTypeNames[m.meter_type]);
    printf("reference_dbfs %d\n", int(m.reference_dbfs));
    printf("peak_lamp %s\n",
           m.peak_lamp == PEAK_LAMP_ON ? "on"
           : m.peak_lamp == PEAK_LAMP_OFF
               ? "off"
               : (PeakLampShown(m) ? "on (the type's default)" : "off (the type's default)"));
    printf("peak_detector %s\n", m.peak_sample ? "sample-peak" : "true-peak");
    printf("peak_threshold %.9g\n", double(m.peak_threshold));
    if (m.hold_until_clicked) {
        printf("peak_hold until-clicked\n");
    } else {
        printf("peak_hold %.9g\n", m.hold_ms / 1000.0);
    }
}

}  // namespace

int settings_command(const std::vector<std::string>& args) {
    std::vector<std::string> files;
    cmdline::OptionParser parser("vutool settings");
    parser.Synopsis("FILE").Description(
        "Reads a settings file with the meter's own reader and prints each field as\n"
        "`name value`, one a line, in file order: the value the meter uses, and where\n"
        "the file stores another (out of range, not a number), that one in brackets.\n"
        "The meter settings stored after the record (type, reference level, peak lamp)\n"
        "follow where the file has them. The file is never written.");
    parser.Operands("file", 1, 1, &files);
    if (const std::optional<int> status = parser.Handle(args)) {
        return *status;
    }
    const char* path = files.front().c_str();
    BFile file(path, B_READ_ONLY);
    const status_t opened = file.InitCheck();
    if (opened == B_IS_A_DIRECTORY || opened == B_BAD_TYPE) {
        fprintf(stderr, "vutool: %s is %s, not a settings file\n", path, kind_of(path));
        return cmdline::kExitFailure;
    }
    if (opened != B_OK) {
        fprintf(stderr, "vutool: cannot open %s: %s\n", path, strerror(errno));
        return cmdline::kExitFailure;
    }
    // Judged as the meter judges it: a file it does not take as its own it
    // keeps aside and never reads.
    std::vector<uint8> bytes(kSettingsFileMax + 1);
    const ssize_t got = file.Read(bytes.data(), bytes.size());
    std::string why;
    const SettingsFileShape shape =
        ClassifySettingsFile(bytes.data(), got > 0 ? size_t(got) : 0, &why);
    file.Seek(0, SEEK_SET);
    SettingsRecord stored;
    SettingsFileSource source(file);
    const SettingsLoad load = ReadStoredSettings(source, stored);
    SettingsRecord used = stored;
    ClampSettings(used);
    if (load == SettingsLoad::kEmpty) {
        fprintf(stderr, "vutool: %s is empty: it holds no settings\n", path);
        return cmdline::kExitFailure;
    }
    if (load == SettingsLoad::kForeign) {
        fprintf(stderr, "vutool: %s is not a meter settings file (%s)\n", path, why.c_str());
        return cmdline::kExitFailure;
    }
    print_record(used, stored);
    if (!IsMeterSettingsFile(shape)) {
        fprintf(stderr,
                "vutool: %s is not a meter settings file (%s): the meter keeps it aside "
                "and starts from its defaults\n",
                path, why.c_str());
        return cmdline::kExitFailure;
    }
    if (load == SettingsLoad::kPartial) {
        fprintf(stderr,
                "vutool: %s ends inside the record: the fields from the cut on "
                "keep their defaults\n",
                path);
        return cmdline::kExitFailure;
    }
    MeterSettings meter;
    switch (ReadMeterSettings(source, meter)) {
        case MeterSettingsLoad::kAbsent:
            return cmdline::kExitOk;
        case MeterSettingsLoad::kLoaded:
            print_meter_settings(meter);
            return cmdline::kExitOk;
        case MeterSettingsLoad::kDamaged:
            print_meter_settings(meter);
            fprintf(stderr,
                    "vutool: %s: the meter settings after the record are damaged: the meter "
                    "uses the values shown\n",
                    path);
            return cmdline::kExitFailure;
    }
    return cmdline::kExitFailure;
}
