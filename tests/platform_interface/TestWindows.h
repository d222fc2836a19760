// Small windows and views for the interface kit's tests, with a log of the
// hooks they saw (written on the window's thread, read by the test).
#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "interface/View.h"
#include "interface/Window.h"

namespace testing_windows {

class Log {
public:
    void Add(const std::string& event) {
        std::lock_guard lock(fLock);
        fEvents.push_back(event);
    }
    std::vector<std::string> Events() const {
        std::lock_guard lock(fLock);
        return fEvents;
    }
    bool Has(const std::string& event) const {
        std::lock_guard lock(fLock);
        return std::find(fEvents.begin(), fEvents.end(), event) != fEvents.end();
    }
    size_t Count(const std::string& prefix) const {
        std::lock_guard lock(fLock);
        return size_t(std::count_if(fEvents.begin(), fEvents.end(),
                                    [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }));
    }

private:
    mutable std::mutex fLock;
    std::vector<std::string> fEvents;
};

inline std::string point_text(BPoint p) {
    return std::to_string(int(p.x)) + "," + std::to_string(int(p.y));
}

// Logs every hook of the window that the tests look at.
class LoggingWindow : public BWindow {
public:
    LoggingWindow(BRect frame, const char* title, Log* log, window_look look = B_TITLED_WINDOW_LOOK,
                  uint32 workspaces = B_CURRENT_WORKSPACE)
        : BWindow(frame, title, look, B_NORMAL_WINDOW_FEEL, B_NOT_RESIZABLE, workspaces),
          fLog(log) {}

    void MessageReceived(BMessage* message) override {
        fLog->Add("message " + std::to_string(message->what));
        BWindow::MessageReceived(message);
    }
    void FrameMoved(BPoint where) override { fLog->Add("window moved " + point_text(where)); }
    void WorkspacesChanged(uint32 oldSet, uint32 newSet) override {
        fLog->Add("workspaces " + std::to_string(oldSet) + "->" + std::to_string(newSet));
    }
    void WorkspaceActivated(int32 workspace, bool active) override {
        fLog->Add("workspace " + std::to_string(workspace) + (active ? " on" : " off"));
    }
    void WindowActivated(bool active) override { fLog->Add(active ? "active" : "inactive"); }

private:
    Log* fLog;
};

// Quits a window from the test's thread (waits until its thread has ended).
inline void quit(BWindow* window) {
    if (window && window->Lock()) {
        window->Quit();
    }
}

}  // namespace testing_windows
