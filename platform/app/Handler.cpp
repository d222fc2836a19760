#include "app/Handler.h"

#include "app/Looper.h"
#include "app/LooperCore.h"
#include "app/TokenRegistry.h"

using app_private::TokenRegistry;

BHandler::BHandler(const char* name) : fName(name ? name : "") {
    fToken = TokenRegistry::Get().Add(this);
}

// A handler still in a looper is deleted with that looper locked.
BHandler::~BHandler() {
    if (fLooper && fLooper != this)
        fLooper->RemoveHandler(this);
    TokenRegistry::Get().Remove(fToken);
}

void BHandler::MessageReceived(BMessage* message) {
    if (fNextHandler)
        fNextHandler->MessageReceived(message);
}

bool BHandler::LockLooper() {
    return LockLooperWithTimeout(B_INFINITE_TIMEOUT) == B_OK;
}

// Goes through the registry, not fLooper: another thread may be moving this
// handler or deleting its looper meanwhile.
status_t BHandler::LockLooperWithTimeout(bigtime_t timeout) {
    auto core = TokenRegistry::Get().LooperOf(fToken);
    if (!core)
        return B_BAD_VALUE;
    status_t status = core->Lock(timeout);
    if (status != B_OK)
        return status;
    if (TokenRegistry::Get().LooperOf(fToken) != core) {
        core->Unlock();
        return B_MISMATCHED_VALUES;
    }
    return B_OK;
}

void BHandler::UnlockLooper() {
    if (fLooper)
        fLooper->Unlock();
}
