/*
 * Keeps a one-way quit flag and the hooks waiting for it; the first request takes the list and
 * runs it.
 */
#include "app/AppQuit.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace {

constinit std::mutex gLock;  // guards gHooks and the moment gAsked turns true
constinit std::vector<void (*)()> gHooks;
constinit std::atomic<bool> gAsked{false};

}  // namespace

void request_app_quit() {
    std::vector<void (*)()> hooks;
    {
        std::lock_guard hold(gLock);
        if (gAsked.exchange(true)) {
            return;
        }
        hooks.swap(gHooks);
    }
    // Runs with gLock released, since a hook may call run_at_app_quit(), which locks it.
    for (void (*hook)() : hooks) {
        hook();
    }
}

bool app_quit_requested() {
    return gAsked.load();
}

void run_at_app_quit(void (*hook)()) {
    {
        std::lock_guard hold(gLock);
        if (!gAsked.load()) {
            gHooks.push_back(hook);
            return;
        }
    }
    hook();
}
