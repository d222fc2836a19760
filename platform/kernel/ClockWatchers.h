// Kit-private: how loopers follow the manual clock. Not for applications.
//
// A watcher is told when the clock jumps (mode switch or Advance) and answers
// whether it has caught up with a given clock epoch. Lock order: the watcher
// list's mutex is taken before any watcher's own mutex, never the other way:
// a watcher must not call AddWatcher, RemoveWatcher or NotifyCaughtUp while it
// holds its own mutex.
#pragma once

#include "kernel/OS.h"

namespace platform_clock {

class Watcher {
public:
    virtual ~Watcher() = default;
    // Called on the thread that moved the clock, with the watcher list locked.
    // Must only wake the watcher's thread, never block.
    virtual void ClockChanged() = 0;
    // True once the watcher has evaluated its timer at a clock time of epoch
    // `epoch` or later, or cannot do so for `caller` (quitting, not running, or
    // locked by or running on `caller`). Called with the watcher list locked.
    virtual bool HasCaughtUp(uint64 epoch, thread_id caller) = 0;
};

void AddWatcher(Watcher* watcher);
void RemoveWatcher(Watcher* watcher);

// Counts clock jumps. Read it before reading the time: a watcher that saw
// epoch E and then evaluated its timer has caught up with E.
uint64 Epoch();
// The manual clock's reading, whatever the mode.
bigtime_t ManualNow();
// A watcher calls this after it has caught up with a newer epoch, so that a
// waiting Advance() looks again.
void NotifyCaughtUp();

}  // namespace platform_clock
