// vutool render, run as a user runs it, and its videos read back with
// FFmpeg's libraries as a player reads them: each frame is the meter's frame
// for the needles `vutool needles` prints for that time, the streams and the
// frame count are those of the song, the sound is in step with the pictures,
// and a render that cannot be done says why and leaves nothing behind.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "tests/tools/MediaFile.h"
#include "tests/tools/ToolRun.h"
#include "tests/tools/WavFile.h"

namespace {

// An 8-bit RGB picture; empty when the file is not one.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

Picture read_png(const std::string& path) {
    Picture picture;
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded) {
        return picture;
    }
    if (loaded->format->format == SDL_PIXELFORMAT_RGB24) {
        picture.width = loaded->w;
        picture.height = loaded->h;
        const auto* bits = static_cast<const uint8_t*>(loaded->pixels);
        for (int y = 0; y < loaded->h; ++y) {
            picture.rgb.insert(picture.rgb.end(), bits + y * loaded->pitch,
                               bits + y * loaded->pitch + 3 * loaded->w);
        }
    }
    SDL_FreeSurface(loaded);
    return picture;
}

struct Needles {
    long long t;
    std::string left, right;  // as printed: %.9g reads back as the same float
};

std::vector<Needles> parse_needles(const std::string& out) {
    std::vector<Needles> steps;
    std::istringstream in(out);
    Needles step;
    std::string kind, drawn;
    while (in >> step.t >> kind >> step.left >> step.right >> drawn) {
        steps.push_back(step);
    }
    return steps;
}

// How far a decoded picture is from the meter's frame, on average over all
// bytes and over the bytes of the strongly red pixels (the dial's red arc),
// where a wrong colour matrix shows.
struct PictureError {
    double all = 0;
    double red = 0;
};

PictureError picture_error(const std::vector<uint8_t>& decoded, const Picture& frame) {
    PictureError error;
    double red_bytes = 0;
    for (size_t i = 0; i + 2 < frame.rgb.size() && i + 2 < decoded.size(); i += 3) {
        double pixel = 0;
        for (size_t c = 0; c < 3; ++c) {
            pixel += std::abs(int(decoded[i + c]) - int(frame.rgb[i + c]));
        }
        error.all += pixel;
        if (int(frame.rgb[i]) - int(frame.rgb[i + 1]) > 120) {
            error.red += pixel;
            red_bytes += 3;
        }
    }
    error.all /= double(frame.rgb.size());
    error.red = red_bytes > 0 ? error.red / red_bytes : 0;
    return error;
}

std::set<std::string> files_in(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        names.insert(std::filesystem::relative(entry.path(), dir).string());
    }
    return names;
}

// 25600 Hz: a block every 40000 us, so at 25 fps every frame up to the
// last block falls on the microsecond of a block, which it must show. Left
// loud, right quiet: with --damping 1 the levels are steady at once, and at
// --rise 1.5 the right needle reaches its level at the last block.
constexpr int kRate = 25600;
constexpr int kFrames = 5 * 1024;
constexpr const char* kMotion = "--damping 1 --rise 1.5";

class VutoolRender : public testing::Test {
protected:
    void SetUp() override {
        write_wav(dir / "tone.wav", kRate, kFrames, [](int frame, int channel) {
            return channel == 0 ? square(frame, 16384) : square(frame, 1000);
        });
    }
    ToolResult Run(const std::string& args) { return run_vutool(dir.path(), args); }

    // Each of these frames of frames/%02d.png, rendered at 25 fps, is what
    // `vutool frame` with `options` composes for the needles after the
    // last step at or before its time, at width x height.
    // `shown(t, frame)`: whether a step at t microseconds comes at or before
    // the frame's time (by default 25 fps from the song's start).
    void ExpectComposedFrames(
        const std::vector<Needles>& steps, std::initializer_list<int> frames,
        const std::string& options, int width, int height,
        const std::function<bool(long long, int)>& shown = [](long long t, int frame) {
            return t * 25 <= frame * 1000000LL;
        }) {
        for (int frame : frames) {
            SCOPED_TRACE("frame " + std::to_string(frame));
            const Needles* last = nullptr;
            for (const Needles& step : steps) {
                if (shown(step.t, frame)) {
                    last = &step;
                }
            }
            ASSERT_NE(last, nullptr);
            const ToolResult composed = Run("frame --left " + last->left + " --right " +
                                            last->right + " " + options + " -o expected.png -y");
            ASSERT_EQ(composed.status, 0) << composed.err;
            char name[32];
            std::snprintf(name, sizeof name, "frames/%02d.png", frame);
            const Picture picture = read_png(dir / name);
            ASSERT_EQ(picture.width, width);
            ASSERT_EQ(picture.height, height);
            EXPECT_TRUE(picture.rgb == read_png(dir / "expected.png").rgb)
                << "needles at " << last->left << ", " << last->right;
        }
    }

    TempDir dir;
};

TEST_F(VutoolRender, EachFrameIsTheMetersFrameForTheNeedlesAtItsTime) {
    std::filesystem::create_directory(dir / "frames");
    const std::string motion = kMotion;
    const ToolResult rendered =
        Run("render " + motion + " --needle 200,40,0 --fps 25 tone.wav -o 'frames/%02d.png' -y");
    ASSERT_EQ(rendered.status, 0) << rendered.err;
    const ToolResult needles = Run("needles " + motion + " tone.wav");
    ASSERT_EQ(needles.status, 0) << needles.err;
    const std::vector<Needles> steps = parse_needles(needles.out);
    ASSERT_FALSE(steps.empty());

    // The last frame is the first at or after the needles' last step: 17
    // frames at 25 fps for a last step at 633327 us. Nothing else is left.
    ASSERT_EQ(steps.back().t, 633327);
    std::set<std::string> expected_files = {"tone.wav", "frames"};
    for (int i = 0; i <= 16; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "frames/%02d.png", i);
        expected_files.insert(name);
    }
    EXPECT_EQ(files_in(dir.path()), expected_files);

    // Frames 0, 2 and 4 come with blocks 0, 2 and 4; frame 6 after the first
    // fall at 233331 us; frame 16 at rest.
    ExpectComposedFrames(steps, {0, 2, 4, 6, 16}, "--needle 200,40,0", 300, 100);
}

// --scale 2: the frames are those `vutool frame --scale 2` writes.
TEST_F(VutoolRender, ScaledFramesAreTheScaledFramesOfTheMeter) {
    std::filesystem::create_directory(dir / "frames");
    const std::string motion = kMotion;
    const ToolResult rendered =
        Run("render " + motion + " --scale 2 --fps 25 tone.wav -o 'frames/%02d.png' -y");
    ASSERT_EQ(rendered.status, 0) << rendered.err;
    const ToolResult needles = Run("needles " + motion + " tone.wav");
    ASSERT_EQ(needles.status, 0) << needles.err;
    const std::vector<Needles> steps = parse_needles(needles.out);
    ExpectComposedFrames(steps, {4, 16}, "--scale 2", 600, 200);
}

// A part of the song at NTSC's rate: frame i shows the needles at 0.1 s +
// i * 1001 / 30000 s, moved from the song's start (the part runs on past the
// song's end, into the needles' fall), and the video holds the part's
// ceil(0.4 * 30000 / 1001) = 12 frames.
TEST_F(VutoolRender, APartOfTheSongAtAFractionalRateStartsWhereTheMeterStands) {
    std::filesystem::create_directory(dir / "frames");
    const std::string motion = kMotion;
    const ToolResult rendered = Run("render " + motion +
                                    " --start 0.1 --duration 0.4 --fps 30000/1001 tone.wav -o "
                                    "'frames/%02d.png'");
    ASSERT_EQ(rendered.status, 0) << rendered.err;
    EXPECT_NE(rendered.err.find("12 frames, 0.4 s at 29.97 fps"), std::string::npos)
        << rendered.err;
    std::set<std::string> expected_files = {"tone.wav", "frames"};
    for (int i = 0; i < 12; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "frames/%02d.png", i);
        expected_files.insert(name);
    }
    EXPECT_EQ(files_in(dir.path()), expected_files);
    // One frame of a part: said as long as it is, not rounded away.
    const ToolResult one =
        Run("render " + motion + " --start 0.1 --duration 0.04 --fps 25 tone.wav -o 'one/%d.png'");
    std::filesystem::create_directory(dir / "one");
    const ToolResult single =
        Run("render " + motion + " --start 0.1 --duration 0.04 --fps 25 tone.wav -o 'one/%d.png'");
    EXPECT_NE(one.err.find("cannot write into one"), std::string::npos) << one.err;
    EXPECT_NE(single.err.find(": 1 frame, 0.04 s at 25 fps, in "), std::string::npos) << single.err;
    const ToolResult needles = Run("needles " + motion + " tone.wav");
    ASSERT_EQ(needles.status, 0) << needles.err;
    ExpectComposedFrames(parse_needles(needles.out), {0, 3, 11}, "", 300, 100,
                         [](long long t, int frame) {
                             return t * 30000 <= 100000LL * 30000 + frame * 1001000000LL;
                         });
}

TEST_F(VutoolRender, VideosHoldTheSongsStreamsFramesAndSoundInStep) {
    // One second at 44.1 kHz, silent but for a click at 0.5 s: its loudest
    // sample must play 0.5 s after the first frame whatever the format.
    write_wav(dir / "click.wav", 44100, 44100,
              [](int frame, int) { return frame == 22050 ? int16_t(30000) : int16_t(0); });
    const ToolResult needles = Run("needles click.wav");
    ASSERT_EQ(needles.status, 0) << needles.err;
    const long long last_step = parse_needles(needles.out).back().t;
    // The last frame is the first at or after both the sound's end and the
    // last step; at 30 fps.
    const long long end = std::max(last_step, 1000000LL);
    const long long expected_frames = (end * 30 + 999999) / 1000000 + 1;
    // The first block is silent: the first frame shows the needles at rest.
    ASSERT_EQ(Run("frame --left 0 --right 0 -o rest.png").status, 0);
    const Picture rest = read_png(dir / "rest.png");

    struct Case {
        const char* out;
        const char* flags;
        const char* video;
        const char* pixels;
        const char* audio;  // empty: no sound track
        int audio_rate;
    };
    const Case cases[] = {
        {"song.mp4", "", "h264", "yuv420p", "aac", 44100},
        {"song.webm", "", "vp9", "yuv420p", "opus", 48000},
        {"song.mkv", "", "h264", "yuv420p", "flac", 44100},
        {"silent.mp4", "--no-audio", "h264", "yuv420p", "", 0},
        {"song.gif", "", "gif", "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        const ToolResult result = Run(std::string("render ") + c.flags + " click.wav -o " + c.out);
        ASSERT_EQ(result.status, 0) << result.err;
        // Without a terminal, one line at the end.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;

        const MediaFacts facts = probe_media(dir / c.out);
        ASSERT_EQ(facts.error, "");
        const bool sound = *c.audio != '\0';
        ASSERT_EQ(facts.streams.size(), sound ? 2u : 1u);
        const StreamFacts& video = facts.streams[0];
        EXPECT_EQ(video.codec, c.video);
        EXPECT_EQ(video.width, 300);
        EXPECT_EQ(video.height, 100);
        if (*c.pixels) {
            EXPECT_EQ(video.pixels, c.pixels);
        }
        EXPECT_EQ(video.packets, expected_frames);
        EXPECT_NEAR(video.start, 0, 1e-9);
        if (std::string(c.video) != "gif") {  // GIF delays are in hundredths
            EXPECT_NEAR(video.duration, double(expected_frames) / 30, 1e-3);
        }
        int width = 0, height = 0;
        const PictureError error =
            picture_error(decode_picture(dir / c.out, 0, &width, &height), rest);
        EXPECT_LT(error.all, 3.0) << "the pictures are not the meter's";
        EXPECT_LT(error.red, 11.0) << "the colours are off";
        if (!sound) {
            continue;
        }
        const StreamFacts& audio = facts.streams[1];
        EXPECT_EQ(audio.codec, c.audio);
        EXPECT_EQ(audio.channels, 2);
        EXPECT_EQ(audio.sample_rate, c.audio_rate);
        int rate = 0;
        const double click = loudest_sample_time(dir / c.out, &rate);
        EXPECT_EQ(rate, c.audio_rate);
        EXPECT_NEAR(click, 0.5, 1.0 / c.audio_rate) << "the click is out of step";
    }
}

// A part of a song with its sound, at 29.97 fps and a chosen quality: 0.5 s
// from 0.25 s is ceil(0.5 * 30000 / 1001) = 15 frames, and the click at
// 0.5 s into the song plays 0.25 s into the video.
TEST_F(VutoolRender, APartsSoundIsCutWhereItsPicturesAre) {
    write_wav(dir / "click.wav", 44100, 44100,
              [](int frame, int) { return frame == 22050 ? int16_t(30000) : int16_t(0); });
    for (const char* out : {"part.mp4", "part.webm"}) {
        SCOPED_TRACE(out);
        const ToolResult result =
            Run(std::string("render --start 0.25 --duration 0.5 --fps 29.97 --crf 30 click.wav "
                            "-o ") +
                out);
        ASSERT_EQ(result.status, 0) << result.err;
        const MediaFacts facts = probe_media(dir / out);
        ASSERT_EQ(facts.error, "");
        ASSERT_EQ(facts.streams.size(), 2u);
        EXPECT_EQ(facts.streams[0].packets, 15);
        EXPECT_NEAR(facts.streams[0].duration, 15 * 1001.0 / 30000, 1e-3);
        EXPECT_NEAR(facts.streams[1].duration, 0.5, 0.03);
        int rate = 0;
        EXPECT_NEAR(loudest_sample_time(dir / out, &rate), 0.25, 1.0 / rate);
    }
}

// --size: the meter drawn at the largest scale that fits (1000x400 takes
// 3.25: 975x325), centred, the rest black; below 300x100, brought down.
TEST_F(VutoolRender, ASizeTakesTheMeterAtTheLargestScaleThatFitsCentred) {
    std::filesystem::create_directory(dir / "frames");
    std::filesystem::create_directory(dir / "small");
    const std::string motion = kMotion;
    ASSERT_EQ(Run("render " + motion +
                  " --size 1000x400 --duration 0.2 --fps 25 tone.wav -o 'frames/%02d.png'")
                  .status,
              0);
    ASSERT_EQ(Run("render --size 150x50 --duration 0.1 tone.wav -o 'small/%02d.png'").status, 0);
    EXPECT_EQ(read_png(dir / "small/00.png").width, 150);
    EXPECT_EQ(read_png(dir / "small/00.png").height, 50);
    const ToolResult needles = Run("needles " + motion + " tone.wav");
    ASSERT_EQ(needles.status, 0) << needles.err;
    const std::vector<Needles> steps = parse_needles(needles.out);
    const Needles* last = nullptr;
    for (const Needles& step : steps) {
        if (step.t * 25 <= 2 * 1000000LL) {
            last = &step;
        }
    }
    ASSERT_NE(last, nullptr);
    ASSERT_EQ(Run("frame --left " + last->left + " --right " + last->right +
                  " --scale 3.25 -o expected.png")
                  .status,
              0);
    const Picture expected = read_png(dir / "expected.png");
    const Picture shown = read_png(dir / "frames/02.png");
    ASSERT_EQ(expected.width, 975);
    ASSERT_EQ(shown.width, 1000);
    ASSERT_EQ(shown.height, 400);
    int wrong = 0, border = 0;
    for (int y = 0; y < 400; ++y) {
        for (int x = 0; x < 1000; ++x) {
            const uint8_t* got = &shown.rgb[(size_t(y) * 1000 + x) * 3];
            const int mx = x - 12, my = y - 37;
            if (mx < 0 || my < 0 || mx >= 975 || my >= 325) {
                border += got[0] != 0 || got[1] != 0 || got[2] != 0;
                continue;
            }
            wrong += !std::equal(got, got + 3, &expected.rgb[(size_t(my) * 975 + mx) * 3]);
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(border, 0);
}

// --transparent, read back with each format's alpha plane: the dial face's
// white is see-through, the cover's plate opaque, and a needle (at 2x, two
// pixels wide) opaque in its colour at its core.
TEST_F(VutoolRender, TransparentVideosHoldTheFaceAsAlpha) {
    std::filesystem::create_directory(dir / "frames");
    for (const char* out : {"clear.webm", "clear.mov", "frames/%d.png"}) {
        SCOPED_TRACE(out);
        const ToolResult rendered =
            Run(std::string("render --transparent --scale 2 --needle 200,40,0 --duration 0.1 "
                            "tone.wav -o '") +
                out + "'");
        ASSERT_EQ(rendered.status, 0) << rendered.err;
        const std::string file = std::string(out) == "frames/%d.png" ? "frames/0.png" : out;
        int width = 0, height = 0;
        const std::vector<uint8_t> rgba = decode_picture_rgba(dir / file, 0, &width, &height);
        ASSERT_EQ(width, 600);
        ASSERT_EQ(height, 200);
        auto at = [&](int x, int y) { return &rgba[(size_t(y) * 600 + x) * 4]; };
        EXPECT_LE(at(200, 120)[3], 8) << "the face";
        EXPECT_GE(at(4, 100)[3], 247) << "the plate";
        // The left needle at rest, across row 120: its most opaque pixel.
        const uint8_t* core = at(60, 120);
        for (int x = 60; x < 110; ++x) {
            if (at(x, 120)[3] > core[3]) {
                core = at(x, 120);
            }
        }
        EXPECT_GE(core[3], 247);
        EXPECT_NEAR(core[0], 200, 12);
        EXPECT_NEAR(core[1], 40, 12);
        EXPECT_NEAR(core[2], 0, 12);
    }
}

TEST_F(VutoolRender, GifFramesLookLikeTheMetersFrames) {
    const std::string motion = kMotion;
    ASSERT_EQ(Run("render " + motion + " tone.wav -o song.gif").status, 0);
    std::filesystem::create_directory(dir / "png");
    ASSERT_EQ(Run("render " + motion + " tone.wav -o 'png/%d.png'").status, 0);
    for (int frame : {3, 9}) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        int width = 0, height = 0;
        const std::vector<uint8_t> gif = decode_picture(dir / "song.gif", frame, &width, &height);
        const Picture png = read_png(dir / ("png/" + std::to_string(frame) + ".png"));
        ASSERT_EQ(gif.size(), png.rgb.size());
        // 255 colours for the meter's few hundred: every pixel close, most
        // of them exact.
        int worst = 0;
        size_t exact = 0;
        for (size_t i = 0; i < gif.size(); ++i) {
            const int difference = std::abs(int(gif[i]) - int(png.rgb[i]));
            worst = std::max(worst, difference);
            exact += difference == 0;
        }
        EXPECT_LE(worst, 24);
        EXPECT_GT(double(exact) / double(gif.size()), 0.5);
    }
}

TEST_F(VutoolRender, ARenderItCannotDoSaysWhyAndLeavesNothing) {
    dir.Write("notes.txt", {'h', 'i', '\n'});
    write_wav(dir / "empty.wav", 44100, 0, [](int, int) { return int16_t(0); });
    std::filesystem::create_directory(dir / "taken.mp4");
    struct Case {
        const char* args;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"tone.wav -o out.avi", 2, "cannot tell the format of 'out.avi'"},
        {"tone.wav -o 'frames/%d.jpg'", 2, "one %d and .png"},
        {"tone.wav -o 'frames/%d%d.png'", 2, "one %d and .png"},
        {"tone.wav", 2, "-o"},
        {"--fps 0 tone.wav -o out.mp4", 2, "--fps must be a rate from 1 to 120"},
        {"--fps 121 tone.wav -o out.mp4", 2, "--fps must be a rate from 1 to 120"},
        {"--fps 1/2 tone.wav -o out.mp4", 2, "--fps must be a rate from 1 to 120"},
        {"--fps 30000/ tone.wav -o out.mp4", 2, "--fps must be a rate from 1 to 120"},
        {"--start -1 tone.wav -o out.mp4", 2, "--start must be a time"},
        {"--start 1:75 tone.wav -o out.mp4", 2, "--start must be a time"},
        {"--duration 0 tone.wav -o out.mp4", 2, "--duration must be a time above 0"},
        {"--crf 52 tone.wav -o out.mp4", 2, "goes from 0 to 51"},
        {"--crf 20 tone.wav -o out.gif", 2, "--crf is for .mp4, .mkv and .webm"},
        {"--transparent tone.wav -o out.mp4", 2, "--transparent needs a format with alpha"},
        {"--size 640 tone.wav -o out.mp4", 2, "--size must be WxH"},
        {"--size 641x360 tone.wav -o out.mp4", 2, "an even width and height"},
        {"--size 640x360 --scale 2 tone.wav -o out.mp4", 2, "exclude each other"},
        {"--start 0:09 tone.wav -o out.mp4", 1, "--start 9.000 s is past the end of tone.wav"},
        {"--fps 60 tone.wav -o out.gif", 2, "a GIF plays at most 50 frames a second"},
        {"notes.txt -o out.mp4", 1, "notes.txt: not an audio file vuplay can read ("},
        {"empty.wav -o out.mp4", 1, "empty.wav: holds no audio"},
        {"missing.wav -o out.mp4", 1, "missing.wav"},
        {"tone.wav -o nowhere/out.mp4", 1, "cannot write nowhere/out.mp4"},
        {"tone.wav -o notes.txt/out.mp4", 1, "cannot write notes.txt/out.mp4"},
        {"tone.wav -o taken.mp4", 1, "taken.mp4: it is a directory"},
        {"tone.wav -o 'nowhere/%d.png'", 1, "cannot write into nowhere"},
    };
    const std::set<std::string> before = files_in(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const ToolResult result = Run(std::string("render ") + c.args);
        EXPECT_EQ(result.status, c.status);
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        EXPECT_EQ(files_in(dir.path()), before);
    }
}

// A rate the container's sound encoder cannot take is said, and the sound
// resampled to one it takes: there, and as long as the file's.
TEST_F(VutoolRender, ARateTheSoundsEncoderCannotTakeIsSaidAndTheSoundResampled) {
    struct Case {
        const char* out;
        int rate;
        int frames;
        const char* codec;
        int encoded;
        const char* says;
    };
    const Case cases[] = {
        {"one-hertz.mp4", 1, 3, "aac", 7350,
         "AAC cannot take 1 Hz: the sound is resampled to 7350 Hz"},
        {"high.mkv", 768000, 192000, "flac", 655340,
         "FLAC cannot take 768000 Hz: the sound is resampled to 655340 Hz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        write_wav(dir / "odd.wav", c.rate, c.frames,
                  [](int frame, int) { return square(frame, 9000); });
        const ToolResult result = Run(std::string("render --fps 10 -y odd.wav -o ") + c.out);
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_NE(result.err.find(std::string("vutool: ") + c.says + "\n"), std::string::npos)
            << result.err;
        const MediaFacts facts = probe_media(dir / c.out);
        ASSERT_EQ(facts.error, "");
        const auto sound = std::find_if(facts.streams.begin(), facts.streams.end(),
                                        [](const StreamFacts& s) { return s.kind == "audio"; });
        ASSERT_NE(sound, facts.streams.end()) << "the video has its sound";
        EXPECT_EQ(sound->codec, c.codec);
        EXPECT_EQ(sound->sample_rate, c.encoded);
        EXPECT_NEAR(sound->duration, double(c.frames) / c.rate, 0.2);
    }
}

}  // namespace
