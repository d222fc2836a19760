// Per-window objects that a drawing thread finds without a lock: the map is
// the core's threads' (under a mutex, while windows come and go); Find reads
// a copy of it that never changes once published, counted in a reader count
// while it does. A replaced copy is freed once the count was seen at zero
// after the replacement: a reader counts itself before it loads the copy,
// and all four operations are sequentially consistent, so a reader not yet
// counted when the zero was read loads the new copy (the x11 driver's
// surface table works the same way).
#pragma once

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "support/SupportDefs.h"

namespace server::wayland {

template <typename T>
class LockFreeTable {
public:
    ~LockFreeTable() { delete fTable.exchange(nullptr); }

    // The core's threads.
    void Put(int32 id, std::shared_ptr<T> value) {
        std::lock_guard lock(fLock);
        fMap[id] = std::move(value);
        Publish();
    }
    std::shared_ptr<T> Remove(int32 id) {
        std::lock_guard lock(fLock);
        auto it = fMap.find(id);
        if (it == fMap.end()) {
            return nullptr;
        }
        std::shared_ptr<T> value = std::move(it->second);
        fMap.erase(it);
        Publish();
        return value;
    }
    template <typename F>
    void ForEach(F f) {
        std::lock_guard lock(fLock);
        for (auto& [id, value] : fMap) {
            f(*value);
        }
    }

    // Any thread, without a lock: f(T*) runs while the copy it found stays
    // alive (null when there is no such id).
    template <typename F>
    void With(int32 id, F f) {
        fReaders.fetch_add(1, std::memory_order_seq_cst);
        const Copy* copy = fTable.load(std::memory_order_seq_cst);
        T* found = nullptr;
        if (copy) {
            auto it = std::lower_bound(
                copy->begin(), copy->end(), id,
                [](const auto& entry, int32 wanted) { return entry.first < wanted; });
            if (it != copy->end() && it->first == id) {
                found = it->second.get();
            }
        }
        f(found);
        fReaders.fetch_sub(1, std::memory_order_release);
    }

private:
    using Copy = std::vector<std::pair<int32, std::shared_ptr<T>>>;

    void Publish() {
        auto copy = std::make_unique<Copy>(fMap.begin(), fMap.end());
        if (Copy* old = fTable.exchange(copy.release(), std::memory_order_seq_cst)) {
            fRetired.emplace_back(old);
        }
        if (fReaders.load(std::memory_order_seq_cst) == 0) {
            fRetired.clear();
        }
    }

    std::mutex fLock;  // guards fMap and fRetired
    std::map<int32, std::shared_ptr<T>> fMap;
    std::vector<std::unique_ptr<Copy>> fRetired;
    std::atomic<Copy*> fTable{nullptr};
    std::atomic<int32> fReaders{0};
};

}  // namespace server::wayland
