#include "tools/vutool/MeterSimulation.h"

#include "engine/Ballistics.h"
#include "engine/LevelDetector.h"
#include "kernel/Clock.h"
#include "meter/VUMeter.h"
#include "meter/VUView.h"
#include "support/Relaxed.h"
#include "tools/vutool/HeadlessMeter.h"

namespace {

// The add-on-wide state as it is when the add-on has just been loaded.
void start_afresh() {
    level_detector() = LevelDetector();
    Ballistics& state = ballistics();
    state.redraw_count.store(0, std::memory_order_relaxed);
    state.idle_pulses.store(0, std::memory_order_relaxed);
    state.clock_started.store(false, std::memory_order_relaxed);
    state.last_clock.store(0, std::memory_order_relaxed);
}

}  // namespace

MeterSimulation::MeterSimulation(HeadlessMeter& meter, vuplay::AudioSource& source)
    : fMeter(meter), fSource(source), fRate(source.SampleRate()) {
    start_afresh();
    // The needles rest, whatever frames were composed with the meter before.
    VUView* view = fMeter.View();
    for (float* field :
         {&view->left_pos, &view->right_pos, &view->left_target, &view->right_target}) {
        relaxed_store(*field, 0.0f);
    }
    relaxed_store(view->blocks_since_pulse, 0);
    platform_clock::UseManualClock(0);
    fPendingFrames = fRate > 0 ? fSource.ReadBlock(fPending) : 0;
}

MeterSimulation::~MeterSimulation() {
    platform_clock::UseRealClock();
}

int64_t MeterSimulation::BlockTime(int64_t block) const {
    return block * vuplay::kBlockFrames * 1000000 / fRate;
}

int64_t MeterSimulation::PulseTime(int64_t pulse) const {
    return pulse * METER_PULSE_RATE;
}

bool MeterSimulation::Done() const {
    if (fPendingFrames > 0) {
        return false;
    }
    const VUView* view = fMeter.View();
    return relaxed_load(view->left_pos) == 0.0f && relaxed_load(view->right_pos) == 0.0f;
}

int64_t MeterSimulation::NextTime() const {
    const int64_t pulse = PulseTime(fPulsesRun + 1);
    if (fPendingFrames > 0) {
        const int64_t block = BlockTime(fBlocksRun);
        return block <= pulse ? block : pulse;
    }
    return pulse;
}

void MeterSimulation::AdvanceClockTo(int64_t time) {
    platform_clock::Advance(time - fClock);
    fClock = time;
}

MeterStep MeterSimulation::Step() {
    VUMeter* window = fMeter.Window();
    VUView* view = fMeter.View();
    MeterStep step{};
    step.time = NextTime();
    AdvanceClockTo(step.time);

    if (fPendingFrames > 0 && step.time == BlockTime(fBlocksRun)) {
        fCurrent = fPending;
        step.kind = MeterStep::Kind::kBlock;
        step.samples = fCurrent.data();
        step.frames = fPendingFrames;
        window->NewData(fCurrent.data(), vuplay::kBlockFrames, fRate);
        // NeedleValues resets the redraw count exactly when it decides to
        // draw; it draws then if the window is visible.
        step.drawn = ballistics().redraw_count.load(std::memory_order_relaxed) == 0 &&
                     relaxed_load(window->meter_visible);
        ++fBlocksRun;
        fFramesRun += fPendingFrames;
        fPendingFrames = fSource.ReadBlock(fPending);
    } else {
        view->Pulse();
        ++fPulsesRun;
        // From the second pulse without a block on, every pulse steps the
        // falling needles and draws them.
        const bool falling = ballistics().idle_pulses.load(std::memory_order_relaxed) >= 2;
        step.kind = falling ? MeterStep::Kind::kFallPulse : MeterStep::Kind::kCountPulse;
        step.drawn = falling;
    }
    step.left = relaxed_load(view->left_pos);
    step.right = relaxed_load(view->right_pos);
    return step;
}
