// Kit-private: the process-wide table from handler tokens to handlers and the
// looper each belongs to. Messengers and posted messages name their targets by
// token, so a target that is gone is simply not found.
#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>

#include "support/SupportDefs.h"

class BHandler;

namespace app_private {

class LooperCore;

class TokenRegistry {
public:
    static TokenRegistry& Get();

    // Tokens start at 1 and are never reused.
    int32 Add(BHandler* handler);
    void Remove(int32 token);
    // Records which looper a handler belongs to (null: none).
    void SetLooper(int32 token, std::shared_ptr<LooperCore> looper);

    // The core of the looper the handler belongs to, or null.
    std::shared_ptr<LooperCore> LooperOf(int32 token);
    // The core of the looper whose own token this is, or null.
    std::shared_ptr<LooperCore> LooperByToken(int32 token);
    // The handler, if it still lives and belongs to `looper` (any looper when
    // null). Only safe to use while that looper is locked.
    BHandler* Handler(int32 token, const LooperCore* looper = nullptr);

private:
    struct Entry {
        BHandler* handler;
        std::shared_ptr<LooperCore> looper;
    };

    std::mutex fMutex;  // guards everything below
    int32 fNextToken = 1;
    std::unordered_map<int32, Entry> fEntries;
};

}  // namespace app_private
