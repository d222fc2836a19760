// BFilePanel: a window in which the user picks a file (or a folder) to open,
// or names one to save. It lists a directory (a ".." row, folders first,
// sorted), goes into a folder on a double click and up by ".." or the
// Parent button, and has a path field and Cancel and Open (Save) buttons.
//
// Open, or a double click on a file, sends a copy of the panel's message
// (B_REFS_RECEIVED by default) with the chosen entries as entry_ref "refs"
// to the target, and hides the panel when hideWhenDone. A save panel sends
// B_SAVE_REQUESTED by default, with the folder as entry_ref "directory" and
// the typed file name as string "name". Cancel, Escape, or closing the window
// only hides the panel. Enter in the path field opens what it names, as
// Open does.
//
// Threads: the panel's window runs its own thread. Every method may be
// called from any thread; each locks the window while it works.
#pragma once

#include <memory>

#include "app/Messenger.h"
#include "storage/Entry.h"
#include "support/SupportDefs.h"

class BMessage;
class BWindow;

enum file_panel_mode : uint32 {
    B_OPEN_PANEL = 0,
    B_SAVE_PANEL = 1,
};

// Which kinds of entries the user may choose (folders are always listed, so
// that the user can move through them).
enum : uint32 {
    B_FILE_NODE = 0x01,
    B_SYMLINK_NODE = 0x02,
    B_DIRECTORY_NODE = 0x04,
    B_ANY_NODE = 0x07,
};

enum : uint32 {
    B_SAVE_REQUESTED = four_cc("_SVR"),
};

// Decides which entries a panel lists. Accepted as the kits' signature has
// it; the panel lists every entry that is not hidden.
class BRefFilter {
public:
    virtual ~BRefFilter() = default;
};

class BFilePanel {
public:
    // target, directory and message are copied: the caller keeps its own.
    // No target: replies go nowhere. No directory: the user's home folder.
    BFilePanel(file_panel_mode mode = B_OPEN_PANEL, BMessenger* target = nullptr,
               const entry_ref* directory = nullptr, uint32 nodeFlavors = B_FILE_NODE,
               bool allowMultipleSelection = false, BMessage* message = nullptr,
               BRefFilter* filter = nullptr, bool modal = false, bool hideWhenDone = true);
    // Quits the window.
    virtual ~BFilePanel();

    void Show();
    void Hide();
    bool IsShowing() const;
    BWindow* Window() const;

    void SetPanelDirectory(const entry_ref* directory);
    void SetPanelDirectory(const char* path);
    void GetPanelDirectory(entry_ref* directory) const;
    // Lists the directory again.
    void Refresh();

    void SetTarget(BMessenger target);
    BMessenger Messenger() const;
    void SetMessage(BMessage* message);
    file_panel_mode PanelMode() const { return fMode; }
    void SetHideWhenDone(bool hideWhenDone);
    bool HidesWhenDone() const;

private:
    class PanelWindow;
    file_panel_mode fMode;
    PanelWindow* fWindow;
};
