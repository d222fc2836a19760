/*
 * Hands out increasing tokens and maps each to a handler and the looper core it belongs to. Add
 * makes the entry without a looper, SetLooper fills it in later, and lookups answer null once
 * Remove has erased the entry. One mutex guards counter and table; cores leave as shared pointers,
 * so they outlast the lock.
 */
#include "app/TokenRegistry.h"

#include "app/LooperCore.h"

namespace app_private {

TokenRegistry& TokenRegistry::Get() {
    // Never destroyed: a looper thread may still be deleting its looper
    // while the process exits.
    static auto* registry = new TokenRegistry;
    return *registry;
}

int32 TokenRegistry::Add(BHandler* handler) {
    std::lock_guard lock(fMutex);
    int32 token = fNextToken++;
    fEntries.emplace(token, Entry{handler, nullptr});
    return token;
}

void TokenRegistry::Remove(int32 token) {
    std::shared_ptr<LooperCore> looper;  // released outside the mutex
    std::lock_guard lock(fMutex);
    auto it = fEntries.find(token);
    if (it == fEntries.end())
        return;
    looper = std::move(it->second.looper);
    fEntries.erase(it);
}

void TokenRegistry::SetLooper(int32 token, std::shared_ptr<LooperCore> looper) {
    std::lock_guard lock(fMutex);
    auto it = fEntries.find(token);
    // The swap leaves the old core in the parameter, which dies after the lock is released, so no
    // last reference drops under the mutex.
    if (it != fEntries.end())
        it->second.looper.swap(looper);
}

std::shared_ptr<LooperCore> TokenRegistry::LooperOf(int32 token) {
    std::lock_guard lock(fMutex);
    auto it = fEntries.find(token);
    return it == fEntries.end() ? nullptr : it->second.looper;
}

std::shared_ptr<LooperCore> TokenRegistry::LooperByToken(int32 token) {
    std::lock_guard lock(fMutex);
    auto it = fEntries.find(token);
    // A plain handler's entry holds its looper's core too; comparing tokens rejects it.
    if (it == fEntries.end() || !it->second.looper || it->second.looper->Token() != token)
        return nullptr;
    return it->second.looper;
}

BHandler* TokenRegistry::Handler(int32 token, const LooperCore* looper) {
    std::lock_guard lock(fMutex);
    auto it = fEntries.find(token);
    if (it == fEntries.end() || (looper && it->second.looper.get() != looper))
        return nullptr;
    return it->second.handler;
}

}  // namespace app_private
