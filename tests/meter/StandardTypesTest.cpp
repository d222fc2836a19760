// The standard meter types in the meter window, on a driven clock: every
// printed mark lies on the needle a steady sine at its reading draws, a
// frame shows each needle's highest reading since the frame before, the
// needles fall as the instrument returns when the audio stops, and the peak
// lamps light, hold, go out and answer a click.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "drawing/DialPainter.h"
#include "drawing/NeedleGeometry.h"
#include "drawing/SmoothLine.h"
#include "engine/MeterScale.h"
#include "kernel/Clock.h"
#include "kernel/OS.h"
#include "meter/StandardDials.h"
#include "prefs/SettingsCodec.h"
#include "tests/meter/MeterFixture.h"

namespace {

using namespace meter_test;

constexpr bigtime_t kStart = 1'000'000'000;
constexpr int kRate = 48000;
constexpr double kBlockSeconds = 1024.0 / kRate;

class StandardTypes : public testing::Test {
protected:
    void SetUp() override {
        platform_clock::UseManualClock(kStart);
        reset_addon_state();
    }
    void TearDown() override {
        meter.Close();
        platform_clock::UseRealClock();
    }
    void Open(MeterType type) {
        relaxed_store(meter.prefs->meter_type, uint8(type));
        meter.Open(false);  // the test's thread plays the window's too
    }
    // Blocks of a 1 kHz sine `level` dB above the reference (-18 dBFS), or of
    // silence, as Render hands them on, the clock moving a block's time.
    void Play(double level_db, int blocks, double amplitude_scale = 1.0) {
        const double amplitude =
            std::isinf(level_db) ? 0
                                 : 32767 * std::pow(10.0, (level_db - 18) / 20) * amplitude_scale;
        std::vector<int16> samples(2048);
        for (int b = 0; b < blocks; ++b) {
            for (int i = 0; i < 1024; ++i) {
                const double t = double(fFrame + i) / kRate;
                samples[2 * i] = samples[2 * i + 1] =
                    int16(std::lround(amplitude * std::sin(2 * M_PI * 1000 * t)));
            }
            fFrame += 1024;
            platform_clock::Advance(bigtime_t(kBlockSeconds * 1e6));
            meter.window->NewData(samples.data(), 1024, kRate);
        }
    }
    float Left() const { return relaxed_load(meter.view->left_pos); }

    MeterWindow meter;
    int64 fFrame = 0;
};

double darkness(uint32 p) {
    const double grey = ((p & 0xff) + ((p >> 8) & 0xff) + ((p >> 16) & 0xff)) / 3.0;
    return std::max(0.0, 200.0 - grey);
}

// The needle's centre line as drawn, x = a + b y, fitted through the
// darkness-weighted centre of each of its rows (the left half).
struct Line {
    double a, b;
};
Line needle_line(const std::vector<uint32>& pixels, int top, int bottom) {
    double n = 0, sy = 0, sx = 0, syy = 0, sxy = 0;
    for (int y = top; y <= bottom; ++y) {
        double w = 0, c = 0;
        for (int x = 0; x < 150; ++x) {
            w += darkness(pixels[y * 300 + x]);
            c += darkness(pixels[y * 300 + x]) * (x + 0.5);
        }
        if (w > 0) {
            const double cy = y + 0.5, cx = c / w;
            n += 1, sy += cy, sx += cx, syy += cy * cy, sxy += cy * cx;
        }
    }
    const double b = (n * sxy - sy * sx) / (n * syy - sy * sy);
    return {(sx - b * sy) / n, b};
}

// The darkness-weighted centre of a tick: the dial's dark pixels between
// two radii about the left pivot, within 1.2 degrees of `angle`.
BPoint tick_centre(const std::vector<uint32>& pixels, double inner, double outer, double angle) {
    double sx = 0, sy = 0, w = 0;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 150; ++x) {
            const double dx = x + 0.5 - DIAL_PIVOT_X[0], dy = DIAL_PIVOT_Y - (y + 0.5);
            const double r = std::hypot(dx, dy);
            if (r < inner || r > outer ||
                std::fabs(std::atan2(dy, dx) * 180 / M_PI - angle) > 1.2) {
                continue;
            }
            const double d = darkness(pixels[y * 300 + x]);
            sx += d * (x + 0.5), sy += d * (y + 0.5), w += d;
        }
    }
    return BPoint(float(sx / w), float(sy / w));
}

TEST_F(StandardTypes, EveryPrintedMarkLiesOnTheNeedleASteadySineAtItsReadingDraws) {
    fill_needle_tables();
    for (int t = 1; t < METER_TYPE_COUNT; ++t) {
        const MeterType type = MeterType(t);
        SCOPED_TRACE(meter_type_label(type));
        // The dial without its red zone, whose colour would weigh in.
        DialFace face = standard_dial_face(type);
        face.red_to = face.red_from;
        std::vector<uint32> dial(300 * 100);
        paint_dial_face(face, {dial.data(), 300, 100, 300, 1.0f});
        for (const ScaleMark& mark : meter_scale(type).marks) {
            const double level = level_of_reading(type, mark.reading);
            if (level - 18 > -1) {
                continue;  // above full scale at this reference
            }
            meter.Close();
            reset_addon_state();
            Open(type);
            Play(level, 3 * kRate / 1024);  // three seconds: steady
            const float position = Left();

            std::vector<uint32> needle(300 * 100, 0xffffffffu);
            const NeedleTip tip = left_needle_tip(needle_index(position));
            smooth_line(needle.data(), LEFT_PIVOT_X, PIVOT_Y, tip.x, tip.y, make_color(0, 0, 0));
            const Line line = needle_line(needle, tip.y + 2, PIVOT_Y - 4);
            const double angle =
                std::atan2(PIVOT_Y - double(tip.y), double(tip.x) - LEFT_PIVOT_X) * 180 / M_PI;
            // The tick's outer part, beyond the scale's line, where the
            // needle's line would run on: the needle passes through it, to
            // within a pixel there, its tip's own step (a reading a few
            // thousandths of a dB from the mark can fall on the next
            // table entry, and a whole tip pixel on).
            const BPoint centre = tick_centre(dial, 81.5, 84.5, angle);
            const double off = (centre.x - (line.a + line.b * centre.y)) / std::hypot(1.0, line.b);
            EXPECT_NEAR(off, 0.0, 1.0) << "mark " << mark.reading << " at position " << position
                                       << ", pixels off the line";
        }
    }
}

TEST_F(StandardTypes, AFrameShowsTheHighestReadingSinceTheFrameBefore) {
    Open(MeterType::kPpmEbu);
    relaxed_store(meter.prefs->redraw_interval, 3);
    ballistics().redraw_count.store(0);
    // A block of tone, then silence: the reading peaks early in the second
    // block (the interpolator's few samples of delay), then returns.
    Play(0, 1);
    Play(-INFINITY, 1);
    const float peak = Left();
    Play(-INFINITY, 1);  // the third block: this frame shows the peak
    EXPECT_EQ(Left(), peak) << "held within the frame";
    Play(-INFINITY, 1);  // the next frame starts afresh, lower
    EXPECT_LT(Left(), peak);
}

TEST_F(StandardTypes, WithoutAudioTheNeedlesReturnAsTheInstrumentDoes) {
    Open(MeterType::kPpmEbu);
    Play(8, 2 * kRate / 1024);  // +8 dB, steady
    const float before = Left();
    EXPECT_NEAR(reading_of_position(MeterType::kPpmEbu, before), 8, 0.1);
    meter.view->Pulse();  // counts the blocks
    platform_clock::Advance(1'000'000);
    meter.view->Pulse();
    meter.view->Pulse();  // the second idle pulse: falling, one second on
    // Type II returns 24 dB in 2.8 s.
    EXPECT_NEAR(reading_of_position(MeterType::kPpmEbu, Left()), 8 - 24 / 2.8, 0.2);
}

TEST_F(StandardTypes, ThePeakLampLightsOnTheTruePeakHoldsAndGoesOutOrIsPutOut) {
    Open(MeterType::kVu);
    ASSERT_TRUE(meter.window->LampShown());
    Play(0, 4);  // the reference, far below -1 dBTP
    EXPECT_FALSE(meter.window->LampLit(0));
    // 17.5 dB above the reference: a crest at -0.5 dBFS.
    Play(17.5, 1);
    EXPECT_TRUE(meter.window->LampLit(0));
    EXPECT_TRUE(meter.window->LampLit(1));
    Play(0, int(1.8 / kBlockSeconds));
    EXPECT_TRUE(meter.window->LampLit(0)) << "held for two seconds";
    Play(0, int(0.3 / kBlockSeconds));
    EXPECT_FALSE(meter.window->LampLit(0)) << "out after them";

    relaxed_store(meter.prefs->hold_until_clicked, true);
    Play(17.5, 1);
    platform_clock::Advance(60'000'000);
    EXPECT_TRUE(meter.window->LampLit(0)) << "held until clicked";
    meter.window->PutLampOut(0);
    EXPECT_FALSE(meter.window->LampLit(0));
    EXPECT_TRUE(meter.window->LampLit(1)) << "each lamp is put out by its own click";
}

TEST_F(StandardTypes, TheLampsArePaintedOnTheDialOnlyWhileShown) {
    Open(MeterType::kClassic);
    EXPECT_EQ(meter.view->lamp_backgrounds[0], nullptr) << "Classic's frame is as before";
    relaxed_store(meter.prefs->peak_lamp, PEAK_LAMP_ON);
    meter.view->SetUpBitmaps(false, true);
    ASSERT_NE(meter.view->lamp_backgrounds[3], nullptr);
    const LampPlace& lamp = PEAK_LAMP_PLACES[0];
    const uint32 out = word_at(meter.view->lamp_backgrounds[0], int(lamp.x), int(lamp.y));
    const uint32 lit = word_at(meter.view->lamp_backgrounds[1], int(lamp.x), int(lamp.y));
    EXPECT_NE(out, lit);
    EXPECT_GT((lit >> 16) & 0xff, 200u) << "lit red";
    EXPECT_TRUE(on_peak_lamp(0, lamp.x, lamp.y));
    EXPECT_FALSE(on_peak_lamp(0, lamp.x - 20, lamp.y));
}

// The audio thread steps the detectors and lights the lamps while the
// window's thread reads the published state and the lamps: no lock, and no
// race (the TSan build runs this).
TEST_F(StandardTypes, TheAudioAndWindowThreadsShareTheDetectorsStateWithoutARace) {
    platform_clock::UseRealClock();
    Open(MeterType::kPpmBbc);
    std::atomic<bool> playing{true};
    std::thread audio([&] {
        std::vector<int16> loud(2048);
        for (int i = 0; i < 1024; ++i) {
            loud[2 * i] = loud[2 * i + 1] = int16(32000 * std::sin(0.3 * i));
        }
        for (int b = 0; b < 400 && playing.load(); ++b) {
            meter.window->NewData(loud.data(), 1024, kRate);
        }
        playing.store(false);
    });
    int falls = 0;
    while (playing.load()) {
        float positions[2];
        falls += meter.window->StandardFall(positions) ? 1 : 0;
        meter.window->LampLit(0);
        meter.window->PutLampOut(1);
    }
    audio.join();
    EXPECT_GT(falls, 0);
    float positions[2];
    ASSERT_TRUE(meter.window->StandardFall(positions));
    EXPECT_GT(positions[0], 0.5f) << "a loud tone reads high";
}

}  // namespace
