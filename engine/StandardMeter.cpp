#include "engine/StandardMeter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/MeterSamples.h"

void StandardMeter::Configure(MeterType type, double rate, int reference_dbfs, bool sample_peak) {
    if (type == fType && rate == fRate && reference_dbfs == fReference &&
        sample_peak == fSamplePeak) {
        return;
    }
    const bool restart = type != fType || reference_dbfs != fReference;
    fType = type;
    fRate = rate;
    fReference = reference_dbfs;
    fSamplePeak = sample_peak;
    const float reference = float(std::pow(10.0, reference_dbfs / 20.0));
    if (type == MeterType::kVu) {
        fVu.Configure(rate, reference);
    } else if (is_ppm(type)) {
        fPpm.Configure(type, rate, reference);
    }
    if (restart) {
        fVu.Reset();
        fPpm.Reset();
        fTruePeak.Reset();
    }
}

// Per channel, run by run (QuasiPeak::RUN samples): a run's oversampled
// magnitudes are no larger than TRUE_PEAK_GAIN_BOUND times the largest
// magnitude of its samples and the filter's 11 before them. Where that
// bound lies below the lamp's threshold and below what the programme
// meter's stages return to over the run, the run changes nothing the
// filter's outputs could tell, and the filter is not run: quiet passages
// and the fall after a peak cost the samples' largest magnitude alone.
StandardBlock StandardMeter::Process(const int16_t* samples, uint32_t frames, float peaks_from) {
    constexpr uint32_t RUN = QuasiPeak::RUN;
    StandardBlock block = {{0, 0}, {0, 0}};
    const bool ppm = is_ppm(fType);
    // The lamp wants true peaks unless it watches sample peaks or is off.
    const bool true_peaks = !fSamplePeak && peaks_from != std::numeric_limits<float>::infinity();
    const bool exact = !(peaks_from > 0);
    bool first = true;
    const bool peaks_wanted = peaks_from != std::numeric_limits<float>::infinity();
    while (frames > 0) {
        const uint32_t n = std::min(frames, DETECTOR_MAX_FRAMES);
        alignas(32) float channels[2][DETECTOR_MAX_FRAMES];
        bool split = false;
        float highest[2] = {0, 0};
        float sample_peak[2] = {0, 0};
        if (fType == MeterType::kVu) {
            // Straight from the 16-bit frames, the sample peaks along.
            int32_t largest[2];
            fVu.Process(samples, n, highest, largest);
            sample_peak[0] = float(largest[0]) / 32767.0f;
            sample_peak[1] = float(largest[1]) / 32767.0f;
        } else if (ppm || peaks_wanted) {
            split_channels(samples, n, channels[0], channels[1]);
            split = true;
            sample_peak[0] = largest_magnitude(channels[0], n);
            sample_peak[1] = largest_magnitude(channels[1], n);
        }
        if (ppm) {
            fPpm.BeginBlock();
        }
        for (int c = 0; c < 2; ++c) {
            float peak = sample_peak[c];
            // Whether the lamp still wants the oversampled peaks.
            const auto lamp_open = [&] { return true_peaks && (exact || peak < peaks_from); };
            if (ppm || lamp_open()) {
                if (!split) {
                    split_channels(samples, n, channels[0], channels[1]);
                    split = true;
                }
                const float* x = channels[c];
                // The whole block at once where nothing in it can count.
                const float block_bound =
                    TRUE_PEAK_GAIN_BOUND * std::max(peak, fTruePeak.KeptLargest(c));
                const bool lamp_idle = !lamp_open() || (!exact && block_bound < peaks_from);
                if (lamp_idle && (!ppm || fPpm.ReturnIfBelow(c, block_bound, n))) {
                    fTruePeak.KeepLast(c, x, n);
                    block.peak[c] = std::max(block.peak[c], peak);
                    if (ppm) {
                        highest[c] = fPpm.Highest(c);
                    }
                    continue;
                }
                alignas(32) float window[TRUE_PEAK_HISTORY + DETECTOR_MAX_FRAMES];
                alignas(32) float magnitudes[TRUE_PEAK_PHASES * RUN];
                fTruePeak.Window(c, x, n, window);
                for (uint32_t from = 0; from < n; from += RUN) {
                    const uint32_t count = std::min(RUN, n - from);
                    const float bound = TRUE_PEAK_GAIN_BOUND *
                                        largest_magnitude(window + from, count + TRUE_PEAK_HISTORY);
                    const bool for_lamp = lamp_open() && (exact || bound >= peaks_from);
                    const bool for_needle = ppm && !fPpm.ReturnIfBelow(c, bound, count);
                    if (!for_lamp && !for_needle) {
                        continue;
                    }
                    if (!for_needle) {
                        peak = std::max(peak, TruePeak::Largest(window, from, count));
                        continue;
                    }
                    TruePeak::Filter(window, from, count, magnitudes);
                    fPpm.Charge(c, magnitudes, count);
                    if (true_peaks) {
                        peak =
                            std::max(peak, largest_magnitude(magnitudes, TRUE_PEAK_PHASES * count));
                    }
                }
                fTruePeak.Keep(c, window, n);
            }
            block.peak[c] = std::max(block.peak[c], peak);
            if (ppm) {
                highest[c] = fPpm.Highest(c);
            }
        }
        for (int c = 0; c < 2; ++c) {
            block.highest[c] = first ? highest[c] : std::max(block.highest[c], highest[c]);
        }
        first = false;
        samples += 2 * n;
        frames -= n;
    }
    return block;
}

void StandardMeter::Silence(uint64_t frames) {
    if (fType == MeterType::kVu) {
        fVu.Silence(frames);
    } else if (is_ppm(fType)) {
        fPpm.Silence(frames);
    }
}

float StandardMeter::Reading(int channel) const {
    if (fType == MeterType::kVu) {
        return fVu.Reading(channel);
    }
    return is_ppm(fType) ? fPpm.Reading(channel) : 0.0f;
}
