// The standard meter types against the standards' own figures: the step
// response and tone bursts of every type (one table, kept here apart from
// the meter's code, so that a wrong figure in either shows), a steady sine
// at every printed mark, the scales' shapes, and the true peak between the
// samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/Conformance.h"
#include "engine/MeterScale.h"
#include "engine/MeterType.h"
#include "engine/QuasiPeak.h"
#include "engine/StandardMeter.h"
#include "engine/TruePeak.h"

namespace {

struct Required {
    MeterType type;
    const char* what;
    double low;
    double high;
};

// IEC 60268-17 (VU); EBU Tech 3205 table 2 (Type II bursts, return 24 dB in
// 2.8 +- 0.3 s); IEC 60268-10 Type I (5 ms burst -2 dB), DIN 45406 (10 ms
// burst -1 dB, 20 dB in 1.5 s), Nordic N9 (20 dB in 1.7 s).
const Required kRequired[] = {
    {MeterType::kVu, "step on: rise to 99 %", 270, 330},
    {MeterType::kVu, "step on: overshoot", 1.0, 1.5},
    {MeterType::kVu, "step off: fall to 1 %", 270, 330},
    {MeterType::kVu, "steady sine at the reference", -0.05, 0.05},
    {MeterType::kPpmDin, "5 kHz burst of 10 ms", -1.5, -0.5},
    {MeterType::kPpmDin, "5 kHz burst of 5 ms", -2.5, -1.5},
    {MeterType::kPpmDin, "step off: return by 20 dB", 1.2, 1.8},
    {MeterType::kPpmNordic, "5 kHz burst of 10 ms", -1.5, -0.5},
    {MeterType::kPpmNordic, "5 kHz burst of 5 ms", -2.5, -1.5},
    {MeterType::kPpmNordic, "step off: return by 20 dB", 1.4, 2.0},
    {MeterType::kPpmBbc, "5 kHz burst of 10 ms", -2.5, -1.5},
    {MeterType::kPpmBbc, "5 kHz burst of 5 ms", -4.75, -3.25},
    {MeterType::kPpmBbc, "5 kHz burst of 1.5 ms", -10, -8},
    {MeterType::kPpmBbc, "10 kHz burst of 0.5 ms", -19, -15},
    {MeterType::kPpmBbc, "step off: return by 24 dB", 2.5, 3.1},
    {MeterType::kPpmBbc, "step on: overswing", 0, 0.5},
    {MeterType::kPpmEbu, "5 kHz burst of 10 ms", -2.5, -1.5},
    {MeterType::kPpmEbu, "5 kHz burst of 5 ms", -4.75, -3.25},
    {MeterType::kPpmEbu, "5 kHz burst of 1.5 ms", -10, -8},
    {MeterType::kPpmEbu, "10 kHz burst of 0.5 ms", -19, -15},
    {MeterType::kPpmEbu, "step off: return by 24 dB", 2.5, 3.1},
    {MeterType::kPpmEbu, "step on: overswing", 0, 0.5},
};

const ConformanceFigure* find(const std::vector<ConformanceFigure>& figures, const char* what) {
    for (const ConformanceFigure& f : figures) {
        if (f.what == what) {
            return &f;
        }
    }
    return nullptr;
}

}  // namespace

TEST(StandardMeter, EveryTypeMeetsTheStandardsStepAndBurstFiguresAtTheCommonRates) {
    for (double rate : {44100.0, 96000.0}) {
        for (int t = 1; t < METER_TYPE_COUNT; ++t) {
            const MeterType type = MeterType(t);
            SCOPED_TRACE(std::string(meter_type_label(type)) + " at " + std::to_string(rate));
            const std::vector<ConformanceFigure> figures = measure_conformance(type, rate, -18);
            for (const Required& r : kRequired) {
                if (r.type != type) {
                    continue;
                }
                const ConformanceFigure* f = find(figures, r.what);
                ASSERT_NE(f, nullptr) << r.what;
                EXPECT_GE(f->measured, r.low) << r.what;
                EXPECT_LE(f->measured, r.high) << r.what;
                EXPECT_TRUE(f->Passes()) << r.what;
            }
            // Every printed mark: a steady sine at its reading reads it.
            int marks = 0;
            for (const ConformanceFigure& f : figures) {
                if (f.what.rfind("steady sine at the mark", 0) == 0) {
                    ++marks;
                    EXPECT_NEAR(f.measured, f.nominal, type == MeterType::kPpmBbc ? 0.03 : 0.1)
                        << f.what;
                }
            }
            EXPECT_EQ(marks, int(meter_scale(type).marks.size()));
        }
    }
}

TEST(StandardMeter, TheReferenceLevelMovesWhatReadsTheAlignmentMark) {
    for (int reference : {-24, -18, -8}) {
        const std::vector<ConformanceFigure> figures =
            measure_conformance(MeterType::kVu, 48000, reference);
        const ConformanceFigure* f = find(figures, "steady sine at the reference");
        ASSERT_NE(f, nullptr);
        EXPECT_NEAR(f->measured, 0.0, 0.05) << reference;
    }
}

TEST(MeterScale, ReadingsLieWhereTheScalesPutThem) {
    struct Case {
        MeterType type;
        float reading;
        float position;
    };
    const Case cases[] = {
        // VU: p = 10^((VU - 3) / 20): 0 VU at 70.8 % of the arc.
        {MeterType::kVu, -20, 0.0708f},    {MeterType::kVu, 0, 0.7079f},
        {MeterType::kVu, 3, 1.0f},         {MeterType::kVu, 6, 1.0f},
        {MeterType::kPpmDin, -50, 0.05f},  {MeterType::kPpmDin, 0, 0.8335f},
        {MeterType::kPpmDin, 5, 0.95f},    {MeterType::kPpmEbu, 0, 0.5f},
        {MeterType::kPpmBbc, 4, 0.5f},     {MeterType::kPpmNordic, -36, 0.05f},
        {MeterType::kPpmNordic, 0, 0.77f}, {MeterType::kPpmNordic, 9, 0.95f},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(position_of_reading(c.type, c.reading), c.position, 1e-3)
            << meter_type_label(c.type) << " " << c.reading;
    }
    for (int t = 1; t < METER_TYPE_COUNT; ++t) {
        const MeterType type = MeterType(t);
        for (const ScaleMark& mark : meter_scale(type).marks) {
            const float p = position_of_reading(type, mark.reading);
            EXPECT_NEAR(reading_of_position(type, p), mark.reading, 1e-3)
                << meter_type_label(type) << " " << mark.reading;
        }
    }
    // The alignment marks: the reference sine's level, 0 dB.
    EXPECT_EQ(reading_of_level(MeterType::kPpmDin, 0), -9);
    EXPECT_EQ(reading_of_level(MeterType::kPpmBbc, 0), 4);
    EXPECT_EQ(reading_of_level(MeterType::kPpmBbc, 8), 6);
    EXPECT_EQ(reading_of_level(MeterType::kPpmBbc, -14), 1);
    EXPECT_EQ(level_of_reading(MeterType::kPpmBbc, 1), -14);
    EXPECT_EQ(position_of_ratio(MeterType::kVu, 0), 0);
}

TEST(MeterType, TheCommandLineNamesAreTheOnesListed) {
    for (int t = 0; t < METER_TYPE_COUNT; ++t) {
        EXPECT_EQ(meter_type_from_option(meter_type_option(MeterType(t))), MeterType(t));
    }
    EXPECT_EQ(meter_type_from_option("ppm-ebu"), MeterType::kPpmEbu);
    EXPECT_FALSE(meter_type_from_option("ppm"));
    EXPECT_FALSE(meter_type_from_option("VU"));
    EXPECT_EQ(meter_type_from_code(9), MeterType::kClassic);
}

// A quarter-rate sine whose samples fall 45 degrees from its crests: the
// samples reach 0.707 of the amplitude, the true peak the amplitude.
TEST(TruePeak, FindsTheCrestBetweenTheSamples) {
    StandardMeter meter;
    meter.Configure(MeterType::kVu, 48000, -18, false);
    std::vector<int16_t> block(2 * 1024);
    const double amplitude = 0.5;
    for (int i = 0; i < 1024; ++i) {
        const int16_t s =
            int16_t(std::lround(32767 * amplitude * std::sin(M_PI / 2 * i + M_PI / 4)));
        block[2 * i] = block[2 * i + 1] = s;
    }
    const StandardBlock truly = meter.Process(block.data(), 1024);
    EXPECT_NEAR(20 * std::log10(truly.peak[0] / amplitude), 0.0, 0.2);
    StandardMeter sampled;
    sampled.Configure(MeterType::kVu, 48000, -18, true);
    const StandardBlock samples = sampled.Process(block.data(), 1024);
    EXPECT_NEAR(samples.peak[0], amplitude * std::sqrt(0.5), 1e-3);
}

// The needles' state does not depend on how the samples were cut into
// blocks, and silence stepped at once is silence fed sample by sample.
TEST(StandardMeter, BlocksOfAnySizeAndSilenceGiveTheSameNeedles) {
    for (MeterType type : {MeterType::kVu, MeterType::kPpmBbc}) {
        std::vector<int16_t> tone(2 * 4800);
        for (int i = 0; i < 4800; ++i) {
            tone[2 * i] = int16_t(8000 * std::sin(2 * M_PI * 440 * i / 48000.0));
            tone[2 * i + 1] = int16_t(3000 * std::sin(2 * M_PI * 1000 * i / 48000.0));
        }
        StandardMeter whole, cut;
        whole.Configure(type, 48000, -18, false);
        cut.Configure(type, 48000, -18, false);
        whole.Process(tone.data(), 4800);
        for (int done = 0; done < 4800;) {
            const int n = std::min(4800 - done, 37 + done % 700);
            cut.Process(tone.data() + 2 * done, uint32_t(n));
            done += n;
        }
        std::vector<int16_t> silence(2 * 1000, 0);
        whole.Process(silence.data(), 1000);
        cut.Silence(1000);
        for (int c = 0; c < 2; ++c) {
            EXPECT_NEAR(cut.Reading(c), whole.Reading(c), 1e-4 * whole.Reading(c))
                << meter_type_label(type) << " channel " << c;
        }
    }
}

// Told the lamp's threshold, the detectors skip the oversampling where no
// peak can reach it: the lamp decides as it would with every peak exact,
// for peaks between the samples just below, at and above the threshold.
TEST(TruePeak, TheLampDecidesAsWithEveryPeakExactWhereTheOversamplingIsSkipped) {
    const float threshold = std::pow(10.0f, -1.0f / 20.0f);
    for (MeterType type : {MeterType::kClassic, MeterType::kVu, MeterType::kPpmEbu}) {
        for (double db : {-9.0, -1.3, -1.1, -0.9, -0.5}) {
            std::vector<int16_t> block(2 * 1024, 0);
            const double amplitude = std::pow(10.0, db / 20);
            for (int i = 600; i < 700; ++i) {  // a burst between the samples' crests
                block[2 * i] =
                    int16_t(std::lround(32767 * amplitude * std::sin(M_PI / 2 * i + M_PI / 4)));
            }
            StandardMeter exact, told;
            exact.Configure(type, 48000, -18, false);
            told.Configure(type, 48000, -18, false);
            const StandardBlock all = exact.Process(block.data(), 1024, 0);
            const StandardBlock some = told.Process(block.data(), 1024, threshold);
            EXPECT_EQ(all.peak[0] >= threshold, some.peak[0] >= threshold)
                << meter_type_label(type) << " " << db << " dB";
            EXPECT_EQ(some.peak[1], 0.0f) << "a silent channel";
            EXPECT_EQ(all.highest[0], some.highest[0]) << meter_type_label(type);
        }
    }
}

namespace {

// Signals the fast paths meet: a loud tone with a high partial (short
// crests), a quiet one, bursts of noise and a full-scale tone at half the
// rate, 8 blocks of 1024 samples each.
std::vector<float> test_signal(int which) {
    std::vector<float> x(8 * 1024);
    uint32_t seed = 12345;
    for (size_t i = 0; i < x.size(); ++i) {
        const double t = double(i);
        seed = seed * 1664525u + 1013904223u;
        const double noise = double(int32_t(seed)) / 2147483648.0;
        switch (which) {
            case 0:
                x[i] = float(0.6 * std::sin(0.06 * t) + 0.09 * std::sin(1.4 * t));
                break;
            case 1:
                x[i] = float(0.012 * std::sin(0.04 * t) + 0.002 * std::sin(2.6 * t));
                break;
            case 2:
                x[i] = float((i / 700) % 2 == 0 ? 0.7 * noise : 0.0);
                break;
            default:
                x[i] = (i / 2) % 2 == 0 ? 1.0f : -1.0f;
        }
    }
    return x;
}

}  // namespace

// The interpolator as the vectorised code runs it (folded, its phases put
// back in time order, and the largest alone) against its 48 taps summed as
// the Recommendation writes them.
TEST(TruePeak, TheFilterIsTheRecommendationsFortyEightTaps) {
    for (int which = 0; which < 4; ++which) {
        const std::vector<float> x = test_signal(which);
        TruePeak filter;
        std::vector<float> window(TRUE_PEAK_HISTORY + 1024), out(TRUE_PEAK_PHASES * 1024);
        std::vector<double> past(TRUE_PEAK_HISTORY, 0.0);
        for (size_t b = 0; b < x.size() / 1024; ++b) {
            filter.Window(0, x.data() + 1024 * b, 1024, window.data());
            TruePeak::Filter(window.data(), 0, 1024, out.data());
            float largest = 0;
            for (uint32_t i = 0; i < 1024; ++i) {
                for (int p = 0; p < TRUE_PEAK_PHASES; ++p) {
                    double y = 0;
                    for (int k = 0; k < TRUE_PEAK_TAPS; ++k) {
                        const int64_t n = int64_t(1024 * b + i) - k;
                        y += double(TRUE_PEAK_FILTER[p][k]) * (n >= 0 ? double(x[size_t(n)]) : 0.0);
                    }
                    ASSERT_NEAR(out[TRUE_PEAK_PHASES * i + uint32_t(p)], std::fabs(y), 2e-6)
                        << "signal " << which << " sample " << 1024 * b + i << " phase " << p;
                    largest = std::max(largest, float(std::fabs(y)));
                }
            }
            EXPECT_NEAR(TruePeak::Largest(window.data(), 0, 1024), largest, 2e-6) << which;
            filter.Keep(0, window.data(), 1024);
        }
    }
}

// The programme meter's stages, a sample's four steps at a time where they
// charge, read what every oversampled step taken in turn reads:
// z = d max(z, z + k (u - z)) for each stage, the needle their mean (to
// the float readings' rounding).
TEST(QuasiPeak, ReadsAsEveryOversampledStepTakenInTurn) {
    const QuasiPeakBallistics& b = quasi_peak_ballistics(MeterType::kPpmEbu);
    const double steps = TRUE_PEAK_PHASES * 48000.0;
    const double k[2] = {1 - std::exp(-1000 / (b.fast_ms * steps)),
                         1 - std::exp(-1000 / (b.slow_ms * steps))};
    const double d = std::pow(10.0, -(b.return_db / b.return_s) / (20 * steps));
    for (int which = 0; which < 4; ++which) {
        const std::vector<float> x = test_signal(which);
        QuasiPeak meter;
        meter.Configure(MeterType::kPpmEbu, 48000, 0.125f);
        meter.Reset();
        TruePeak filter;
        std::vector<float> u(TRUE_PEAK_PHASES * 1024);
        double z[2] = {0, 0};
        double scale = 0;  // the meter's reading of z_fast + z_slow = 2
        for (size_t blk = 0; blk < x.size() / 1024; ++blk) {
            filter.Run(0, x.data() + 1024 * blk, 1024, u.data());
            double top = z[0] + z[1];
            for (const float m : u) {
                for (int s = 0; s < 2; ++s) {
                    z[s] = d * std::max(z[s], z[s] + k[s] * (double(m) - z[s]));
                }
                top = std::max(top, z[0] + z[1]);
            }
            float highest[2];
            meter.Process(u.data(), u.data(), 1024, highest);
            if (scale == 0 && z[0] + z[1] > 0) {
                scale = meter.Reading(0) / (z[0] + z[1]);
            }
            EXPECT_NEAR(meter.Reading(0), scale * (z[0] + z[1]), 1e-6 * meter.Reading(0))
                << "signal " << which << " block " << blk;
            EXPECT_NEAR(highest[0], scale * top, 1e-6 * highest[0]) << which << " " << blk;
        }
    }
}
