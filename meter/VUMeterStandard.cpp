// VUMeter: the standard meter types' detectors and the peak lamps.
//
// StepStandard runs on the player's audio thread, once a block, from
// NewData: it takes the type, the reference level and the lamp's settings
// from the record, steps the detectors (engine/StandardMeter.h), lights the
// lamps, and publishes the detectors' state for the window's thread, which
// lets the needles fall from it while no audio comes (StandardFall). No
// lock, no allocation, no system call beyond reading the clock.
#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/MeterScale.h"
#include "kernel/OS.h"
#include "meter/VUMeter.h"
#include "prefs/SettingsCodec.h"
#include "prefs/VUPrefs.h"
#include "support/Relaxed.h"

static_assert(int(MeterType::kVu) == METER_VU && int(MeterType::kPpmDin) == METER_PPM_DIN &&
                  int(MeterType::kPpmNordic) == METER_PPM_NORDIC &&
                  int(MeterType::kPpmBbc) == METER_PPM_BBC &&
                  int(MeterType::kPpmEbu) == METER_PPM_EBU && METER_TYPE_CODES == METER_TYPE_COUNT,
              "the record's meter type codes are the engine's");

namespace {

constexpr int32 kLowestRate = 8000;
constexpr int32 kHighestRate = 384000;
// A gap between blocks longer than this is a pause of the player: the
// needles fell meanwhile (as the pulse showed), and the detectors go
// through that silence before the next block.
constexpr bigtime_t kPauseGap = 100000;
constexpr int64 kHeldUntilClicked = std::numeric_limits<int64>::max();

}  // namespace

float standard_needle_position(MeterType type, float ratio) {
    // Below the needle table's first step the needle is drawn at rest: it is
    // at rest, which lets the falling needles come to an end.
    const float position = position_of_ratio(type, ratio);
    return position < 1.0f / 1440.0f ? 0.0f : position;
}

bool VUMeter::LampShown() const {
    if (!meter_prefs) {
        return false;
    }
    MeterSettings settings;
    settings.meter_type = relaxed_load(meter_prefs->meter_type);
    settings.peak_lamp = relaxed_load(meter_prefs->peak_lamp);
    return PeakLampShown(settings);
}

[[gnu::hot]] StandardBlock VUMeter::StepStandard(const short* samples, unsigned int count,
                                                 int32 rate) {
    const VUPrefs& prefs = *meter_prefs;
    const MeterType type = meter_type_from_code(relaxed_load(prefs.meter_type));
    const int reference =
        std::clamp(int(relaxed_load(prefs.reference_dbfs)), REFERENCE_MIN_DBFS, REFERENCE_MAX_DBFS);
    if (rate < kLowestRate || rate > kHighestRate) {
        rate = STANDARD_FALLBACK_RATE;
    }
    fStandard.Configure(type, rate, reference, relaxed_load(prefs.peak_sample));

    const int64 now = real_time_clock_usecs();
    if (fLastBlockClock != 0 && now - fLastBlockClock > kPauseGap) {
        const double seconds = double(now - fLastBlockClock) / 1e6 - double(count) / rate;
        fStandard.Silence(uint64_t(std::max(0.0, seconds) * rate));
    }
    fLastBlockClock = now;

    const bool lamp = LampShown();
    const float threshold = std::pow(10.0f, relaxed_load(prefs.peak_threshold) / 20.0f);
    const StandardBlock block = fStandard.Process(
        samples, count, lamp ? threshold : std::numeric_limits<float>::infinity());
    fPublished.Publish({fStandard, now});

    if (lamp) {
        const int64 until = relaxed_load(prefs.hold_until_clicked)
                                ? kHeldUntilClicked
                                : now + int64(relaxed_load(prefs.hold_ms)) * 1000;
        for (int c = 0; c < 2; ++c) {
            if (block.peak[c] >= threshold) {
                int64 lit = fLampUntil[c].load(std::memory_order_relaxed);
                if (lit < until) {
                    fLampUntil[c].store(until, std::memory_order_relaxed);
                }
            }
        }
    }
    return block;
}

bool VUMeter::StandardFall(float positions[2]) const {
    Published state;
    if (!fPublished.Read(&state) || !is_standard(state.meter.Type())) {
        return false;
    }
    const double rate = state.meter.Rate();
    const double seconds = double(real_time_clock_usecs() - state.clock) / 1e6;
    state.meter.Silence(uint64_t(std::max(0.0, seconds) * rate));
    for (int c = 0; c < 2; ++c) {
        positions[c] = standard_needle_position(state.meter.Type(), state.meter.Reading(c));
    }
    return true;
}

bool VUMeter::LampLit(int channel) const {
    const int64 until = fLampUntil[channel].load(std::memory_order_relaxed);
    return until != 0 && (until == kHeldUntilClicked || real_time_clock_usecs() < until);
}

void VUMeter::PutLampOut(int channel) {
    fLampUntil[channel].store(0, std::memory_order_relaxed);
}
