// The benaphore drawing lock: exclusion, and the phantom count of failed tries.
#include "meter/DrawingLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// Polls `condition` until it holds or two seconds pass.
template <typename Condition>
bool wait_for(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

int32 benaphore_of(DrawingLock& lock) {
    return atomic_get(&lock.benaphore);
}

int32 units_in(DrawingLock& lock) {
    int32 count = -1;
    EXPECT_EQ(get_sem_count(lock.sem.load(), &count), B_OK);
    return count;
}

class DrawingLockTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_GE(lock.Create(), 0); }
    void TearDown() override { lock.Delete(); }
    DrawingLock lock;
};

TEST_F(DrawingLockTest, FailedTryLeavesAPhantomAndTheReleaseFreesExactlyOneTaker) {
    ASSERT_TRUE(lock.Lock());
    EXPECT_FALSE(lock.TryLock());  // busy: fails at once, keeps its increment
    EXPECT_EQ(benaphore_of(lock), 2);
    EXPECT_EQ(units_in(lock), 0);

    lock.Unlock();  // sees the phantom and posts the semaphore
    EXPECT_EQ(benaphore_of(lock), 1);
    EXPECT_EQ(units_in(lock), 1);

    // Free now, for exactly one taker.
    EXPECT_TRUE(lock.TryLock());
    EXPECT_FALSE(lock.TryLock());
    lock.Unlock();
    EXPECT_EQ(units_in(lock), 1);  // one unit whenever the lock is free
    ASSERT_TRUE(lock.Lock());
    EXPECT_FALSE(lock.TryLock());
    lock.Unlock();
    EXPECT_TRUE(lock.TryLock());
    lock.Unlock();
}

TEST_F(DrawingLockTest, WaitingTakerGetsTheLockOnReleaseAndFailsWhenTheSemaphoreGoes) {
    ASSERT_TRUE(lock.Lock());
    std::atomic<int> result{-1};
    std::thread waiter([&] { result.store(lock.Lock() ? 1 : 0); });
    ASSERT_TRUE(wait_for([&] { return benaphore_of(lock) == 2; }));
    EXPECT_EQ(result.load(), -1);
    lock.Unlock();
    waiter.join();
    EXPECT_EQ(result.load(), 1);

    // Held by the waiter now; a second waiter wakes with false on Delete.
    result.store(-1);
    std::thread late([&] { result.store(lock.Lock() ? 1 : 0); });
    ASSERT_TRUE(wait_for([&] { return benaphore_of(lock) == 2; }));
    lock.Delete();
    late.join();
    EXPECT_EQ(result.load(), 0);
}

TEST_F(DrawingLockTest, ANewSemaphoreAfterPhantomsStartsFree) {
    ASSERT_TRUE(lock.Lock());
    EXPECT_FALSE(lock.TryLock());
    lock.Unlock();
    ASSERT_GT(benaphore_of(lock), 0);
    // The view goes and a new one comes (Cleanup, then Init): the counter
    // keeps its phantom, the new semaphore must still let one taker in.
    lock.Delete();
    ASSERT_GE(lock.Create(), 0);
    EXPECT_TRUE(lock.TryLock());
    EXPECT_FALSE(lock.TryLock());
    lock.Unlock();
}

TEST_F(DrawingLockTest, ExcludesUnderContentionWithFailedTries) {
    constexpr int THREADS = 8;
    constexpr int ROUNDS = 2000;
    std::atomic<int> holders{0};
    std::atomic<int> most_holders{0};
    std::atomic<int> failed_tries{0};
    std::atomic<int> taken{0};
    int64_t guarded = 0;  // plain: only a holder may touch it

    // Start with a phantom count, so every taker goes through the semaphore.
    ASSERT_TRUE(lock.Lock());
    ASSERT_FALSE(lock.TryLock());
    lock.Unlock();

    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < ROUNDS; ++round) {
                // Half the threads draw (try), half replace images (wait).
                const bool got = (t % 2 == 0) ? lock.TryLock() : lock.Lock();
                if (!got) {
                    failed_tries.fetch_add(1);
                    continue;
                }
                const int now = holders.fetch_add(1) + 1;
                int seen = most_holders.load();
                while (now > seen && !most_holders.compare_exchange_weak(seen, now)) {
                }
                guarded += 1;
                taken.fetch_add(1);
                holders.fetch_sub(1);
                lock.Unlock();
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(most_holders.load(), 1);
    EXPECT_EQ(guarded, taken.load());
    EXPECT_EQ(taken.load() + failed_tries.load(), THREADS * ROUNDS);
    // Whatever phantoms the failed tries left, the lock ends free.
    EXPECT_TRUE(lock.TryLock());
    lock.Unlock();
    EXPECT_EQ(units_in(lock), 1);
    RecordProperty("failed_tries", failed_tries.load());
}

}  // namespace
