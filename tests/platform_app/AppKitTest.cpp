// Loopers, handlers, messengers and messages.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/AppDefs.h"
#include "app/Handler.h"
#include "app/Looper.h"
#include "app/Message.h"
#include "app/Messenger.h"
#include "kernel/Clock.h"
#include "kernel/OS.h"
#include "support/String.h"

namespace {

// Runs message loops on their own threads and checks them from outside: a test posts to a looper,
// waits on a semaphore that the receiving side releases, then compares what was recorded. The
// recording looper passes its messages on to one recording handler, so both kinds of target fill
// the same lists. Loopers are made with new and deleted by Quit, so a test locks a running one
// before quitting it and reads later results from semaphores and static members. Timer tests swap
// the real clock for a manual one; the message tests at the end start no thread.
constexpr bigtime_t kPatience = 5'000'000;  // how long a test waits for another thread
constexpr uint32 kNote = four_cc("note");

// True only when all `count` units arrive within kPatience, so a lost message shows up as a failed
// assertion and not as a hang.
bool Acquire(sem_id sem, int32 count = 1) {
    return acquire_sem_etc(sem, count, B_RELATIVE_TIMEOUT, kPatience) == B_OK;
}

// Relies on thread_id being the kernel's own thread number: Linux keeps one directory of that name
// per thread of the process.
bool ThreadExists(thread_id thread) {
    return std::filesystem::exists("/proc/self/task/" + std::to_string(thread));
}

// A joined thread is still listed in /proc until the kernel has reaped it,
// a moment after the join returned (sooner or later on a loaded machine).
bool ThreadGoesAway(thread_id thread) {
    // Taken from the steady clock, so the limit of five seconds still runs out if a test has put
    // platform_clock on manual.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ThreadExists(thread) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Looks once more after the loop, so a thread that vanished right at the deadline still counts
    // as gone.
    return !ThreadExists(thread);
}

// A semaphore that lives as long as the test, so that a looper may release it
// from its destructor.
struct Signal {
    // Starts at zero: an acquire succeeds only after a matching release. Tests declare it before
    // the looper that will release it.
    sem_id sem = create_sem(0, "signal");
    ~Signal() { delete_sem(sem); }
};

// Records the "i" field of every message it gets (in order) and the thread
// that deletes it.
class RecordingHandler : public BHandler {
public:
    explicit RecordingHandler(sem_id received) : fReceived(received) {}

    void MessageReceived(BMessage* message) override {
        // Stays -1 when the message has no "i", as with a bare kNote, because a failed Find leaves
        // its output alone.
        int32 i = -1;
        message->FindInt32("i", &i);
        std::lock_guard lock(fMutex);
        fSeen.push_back(i);
        // Needs the handler to be attached, since Looper() is dereferenced. The target is null for
        // a message sent without a reply handler.
        fReplyTargets.push_back(Looper()->CurrentReplyTarget());
        // Sticky: a single message that was not the looper's current one leaves this false for
        // good.
        fWasCurrent = fWasCurrent && Looper()->CurrentMessage() == message;
        // Released after the lists are filled, so a test that has acquired n units finds at least
        // n entries.
        release_sem(fReceived);
    }
    // Returns a copy made under the mutex, since the looper's thread may append while the test
    // compares.
    std::vector<int32> Seen() {
        std::lock_guard lock(fMutex);
        return fSeen;
    }
    std::vector<BHandler*> ReplyTargets() {
        std::lock_guard lock(fMutex);
        return fReplyTargets;
    }
    bool WasCurrent() {
        std::lock_guard lock(fMutex);
        return fWasCurrent;
    }

private:
    sem_id fReceived;
    std::mutex fMutex;
    std::vector<int32> fSeen;
    std::vector<BHandler*> fReplyTargets;
    bool fWasCurrent = true;
};

// A looper that owns its handler as a member and reports its own deletion. The flags are atomic
// because tests set and read them from another thread while the loop runs.
class RecordingLooper : public BLooper {
public:
    // The default of -1 for `deleted` means that no one waits for the deletion; the destructor
    // then releases nothing.
    explicit RecordingLooper(sem_id received, sem_id deleted = -1)
        : BLooper("recording"), fDeleted(deleted), fHandler(received) {
        AddHandler(&fHandler);
    }
    ~RecordingLooper() override {
        // The member handler is destroyed after this body but before the BLooper part, so it is
        // detached here, before the base could be left with a pointer to it.
        RemoveHandler(&fHandler);
        // Stored before the release below, so a test woken by the semaphore reads this looper's
        // value.
        deletedOn = find_thread(nullptr);
        if (fDeleted >= 0)
            release_sem(fDeleted);
    }

    void MessageReceived(BMessage* message) override {
        if (message->what == kNote && quitOnNote.load()) {
            // Runs on the looper's own thread. The lines after it rely on Quit returning here with
            // the object still alive, the deletion coming later.
            Quit();
            postAfterQuit = PostMessage(kNote);
        }
        // A direct call on the same thread, so the handler still sees this message as the looper's
        // current one.
        fHandler.MessageReceived(message);
    }
    bool QuitRequested() override {
        // Counted before the answer is given, so refused requests are counted too.
        quitRequests++;
        return allowQuit.load();
    }

    RecordingHandler& Handler() { return fHandler; }

    std::atomic<bool> allowQuit{true};
    std::atomic<bool> quitOnNote{false};
    std::atomic<int> quitRequests{0};
    // Outlive the looper: read after it is deleted.
    static inline std::atomic<status_t> postAfterQuit{B_ERROR};
    // One slot shared by all loopers of this class: it names the thread of the last deletion, so a
    // test reads it right after its own looper has ended.
    static inline std::atomic<thread_id> deletedOn{-1};

private:
    sem_id fDeleted;
    RecordingHandler fHandler;
};

BMessage Numbered(int32 i) {
    BMessage message(kNote);
    message.AddInt32("i", i);
    return message;
}

// ---- loopers ----

TEST(LooperTest, DeliversPostedMessagesInOrder) {
    Signal received;
    auto* looper = new RecordingLooper(received.sem);
    // Posted before Run(): queued, delivered once the thread starts.
    for (int32 i = 0; i < 10; i++) {
        BMessage message = Numbered(i);
        ASSERT_EQ(looper->PostMessage(&message), B_OK);
    }
    looper->Run();
    for (int32 i = 10; i < 200; i++) {
        BMessage message = Numbered(i);
        ASSERT_EQ(looper->PostMessage(&message), B_OK);
    }
    // One unit per message: 10 queued before Run() and 190 after it.
    ASSERT_TRUE(Acquire(received.sem, 200));
    std::vector<int32> expected(200);
    for (int32 i = 0; i < 200; i++)
        expected[size_t(i)] = i;
    EXPECT_EQ(looper->Handler().Seen(), expected);
    EXPECT_TRUE(looper->Handler().WasCurrent());
    looper->Lock();
    looper->Quit();
}

TEST(LooperTest, LockIsRecursiveAndKeepsOtherThreadsOut) {
    Signal received;
    auto* looper = new RecordingLooper(received.sem);
    EXPECT_TRUE(looper->IsLocked());  // the creator's hold until Run()
    EXPECT_EQ(looper->CountLocks(), 1);
    looper->Run();
    EXPECT_FALSE(looper->IsLocked());

    ASSERT_TRUE(looper->Lock());
    ASSERT_EQ(looper->LockWithTimeout(0), B_OK);
    EXPECT_EQ(looper->CountLocks(), 2);
    EXPECT_EQ(looper->LockingThread(), find_thread(nullptr));

    // All start as B_ERROR, which no check below accepts, so a thread that stored no result cannot
    // pass.
    std::atomic<status_t> held{B_ERROR}, stillHeld{B_ERROR}, freed{B_ERROR};
    std::atomic<bigtime_t> waited{0};
    std::thread([&] {
        auto start = std::chrono::steady_clock::now();
        // The timeout is in microseconds, so this attempt must last at least 20 ms. It needs a
        // second thread, as the owner's own attempt would succeed at once.
        held = looper->LockWithTimeout(20'000);
        waited = std::chrono::duration_cast<std::chrono::microseconds>(
                     std::chrono::steady_clock::now() - start)
                     .count();
    }).join();
    EXPECT_EQ(held.load(), B_TIMED_OUT);
    EXPECT_GE(waited.load(), 20'000);

    // Takes the count from 2 to 1, which is still a hold; only the second Unlock lets other
    // threads in.
    looper->Unlock();
    EXPECT_TRUE(looper->IsLocked());
    std::thread([&] { stillHeld = looper->LockWithTimeout(0); }).join();
    EXPECT_EQ(stillHeld.load(), B_TIMED_OUT);
    looper->Unlock();
    std::thread([&] {
        freed = looper->LockWithTimeout(kPatience);
        if (freed == B_OK)
            looper->Unlock();
    }).join();
    EXPECT_EQ(freed.load(), B_OK);

    looper->Lock();
    looper->Quit();
}

TEST(LooperTest, QuitFromAnotherThreadEndsTheThreadAndDeletesTheLooper) {
    Signal received, deleted;
    auto* looper = new RecordingLooper(received.sem, deleted.sem);
    thread_id thread = looper->Run();
    ASSERT_TRUE(ThreadExists(thread));
    ASSERT_TRUE(looper->Lock());
    looper->Quit();  // returns after the thread has ended and the looper is gone
    // A timeout of 0 means the destructor must already have run when Quit returned.
    EXPECT_EQ(acquire_sem_etc(deleted.sem, 1, B_RELATIVE_TIMEOUT, 0), B_OK);
    // Called from outside, Quit deletes the looper on the caller's thread, not on the looper's.
    EXPECT_EQ(RecordingLooper::deletedOn.load(), find_thread(nullptr));
    EXPECT_TRUE(ThreadGoesAway(thread));
}

TEST(LooperTest, QuitBeforeRunDeletesAtOnce) {
    Signal received, deleted;
    auto* looper = new RecordingLooper(received.sem, deleted.sem);
    // No Lock() first: the creator has held the looper since its construction, and no thread needs
    // to end.
    looper->Quit();
    EXPECT_EQ(acquire_sem_etc(deleted.sem, 1, B_RELATIVE_TIMEOUT, 0), B_OK);
}

TEST(LooperTest, QuitRequestedDecidesWhetherTheLooperQuits) {
    Signal received, deleted;
    auto* looper = new RecordingLooper(received.sem, deleted.sem);
    looper->allowQuit = false;
    BMessenger messenger(looper);
    thread_id thread = looper->Run();

    ASSERT_EQ(looper->PostMessage(B_QUIT_REQUESTED), B_OK);
    BMessage marker = Numbered(1);
    ASSERT_EQ(looper->PostMessage(&marker), B_OK);
    // Messages are handled in order, so once the marker is recorded the quit request before it has
    // been answered, and the count is exactly 1.
    ASSERT_TRUE(Acquire(received.sem));  // the marker came after the refused quit
    EXPECT_EQ(looper->quitRequests.load(), 1);
    EXPECT_TRUE(messenger.IsValid());

    // The last use of the pointer. Once the next request is sent the looper may be deleted at any
    // moment, so only the messenger and the static members are used after it.
    looper->allowQuit = true;
    ASSERT_EQ(messenger.SendMessage(B_QUIT_REQUESTED), B_OK);
    ASSERT_TRUE(Acquire(deleted.sem));
    EXPECT_EQ(RecordingLooper::deletedOn.load(), thread);  // on its own thread
    EXPECT_EQ(messenger.SendMessage(kNote), B_BAD_HANDLER);
}

TEST(LooperTest, RefusesMessagesOnceQuitting) {
    Signal received, deleted;
    auto* looper = new RecordingLooper(received.sem, deleted.sem);
    // Set before Run(), so the first note already makes the looper quit from within its own
    // MessageReceived.
    looper->quitOnNote = true;
    thread_id looperThread = looper->Run();
    BMessage note = Numbered(7);
    ASSERT_EQ(looper->PostMessage(&note), B_OK);
    ASSERT_TRUE(Acquire(deleted.sem));
    EXPECT_EQ(RecordingLooper::postAfterQuit.load(), B_BAD_HANDLER);
    EXPECT_EQ(RecordingLooper::deletedOn.load(), looperThread);
}

// ---- timer ----

// A periodic timer as windows build pulses: each expiry moves the deadline on
// by one period.
class TimerLooper : public BLooper {
public:
    TimerLooper(bigtime_t first, bigtime_t period) : fNext(first), fPeriod(period) {}

    std::vector<bigtime_t> Fired() {
        std::lock_guard lock(fMutex);
        return fFired;
    }
    // Called with the looper locked.
    void Stop() {
        // A negative deadline means no timer. The wake-up makes a loop that is waiting on the old
        // deadline ask again.
        fNext = -1;
        WakeUp();
    }

protected:
    bigtime_t NextTimerDeadline() override { return fNext; }
    void TimerExpired() override {
        std::lock_guard lock(fMutex);
        // Records the deadline and not the time of the call, so late expiries after a jump still
        // list 1'200'000 and 1'300'000.
        fFired.push_back(fNext);
        // Counted from the old deadline, not from the present, so a late expiry does not shift the
        // ones after it.
        fNext += fPeriod;
    }

private:
    bigtime_t fNext;  // guarded by the looper lock
    bigtime_t fPeriod;
    std::mutex fMutex;
    std::vector<bigtime_t> fFired;
};

class ManualClockTest : public ::testing::Test {
protected:
    // The clock is shared by the whole process, so TearDown has to put the real one back for later
    // tests.
    void SetUp() override { platform_clock::UseManualClock(1'000'000); }
    void TearDown() override { platform_clock::UseRealClock(); }
};

TEST_F(ManualClockTest, TimerFiresWhenTheClockReachesEachDeadline) {
    auto* looper = new TimerLooper(1'100'000, 100'000);
    looper->Run();
    using Times = std::vector<bigtime_t>;

    // Brings the clock to 1'099'999, one microsecond short of the first deadline. The checks right
    // after each Advance rely on it returning only once due timers have run.
    platform_clock::Advance(99'999);
    EXPECT_EQ(looper->Fired(), Times{});
    platform_clock::Advance(1);
    EXPECT_EQ(looper->Fired(), Times{1'100'000});
    // A long jump runs every deadline it passes.
    platform_clock::Advance(250'000);
    EXPECT_EQ(looper->Fired(), (Times{1'100'000, 1'200'000, 1'300'000}));

    looper->Lock();
    looper->Stop();
    looper->Unlock();
    // Ends at 2'350'000. A timer still running would have fired ten more times, from 1'400'000 to
    // 2'300'000.
    platform_clock::Advance(1'000'000);
    EXPECT_EQ(looper->Fired().size(), 3u);

    looper->Lock();
    looper->Quit();
}

TEST_F(ManualClockTest, AdvanceDoesNotWaitForALooperTheCallerHolds) {
    auto* looper = new TimerLooper(1'100'000, 100'000);
    looper->Run();
    looper->Lock();
    // Reaches the deadline exactly, but the timer cannot run while this thread holds the looper.
    platform_clock::Advance(100'000);  // would hang for seconds if it waited
    EXPECT_TRUE(looper->Fired().empty());
    looper->Quit();
}

// ---- messengers ----

TEST(MessengerTest, ReachesAHandlerWithItsReplyTarget) {
    Signal received, extraReceived;
    auto* looper = new RecordingLooper(received.sem);
    auto* other = new RecordingLooper(extraReceived.sem);
    looper->Run();
    other->Run();

    status_t result = B_ERROR;
    // Given only the handler, the messenger has to find its looper itself, which the Target()
    // check confirms.
    BMessenger messenger(&looper->Handler(), nullptr, &result);
    ASSERT_EQ(result, B_OK);
    BLooper* targetLooper = nullptr;
    EXPECT_EQ(messenger.Target(&targetLooper), &looper->Handler());
    EXPECT_EQ(targetLooper, looper);

    BMessage message = Numbered(3);
    // Sent with `other` as the reply handler, then posted without one, hence the recorded targets
    // {other, nullptr}. Both go straight to the handler, past the looper's own MessageReceived.
    ASSERT_EQ(messenger.SendMessage(&message, other), B_OK);
    ASSERT_EQ(looper->PostMessage(&message, &looper->Handler()), B_OK);
    ASSERT_TRUE(Acquire(received.sem, 2));
    EXPECT_EQ(looper->Handler().Seen(), (std::vector<int32>{3, 3}));
    EXPECT_EQ(looper->Handler().ReplyTargets(), (std::vector<BHandler*>{other, nullptr}));
    // A handler of another looper is refused.
    EXPECT_EQ(looper->PostMessage(&message, &other->Handler()), B_MISMATCHED_VALUES);

    other->Lock();
    other->Quit();
    looper->Lock();
    looper->Quit();
}

TEST(MessengerTest, FailsCleanlyOnceTheTargetIsGone) {
    Signal received;
    auto* looper = new RecordingLooper(received.sem);
    auto* handler = new RecordingHandler(received.sem);
    looper->AddHandler(handler);
    looper->Run();
    BMessenger toLooper(looper), toHandler(handler);
    ASSERT_TRUE(toLooper.IsValid());

    looper->Lock();
    // Deleted while still attached, with the looper locked so that its thread is not delivering to
    // it meanwhile. The handler's messenger must then fail while the looper's still works.
    delete handler;
    looper->Unlock();
    EXPECT_EQ(toHandler.SendMessage(kNote), B_BAD_HANDLER);
    EXPECT_EQ(toLooper.SendMessage(kNote), B_OK);

    looper->Lock();
    looper->Quit();
    EXPECT_FALSE(toLooper.IsValid());
    EXPECT_EQ(toLooper.SendMessage(kNote), B_BAD_HANDLER);
    EXPECT_EQ(toHandler.SendMessage(kNote), B_BAD_HANDLER);
    EXPECT_FALSE(toLooper.LockTarget());
    EXPECT_EQ(toLooper.LockTargetWithTimeout(1'000), B_BAD_HANDLER);
    // A dummy that is not null and is never dereferenced: finding null afterwards proves that
    // Target() wrote the output.
    BLooper* gone = reinterpret_cast<BLooper*>(1);
    EXPECT_EQ(toLooper.Target(&gone), nullptr);
    EXPECT_EQ(gone, nullptr);
}

// Senders and lockers on other threads race a Quit: every call either works
// or fails cleanly, and nothing touches the deleted looper (ASan, TSan).
TEST(MessengerTest, SurvivesQuitRacingSendersAndLockers) {
    for (int round = 0; round < 20; round++) {
        Signal received;
        auto* looper = new RecordingLooper(received.sem);
        BMessenger messenger(&looper->Handler());
        looper->Run();
        std::atomic<bool> gone{false};
        std::atomic<int> unexpected{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; t++) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < 200; i++) {
                    // Read before the call: if the looper was gone by then, the call must fail. If
                    // it goes during the call, success and failure are both right, so reading this
                    // afterwards would report false errors.
                    bool wasGone = gone.load();
                    status_t status;
                    // Threads 0 and 2 send, threads 1 and 3 lock.
                    if (t % 2 == 0) {
                        status = messenger.SendMessage(kNote);
                    } else {
                        status = messenger.LockTargetWithTimeout(kPatience);
                        if (status == B_OK) {
                            BLooper* locked = nullptr;
                            messenger.Target(&locked);
                            // A successful lock holds off the quitting thread, which needs the
                            // same lock, so the pointer from Target() stays valid up to this
                            // Unlock.
                            locked->Unlock();
                        }
                    }
                    if (status != B_OK && status != B_BAD_HANDLER)
                        unexpected++;
                    if (wasGone && status != B_BAD_HANDLER)
                        unexpected++;
                }
            });
        }
        looper->Lock();
        looper->Quit();
        // Set only after Quit has returned, so a thread that reads true can count on the looper
        // being deleted.
        gone = true;
        // Joined before the round ends, because the threads use its messenger and counters by
        // reference.
        for (auto& thread : threads)
            thread.join();
        EXPECT_EQ(unexpected.load(), 0) << "round " << round;
    }
}

// ---- messages ----

TEST(MessageTest, CopiesAreDeep) {
    BMessage inner(kNote);
    inner.AddString("text", "inner");
    BMessage original(four_cc("orig"));
    original.AddString("text", "outer");
    original.AddMessage("inner", &inner);
    original.AddInt32("i", 1);

    BMessage copy(original);
    // Changes the source in three ways, by replacing, replacing a number and removing; the copy
    // must keep the old values and the nested message.
    original.ReplaceString("text", "changed");
    original.ReplaceInt32("i", 2);
    original.RemoveName("inner");
    const char* text = nullptr;
    ASSERT_EQ(copy.FindString("text", &text), B_OK);
    EXPECT_STREQ(text, "outer");
    int32 i = 0;
    EXPECT_EQ(copy.FindInt32("i", &i), B_OK);
    EXPECT_EQ(i, 1);
    BMessage nested;
    ASSERT_EQ(copy.FindMessage("inner", &nested), B_OK);
    EXPECT_EQ(nested.what, kNote);
    ASSERT_EQ(nested.FindString("text", &text), B_OK);
    EXPECT_STREQ(text, "inner");

    BMessage assigned;
    assigned = copy;
    // Empties the source of the assignment, which must leave `assigned` with its three names:
    // text, inner and i.
    copy.MakeEmpty();
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_EQ(assigned.CountNames(), 3);
    EXPECT_EQ(assigned.what, four_cc("orig"));
}

TEST(MessageTest, EveryTypeRoundTripsAndFieldsKeepTheirType) {
    entry_ref ref(3, 4, "leaf");
    int anchor = 0;
    BMessage m;
    ASSERT_EQ(m.AddInt16("int16", -3), B_OK);
    ASSERT_EQ(m.AddInt32("int32", 70'000), B_OK);
    // A second value under the same name is appended at index 1, which the indexed Find below
    // reads back.
    ASSERT_EQ(m.AddInt32("int32", 70'001), B_OK);
    // Needs more than 32 bits, so a value cut short on the way would be noticed.
    ASSERT_EQ(m.AddInt64("int64", INT64_C(1) << 40), B_OK);
    ASSERT_EQ(m.AddFloat("float", 0.5f), B_OK);
    ASSERT_EQ(m.AddBool("bool", true), B_OK);
    ASSERT_EQ(m.AddString("string", BString("text")), B_OK);
    ASSERT_EQ(m.AddPointer("pointer", &anchor), B_OK);
    ASSERT_EQ(m.AddRef("ref", &ref), B_OK);
    ASSERT_EQ(m.AddPoint("point", BPoint(1, 2)), B_OK);
    ASSERT_EQ(m.AddRect("rect", BRect(1, 2, 3, 4)), B_OK);

    int16 i16 = 0;
    int32 i32 = 0;
    int64 i64 = 0;
    float f = 0;
    bool b = false;
    BString s;
    void* p = nullptr;
    entry_ref r;
    BPoint pt;
    BRect rc;
    EXPECT_EQ(m.FindInt16("int16", &i16), B_OK);
    EXPECT_EQ(i16, -3);
    EXPECT_EQ(m.FindInt32("int32", 1, &i32), B_OK);
    EXPECT_EQ(i32, 70'001);
    EXPECT_EQ(m.FindInt64("int64", &i64), B_OK);
    EXPECT_EQ(i64, INT64_C(1) << 40);
    EXPECT_EQ(m.FindFloat("float", &f), B_OK);
    EXPECT_EQ(f, 0.5f);
    EXPECT_EQ(m.FindBool("bool", &b), B_OK);
    EXPECT_TRUE(b);
    EXPECT_EQ(m.FindString("string", &s), B_OK);
    EXPECT_EQ(s, "text");
    EXPECT_EQ(m.FindPointer("pointer", &p), B_OK);
    EXPECT_EQ(p, &anchor);
    EXPECT_EQ(m.FindRef("ref", &r), B_OK);
    EXPECT_EQ(r, ref);
    EXPECT_EQ(m.FindPoint("point", &pt), B_OK);
    EXPECT_EQ(pt, BPoint(1, 2));
    EXPECT_EQ(m.FindRect("rect", &rc), B_OK);
    EXPECT_EQ(rc, BRect(1, 2, 3, 4));

    type_code type = 0;
    int32 count = 0;
    EXPECT_EQ(m.GetInfo("int32", &type, &count), B_OK);
    EXPECT_EQ(type, B_INT32_TYPE);
    EXPECT_EQ(count, 2);
    // Counts names, not values: eleven values were added under ten names, and the two int32 values
    // make one name.
    EXPECT_EQ(m.CountNames(), 10);
    EXPECT_EQ(m.CountNames(B_INT32_TYPE), 1);
    EXPECT_TRUE(m.HasInt32("int32", 1));
    EXPECT_FALSE(m.HasInt32("int32", 2));
    // The type is part of the match: the name exists, but not as a float.
    EXPECT_FALSE(m.HasFloat("int32"));

    // Failures name their cause and leave the output alone.
    i32 = 99;
    // A name keeps the type of its first value, so adding another type is refused and not mixed
    // in.
    EXPECT_EQ(m.AddFloat("int32", 1.0f), B_BAD_TYPE);
    EXPECT_EQ(m.FindInt32("float", &i32), B_BAD_TYPE);
    EXPECT_EQ(m.FindInt32("missing", &i32), B_NAME_NOT_FOUND);
    EXPECT_EQ(m.FindInt32("int32", 2, &i32), B_BAD_INDEX);
    // Still 99 after the wrong type, the missing name and index 2 of a field with two values.
    EXPECT_EQ(i32, 99);
    EXPECT_EQ(m.ReplaceBool("missing", true), B_NAME_NOT_FOUND);
    EXPECT_EQ(m.ReplacePoint("rect", BPoint()), B_BAD_TYPE);
    EXPECT_EQ(m.GetInfo("missing", &type), B_NAME_NOT_FOUND);
    EXPECT_EQ(m.RemoveName("missing"), B_NAME_NOT_FOUND);
    // Removes the name with both of its values, not just the first.
    EXPECT_EQ(m.RemoveName("int32"), B_OK);
    EXPECT_FALSE(m.HasInt32("int32"));
}

}  // namespace
