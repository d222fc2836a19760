// vuplay's meter type options: read from the command line, refused with a
// clear error when wrong, and written into the settings file before the
// add-on reads it, the record's bytes kept.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "TempDir.h"
#include "TextFile.h"
#include "host/CommandLine.h"
#include "prefs/SettingsCodec.h"

namespace {

using namespace std::chrono_literals;

vuplay::ParsedCommandLine parse(std::vector<std::string> words) {
    words.insert(words.begin(), "vuplay");
    std::vector<const char*> argv;
    for (const std::string& w : words) {
        argv.push_back(w.c_str());
    }
    return vuplay::parse_command_line(int(argv.size()), argv.data());
}

TEST(VuplayMeterType, TheOptionsAreReadAndWrongOnesSayWhatIsWrong) {
    const vuplay::ParsedCommandLine good =
        parse({"--meter", "ppm-nordic", "--reference", "-20", "--peak-lamp", "off"});
    ASSERT_EQ(good.result.outcome, cmdline::Outcome::kRun) << good.result.error;
    EXPECT_EQ(good.options.meter.meter_type, METER_PPM_NORDIC);
    EXPECT_EQ(good.options.meter.reference_dbfs, -20);
    EXPECT_EQ(good.options.meter.peak_lamp, false);
    EXPECT_TRUE(parse({}).options.meter.Empty());

    struct Case {
        std::vector<std::string> words;
        const char* message;
    };
    const Case bad[] = {
        {{"--meter", "ppm"}, "must be classic, vu, ppm-din, ppm-nordic, ppm-bbc or ppm-ebu"},
        {{"--meter", "VU"}, "must be classic"},
        {{"--reference", "-25"}, "dBFS from -24 to -8"},
        {{"--reference", "-7"}, "dBFS from -24 to -8"},
        {{"--reference", "-18.5"}, "dBFS from -24 to -8"},
        {{"--peak-lamp", "yes"}, "must be on or off"},
    };
    for (const Case& c : bad) {
        const vuplay::ParsedCommandLine parsed = parse(c.words);
        EXPECT_EQ(parsed.result.outcome, cmdline::Outcome::kUsageError) << c.words[1];
        EXPECT_NE(parsed.result.error.find(c.message), std::string::npos) << parsed.result.error;
    }
}

TEST(VuplayMeterType, TheMeterStartsWithTheTypeAskedForAndKeepsTheRecord) {
    TempDir dir;
    SettingsRecord record;
    record.damping = 7;
    record.needle_red = 90;
    const std::string old_record = EncodeSettings(record);
    std::filesystem::create_directory(dir.File("settings"));
    const std::string file = dir.File("settings/vis_VU Meter Preferences");
    std::ofstream(file, std::ios::binary) << old_record;

    RunningProgram program(
        {VUPLAY_PATH, "--headless", "--no-audio", "--seconds", "0.3", "--settings-dir",
         dir.File("settings"), "--meter", "ppm-bbc", "--reference", "-20"},
        {}, dir.File("stderr"));
    ASSERT_TRUE(program.Started());
    ASSERT_EQ(program.Wait(20s), 0) << read_text(dir.File("stderr"));

    const std::string saved = read_text(file);
    ASSERT_EQ(saved.size(), old_record.size() + METER_BLOCK_SIZE);
    EXPECT_EQ(saved.substr(0, old_record.size()), old_record) << "the record as it was";
    EXPECT_EQ(ClassifySettingsFile(saved.data(), saved.size()), SettingsFileShape::kRecordAndBlock);
    SettingsBytesSource source(saved.data(), saved.size());
    SettingsRecord read;
    ASSERT_EQ(ReadSettings(source, read), SettingsLoad::kComplete);
    MeterSettings meter;
    ASSERT_EQ(ReadMeterSettings(source, meter), MeterSettingsLoad::kLoaded);
    EXPECT_EQ(meter.meter_type, METER_PPM_BBC);
    EXPECT_EQ(meter.reference_dbfs, -20);
}

}  // namespace
