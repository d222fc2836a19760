// The standard meter types against the standards' own figures: the step
// response and tone bursts of every type (one table, kept here apart from
// the meter's code, so that a wrong figure in either shows), a steady sine
// at every printed mark, the scales' shapes, and the true peak between the
// samples.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/Conformance.h"
#include "engine/MeterScale.h"
#include "engine/MeterType.h"
#include "engine/StandardMeter.h"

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
