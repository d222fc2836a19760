// The window server's core. Sections: start-up and driver choice; the
// registry; the screen and workspaces; activation; input routing;
// window-manager reports.
#include "server/Server.h"

#include "server/Decoration.h"
#include "server/ScreenPlacement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "app/AppDefs.h"
#include "app/Looper.h"
#include "app/Message.h"
#include "app/Messenger.h"
#include "kernel/OS.h"

namespace server {

struct Server::Record {
    int32 id;
    BMessenger messenger;
    WindowDescription description;
    bool shown = false;
};

// Messages gathered under the registry mutex and posted after it is released,
// so that the registry never waits on a window's queue while locked.
struct Server::Outbox {
    std::vector<std::pair<BMessenger, BMessage>> messages;

    void Post(const BMessenger& to, BMessage message) {
        messages.emplace_back(to, std::move(message));
    }
    void Send() {
        for (auto& [to, message] : messages) {
            to.SendMessage(&message);
        }
        messages.clear();
    }
};

namespace {

constexpr bigtime_t kDoubleClickTime = 500000;
constexpr float kDoubleClickDistance = 4;

// $VU_DRIVER names the driver; without it every driver but headless is tried
// in table order, and headless is the last resort.
Driver* create_driver(DisplayEvents* events) {
    const auto& table = driver_table();
    const char* wanted = getenv("VU_DRIVER");
    if (wanted && *wanted) {
        for (const auto& entry : table) {
            if (strcmp(entry.name, wanted) == 0) {
                if (Driver* driver = entry.create(events)) {
                    return driver;
                }
            }
        }
        fprintf(stderr, "platform: display driver \"%s\" cannot start, using headless\n", wanted);
    } else {
        for (const auto& entry : table) {
            if (strcmp(entry.name, "headless") != 0) {
                if (Driver* driver = entry.create(events)) {
                    return driver;
                }
            }
        }
    }
    for (const auto& entry : table) {
        if (strcmp(entry.name, "headless") == 0) {
            return entry.create(events);
        }
    }
    return nullptr;
}

}  // namespace

// ---- start-up ------------------------------------------------------------

Server& Server::Get() {
    // Made on first use and never destroyed: windows may still post to it
    // while the process exits.
    static Server* server = new Server();
    return *server;
}

Server::Server() : fDriver(create_driver(this)) {
    if (!fDriver) {
        fprintf(stderr, "platform: no display driver\n");
        abort();
    }
    BRect screen = fDriver->ScreenFrame();
    fPointer = BPoint(screen.Width() / 2, screen.Height() / 2);
    fCurrentWorkspace = fDriver->CurrentWorkspace();
}

// ---- the registry ----------------------------------------------------------

Server::Record* Server::Find(int32 id) {
    for (auto& record : fWindows) {
        if (record->id == id) {
            return record.get();
        }
    }
    return nullptr;
}

int32 Server::AddWindow(BLooper* window, const WindowDescription& description) {
    std::lock_guard lock(fLock);
    auto record = std::make_unique<Record>();
    record->id = fNextId++;
    record->messenger = BMessenger(nullptr, window);
    record->description = description;
    if (record->description.workspaces == B_CURRENT_WORKSPACE) {
        record->description.workspaces = 1u << fCurrentWorkspace;
    }
    if (!description.popup && description.look != B_NO_BORDER_WINDOW_LOOK) {
        record->description.parent = DialogParentLocked();
    }
    int32 id = record->id;
    fDriver->CreateWindow(id, record->description);
    fWindows.push_back(std::move(record));
    return id;
}

// A window with a title, opened while the program has others, is a dialog
// of the one the user works in (the active window), or else of the main
// window: the first one opened that is no dialog itself. Menus are no one's.
int32 Server::DialogParentLocked() {
    if (Record* active = Find(fActive); active && !active->description.popup) {
        return fActive;
    }
    int32 main = -1;
    for (const auto& record : fWindows) {
        if (!record->description.popup && record->description.parent < 0 &&
            (main < 0 || record->id < main)) {
            main = record->id;
        }
    }
    return main;
}

namespace {

// 1 to 4 in quarters, the nearest.
float quarter_scale(float scale) {
    return std::round(std::clamp(scale == scale ? scale : 1.0f, 1.0f, 4.0f) * 4) / 4;
}

}  // namespace

void Server::SetBorderlessScale(float scale) {
    fBorderlessScale.store(quarter_scale(scale), std::memory_order_relaxed);
}

void Server::SetDialogScale(float scale) {
    fDialogScale.store(quarter_scale(scale), std::memory_order_relaxed);
}

float Server::DialogScale() const {
    return fDialogScale.load(std::memory_order_relaxed);
}

float Server::ScaleFor(const WindowDescription& description) const {
    if (description.look != B_NO_BORDER_WINDOW_LOOK || description.popup) {
        return fDialogScale.load(std::memory_order_relaxed);
    }
    return fBorderlessScale.load(std::memory_order_relaxed);
}

void Server::RemoveWindow(int32 id) {
    Outbox out;
    {
        std::lock_guard lock(fLock);
        auto it = std::find_if(fWindows.begin(), fWindows.end(),
                               [id](const auto& r) { return r->id == id; });
        if (it == fWindows.end()) {
            return;
        }
        fDriver->DestroyWindow(id);
        fWindows.erase(it);
        if (fCapture == id) {
            fCapture = -1;
        }
        if (fUnderPointer == id) {
            fUnderPointer = -1;
        }
        if (fActive == id) {
            fActive = -1;
            ActivateTopmostLocked(out);
        }
    }
    out.Send();
}

void Server::ShowWindow(int32 id, bool shown) {
    Outbox out;
    {
        std::lock_guard lock(fLock);
        Record* record = Find(id);
        if (!record || record->shown == shown) {
            return;
        }
        record->shown = shown;
        fDriver->ShowWindow(id, shown);
        if (shown) {
            if (!(record->description.flags & B_AVOID_FOCUS) && OnCurrentWorkspace(*record)) {
                ActivateLocked(id, out, true);
            }
        } else if (fActive == id) {
            BMessage message(B_WINDOW_ACTIVATED);
            message.AddBool("active", false);
            out.Post(record->messenger, message);
            fActive = -1;
            ActivateTopmostLocked(out);
        }
    }
    out.Send();
}

void Server::SetFrame(int32 id, BRect frame) {
    Outbox out;
    {
        std::lock_guard lock(fLock);
        Record* record = Find(id);
        if (!record) {
            return;
        }
        BRect old = record->description.frame;
        record->description.frame = frame;
        fDriver->SetFrame(id, frame);
        if (old.LeftTop() != frame.LeftTop()) {
            BMessage message(B_WINDOW_MOVED);
            message.AddPoint("where", frame.LeftTop());
            out.Post(record->messenger, message);
        }
        if (old.Width() != frame.Width() || old.Height() != frame.Height()) {
            BMessage message(B_WINDOW_RESIZED);
            message.AddFloat("width", frame.Width());
            message.AddFloat("height", frame.Height());
            out.Post(record->messenger, message);
        }
    }
    out.Send();
}

BRect Server::PlaceOnMonitors(int32 id, float* scale) {
    std::lock_guard lock(fLock);
    Record* record = Find(id);
    if (!record) {
        return BRect();
    }
    WindowDescription& description = record->description;
    if (!description.popup) {
        const std::vector<BRect> monitors = fDriver->Monitors();
        if (description.look != B_NO_BORDER_WINDOW_LOOK) {
            // Sized only now (a window lays itself out after it is made):
            // one that would be taller or wider than its monitor at the
            // dialog scale is drawn smaller, so every control stays on the
            // screen. The meter's own scale is the user's alone.
            const BRect work = fDriver->WorkArea();
            std::vector<BRect> areas;
            for (const BRect& monitor : monitors) {
                const BRect usable = monitor & work;
                areas.push_back(usable.IsValid() ? usable : monitor);
            }
            const float fitting = fitting_scale(description, areas);
            if (fitting != description.scale && !record->shown) {
                // Never shown yet: the driver makes it again at that scale.
                fDriver->DestroyWindow(id);
                description.scale = fitting;
                fDriver->CreateWindow(id, description);
            }
        }
        BPoint offset = offset_onto_monitors(decorated_frame(description), monitors);
        if (offset != BPoint(0, 0)) {
            description.frame.OffsetBy(offset);
            fDriver->SetFrame(id, description.frame);
        }
    }
    if (scale) {
        *scale = description.scale;
    }
    return description.frame;
}

void Server::SetTitle(int32 id, const char* title) {
    std::lock_guard lock(fLock);
    if (Record* record = Find(id)) {
        record->description.title = title ? title : "";
        fDriver->SetTitle(id, record->description.title.c_str());
    }
}

void Server::SetWorkspacesLocked(Record& record, uint32 workspaces, Outbox& out) {
    if (workspaces == B_CURRENT_WORKSPACE) {
        workspaces = 1u << fCurrentWorkspace;
    }
    uint32 old = record.description.workspaces;
    if (old == workspaces) {
        return;
    }
    record.description.workspaces = workspaces;
    BMessage message(B_WORKSPACES_CHANGED);
    message.AddInt32("old", int32(old));
    message.AddInt32("new", int32(workspaces));
    out.Post(record.messenger, message);
    if (fActive == record.id && !OnCurrentWorkspace(record)) {
        BMessage inactive(B_WINDOW_ACTIVATED);
        inactive.AddBool("active", false);
        out.Post(record.messenger, inactive);
        fActive = -1;
        ActivateTopmostLocked(out);
    }
}

void Server::SetWorkspaces(int32 id, uint32 workspaces) {
    Outbox out;
    {
        std::lock_guard lock(fLock);
        if (Record* record = Find(id)) {
            uint32 before = record->description.workspaces;
            SetWorkspacesLocked(*record, workspaces, out);
            if (record->description.workspaces != before) {
                fDriver->SetWorkspaces(id, record->description.workspaces);
            }
        }
    }
    out.Send();
}

uint32 Server::Workspaces(int32 id) {
    std::lock_guard lock(fLock);
    Record* record = Find(id);
    return record ? record->description.workspaces : 0;
}

void Server::Present(int32 id, const PixelSpan& pixels, const BRegion& dirty) {
    fDriver->Present(id, pixels, dirty);
}

std::vector<WindowInfo> Server::Windows() {
    std::lock_guard lock(fLock);
    std::vector<WindowInfo> list;
    for (const auto& record : fWindows) {
        WindowInfo info;
        info.id = record->id;
        info.title = record->description.title;
        info.frame = record->description.frame;
        info.scale = record->description.scale;
        info.screenFrame = record->description.ScreenFrame();
        info.look = record->description.look;
        info.feel = record->description.feel;
        info.flags = record->description.flags;
        info.workspaces = record->description.workspaces;
        info.shown = record->shown;
        info.active = record->id == fActive;
        list.push_back(info);
    }
    return list;
}

// ---- the screen and workspaces -----------------------------------------

void Server::SetDisplayLostHandler(std::function<void()> handler) {
    std::lock_guard lock(fDisplayLostLock);
    fDisplayLostHandler = std::move(handler);
    if (fDisplayLost && fDisplayLostHandler) {
        fDisplayLostHandler();
    }
}

void Server::DisplayLost() {
    std::lock_guard lock(fDisplayLostLock);
    fDisplayLost = true;
    if (fDisplayLostHandler) {
        fDisplayLostHandler();
    }
}

bool Server::Attended() const {
    return fDriver->Seen() || fAttendants.load() > 0;
}

void Server::AddAttendant() {
    fAttendants.fetch_add(1);
}

void Server::RemoveAttendant() {
    fAttendants.fetch_sub(1);
}

BRect Server::ScreenFrame() const {
    return fDriver->ScreenFrame();
}

int32 Server::CountWorkspaces() const {
    return fDriver->CountWorkspaces();
}

int32 Server::CurrentWorkspace() {
    std::lock_guard lock(fLock);
    return fCurrentWorkspace;
}

bool Server::OnCurrentWorkspace(const Record& record) const {
    return (record.description.workspaces & (1u << fCurrentWorkspace)) != 0;
}

void Server::SwitchWorkspaceLocked(int32 workspace, Outbox& out) {
    int32 old = fCurrentWorkspace;
    fCurrentWorkspace = workspace;
    for (int32 index : {old, workspace}) {
        for (const auto& record : fWindows) {
            BMessage message(B_WORKSPACE_ACTIVATED);
            message.AddInt32("workspace", index);
            message.AddBool("active", index == workspace);
            out.Post(record->messenger, message);
        }
    }
    if (fActive >= 0) {
        Record* active = Find(fActive);
        if (active && !OnCurrentWorkspace(*active)) {
            BMessage message(B_WINDOW_ACTIVATED);
            message.AddBool("active", false);
            out.Post(active->messenger, message);
            fActive = -1;
        }
    }
    if (fActive < 0) {
        ActivateTopmostLocked(out);
    }
}

void Server::SetCurrentWorkspace(int32 workspace) {
    Outbox out;
    {
        std::lock_guard lock(fLock);
        if (workspace < 0 || workspace >= fDriver->CountWorkspaces() ||
            workspace == fCurrentWorkspace) {
            return;
        }
        fDriver->SetCurrentWorkspace(workspace);
        SwitchWorkspaceLocked(workspace, out);
    }
    out.Send();
}

void Server::GetPointer(BPoint* screen, uint32* buttons) {
    std::lock_guard lock(fLock);
    if (screen) {
        *screen = fPointer;
    }
    if (buttons) {
        *buttons = fButtons;
    }
}

// ---- activation ----------------------------------------------------------

void Server::ActivateLocked(int32 id, Outbox& out, bool tellDriver) {
    auto it =
        std::find_if(fWindows.begin(), fWindows.end(), [id](const auto& r) { return r->id == id; });
    if (it == fWindows.end()) {
        return;
    }
    // To the front of its layer: floating and modal windows stay above the
    // normal ones.
    std::unique_ptr<Record> record = std::move(*it);
    fWindows.erase(it);
    bool floating = is_floating_feel(record->description.feel);
    auto place = fWindows.end();
    if (!floating) {
        place = std::find_if(fWindows.begin(), fWindows.end(),
                             [](const auto& r) { return is_floating_feel(r->description.feel); });
    }
    Record* raised = fWindows.insert(place, std::move(record))->get();
    if (tellDriver) {
        fDriver->Activate(id);
    }
    if (fActive == id) {
        return;
    }
    if (Record* old = Find(fActive)) {
        BMessage message(B_WINDOW_ACTIVATED);
        message.AddBool("active", false);
        out.Post(old->messenger, message);
    }
    fActive = id;
    BMessage message(B_WINDOW_ACTIVATED);
    message.AddBool("active", true);
    out.Post(raised->messenger, message);
}

void Server::ActivateTopmostLocked(Outbox& out) {
    for (auto it = fWindows.rbegin(); it != fWindows.rend(); ++it) {
        const Record& record = **it;
        if (record.shown && OnCurrentWorkspace(record) &&
            !(record.description.flags & B_AVOID_FOCUS)) {
            ActivateLocked(record.id, out, true);
            return;
        }
    }
}

void Server::Activate(int32 id) {
    Outbox out;
    {
        std::lock_guard lock(fLock);
        Record* record = Find(id);
        if (!record || !record->shown) {
            return;
        }
        if (!OnCurrentWorkspace(*record)) {
            // Activating a window elsewhere brings its workspace forward.
            for (int32 i = 0; i < 32; ++i) {
                if (record->description.workspaces & (1u << i)) {
                    fDriver->SetCurrentWorkspace(i);
                    SwitchWorkspaceLocked(i, out);
                    break;
                }
            }
        }
        ActivateLocked(id, out, true);
    }
    out.Send();
}

// ---- input routing -------------------------------------------------------

int32 Server::WindowAtLocked(BPoint screen) {
    for (auto it = fWindows.rbegin(); it != fWindows.rend(); ++it) {
        const Record& record = **it;
        if (record.shown && OnCurrentWorkspace(record) &&
            record.description.ScreenFrame().Contains(screen)) {
            return record.id;
        }
    }
    return -1;
}

// The topmost shown pop-up (an open menu) on the current workspace, or -1.
int32 Server::PopupLocked() {
    for (auto it = fWindows.rbegin(); it != fWindows.rend(); ++it) {
        const Record& record = **it;
        if (record.description.popup && record.shown && OnCurrentWorkspace(record)) {
            return record.id;
        }
    }
    return -1;
}

// While a pop-up is shown it takes every pointer event, wherever the pointer
// is. The press that opened it may still be held by the window that opened
// it: its release goes to the pop-up too, and ends that capture.
bool Server::RouteToPopup(BPoint screen, uint32 buttons) {
    Outbox out;
    {
        std::lock_guard lock(fLock);
        int32 popup = PopupLocked();
        if (popup < 0) {
            return false;
        }
        uint32 old = fButtons;
        fPointer = screen;
        fButtons = buttons;
        if (buttons == old) {
            PostPointerLocked(B_MOUSE_MOVED, popup, out);
            fUnderPointer = Find(popup)->description.ScreenFrame().Contains(screen) ? popup : -1;
        }
        if (buttons & ~old) {
            PostPointerLocked(B_MOUSE_DOWN, popup, out, 1);
        }
        if (old & ~buttons) {
            PostPointerLocked(B_MOUSE_UP, popup, out);
            if (buttons == 0 && fCapture >= 0) {
                fDriver->SetPointerCapture(fCapture, false);
                fCapture = -1;
            }
        }
    }
    out.Send();
    return true;
}

void Server::PostPointerLocked(uint32 what, int32 id, Outbox& out, int32 clicks) {
    Record* record = Find(id);
    if (!record) {
        return;
    }
    BMessage message(what);
    message.AddPoint("where", record->description.WindowPoint(fPointer));
    message.AddPoint("screen_where", fPointer);
    message.AddInt32("buttons", int32(fButtons));
    message.AddInt32("modifiers", int32(fModifiers));
    if (what == B_MOUSE_DOWN) {
        message.AddInt32("clicks", clicks);
    }
    if (what == B_MOUSE_MOVED) {
        int32 transit = B_INSIDE_VIEW;
        if (!record->description.ScreenFrame().Contains(fPointer)) {
            transit = fUnderPointer == id ? B_EXITED_VIEW : B_OUTSIDE_VIEW;
        } else if (fUnderPointer != id) {
            transit = B_ENTERED_VIEW;
        }
        message.AddInt32("be:transit", transit);
    }
    out.Post(record->messenger, message);
}

void Server::PointerMoved(BPoint screen, uint32 buttons, int32 window) {
    if (RouteToPopup(screen, buttons)) {
        return;
    }
    Outbox out;
    {
        std::lock_guard lock(fLock);
        fPointer = screen;
        fButtons = buttons;
        int32 under = window >= 0 && fCapture < 0 ? window : WindowAtLocked(screen);
        if (fCapture >= 0) {
            PostPointerLocked(B_MOUSE_MOVED, fCapture, out);
        } else {
            if (fUnderPointer >= 0 && fUnderPointer != under) {
                PostPointerLocked(B_MOUSE_MOVED, fUnderPointer, out);  // exited
            }
            if (under >= 0) {
                PostPointerLocked(B_MOUSE_MOVED, under, out);
            }
        }
        if (fCapture < 0 || under == fCapture) {
            fUnderPointer = under;
        } else if (fUnderPointer == fCapture) {
            fUnderPointer = -1;  // the capturing window was told it is outside
        }
    }
    out.Send();
}

void Server::PointerButtons(BPoint screen, uint32 buttons, int32 window) {
    if (RouteToPopup(screen, buttons)) {
        return;
    }
    Outbox out;
    {
        std::lock_guard lock(fLock);
        uint32 old = fButtons;
        fPointer = screen;
        fButtons = buttons;
        uint32 pressed = buttons & ~old;
        uint32 released = old & ~buttons;
        if (pressed) {
            if (fCapture < 0) {
                int32 target = window >= 0 ? window : WindowAtLocked(screen);
                if (target >= 0) {
                    fCapture = target;
                    fUnderPointer = target;
                    fDriver->SetPointerCapture(target, true);
                    Record* record = Find(target);
                    if (record && !(record->description.flags & B_AVOID_FOCUS)) {
                        ActivateLocked(target, out, true);
                    }
                }
            }
            if (fCapture >= 0) {
                bool sameClick = fCapture == fLastClickWindow &&
                                 system_time() - fLastClickTime < kDoubleClickTime &&
                                 std::abs(screen.x - fLastClickPoint.x) <= kDoubleClickDistance &&
                                 std::abs(screen.y - fLastClickPoint.y) <= kDoubleClickDistance;
                fClicks = sameClick ? fClicks + 1 : 1;
                fLastClickTime = system_time();
                fLastClickPoint = screen;
                fLastClickWindow = fCapture;
                PostPointerLocked(B_MOUSE_DOWN, fCapture, out, fClicks);
            }
        }
        if (released) {
            int32 target = fCapture >= 0 ? fCapture : WindowAtLocked(screen);
            if (target >= 0) {
                PostPointerLocked(B_MOUSE_UP, target, out);
            }
            if (buttons == 0 && fCapture >= 0) {
                fDriver->SetPointerCapture(fCapture, false);
                fCapture = -1;
                int32 under = WindowAtLocked(screen);
                if (under != target && target >= 0) {
                    PostPointerLocked(B_MOUSE_MOVED, target, out);  // exited
                    fUnderPointer = -1;
                }
            }
        }
    }
    out.Send();
}

void Server::Key(bool down, const char* bytes, int32 key, int32 rawChar, uint32 modifiers,
                 int32 window) {
    Outbox out;
    {
        std::lock_guard lock(fLock);
        fModifiers = modifiers;
        int32 popup = PopupLocked();  // an open menu takes the keys
        Record* record = Find(popup >= 0 ? popup : window >= 0 ? window : fActive);
        if (!record) {
            return;
        }
        BMessage message(down ? B_KEY_DOWN : B_KEY_UP);
        message.AddString("bytes", bytes ? bytes : "");
        message.AddInt32("byte", bytes ? int32(uint8(bytes[0])) : 0);
        message.AddInt32("key", key);
        message.AddInt32("modifiers", int32(modifiers));
        message.AddInt32("raw_char", rawChar);
        message.AddInt64("when", system_time());
        out.Post(record->messenger, message);
    }
    out.Send();
}

void Server::ModifiersChanged(uint32 modifiers) {
    std::lock_guard lock(fLock);
    fModifiers = modifiers;
}

// ---- window-manager reports ----------------------------------------------

void Server::WindowMoved(int32 window, BPoint leftTop) {
    Outbox out;
    {
        std::lock_guard lock(fLock);
        Record* record = Find(window);
        if (!record || record->description.frame.LeftTop() == leftTop) {
            return;
        }
        record->description.frame.OffsetTo(leftTop);
        BMessage message(B_WINDOW_MOVED);
        message.AddPoint("where", leftTop);
        message.AddBool("be:manager", true);  // the window takes the new frame from it
        out.Post(record->messenger, message);
    }
    out.Send();
}

void Server::WindowResized(int32 window, float width, float height) {
    Outbox out;
    {
        std::lock_guard lock(fLock);
        Record* record = Find(window);
        if (!record) {
            return;
        }
        BRect& frame = record->description.frame;
        if (frame.Width() == width && frame.Height() == height) {
            return;
        }
        frame.right = frame.left + width;
        frame.bottom = frame.top + height;
        BMessage message(B_WINDOW_RESIZED);
        message.AddFloat("width", width);
        message.AddFloat("height", height);
        message.AddBool("be:manager", true);  // the window takes the new size from it
        out.Post(record->messenger, message);
    }
    out.Send();
}

void Server::WindowCloseRequested(int32 window) {
    Outbox out;
    {
        std::lock_guard lock(fLock);
        if (Record* record = Find(window)) {
            out.Post(record->messenger, BMessage(B_QUIT_REQUESTED));
        }
    }
    out.Send();
}

void Server::WindowActivated(int32 window) {
    Outbox out;
    {
        std::lock_guard lock(fLock);
        ActivateLocked(window, out, false);
    }
    out.Send();
}

void Server::WindowWorkspacesChanged(int32 window, uint32 workspaces) {
    Outbox out;
    {
        std::lock_guard lock(fLock);
        if (Record* record = Find(window)) {
            SetWorkspacesLocked(*record, workspaces, out);
        }
    }
    out.Send();
}

void Server::WorkspaceSwitched(int32 workspace) {
    Outbox out;
    {
        std::lock_guard lock(fLock);
        if (workspace == fCurrentWorkspace || workspace < 0) {
            return;
        }
        SwitchWorkspaceLocked(workspace, out);
    }
    out.Send();
}

void Server::FocusLeft() {
    Outbox out;
    {
        std::lock_guard lock(fLock);
        for (const auto& record : fWindows) {
            if (record->description.popup && record->shown) {
                out.Post(record->messenger, BMessage(B_QUIT_REQUESTED));
            }
        }
    }
    out.Send();
}

void Server::MonitorsChanged() {
    Outbox out;
    {
        std::lock_guard lock(fLock);
        const std::vector<BRect> monitors = fDriver->Monitors();
        for (const auto& record : fWindows) {
            WindowDescription& description = record->description;
            if (description.popup) {
                continue;  // a menu closes or places itself
            }
            BPoint offset = offset_onto_monitors(decorated_frame(description), monitors);
            if (offset == BPoint(0, 0)) {
                continue;
            }
            description.frame.OffsetBy(offset);
            fDriver->SetFrame(record->id, description.frame);
            BMessage message(B_WINDOW_MOVED);
            message.AddPoint("where", description.frame.LeftTop());
            message.AddBool("be:manager", true);  // the window takes the new frame from it
            out.Post(record->messenger, message);
        }
    }
    out.Send();
}

void Server::PointerWheel(BPoint screen, float dx, float dy, int32 window) {
    Outbox out;
    {
        std::lock_guard lock(fLock);
        fPointer = screen;
        // An open menu takes every pointer event; a press in progress keeps
        // the wheel with the window that holds it, as it keeps the motion.
        int32 target = PopupLocked();
        if (target < 0) {
            target = fCapture >= 0 ? fCapture : window >= 0 ? window : WindowAtLocked(screen);
        }
        Record* record = Find(target);
        if (!record) {
            return;
        }
        BMessage message(B_MOUSE_WHEEL_CHANGED);
        message.AddPoint("where", record->description.WindowPoint(screen));
        message.AddPoint("screen_where", screen);
        message.AddInt32("buttons", int32(fButtons));
        message.AddInt32("modifiers", int32(fModifiers));
        message.AddFloat("be:wheel_delta_x", dx);
        message.AddFloat("be:wheel_delta_y", dy);
        out.Post(record->messenger, message);
    }
    out.Send();
}

}  // namespace server
