// Kit-private: the part of a looper that outlives it. Messengers, posters and
// lockers hold it by shared_ptr, so they can wait on the lock or post to the
// queue while another thread deletes the BLooper: once the looper is gone they
// get B_BAD_HANDLER instead of touching freed memory.
//
// One mutex guards the lock state, the queue and the life-cycle flags. It is
// never held while calling out of this class.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>

#include "kernel/ClockWatchers.h"
#include "kernel/OS.h"

class BLooper;
class BMessage;

namespace app_private {

struct QueuedMessage {
    std::unique_ptr<BMessage> message;
    int32 handlerToken = -1;  // -1: the preferred handler
    int32 replyToken = -1;    // -1: no reply target
};

class LooperCore : public platform_clock::Watcher {
public:
    LooperCore(BLooper* looper, int32 token);
    ~LooperCore() override;

    int32 Token() const { return fToken; }
    // The looper; only to be used while holding its lock and IsAlive().
    BLooper* Looper() const { return fLooper; }

    // ---- the looper's recursive lock (any thread) ----
    // B_OK, B_TIMED_OUT (real time), or B_BAD_HANDLER once the looper is gone.
    status_t Lock(bigtime_t timeout);
    void Unlock();
    bool IsLockedBy(thread_id thread) const { return Owner() == thread; }
    int32 CountLocks() const;
    thread_id Owner() const { return fOwner.load(std::memory_order_relaxed); }

    // ---- queue ----
    // Refused with B_BAD_HANDLER once the looper quits or is gone.
    status_t Post(QueuedMessage message);
    void Wake();

    // ---- for the looper's own thread ----
    // Takes the lock for one turn of the loop; false once the looper quits.
    bool LockForLoop();
    bool Pop(QueuedMessage* message);
    void ClearWake();
    // Returns when a message, a wake-up or a quit arrives, or when the clock
    // reaches `deadline` (negative: none; on the manual clock only a clock
    // change ends the wait).
    void WaitForWork(bigtime_t deadline);
    // Records that the timer was looked at in clock epoch `epoch`; true if
    // that is news (the caller then calls platform_clock::NotifyCaughtUp).
    bool CaughtUpWith(uint64 epoch);

    // ---- life cycle ----
    void StartedOn(thread_id thread);
    thread_id WaitForThread();
    // Stops the loop and refuses further messages; wakes every waiter.
    void RequestQuit();
    bool IsQuitting() const;
    // The looper is being deleted: drop the queue, release the lock, fail all
    // waiters and every later call.
    void MarkGone();
    bool IsAlive() const;

    // platform_clock::Watcher
    void ClockChanged() override;
    bool HasCaughtUp(uint64 epoch, thread_id caller) override;

private:
    BLooper* const fLooper;
    const int32 fToken;

    mutable std::mutex fMutex;
    std::condition_variable fLockReleased;  // lock freed, quit or gone
    std::condition_variable fWork;          // message, wake-up, quit, thread id
    // Written under fMutex; read without it by IsLockedBy/Owner.
    std::atomic<thread_id> fOwner{-1};
    int32 fCount = 0;
    std::deque<QueuedMessage> fQueue;
    bool fWake = false;
    bool fQuitting = false;
    bool fAlive = true;
    thread_id fThread = -1;
    uint64 fCaughtUp = 0;
};

}  // namespace app_private
