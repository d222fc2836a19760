// The platform clock: real or manual, and the loopers that follow it.
#include "kernel/Clock.h"

#include <time.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "kernel/ClockWatchers.h"
#include "kernel/OS.h"

namespace platform_clock {
namespace {

constexpr auto kAdvanceWaitLimit = std::chrono::seconds(5);

std::atomic<bool> sManual{false};
std::atomic<bigtime_t> sManualNow{0};
std::atomic<uint64> sEpoch{0};

// Guards the watcher list; Advance() waits on CaughtUp() with it. These
// three are never destroyed: looper threads may still end during exit.
std::mutex& WatchersMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::condition_variable& CaughtUp() {
    static auto* cv = new std::condition_variable;
    return *cv;
}
std::vector<Watcher*>& Watchers() {
    static auto* watchers = new std::vector<Watcher*>;
    return *watchers;
}

// Publishes a clock jump and waits until every watcher has caught up with it.
void Jump(bool waitForWatchers) {
    std::unique_lock lock(WatchersMutex());
    uint64 epoch = sEpoch.fetch_add(1, std::memory_order_acq_rel) + 1;
    for (Watcher* watcher : Watchers())
        watcher->ClockChanged();
    if (!waitForWatchers)
        return;
    thread_id caller = find_thread(nullptr);
    CaughtUp().wait_for(lock, kAdvanceWaitLimit, [&] {
        return std::all_of(Watchers().begin(), Watchers().end(),
                           [&](Watcher* w) { return w->HasCaughtUp(epoch, caller); });
    });
}

}  // namespace

bigtime_t ManualNow() {
    return sManualNow.load(std::memory_order_acquire);
}

void UseManualClock(bigtime_t start) {
    sManualNow.store(start, std::memory_order_release);
    sManual.store(true, std::memory_order_release);
    Jump(true);
}

void Advance(bigtime_t delta) {
    if (!IsManual() || delta < 0)
        return;
    sManualNow.fetch_add(delta, std::memory_order_acq_rel);
    Jump(true);
}

void UseRealClock() {
    sManual.store(false, std::memory_order_release);
    Jump(false);
}

bool IsManual() {
    return sManual.load(std::memory_order_acquire);
}

void AddWatcher(Watcher* watcher) {
    std::lock_guard lock(WatchersMutex());
    Watchers().push_back(watcher);
}

void RemoveWatcher(Watcher* watcher) {
    std::lock_guard lock(WatchersMutex());
    std::erase(Watchers(), watcher);
    CaughtUp().notify_all();
}

uint64 Epoch() {
    return sEpoch.load(std::memory_order_acquire);
}

void NotifyCaughtUp() {
    std::lock_guard lock(WatchersMutex());
    CaughtUp().notify_all();
}

}  // namespace platform_clock

// The meter's audio thread reads this once a block, fresh from a sleep, so
// it goes straight to clock_gettime (no call through the PLT for the manual
// check, no C++ library in between) and is [[gnu::hot]]: the fewer cold code
// pages it runs from, the less it costs.
[[gnu::hot]] bigtime_t real_time_clock_usecs() {
    if (platform_clock::sManual.load(std::memory_order_acquire))
        return platform_clock::ManualNow();
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return bigtime_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

bigtime_t system_time() {
    if (platform_clock::IsManual())
        return platform_clock::ManualNow();
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}
