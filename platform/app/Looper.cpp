// BLooper: the loop, the life cycle (Run, Quit, deletion) and the handlers.
//
// Sections: construction and deletion; Run and the loop; Quit; posting;
// locking; handlers; timer hooks.
//
// Life cycle. The lock, the queue and the flags live in a LooperCore shared
// with messengers and the loop thread, so that nobody who waits on the lock or
// posts touches the BLooper after it is deleted. The loop thread takes the
// lock for each turn (timer check, one message), and every wait of it also
// ends when the looper quits, so Quit() from another thread, which holds the
// lock, can join it without a deadlock.
#include "app/Looper.h"

#include <pthread.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/AppDefs.h"
#include "app/LooperCore.h"
#include "app/Message.h"
#include "app/TokenRegistry.h"
#include "kernel/Clock.h"

using app_private::LooperCore;
using app_private::QueuedMessage;
using app_private::TokenRegistry;

struct BLooper::Private {
    std::shared_ptr<LooperCore> core;
    std::thread thread;
    std::atomic<thread_id> threadId{-1};
    // The fields below are used with the looper locked.
    bool started = false;
    bool quitOnLoopThread = false;
    std::vector<BHandler*> handlers;
    BHandler* preferred = nullptr;
    BMessage* current = nullptr;
    int32 currentReplyToken = -1;
};

// ---- construction and deletion ----

BLooper::BLooper(const char* name) : BHandler(name), fPrivate(new Private) {
    fPrivate->core = std::make_shared<LooperCore>(this, Token());
    fPrivate->core->Lock(B_INFINITE_TIMEOUT);  // the creator's hold, released by Run()
    AddHandler(this);
}

BLooper::~BLooper() {
    auto core = fPrivate->core;
    if (fPrivate->thread.joinable()) {
        if (std::this_thread::get_id() == fPrivate->thread.get_id()) {
            fPrivate->thread.detach();
        } else {
            core->RequestQuit();
            fPrivate->thread.join();
        }
    }
    core->MarkGone();
    for (BHandler* handler : fPrivate->handlers) {
        handler->SetLooper(nullptr);
        if (handler->NextHandler() == this)
            handler->SetNextHandler(nullptr);
        TokenRegistry::Get().SetLooper(handler->Token(), nullptr);
    }
    delete fPrivate;
}

// ---- Run and the loop ----

thread_id BLooper::Run() {
    if (fPrivate->started)
        return Thread();
    fPrivate->started = true;
    auto core = fPrivate->core;
    platform_clock::AddWatcher(core.get());
    // The thread carries the looper's name (a window's title), as far as
    // the kernel keeps it, for debuggers and per-thread figures.
    const std::string threadName = std::string(Name()).substr(0, 15);
    fPrivate->thread = std::thread([this, core, threadName] {
        if (!threadName.empty())
            pthread_setname_np(pthread_self(), threadName.c_str());
        core->StartedOn(find_thread(nullptr));
        RunLoop(core);
    });
    thread_id thread = core->WaitForThread();
    fPrivate->threadId.store(thread, std::memory_order_relaxed);
    Unlock();
    return thread;
}

// The looper's thread. After it deletes the looper it touches only `core`.
void BLooper::RunLoop(const std::shared_ptr<app_private::LooperCore>& core) {
    for (;;) {
        core->ClearWake();
        uint64 epoch = platform_clock::Epoch();  // before reading the time
        if (!core->LockForLoop())
            break;

        bool busy = false;
        bool caughtUp = false;
        bool timerRan = false;
        bigtime_t deadline = NextTimerDeadline();
        if (deadline >= 0 && system_time() >= deadline) {
            TimerExpired();
            busy = true;
            timerRan = true;
        } else {
            caughtUp = core->CaughtUpWith(epoch);
        }

        QueuedMessage queued;
        bool dispatched = false;
        if (!fPrivate->quitOnLoopThread && core->Pop(&queued)) {
            busy = true;
            dispatched = true;
            BHandler* target = queued.handlerToken < 0
                                   ? (PreferredHandler() ? PreferredHandler() : this)
                                   : TokenRegistry::Get().Handler(queued.handlerToken, core.get());
            if (target) {  // a handler removed since the post gets nothing
                fPrivate->current = queued.message.get();
                fPrivate->currentReplyToken = queued.replyToken;
                DispatchMessage(queued.message.get(), target);
                fPrivate->current = nullptr;
                fPrivate->currentReplyToken = -1;
            }
        }

        if (fPrivate->quitOnLoopThread) {
            platform_clock::RemoveWatcher(core.get());
            delete this;  // releases the lock
            return;
        }
        // A timer that fired alone (a pulse with no message) goes straight
        // back to sleep to its next deadline rather than round the loop once
        // more to find nothing: one pass a pulse. A message or wake-up that
        // came meanwhile ends that sleep at once. The manual clock keeps the
        // extra pass, which tells Advance() that the looper caught up.
        if (timerRan && !dispatched && !platform_clock::IsManual()) {
            deadline = NextTimerDeadline();
            if (deadline < 0 || system_time() < deadline)
                busy = false;
        }
        core->Unlock();
        if (caughtUp)
            platform_clock::NotifyCaughtUp();
        if (!busy)
            core->WaitForWork(deadline);
    }
    platform_clock::RemoveWatcher(core.get());
}

// ---- Quit ----

void BLooper::Quit() {
    if (!fPrivate->started) {
        delete this;
        return;
    }
    if (find_thread(nullptr) == Thread()) {
        fPrivate->core->RequestQuit();
        fPrivate->quitOnLoopThread = true;
        return;
    }
    if (!IsLocked() && !Lock())
        return;
    fPrivate->core->RequestQuit();
    fPrivate->thread.join();
    delete this;
}

bool BLooper::QuitRequested() {
    return true;
}

void BLooper::DispatchMessage(BMessage* message, BHandler* target) {
    if (message->what == B_QUIT_REQUESTED) {
        if (QuitRequested())
            Quit();
        return;
    }
    if (target)
        target->MessageReceived(message);
}

void BLooper::MessageReceived(BMessage* message) {
    BHandler::MessageReceived(message);
}

// ---- posting ----

// The one-argument forms address the looper itself; an explicit null handler
// means the preferred handler (the looper when there is none).
status_t BLooper::PostMessage(uint32 what) {
    BMessage message(what);
    return PostMessage(&message, this);
}

status_t BLooper::PostMessage(BMessage* message) {
    return PostMessage(message, this);
}

status_t BLooper::PostMessage(uint32 what, BHandler* handler, BHandler* replyTo) {
    BMessage message(what);
    return PostMessage(&message, handler, replyTo);
}

status_t BLooper::PostMessage(BMessage* message, BHandler* handler, BHandler* replyTo) {
    if (!message)
        return B_BAD_VALUE;
    auto& core = fPrivate->core;
    if (handler && TokenRegistry::Get().LooperOf(handler->Token()) != core)
        return B_MISMATCHED_VALUES;
    QueuedMessage queued;
    queued.message = std::make_unique<BMessage>(*message);
    queued.handlerToken = handler ? handler->Token() : -1;
    queued.replyToken = replyTo ? replyTo->Token() : -1;
    return core->Post(std::move(queued));
}

// ---- locking ----

bool BLooper::Lock() {
    return LockWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

status_t BLooper::LockWithTimeout(bigtime_t timeout) {
    auto core = fPrivate->core;  // outlives this looper if it is deleted meanwhile
    return core->Lock(timeout);
}

void BLooper::Unlock() {
    fPrivate->core->Unlock();
}

bool BLooper::IsLocked() const {
    return fPrivate->core->IsLockedBy(find_thread(nullptr));
}

int32 BLooper::CountLocks() const {
    return fPrivate->core->CountLocks();
}

thread_id BLooper::LockingThread() const {
    return fPrivate->core->Owner();
}

thread_id BLooper::Thread() const {
    return fPrivate->threadId.load(std::memory_order_relaxed);
}

BLooper* BLooper::LockLooperByToken(int32 token, bigtime_t timeout) {
    BLooper* looper = nullptr;
    return LockLooperByToken(token, timeout, &looper) == B_OK ? looper : nullptr;
}

status_t BLooper::LockLooperByToken(int32 token, bigtime_t timeout, BLooper** looper) {
    auto core = TokenRegistry::Get().LooperByToken(token);
    if (!core)
        return B_BAD_HANDLER;
    status_t status = core->Lock(timeout);
    if (status == B_OK)
        *looper = core->Looper();
    return status;
}

// ---- handlers ----

void BLooper::AddHandler(BHandler* handler) {
    if (!handler || handler->Looper())
        return;
    fPrivate->handlers.push_back(handler);
    handler->SetLooper(this);
    if (handler != this && !handler->NextHandler())
        handler->SetNextHandler(this);
    TokenRegistry::Get().SetLooper(handler->Token(), fPrivate->core);
}

bool BLooper::RemoveHandler(BHandler* handler) {
    if (!handler || handler == this || handler->Looper() != this)
        return false;
    std::erase(fPrivate->handlers, handler);
    TokenRegistry::Get().SetLooper(handler->Token(), nullptr);
    handler->SetLooper(nullptr);
    if (handler->NextHandler() == this)
        handler->SetNextHandler(nullptr);
    if (fPrivate->preferred == handler)
        fPrivate->preferred = nullptr;
    return true;
}

int32 BLooper::CountHandlers() const {
    return int32(fPrivate->handlers.size());
}

BHandler* BLooper::HandlerAt(int32 index) const {
    if (index < 0 || size_t(index) >= fPrivate->handlers.size())
        return nullptr;
    return fPrivate->handlers[size_t(index)];
}

BHandler* BLooper::PreferredHandler() const {
    return fPrivate->preferred;
}

void BLooper::SetPreferredHandler(BHandler* handler) {
    fPrivate->preferred = (handler && handler->Looper() == this) ? handler : nullptr;
}

BMessage* BLooper::CurrentMessage() const {
    return fPrivate->current;
}

BHandler* BLooper::CurrentReplyTarget() const {
    if (fPrivate->currentReplyToken < 0)
        return nullptr;
    return TokenRegistry::Get().Handler(fPrivate->currentReplyToken);
}

// ---- timer hooks ----

bigtime_t BLooper::NextTimerDeadline() {
    return -1;
}

void BLooper::TimerExpired() {}

void BLooper::WakeUp() {
    fPrivate->core->Wake();
}
