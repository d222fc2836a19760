// The CLIPBOARD selection: SetClipboard makes our helper window its owner
// and answers other clients' requests (TARGETS, UTF8_STRING, STRING, TEXT);
// GetClipboard answers from our own text while we own it, else asks the
// owner for UTF8_STRING and waits for the display thread's answer. Large
// transfers in increments (INCR) are not taken.
#include "server/x11/X11Driver.h"

#include <X11/Xatom.h>

#include <chrono>

namespace server::x11 {

void X11Driver::SetClipboard(const std::string& text) {
    {
        std::lock_guard lock(fClipboardLock);
        fClipboardText = text;
        fClipboardOwned = true;
    }
    Post([this] { XSetSelectionOwner(fDisplay, fAtoms.clipboard, fHelper, fLastTime); });
}

bool X11Driver::GetClipboard(std::string* text) {
    std::lock_guard call(fClipboardCallLock);
    std::unique_lock lock(fClipboardLock);
    if (fClipboardOwned) {
        *text = fClipboardText;
        return true;
    }
    uint64 asked = ++fClipboardAsked;
    lock.unlock();
    Post([this] {
        XDeleteProperty(fDisplay, fHelper, fAtoms.selectionProperty);
        if (XGetSelectionOwner(fDisplay, fAtoms.clipboard) == None) {
            AnswerClipboard(false, {});
            return;
        }
        XConvertSelection(fDisplay, fAtoms.clipboard, fAtoms.utf8String, fAtoms.selectionProperty,
                          fHelper, fLastTime);
    });
    lock.lock();
    bool answered = fClipboardAnswered.wait_for(lock, std::chrono::seconds(1),
                                                [&] { return fClipboardDone >= asked; });
    if (!answered || !fClipboardOk) {
        return false;
    }
    *text = fClipboardReply;
    return true;
}

void X11Driver::AnswerClipboard(bool ok, std::string text) {
    std::lock_guard lock(fClipboardLock);
    fClipboardOk = ok;
    fClipboardReply = std::move(text);
    fClipboardDone = fClipboardAsked;
    fClipboardAnswered.notify_all();
}

void X11Driver::OnSelectionNotify(XSelectionEvent& event) {
    if (event.requestor != fHelper || event.selection != fAtoms.clipboard) {
        return;
    }
    if (event.property == None) {
        AnswerClipboard(false, {});
        return;
    }
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    int status = XGetWindowProperty(fDisplay, fHelper, event.property, 0, 1 << 24, True,
                                    AnyPropertyType, &type, &format, &items, &after, &data);
    bool ok = status == Success && format == 8 && (type == fAtoms.utf8String || type == XA_STRING);
    std::string text;
    if (ok && data) {
        text.assign(reinterpret_cast<char*>(data), items);
    }
    if (data) {
        XFree(data);
    }
    AnswerClipboard(ok, std::move(text));
}

void X11Driver::OnSelectionRequest(XSelectionRequestEvent& request) {
    XEvent reply = {};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    // Obsolete clients name no property: the target is used then.
    Atom property = request.property == None ? request.target : request.property;
    reply.xselection.property = None;

    std::string text;
    bool owned = false;
    {
        std::lock_guard lock(fClipboardLock);
        owned = fClipboardOwned;
        text = fClipboardText;
    }
    if (owned && request.selection == fAtoms.clipboard) {
        if (request.target == fAtoms.targets) {
            const Atom offered[] = {fAtoms.targets, fAtoms.utf8String, XA_STRING, fAtoms.text};
            write_atoms(fDisplay, request.requestor, property, offered, 4);
            reply.xselection.property = property;
        } else if (request.target == fAtoms.utf8String || request.target == fAtoms.text ||
                   request.target == XA_STRING) {
            Atom type = request.target == XA_STRING ? XA_STRING : fAtoms.utf8String;
            XChangeProperty(fDisplay, request.requestor, property, type, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
            reply.xselection.property = property;
        }
    }
    XSendEvent(fDisplay, request.requestor, False, NoEventMask, &reply);
}

}  // namespace server::x11
