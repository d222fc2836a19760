// The one clock behind system_time() and real_time_clock_usecs(). It reads the
// real clocks unless a test switches it to a manual clock that only moves when
// told to, so that time-based behaviour (window pulses, timeouts of loopers'
// timers) can be tested without sleeping.
//
// Only looper timers (BLooper::NextTimerDeadline) follow the manual clock.
// Semaphore and lock timeouts and snooze() always use the real steady clock.
#pragma once

#include "support/SupportDefs.h"

namespace platform_clock {

// From now on both system_time() and real_time_clock_usecs() return `start`
// until Advance() moves them. Switch before creating the loopers whose timers
// a test watches: deadlines computed on the real clock mean nothing here.
void UseManualClock(bigtime_t start);

// Moves the manual clock forward by `delta` microseconds (ignored on the real
// clock) and returns once every running looper has looked at its timer at the
// new time and run TimerExpired() for each deadline that is now reached, so
// that the caller can check the effects at once. Loopers that the calling
// thread has locked, that run on the calling thread or that are quitting are
// not waited for; nor is any looper beyond five seconds of real time (a looper
// locked by a thread that waits on the caller would otherwise hang it).
void Advance(bigtime_t delta);

// Back to the real clocks.
void UseRealClock();

bool IsManual();

}  // namespace platform_clock
