// The meter playing a file on a simulated clock: the one definition of time
// that `vutool needles` and `vutool render` share.
//
// The file's blocks (1024 frames of 16-bit stereo, as the player reads them)
// reach the meter at t_k = floor(k * 1024 * 1000000 / rate) microseconds,
// k = 0, 1, ...; the window's pulse comes at t = j * 33333 for j = 1, 2, ...
// When a block and a pulse fall on the same microsecond the block comes
// first. Each block goes through the window's NewData (the level detector,
// then the view's NeedleValues), each pulse through the view's Pulse, with
// the platform's clock reading t: the meter's own code, not a copy of its
// arithmetic. After the last block the pulses go on until both needles are
// at rest.
//
// The add-on-wide state (the detector's ring, the redraw and idle counters,
// the ballistics clock) starts afresh with every simulation, so the first
// step does not move the needles.
//
// Threads: the thread that built the meter runs every step (see
// HeadlessMeter.h). The platform's clock is the manual one while a
// simulation lives, and the real one again after.
#pragma once

#include <cstdint>

#include "host/audio/AudioSource.h"

class HeadlessMeter;

struct MeterStep {
    enum class Kind {
        kBlock,       // a block of the file went through the level detector
        kFallPulse,   // a pulse that ran a ballistics step (the needles fall)
        kCountPulse,  // a pulse that only counted the blocks since the last
    };
    Kind kind;
    int64_t time;  // microseconds from the start of the file
    float left;    // needle positions after the step, 0 to 1
    float right;
    bool drawn;  // the step drew a frame
    // For a block: its samples (1024 stereo frames) and how many of its
    // frames are the file's (the rest of the last block is silence).
    const int16_t* samples;
    int frames;
};

class MeterSimulation {
public:
    // Reads the first block of `source`. Both must outlive the simulation.
    MeterSimulation(HeadlessMeter& meter, vuplay::AudioSource& source);
    ~MeterSimulation();

    MeterSimulation(const MeterSimulation&) = delete;
    MeterSimulation& operator=(const MeterSimulation&) = delete;

    // True when the file had no audio at all.
    bool Empty() const { return fBlocksRun == 0 && fPendingFrames == 0; }
    // True when no step is left: every block has run and the needles rest.
    bool Done() const;
    // When the next step comes; only while not Done().
    int64_t NextTime() const;
    // Runs the next step; only while not Done().
    MeterStep Step();

    int SampleRate() const { return fRate; }
    int64_t BlocksRun() const { return fBlocksRun; }
    // Frames of the file that have reached the meter so far.
    int64_t FramesRun() const { return fFramesRun; }

private:
    int64_t BlockTime(int64_t block) const;
    int64_t PulseTime(int64_t pulse) const;
    void AdvanceClockTo(int64_t time);

    HeadlessMeter& fMeter;
    vuplay::AudioSource& fSource;
    const int fRate;
    vuplay::Block fPending{};  // the next block; fPendingFrames 0 after the last
    vuplay::Block fCurrent{};  // the block the last step ran
    int fPendingFrames = 0;
    int64_t fBlocksRun = 0;
    int64_t fFramesRun = 0;
    int64_t fPulsesRun = 0;
    int64_t fClock = 0;  // what the platform's clock reads
};
