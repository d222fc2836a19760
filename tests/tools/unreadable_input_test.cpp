// A file of which nothing could be read is a failure for every command that
// reads audio, said the same way: "NAME: holds no audio" for a WAV that is
// a header alone, "NAME: damaged (REASON)" for a FLAC whose frames are
// garbage. vuplay goes on to the next file and says so again at the end.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TempDir.h"
#include "TextFile.h"
#include "tests/tools/ToolRun.h"
#include "tests/tools/WavFile.h"

namespace {

// A FLAC of a second whose header is whole and whose frames are not.
void write_damaged_flac(const std::string& path) {
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 2;
    info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    std::vector<int16_t> samples(16000);
    for (size_t i = 0; i < samples.size(); ++i) {
        samples[i] = int16_t(square(int(i / 2), 9000));
    }
    sf_writef_short(file, samples.data(), 8000);
    sf_close(file);
    std::string bytes = read_text(path);
    const size_t frames = bytes.find("\xff\xf8");
    ASSERT_NE(frames, std::string::npos);
    for (size_t i = frames; i < bytes.size(); ++i) {
        bytes[i] = char(bytes[i] ^ 0x5a);
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(UnreadableInput, EveryCommandFailsOnAFileOfWhichNothingCouldBeRead) {
    TempDir dir;
    write_wav(dir / "empty.wav", 8000, 0, [](int, int) { return int16_t(0); });
    write_wav(dir / "tone.wav", 8000, 4000, [](int f, int) { return square(f, 8000); });
    write_damaged_flac(dir / "damaged.flac");
    const std::string vutool = VUTOOL_PATH;
    const std::string vuplay =
        std::string(VUPLAY_PATH) + " --headless --no-audio --settings-dir settings";
    struct File {
        const char* name;
        const char* says;
    };
    const File files[] = {{"empty.wav", "empty.wav: holds no audio\n"},
                          {"damaged.flac", "damaged.flac: damaged ("}};
    for (const File& file : files) {
        for (const std::string& program :
             {vutool + " levels", vutool + " needles", vutool + " render -y -o out.mp4", vuplay}) {
            SCOPED_TRACE(program + " " + file.name);
            const ToolResult run = run_in_shell(dir.path(), program + " " + file.name);
            EXPECT_EQ(run.status, 1);
            const std::string name = program == vuplay ? "vuplay: " : "vutool: ";
            EXPECT_EQ(count_of(run.err, name + file.says), 1u) << run.err;
            EXPECT_EQ(run.err.find("truncated"), std::string::npos) << run.err;
        }
    }
    // The player goes on past them, and says at the end what it could not read.
    const ToolResult run = run_in_shell(dir.path(), vuplay + " empty.wav tone.wav damaged.flac");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(
        count_of(run.err, "vuplay: 2 of 3 files could not be read: empty.wav, damaged.flac\n"), 1u)
        << run.err;
    EXPECT_EQ(run_in_shell(dir.path(), vuplay + " tone.wav").status, 0);
}

}  // namespace
