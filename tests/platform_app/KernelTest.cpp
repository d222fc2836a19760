// Semaphores, atomics, BLocker and the platform clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "kernel/Clock.h"
#include "kernel/OS.h"
#include "support/Locker.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr bigtime_t kPatience = 5'000'000;  // how long a test waits for another thread

// The cast drops any fraction of a microsecond: 19,999.9 comes back as 19,999. A wait that ended
// too soon is therefore never rounded up into passing a lower bound.
bigtime_t MicrosecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

// Polls until the semaphore's count (negative: units awaited) reaches `count`.
bool WaitForSemCount(sem_id sem, int32 count) {
    // The deadline turns a thread that never reaches the wanted count into a false result instead
    // of an endless loop.
    auto deadline = Clock::now() + std::chrono::microseconds(kPatience);
    int32 now = 0;
    while (get_sem_count(sem, &now) == B_OK && now != count && Clock::now() < deadline)
        std::this_thread::yield();
    return now == count;
}

TEST(SemaphoreTest, ZeroTimeoutIsATryThatFailsAtOnce) {
    sem_id sem = create_sem(0, "try");
    ASSERT_GT(sem, 0);
    // With a timeout of 0 an empty semaphore answers B_WOULD_BLOCK, not B_TIMED_OUT. The release
    // below raises the count from 0 to 1, the next try takes it back to 0, and so the last one
    // fails like the first.
    EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 0), B_WOULD_BLOCK);
    ASSERT_EQ(release_sem(sem), B_OK);
    EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 0), B_OK);
    EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 0), B_WOULD_BLOCK);
    delete_sem(sem);
}

TEST(SemaphoreTest, PositiveTimeoutEndsWithTimedOutNoEarlierThanAsked) {
    sem_id sem = create_sem(1, "timeout");
    auto start = Clock::now();
    // One unit is there, two are asked for: the acquirer must wait and fail.
    EXPECT_EQ(acquire_sem_etc(sem, 2, B_RELATIVE_TIMEOUT, 20'000), B_TIMED_OUT);
    EXPECT_GE(MicrosecondsSince(start), 20'000);
    int32 count = 0;
    EXPECT_EQ(get_sem_count(sem, &count), B_OK);
    // The failed acquire must leave nothing behind: neither the free unit taken nor its claim for
    // two, which would show as 1 - 2 = -1.
    EXPECT_EQ(count, 1);
    delete_sem(sem);
}

TEST(SemaphoreTest, ReleaseWakesABlockedAcquirer) {
    sem_id sem = create_sem(0, "handoff");
    std::atomic<status_t> result{B_ERROR};
    std::thread waiter([&] { result = acquire_sem(sem); });
    // A count of -1 proves that the thread is already queued. Released any earlier, the unit could
    // be there before the thread asks, and the acquire would succeed without having blocked.
    ASSERT_TRUE(WaitForSemCount(sem, -1));
    EXPECT_EQ(release_sem(sem), B_OK);
    waiter.join();
    EXPECT_EQ(result.load(), B_OK);
    delete_sem(sem);
}

TEST(SemaphoreTest, UnitsGoToWaitersInTheOrderTheyCameAndNotToALaterTry) {
    sem_id sem = create_sem(0, "queue");
    std::atomic<status_t> first{B_ERROR};
    std::thread waiter([&] { first = acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, kPatience); });
    EXPECT_TRUE(WaitForSemCount(sem, -1));
    // The released unit is the waiter's, even before it has woken up.
    EXPECT_EQ(release_sem(sem), B_OK);
    EXPECT_EQ(acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 0), B_WOULD_BLOCK);
    waiter.join();
    EXPECT_EQ(first.load(), B_OK);

    // A waiter for two units at the front holds back a waiter for one until
    // it gives up; then the one behind it is served from the free unit.
    ASSERT_EQ(release_sem(sem), B_OK);
    // The counts trace the queue: one free unit less the two wanted by front gives -1, and behind
    // makes it -2. When front gives up, its claim goes and behind takes the unit, which leaves 0.
    // The 50 ms have to outlast the wait for -2, because the count rises again once front leaves.
    std::atomic<status_t> big{B_ERROR}, small{B_ERROR};
    std::thread front([&] { big = acquire_sem_etc(sem, 2, B_RELATIVE_TIMEOUT, 50'000); });
    EXPECT_TRUE(WaitForSemCount(sem, -1));
    std::thread behind([&] { small = acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, kPatience); });
    EXPECT_TRUE(WaitForSemCount(sem, -2));
    front.join();
    behind.join();
    EXPECT_EQ(big.load(), B_TIMED_OUT);
    EXPECT_EQ(small.load(), B_OK);
    int32 count = -1;
    EXPECT_EQ(get_sem_count(sem, &count), B_OK);
    EXPECT_EQ(count, 0);
    delete_sem(sem);
}

TEST(SemaphoreTest, DeletingWakesEveryWaiterAndKillsTheId) {
    sem_id sem = create_sem(0, "doomed");
    // Atomics can be neither copied nor moved, so the vector gets its full size here and can't
    // grow later. That also keeps the references captured by the threads valid.
    std::vector<std::atomic<status_t>> results(3);
    std::vector<std::thread> waiters;
    for (auto& result : results) {
        result = B_ERROR;
        waiters.emplace_back(
            [&result, sem] { result = acquire_sem_etc(sem, 1, B_RELATIVE_TIMEOUT, 60'000'000); });
    }
    // All three must be queued before the delete. A thread that came late would get B_BAD_SEM_ID
    // from the dead id as well, and the test would pass without having woken it.
    ASSERT_TRUE(WaitForSemCount(sem, -3));
    EXPECT_EQ(delete_sem(sem), B_OK);
    for (auto& waiter : waiters)
        waiter.join();
    for (auto& result : results)
        EXPECT_EQ(result.load(), B_BAD_SEM_ID);

    int32 count;
    EXPECT_EQ(acquire_sem(sem), B_BAD_SEM_ID);
    EXPECT_EQ(release_sem(sem), B_BAD_SEM_ID);
    EXPECT_EQ(get_sem_count(sem, &count), B_BAD_SEM_ID);
    EXPECT_EQ(delete_sem(sem), B_BAD_SEM_ID);
    sem_id next = create_sem(0, "next");
    EXPECT_NE(next, sem);  // ids are not reused
    delete_sem(next);
}

TEST(AtomicTest, EachOperationReturnsTheOldValue) {
    struct Case {
        const char* name;
        int32 (*op)(int32*, int32);
        int32 start, operand, result;
    };
    const Case cases[] = {
        {"add", atomic_add, 5, 3, 8},
        {"add negative", atomic_add, 5, -7, -2},
        {"and", atomic_and, 0b1100, 0b1010, 0b1000},
        {"or", atomic_or, 0b1100, 0b0011, 0b1111},
        {"set", atomic_set, 5, 42, 42},
        {"get", [](int32* v, int32) { return atomic_get(v); }, 5, 0, 5},
    };
    for (const Case& c : cases) {
        int32 value = c.start;
        EXPECT_EQ(c.op(&value, c.operand), c.start) << c.name;
        EXPECT_EQ(value, c.result) << c.name;
    }
}

TEST(AtomicTest, ConcurrentAddsLoseNothing) {
    int32 counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&] {
            for (int i = 0; i < 10'000; i++)
                atomic_add(&counter, 1);
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(atomic_get(&counter), 40'000);
}

TEST(LockerTest, IsRecursiveForItsHolderOnly) {
    BLocker locker("recursive");
    EXPECT_FALSE(locker.IsLocked());
    ASSERT_TRUE(locker.Lock());
    ASSERT_TRUE(locker.Lock());
    EXPECT_TRUE(locker.IsLocked());
    EXPECT_EQ(locker.CountLocks(), 2);
    EXPECT_EQ(locker.LockingThread(), find_thread(nullptr));

    // Starts out true, so that the false expected below has to come from the other thread.
    // IsLocked() asks whether the calling thread is the holder, not whether anyone is.
    std::atomic<bool> lockedElsewhere{true};
    std::thread([&] { lockedElsewhere = locker.IsLocked(); }).join();
    EXPECT_FALSE(lockedElsewhere.load());

    locker.Unlock();
    EXPECT_TRUE(locker.IsLocked());
    locker.Unlock();
    EXPECT_FALSE(locker.IsLocked());
    EXPECT_EQ(locker.CountLocks(), 0);
    EXPECT_EQ(locker.LockingThread(), -1);
}

TEST(LockerTest, LockWithTimeoutFailsInTimeWhileAnotherThreadHoldsIt) {
    BLocker locker;
    ASSERT_TRUE(locker.Lock());
    std::atomic<status_t> timed{B_ERROR}, later{B_ERROR};
    std::atomic<bigtime_t> waited{0};
    // Signals that the first attempt is over. The main thread must keep the lock until then, or
    // the attempt could succeed; since the release follows both stores, it also reads finished
    // values of timed and waited.
    sem_id retry = create_sem(0, "retry");
    std::thread other([&] {
        auto start = Clock::now();
        timed = locker.LockWithTimeout(20'000);
        waited = MicrosecondsSince(start);
        release_sem(retry);
        later = locker.LockWithTimeout(kPatience);
        if (later == B_OK)
            locker.Unlock();
    });
    ASSERT_EQ(acquire_sem_etc(retry, 1, B_RELATIVE_TIMEOUT, kPatience), B_OK);
    EXPECT_EQ(timed.load(), B_TIMED_OUT);
    EXPECT_GE(waited.load(), 20'000);
    locker.Unlock();
    other.join();
    EXPECT_EQ(later.load(), B_OK);
    delete_sem(retry);
}

TEST(ClockTest, ManualClockMovesOnlyWhenAdvanced) {
    platform_clock::UseManualClock(1'000'000);
    EXPECT_TRUE(platform_clock::IsManual());
    EXPECT_EQ(system_time(), 1'000'000);
    EXPECT_EQ(real_time_clock_usecs(), 1'000'000);
    platform_clock::Advance(250);
    EXPECT_EQ(system_time(), 1'000'250);
    // Both time functions follow the manual clock, so the real one has to be back before the
    // checks that time passes by itself.
    platform_clock::UseRealClock();
    EXPECT_FALSE(platform_clock::IsManual());
    bigtime_t a = system_time();
    snooze(1'000);
    EXPECT_GT(system_time(), a);
    EXPECT_GT(real_time_clock_usecs(), bigtime_t(1'500'000'000) * 1'000'000);  // after 2017
}

TEST(ClockTest, RealTimeClockIsTheWallClockInMicroseconds) {
    using namespace std::chrono;
    const auto wall = [] {
        return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    };
    // Reading the wall clock on both sides needs no tolerance for slow machines: however long the
    // thread is held up, the reading lies between the two. Equal values are allowed, since all
    // three calls may fall within one microsecond.
    const bigtime_t before = wall();
    const bigtime_t reading = real_time_clock_usecs();
    const bigtime_t after = wall();
    EXPECT_LE(before, reading);
    EXPECT_LE(reading, after);
}

}  // namespace
