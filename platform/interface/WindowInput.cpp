// BWindow's dispatching: the server's messages to the hooks, the pointer to
// views (with the capture of SetMouseEventMask), keys to shortcuts and the
// focus view, and keyboard navigation. All on the window's thread.
#include <cctype>
#include <cstring>

#include "app/AppDefs.h"
#include "app/Message.h"
#include "app/Messenger.h"
#include "interface/TextControl.h"
#include "interface/View.h"
#include "interface/Window.h"

namespace {

// Takes messages one at a time through DispatchMessage, which hands input on to DispatchMouse,
// DispatchWheel or DispatchKey, answers window news with hooks and leaves the rest to BLooper.
// Pointer routing rests on three pieces of state: fCaptureView outranks the view found under the
// pointer, fMouseView remembers where the last enter went, and fPointerViews lists views that also
// hear moves made elsewhere. A key press is offered first to fShortcuts, then to the default
// button or the focus view, and falls to KeyNotUsed when no view can take it. Drawing done by the
// hooks is flushed once, after the message has been handled.
constexpr uint32 kWindowUpdate = four_cc("_WUP");
// The modifiers that tell shortcuts apart. Stored shortcuts and key presses are both cut down to
// these bits, so a lock key such as Caps Lock cannot spoil a match.
constexpr uint32 kShortcutModifiers = B_SHIFT_KEY | B_COMMAND_KEY | B_CONTROL_KEY | B_OPTION_KEY;

}  // namespace

// Cases leave the switch with break, not return, so that FlushDrawing at the end also covers what
// their hooks drew.
void BWindow::DispatchMessage(BMessage* message, BHandler* target) {
    switch (message->what) {
        case kWindowUpdate:
            DrawUpdate();
            break;
        case B_MOUSE_DOWN:
        case B_MOUSE_UP:
        case B_MOUSE_MOVED:
            DispatchMouse(message);
            break;
        case B_MOUSE_WHEEL_CHANGED:
            DispatchWheel(message);
            break;
        case B_KEY_DOWN:
        case B_KEY_UP:
            DispatchKey(message);
            break;
        case B_WINDOW_ACTIVATED: {
            bool active = false;
            message->FindBool("active", &active);
            // Only a real change runs the hooks; a repeated message with the same state is
            // dropped. The new value is stored first, so hooks already see it, and the window
            // hears of it before its views.
            if (active != fActive.load(std::memory_order_relaxed)) {
                fActive.store(active, std::memory_order_relaxed);
                WindowActivated(active);
                ActivateTree(fTopView, active);
            }
            break;
        }
        case B_WINDOW_MOVED: {
            BPoint where;
            bool byManager = false;
            message->FindPoint("where", &where);
            message->FindBool("be:manager", &byManager);
            // When the manager moved the window, fFrame is updated before the hook, so Frame()
            // called inside FrameMoved gives the new position. For other moves fFrame is left
            // alone here.
            if (byManager) {
                fFrame.OffsetTo(where);
            }
            FrameMoved(where);
            break;
        }
        case B_WINDOW_RESIZED: {
            float width = 0;
            float height = 0;
            bool byManager = false;
            message->FindFloat("width", &width);
            message->FindFloat("height", &height);
            message->FindBool("be:manager", &byManager);
            if (byManager) {
                TakeManagerSize(width, height);
            } else {
                FrameResized(width, height);
            }
            break;
        }
        case B_WORKSPACES_CHANGED: {
            int32 oldSet = 0;
            int32 newSet = 0;
            message->FindInt32("old", &oldSet);
            message->FindInt32("new", &newSet);
            // The sets travel as int32 but are bit masks; the casts bring the top bit back
            // unchanged, so -1 becomes 0xffffffff, every workspace.
            WorkspacesChanged(uint32(oldSet), uint32(newSet));
            break;
        }
        case B_WORKSPACE_ACTIVATED: {
            int32 workspace = 0;
            bool active = false;
            message->FindInt32("workspace", &workspace);
            message->FindBool("active", &active);
            WorkspaceActivated(workspace, active);
            break;
        }
        default:
            BLooper::DispatchMessage(message, target);
            break;
    }
    FlushDrawing();
}

// Walks parents before children. The top view is passed over because it is the window's own root,
// but its children are still visited.
void BWindow::ActivateTree(BView* view, bool active) {
    if (view != fTopView) {
        view->WindowActivated(active);
    }
    for (int32 i = 0; i < view->CountChildren(); ++i) {
        ActivateTree(view->ChildAt(i), active);
    }
}

// ---- the pointer ---------------------------------------------------------

void BWindow::MouseMaskChanged(BView* view) {
    // A view that asks for pointer events takes the capture from whichever view had it; a view
    // that drops them gives up only its own capture, never another view's.
    if (view->fMouseEventMask & B_POINTER_EVENTS) {
        fCaptureView = view;
    } else if (fCaptureView == view) {
        fCaptureView = nullptr;
    }
}

void BWindow::DispatchMouse(BMessage* message) {
    // The window point is taken again from the screen point: the window may
    // have moved since the server posted the message.
    BPoint screen;
    if (message->FindPoint("screen_where", &screen) != B_OK) {
        BPoint where;
        message->FindPoint("where", &where);
        screen = ConvertToScreen(where);
    }
    // With the frame's corner at (100, 50) and a scale of 2, screen point (140, 70) becomes window
    // point (20, 10).
    BPoint where = ConvertFromScreen(screen);
    int32 buttons = 0;
    message->FindInt32("buttons", &buttons);
    BView* hit = FindView(where);

    // Rewrites "where" in the message as well as returning the point, so a hook that reads the
    // current message sees its own coordinates. It must run anew for each view, always from the
    // screen point, since the previous call left another view's coordinates there.
    auto local = [&](BView* view) {
        BPoint point = view->ConvertFromScreen(screen);
        message->ReplacePoint("where", point);
        return point;
    };
    auto transit_for = [&](BView* view) {
        return view->Bounds().Contains(view->ConvertFromScreen(screen)) ? B_INSIDE_VIEW
                                                                        : B_OUTSIDE_VIEW;
    };

    switch (message->what) {
        case B_MOUSE_DOWN:
            if (hit) {
                fMouseView = hit;
                hit->MouseDown(local(hit));
            }
            break;
        case B_MOUSE_MOVED: {
            BView* delivered = nullptr;
            // During a capture fMouseView stays as it was. The first move after the release then
            // compares it with the view under the pointer and sends the exit and enter that were
            // held back.
            if (fCaptureView) {
                delivered = fCaptureView;
                fCaptureView->MouseMoved(local(fCaptureView), transit_for(fCaptureView), nullptr);
            } else if (hit != fMouseView) {
                if (BView* old = fMouseView) {
                    // Cleared before the exit hook runs, so that nothing called from the hook
                    // finds the view being left still recorded as the one under the pointer.
                    fMouseView = nullptr;
                    old->MouseMoved(local(old), B_EXITED_VIEW, nullptr);
                }
                fMouseView = hit;
                if (hit) {
                    delivered = hit;
                    hit->MouseMoved(local(hit), B_ENTERED_VIEW, nullptr);
                }
            } else if (hit) {
                delivered = hit;
                hit->MouseMoved(local(hit), B_INSIDE_VIEW, nullptr);
            }
            // A hook may change the list while it is walked, so the loop runs over a copy and
            // checks each view against the live list before calling it. The view already served
            // above is skipped, to keep it from getting the same move twice.
            std::vector<BView*> watchers = fPointerViews;
            for (BView* view : watchers) {
                if (view != delivered && std::find(fPointerViews.begin(), fPointerViews.end(),
                                                   view) != fPointerViews.end()) {
                    view->MouseMoved(local(view), transit_for(view), nullptr);
                }
            }
            break;
        }
        case B_MOUSE_UP: {
            BView* target = fCaptureView ? fCaptureView : hit;
            if (target) {
                target->MouseUp(local(target));
            }
            // With two buttons down, releasing one leaves "buttons" nonzero and the capture holds
            // until the last is up. fCaptureView is tested again because MouseUp may have changed
            // it.
            if (buttons == 0 && fCaptureView) {
                // The press is over: the mouse mask lapses.
                fCaptureView->fMouseEventMask = 0;
                fCaptureView->fMouseEventOptions = 0;
                fCaptureView = nullptr;
            }
            break;
        }
    }
}

// The wheel goes to the view under the pointer (wherever a press is held),
// as a message: a view that does not scroll leaves it to BView's
// MessageReceived, which hands it up to the parent and at last the window.
void BWindow::DispatchWheel(BMessage* message) {
    BPoint screen;
    if (message->FindPoint("screen_where", &screen) != B_OK) {
        BPoint where;
        message->FindPoint("where", &where);
        screen = ConvertToScreen(where);
    }
    BView* hit = FindView(ConvertFromScreen(screen));
    if (!hit) {
        MessageReceived(message);
        return;
    }
    message->ReplacePoint("where", hit->ConvertFromScreen(screen));
    hit->MessageReceived(message);
}

// ---- keys ----------------------------------------------------------------

void BWindow::DispatchKey(BMessage* message) {
    // Shortcuts are tried on the press alone, so the release of a shortcut's key still goes to the
    // focus view as KeyUp.
    if (message->what == B_KEY_DOWN && HandleShortcut(message)) {
        return;
    }
    const char* bytes = "";
    message->FindString("bytes", &bytes);
    // Counts bytes, not characters: a character outside ASCII is longer than 1 in UTF-8 and so can
    // never pass for Enter, Tab or Escape.
    int32 length = int32(strlen(bytes));
    BView* target = fFocus;
    // Enter presses the default button, except in a text field, which it
    // commits (a window that wants the field's text on Enter, like the file
    // panel, acts on the field's message).
    if (message->what == B_KEY_DOWN && length == 1 && bytes[0] == B_ENTER && fDefaultButton &&
        !fDefaultButton->IsHidden() && !dynamic_cast<BTextControl*>(fFocus)) {
        target = fDefaultButton;
    }
    if (target) {
        if (message->what == B_KEY_DOWN) {
            target->KeyDown(bytes, length);
        } else {
            target->KeyUp(bytes, length);
        }
    } else if (message->what == B_KEY_DOWN) {
        KeyNotUsed(bytes, length);
    }
}

// A key that no view took (BView::KeyDown ends here): Tab moves the focus,
// Escape closes a floating window as its close box would.
void BWindow::KeyNotUsed(const char* bytes, int32 numBytes) {
    if (numBytes != 1) {
        return;
    }
    if (bytes[0] == B_TAB) {
        int32 modifiers = 0;
        // Without a current message the modifiers stay 0 and Tab moves forward.
        if (BMessage* message = CurrentMessage()) {
            message->FindInt32("modifiers", &modifiers);
        }
        NavigateFocus((modifiers & B_SHIFT_KEY) != 0);
    } else if (bytes[0] == B_ESCAPE &&
               (fFeel == B_FLOATING_SUBSET_WINDOW_FEEL || fFeel == B_FLOATING_APP_WINDOW_FEEL ||
                fFeel == B_FLOATING_ALL_WINDOW_FEEL)) {
        // Posted, not called, so the window does not begin to quit in the middle of dispatching
        // this key.
        PostMessage(B_QUIT_REQUESTED);
    }
}

// Returns true when a shortcut took the key, which then reaches no view. Leaving early without
// Command misses nothing, since AddShortcut puts that bit into each entry.
bool BWindow::HandleShortcut(BMessage* message) {
    int32 modifiers = 0;
    message->FindInt32("modifiers", &modifiers);
    if (!(modifiers & B_COMMAND_KEY)) {
        return false;
    }
    int32 key = 0;
    if (message->FindInt32("raw_char", &key) != B_OK || key == 0) {
        message->FindInt32("byte", &key);
    }
    key = tolower(key);
    for (const auto& shortcut : fShortcuts) {
        // The modifiers must match exactly: an entry for Command+S does not answer
        // Command+Shift+S.
        if (shortcut->key == uint32(key) &&
            shortcut->modifiers == (uint32(modifiers) & kShortcutModifiers)) {
            // The entry keeps its own message for the next press, so a copy is sent. A handler of
            // this window gets it through this looper's queue, one elsewhere through a messenger.
            BMessage copy(*shortcut->message);
            BHandler* target = shortcut->target;
            if (!target || target == this) {
                PostMessage(&copy);
            } else if (target->Looper() == this) {
                PostMessage(&copy, target);
            } else {
                BMessenger(target).SendMessage(&copy);
            }
            return true;
        }
    }
    return false;
}

void BWindow::AddShortcut(uint32 key, uint32 modifiers, BMessage* message) {
    AddShortcut(key, modifiers, message, nullptr);
}

// Takes ownership of the message but not of the target, which must stay alive as long as the entry
// does. Adding 'S' with no modifiers stores 's' with B_COMMAND_KEY, and replaces an entry with the
// same pair, deleting its message.
void BWindow::AddShortcut(uint32 key, uint32 modifiers, BMessage* message, BHandler* target) {
    if (!message) {
        return;
    }
    key = uint32(tolower(int(key)));
    modifiers = (modifiers | B_COMMAND_KEY) & kShortcutModifiers;
    RemoveShortcut(key, modifiers);
    fShortcuts.push_back(std::make_unique<Shortcut>(
        Shortcut{key, modifiers, std::unique_ptr<BMessage>(message), target}));
}

void BWindow::RemoveShortcut(uint32 key, uint32 modifiers) {
    // The key and modifiers are normalized just as AddShortcut does it; the two and HasShortcut
    // must stay in step or entries could no longer be found.
    key = uint32(tolower(int(key)));
    modifiers = (modifiers | B_COMMAND_KEY) & kShortcutModifiers;
    std::erase_if(fShortcuts, [&](const auto& shortcut) {
        return shortcut->key == key && shortcut->modifiers == modifiers;
    });
}

bool BWindow::HasShortcut(uint32 key, uint32 modifiers) const {
    key = uint32(tolower(int(key)));
    modifiers = (modifiers | B_COMMAND_KEY) & kShortcutModifiers;
    for (const auto& shortcut : fShortcuts) {
        if (shortcut->key == key && shortcut->modifiers == modifiers) {
            return true;
        }
    }
    return false;
}

// ---- keyboard navigation -------------------------------------------------

namespace {

// Lists views depth first, a parent before its children, and this order is the Tab order. A hidden
// view takes its whole subtree out of the list.
void collect_navigable(BView* view, std::vector<BView*>* list) {
    if (view->IsHidden()) {
        return;
    }
    if (view->Flags() & B_NAVIGABLE) {
        list->push_back(view);
    }
    for (int32 i = 0; i < view->CountChildren(); ++i) {
        collect_navigable(view->ChildAt(i), list);
    }
}

}  // namespace

void BWindow::NavigateFocus(bool backward) {
    std::vector<BView*> list;
    collect_navigable(fTopView, &list);
    if (list.empty()) {
        return;
    }
    auto it = std::find(list.begin(), list.end(), fFocus);
    size_t index = 0;
    if (it != list.end()) {
        size_t at = size_t(it - list.begin());
        // Both directions wrap around. In a list of 3, going back from 0 gives (0 + 3 - 1) % 3 =
        // 2; adding the size first keeps the unsigned index from dropping below zero.
        index = backward ? (at + list.size() - 1) % list.size() : (at + 1) % list.size();
    } else if (backward) {
        index = list.size() - 1;
    }
    list[index]->MakeFocus(true);
}
