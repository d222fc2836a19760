// BMessenger: a handle to a handler and its looper that stays safe to use
// after they are gone: sending and locking then fail with B_BAD_HANDLER.
#pragma once

#include "kernel/OS.h"
#include "support/SupportDefs.h"

class BHandler;
class BLooper;
class BMessage;

class BMessenger {
public:
    BMessenger() = default;
    // To a handler (its looper taken from it), or to a looper alone.
    explicit BMessenger(const BHandler* handler, const BLooper* looper = nullptr,
                        status_t* result = nullptr);

    bool IsValid() const;
    status_t SendMessage(uint32 what, BHandler* replyTo = nullptr) const;
    status_t SendMessage(BMessage* message, BHandler* replyTo = nullptr) const;

    bool LockTarget() const;
    status_t LockTargetWithTimeout(bigtime_t timeout) const;
    // The target handler and its looper, while they live; null otherwise.
    BHandler* Target(BLooper** looper) const;

    bool operator==(const BMessenger& other) const {
        return fLooperToken == other.fLooperToken && fHandlerToken == other.fHandlerToken;
    }

private:
    int32 fLooperToken = -1;
    int32 fHandlerToken = -1;  // -1: the looper's preferred handler
};
