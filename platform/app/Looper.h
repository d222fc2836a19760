// BLooper: a thread with a message queue and a recursive lock. Every window is
// one. Hooks run on the looper's thread with the lock held.
#pragma once

#include <memory>

#include "app/Handler.h"
#include "kernel/OS.h"
#include "support/SupportDefs.h"

class BMessage;
namespace app_private {
class LooperCore;
}

class BLooper : public BHandler {
public:
    explicit BLooper(const char* name = nullptr);
    // Only Quit() deletes a running looper.
    ~BLooper() override;

    // Starts the looper's thread. The caller must hold the lock (the
    // constructor leaves it locked once); Run() releases that hold.
    virtual thread_id Run();

    // Must be called with the lock held. From the looper's own thread: stops
    // the loop after the current message, then deletes the looper. From another
    // thread: asks the loop to stop, waits until the thread has ended and
    // deletes the looper; the caller's lock dies with it. Before Run(): deletes
    // at once.
    virtual void Quit();
    virtual bool QuitRequested();

    // Delivers one message: B_QUIT_REQUESTED becomes a call of QuitRequested
    // (and Quit when it answers true); everything else goes to the target's
    // MessageReceived.
    virtual void DispatchMessage(BMessage* message, BHandler* target);
    void MessageReceived(BMessage* message) override;

    // The message is copied; the caller keeps its own. The handler must belong
    // to this looper (null: the preferred handler, else the looper itself).
    status_t PostMessage(uint32 what);
    status_t PostMessage(BMessage* message);
    status_t PostMessage(uint32 what, BHandler* handler, BHandler* replyTo = nullptr);
    status_t PostMessage(BMessage* message, BHandler* handler, BHandler* replyTo = nullptr);

    // Recursive: the owner may lock again and must unlock as often.
    bool Lock();
    status_t LockWithTimeout(bigtime_t timeout);
    void Unlock();
    bool IsLocked() const;  // by the calling thread
    int32 CountLocks() const;
    thread_id LockingThread() const;
    thread_id Thread() const;

    void AddHandler(BHandler* handler);
    bool RemoveHandler(BHandler* handler);
    int32 CountHandlers() const;
    BHandler* HandlerAt(int32 index) const;
    BHandler* PreferredHandler() const;
    void SetPreferredHandler(BHandler* handler);

    // The message being dispatched, or null outside a dispatch.
    BMessage* CurrentMessage() const;
    // The handler a reply to the current message should go to, if any.
    BHandler* CurrentReplyTarget() const;

    // Finds a live looper by the token of BHandler::Token(); for messengers.
    // Returns it locked (the caller unlocks) or null.
    static BLooper* LockLooperByToken(int32 token, bigtime_t timeout);
    // The same with the reason of a failure: B_BAD_HANDLER (no such looper, or
    // it was deleted while waiting) or B_TIMED_OUT.
    static status_t LockLooperByToken(int32 token, bigtime_t timeout, BLooper** looper);

protected:
    // A timer the loop keeps: when clock time (system_time()) reaches the
    // value NextTimerDeadline() returns, TimerExpired() runs on the looper's
    // thread with the lock held. A negative value means no timer. Subclasses
    // call WakeUp() when the deadline changes. Windows use it for pulses.
    virtual bigtime_t NextTimerDeadline();
    virtual void TimerExpired();
    void WakeUp();

private:
    void RunLoop(const std::shared_ptr<app_private::LooperCore>& core);

    struct Private;
    Private* fPrivate;
};
