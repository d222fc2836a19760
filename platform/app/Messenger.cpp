// BMessenger keeps two tokens. Every use looks them up afresh, so a deleted
// target is simply not found; the looper's core, held by shared_ptr while a
// call waits, stays valid even if the looper is deleted meanwhile.
#include "app/Messenger.h"

#include "app/Handler.h"
#include "app/Looper.h"
#include "app/LooperCore.h"
#include "app/Message.h"
#include "app/TokenRegistry.h"

using app_private::QueuedMessage;
using app_private::TokenRegistry;

// Both tokens are set only when the checks pass; on failure they stay -1 and the messenger is
// invalid. With a handler given, `looper` serves only as a check: a different one gives
// B_MISMATCHED_VALUES.
BMessenger::BMessenger(const BHandler* handler, const BLooper* looper, status_t* result) {
    status_t status = B_OK;
    auto& registry = TokenRegistry::Get();
    if (handler) {
        auto core = registry.LooperOf(handler->Token());
        if (!core || !core->IsAlive())
            status = B_BAD_HANDLER;
        else if (looper && core->Token() != looper->Token())
            status = B_MISMATCHED_VALUES;
        else {
            fLooperToken = core->Token();
            fHandlerToken = handler->Token();
        }
    } else if (looper) {
        // fHandlerToken stays -1 here, so messages go to the looper's preferred handler.
        if (registry.LooperByToken(looper->Token()))
            fLooperToken = looper->Token();
        else
            status = B_BAD_HANDLER;
    } else {
        status = B_BAD_VALUE;
    }
    if (result)
        *result = status;
}

bool BMessenger::IsValid() const {
    auto core = TokenRegistry::Get().LooperByToken(fLooperToken);
    // Stricter than being alive: a looper that is quitting can still exist but takes no more
    // messages.
    return core && core->IsAlive() && !core->IsQuitting();
}

status_t BMessenger::SendMessage(uint32 what, BHandler* replyTo) const {
    BMessage message(what);
    return SendMessage(&message, replyTo);
}

status_t BMessenger::SendMessage(BMessage* message, BHandler* replyTo) const {
    if (!message)
        return B_BAD_VALUE;
    auto& registry = TokenRegistry::Get();
    auto core = registry.LooperByToken(fLooperToken);
    if (!core)
        return B_BAD_HANDLER;
    // The handler may have been deleted or moved to another looper since this messenger was made;
    // the message is then refused rather than sent elsewhere.
    if (fHandlerToken >= 0 && registry.LooperOf(fHandlerToken) != core)
        return B_BAD_HANDLER;
    QueuedMessage queued;
    // The queue gets its own copy, so the caller may change or free the original at once.
    queued.message = std::make_unique<BMessage>(*message);
    queued.handlerToken = fHandlerToken;
    queued.replyToken = replyTo ? replyTo->Token() : -1;
    return core->Post(std::move(queued));
}

bool BMessenger::LockTarget() const {
    return LockTargetWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

// On B_OK the calling thread holds the looper's lock and must release it. The looper pointer isn't
// passed on; Target() supplies it.
status_t BMessenger::LockTargetWithTimeout(bigtime_t timeout) const {
    BLooper* looper;
    return BLooper::LockLooperByToken(fLooperToken, timeout, &looper);
}

BHandler* BMessenger::Target(BLooper** looper) const {
    auto& registry = TokenRegistry::Get();
    auto core = registry.LooperByToken(fLooperToken);
    bool alive = core && core->IsAlive();
    // *looper is written in every case. It can be set while the result is null, when the messenger
    // names no handler.
    if (looper)
        *looper = alive ? core->Looper() : nullptr;
    if (!alive || fHandlerToken < 0)
        return nullptr;
    return registry.Handler(fHandlerToken, core.get());
}
