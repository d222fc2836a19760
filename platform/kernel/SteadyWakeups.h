// Timers that ride on a steady waker's wake-ups.
//
// A thread that sleeps to a timer at a steady pace (a player's audio thread,
// once a block) says here when it will next wake. A looper's timer (a
// window's pulse), which need not fire to the millisecond, then lets the
// kernel fire it with that wake-up rather than on its own: the looper sleeps
// with enough timer slack to reach the next announced wake-up at or after its
// deadline. Never early; late by at most the waker's period (25 ms at most),
// and only while a waker is announced; otherwise timers keep the kernel's
// default slack. Where waking an idle CPU is dear (a virtual machine: one
// timed wake-up there costs 50-65 µs of CPU), two timers that expire in one
// interrupt cost little more than one, while two apart cost twice as much.
//
// Both calls are lock-free and allocate nothing: Announce runs on the audio
// path. One waker at a time: the last announcement counts.
#pragma once

#include "support/SupportDefs.h"

namespace steady_wakeups {

// The calling thread will next wake at `at` (the system_time() clock) and,
// while it goes on, every `period` after that.
void Announce(bigtime_t at, bigtime_t period);

// The waker stops (paused, stopped, waiting for data with none in sight).
void Withdraw();

// How late a timer due at `due` may fire to expire together with the next
// announced wake-up at or after `due`, as seen at `now`: 0 when no waker is
// announced, when its last announced wake-up is over by more than half a
// period (it stopped without saying so), or when the ride would make the
// timer later than the limit above. Includes a margin for the waker's own
// timer slack and drift.
bigtime_t RideSlack(bigtime_t due, bigtime_t now);

// Sets the calling thread's timer slack to `slack` microseconds, or back to
// the kernel's default for it when 0. Makes the system call only when the
// value changes.
void SetThreadTimerSlack(bigtime_t slack);

}  // namespace steady_wakeups
