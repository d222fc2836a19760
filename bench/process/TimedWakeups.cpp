// The reference scripts/measure-process sets beside vuplay: one thread that
// does nothing but sleep to a deadline RATE times a second (default 43.07,
// one 1024-frame block at 44.1 kHz), as the player's feeder does once a
// block, until it is ended. What it costs is what one timed wake-up costs on
// this machine, with nothing else done.
//
//   timed_wakeups [RATE]
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    const double rate = argc > 1 ? std::atof(argv[1]) : 44100.0 / 1024.0;
    if (!(rate > 0 && rate <= 100000)) {
        std::fprintf(stderr, "timed_wakeups: RATE must be in (0, 100000]\n");
        return 2;
    }
    const int64_t period = static_cast<int64_t>(1e9 / rate);
    timespec next = {};
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (;;) {
        const int64_t nanoseconds = next.tv_nsec + period;
        next.tv_sec += static_cast<time_t>(nanoseconds / 1000000000);
        next.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
    }
}
