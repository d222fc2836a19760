#include "engine/StandardMeter.h"

#include <algorithm>
#include <cmath>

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

StandardBlock StandardMeter::Process(const int16_t* samples, uint32_t frames) {
    StandardBlock block = {{0, 0}, {0, 0}};
    bool first = true;
    while (frames > 0) {
        const uint32_t n = std::min(frames, DETECTOR_MAX_FRAMES);
        alignas(32) float left[DETECTOR_MAX_FRAMES], right[DETECTOR_MAX_FRAMES];
        alignas(32) float peak_left[TRUE_PEAK_PHASES * DETECTOR_MAX_FRAMES];
        alignas(32) float peak_right[TRUE_PEAK_PHASES * DETECTOR_MAX_FRAMES];
        split_channels(samples, n, left, right);
        const bool true_peaks = is_ppm(fType) || !fSamplePeak;
        if (true_peaks) {
            fTruePeak.Run(0, left, n, peak_left);
            fTruePeak.Run(1, right, n, peak_right);
        }
        float highest[2] = {0, 0};
        if (fType == MeterType::kVu) {
            fVu.Process(left, right, n, highest);
        } else if (is_ppm(fType)) {
            fPpm.Process(peak_left, peak_right, n, highest);
        }
        const float peaks[2] = {fSamplePeak ? largest_magnitude(left, n)
                                            : largest_magnitude(peak_left, TRUE_PEAK_PHASES * n),
                                fSamplePeak ? largest_magnitude(right, n)
                                            : largest_magnitude(peak_right, TRUE_PEAK_PHASES * n)};
        for (int c = 0; c < 2; ++c) {
            block.highest[c] = first ? highest[c] : std::max(block.highest[c], highest[c]);
            block.peak[c] = std::max(block.peak[c], peaks[c]);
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
