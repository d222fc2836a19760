// BFilePanel and its window: listing, moving through folders, choosing and
// replying.
#include "tracker/FilePanel.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/AppDefs.h"
#include "app/Message.h"
#include "interface/Button.h"
#include "interface/TextControl.h"
#include "interface/Window.h"
#include "tracker/FileListView.h"

namespace fs = std::filesystem;

namespace {

// Private commands that the panel's own controls send to its window; MessageReceived() tells them
// apart.
constexpr uint32 kParentPressed = four_cc("fppa");
constexpr uint32 kCancelPressed = four_cc("fpca");
constexpr uint32 kOpenPressed = four_cc("fpop");
constexpr uint32 kPathEntered = four_cc("fppe");
constexpr float kMargin = 8;

std::string home_directory() {
    const char* home = getenv("HOME");
    std::error_code error;
    // HOME is used only if it names an existing directory; unset, empty or stale, it gives way to
    // the root. The error code keeps the check from throwing.
    if (home && *home && fs::is_directory(home, error)) {
        return home;
    }
    return "/";
}

// Gives each folder one spelling, so that paths can be compared as strings: "/home/../tmp/"
// becomes "/tmp". The ".." parts are resolved in the text alone, without following symbolic links.
std::string normalized(const std::string& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    std::string text = absolute.lexically_normal().string();
    // The size test keeps the root's only slash.
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

bool is_directory(const std::string& path) {
    std::error_code error;
    return fs::is_directory(path, error);
}

}  // namespace

// The panel's window. Its state is used on its thread, or by BFilePanel with
// the window locked.
class BFilePanel::PanelWindow : public BWindow {
public:
    // Lays out the controls from their preferred sizes, so the order matters: the Parent button
    // sets the height of its row, Open is placed from the right edge, Cancel from Open, and the
    // name field and the list fill what is left. The one-pixel frames are placeholders, replaced
    // by the resizing and moving that follow.
    PanelWindow(file_panel_mode mode, uint32 flavors, bool multiple)
        : BWindow(BRect(120, 100, 559, 419), mode == B_SAVE_PANEL ? "Save File" : "Open File",
                  B_TITLED_WINDOW, B_NOT_ZOOMABLE),
          fMode(mode),
          fFlavors(flavors) {
        auto* background = new BView(Bounds(), "PanelBackground", B_FOLLOW_ALL, B_WILL_DRAW);
        AddChild(background);
        BRect bounds = Bounds();

        auto* parent = new BButton(BRect(kMargin, kMargin, kMargin + 1, kMargin + 1),
                                   "ParentButton", "Parent", new BMessage(kParentPressed));
        parent->ResizeToPreferred();
        background->AddChild(parent);
        float buttonHeight = parent->Frame().Height();

        float fieldLeft = parent->Frame().right + kMargin;
        fPath = new BTextControl(BRect(fieldLeft, kMargin, bounds.right - kMargin, kMargin + 1),
                                 "PathField", nullptr, "", new BMessage(kPathEntered),
                                 B_FOLLOW_LEFT_RIGHT | B_FOLLOW_TOP);
        // Centres the field on the Parent button, whose height may differ from its own.
        fPath->MoveBy(0, std::floor((buttonHeight - fPath->Frame().Height()) / 2));
        background->AddChild(fPath);

        float bottomRow = bounds.bottom - kMargin - buttonHeight;
        fOpen = new BButton(BRect(0, bottomRow, 1, bottomRow + 1), "OpenButton",
                            mode == B_SAVE_PANEL ? "Save" : "Open", new BMessage(kOpenPressed),
                            B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
        fOpen->MakeDefault(true);
        fOpen->ResizeToPreferred();
        fOpen->MoveTo(bounds.right - kMargin - fOpen->Frame().Width(),
                      bounds.bottom - kMargin - fOpen->Frame().Height());
        auto* cancel = new BButton(BRect(0, bottomRow, 1, bottomRow + 1), "CancelButton", "Cancel",
                                   new BMessage(kCancelPressed), B_FOLLOW_RIGHT | B_FOLLOW_BOTTOM);
        cancel->ResizeToPreferred();
        cancel->MoveTo(fOpen->Frame().left - kMargin - cancel->Frame().Width(),
                       fOpen->Frame().top +
                           std::floor((fOpen->Frame().Height() - cancel->Frame().Height()) / 2));
        background->AddChild(cancel);
        background->AddChild(fOpen);

        float listBottom = fOpen->Frame().top - kMargin;
        if (mode == B_SAVE_PANEL) {
            // Ends short of Cancel, which must therefore have its final place already. An open
            // panel has no such field, and fName stays null.
            fName =
                new BTextControl(BRect(kMargin, 0, cancel->Frame().left - kMargin, 1), "NameField",
                                 "Name:", "", nullptr, B_FOLLOW_LEFT_RIGHT | B_FOLLOW_BOTTOM);
            fName->MoveTo(kMargin,
                          bottomRow + std::floor((buttonHeight - fName->Frame().Height()) / 2));
            background->AddChild(fName);
        }
        fList = new FileListView(
            BRect(kMargin, parent->Frame().bottom + kMargin, bounds.right - kMargin, listBottom),
            "FileList", multiple);
        background->AddChild(fList);
        fList->MakeFocus(true);
    }

    // Refusing to quit keeps the window and its state for the next Show(); only ~BFilePanel ends
    // it. Hides nest, so an already hidden window is not hidden again: it would then take two
    // shows to bring it back.
    bool QuitRequested() override {
        if (!IsHidden()) {
            Hide();
        }
        return false;
    }

    // Escape cancels, whichever view has the focus.
    void DispatchMessage(BMessage* message, BHandler* target) override {
        const char* bytes = nullptr;
        // The second test wants Escape as the whole string, since longer key sequences also begin
        // with that byte. Posting the Cancel command sends the key and the button through the same
        // handler.
        if (message->what == B_KEY_DOWN && message->FindString("bytes", &bytes) == B_OK &&
            bytes[0] == B_ESCAPE && bytes[1] == '\0') {
            PostMessage(kCancelPressed);
            return;
        }
        BWindow::DispatchMessage(message, target);
    }

    void MessageReceived(BMessage* message) override {
        switch (message->what) {
            case kParentPressed:
                // The parent path of "/" is "/", so at the root this just lists it again.
                GoTo(fs::path(fDirectory).parent_path().string());
                break;
            case kCancelPressed:
                if (!IsHidden()) {
                    Hide();
                }
                break;
            case kOpenPressed:
                Open(false);
                break;
            case kFileListInvoked:
                Open(true);
                break;
            case kPathEntered:
                // Enter in the field (which still has the focus) does what
                // Open does with the typed path; leaving the field only shows
                // a folder typed there.
                if (fPath->IsFocus()) {
                    Open(false);
                } else {
                    FollowPath(false);
                }
                break;
            case kFileListSelectionChanged:
                if (fName) {
                    int32 index = fList->FirstSelected();
                    // Only a file's name is copied, so that selecting a folder to go into does not
                    // wipe out a name already typed. The ".." row counts as a folder.
                    if (index >= 0 && !fList->Rows()[size_t(index)].directory) {
                        fName->SetText(fList->Rows()[size_t(index)].name.c_str());
                    }
                }
                break;
            default:
                BWindow::MessageReceived(message);
                break;
        }
    }

    // Every change of folder comes through here, which keeps fDirectory, the list and the path
    // field in step. A path that is not a directory changes nothing.
    void GoTo(const std::string& path) {
        std::string target = normalized(path.empty() ? "/" : path);
        if (!is_directory(target)) {
            return;
        }
        // Kept before fDirectory is overwritten, for the comparison below. fDirectory in turn must
        // be set before Refresh(), which lists whatever it names.
        std::string previous = fDirectory;
        fDirectory = target;
        Refresh();
        fPath->SetText(fDirectory.c_str());
        // Coming up from a folder selects it, so the user sees where they were.
        if (!previous.empty() && fs::path(previous).parent_path() == fs::path(fDirectory)) {
            // Must follow Refresh(), which replaces the rows and their selection. Going from
            // /home/docs to /home selects "docs"; if that folder is hidden and so not listed,
            // IndexOf() gives -1 and nothing is selected.
            fList->SelectOnly(fList->IndexOf(fs::path(previous).filename().string()));
        }
    }

    void Refresh() {
        std::vector<FileRow> rows;
        if (fDirectory != "/") {
            rows.push_back({"..", true, true, false});
        }
        std::error_code error;
        // With the error code, a directory that cannot be opened gives an empty listing instead of
        // an exception.
        for (const auto& entry : fs::directory_iterator(
                 fDirectory, fs::directory_options::skip_permission_denied, error)) {
            std::string name = entry.path().filename().string();
            if (name.empty() || name[0] == '.') {
                continue;
            }
            std::error_code kindError;
            // This check follows symbolic links, so a link to a folder is listed among the folders
            // and can be entered.
            rows.push_back({name, fs::is_directory(entry.path(), kindError), false, false});
        }
        // Leaves the ".." row out of the sort, so that it stays first.
        auto first = rows.begin() + (fDirectory != "/" ? 1 : 0);
        std::sort(first, rows.end(), [](const FileRow& a, const FileRow& b) {
            if (a.directory != b.directory) {
                return a.directory;
            }
            int order = strcasecmp(a.name.c_str(), b.name.c_str());
            // Names that differ only in case compare equal above; the exact comparison puts
            // "README" before "readme" whatever order the disk gave them in.
            return order != 0 ? order < 0 : a.name < b.name;
        });
        fList->SetRows(std::move(rows));
    }

    std::string PathOf(const FileRow& row) const {
        // The ".." row stands for the parent itself; joining its name on would give a path ending
        // in "..".
        if (row.parent) {
            return fs::path(fDirectory).parent_path().string();
        }
        return (fs::path(fDirectory) / row.name).string();
    }

    // A path typed into the field: a folder is shown; a file is chosen when
    // `choose` (Open pressed) and the panel opens files.
    bool FollowPath(bool choose) {
        std::string typed = fPath->Text();
        // The field normally shows the current folder, so text that normalizes to it is not a
        // request. False tells Open() to go on with the selection.
        if (typed.empty() || normalized(typed) == fDirectory) {
            return false;
        }
        std::string path = normalized(typed);
        std::error_code error;
        if (is_directory(path)) {
            GoTo(path);
        } else if (choose && fMode == B_OPEN_PANEL && fs::exists(path, error)) {
            Reply({path});
        }
        // True even when the path led nowhere, so that a mistyped path does not make Open() choose
        // the selected row instead.
        return true;
    }

    // Decides in order: a path typed in the field, unless the request came from the list; a folder
    // to go into; the name to save; and last the selected entries. The first that applies ends it.
    void Open(bool fromList) {
        if (!fromList && FollowPath(true)) {
            return;
        }
        std::vector<std::string> chosen;
        const auto& rows = fList->Rows();
        bool chooseFolders = (fFlavors & B_DIRECTORY_NODE) != 0;
        int32 first = fList->FirstSelected();
        // Looking at the first selected row is enough, since folders sort before files. Where
        // folders may be chosen, the button chooses the selected one and a double click enters it;
        // the ".." row is always entered.
        if (first >= 0 && rows[size_t(first)].directory &&
            (fromList || !chooseFolders || rows[size_t(first)].parent)) {
            GoTo(PathOf(rows[size_t(first)]));
            return;
        }
        if (fMode == B_SAVE_PANEL) {
            // Without a name there is nothing to save, so no reply is sent and the panel stays
            // open. Reply() takes the folder and the name from the window itself, hence the empty
            // list.
            if (fName && *fName->Text()) {
                Reply({});
            }
            return;
        }
        for (const FileRow& row : rows) {
            if (row.selected && !row.parent &&
                (row.directory ? chooseFolders : (fFlavors & (B_FILE_NODE | B_SYMLINK_NODE)))) {
                chosen.push_back(PathOf(row));
            }
        }
        // With nothing selected, a panel that chooses folders means the one it shows. The test of
        // first keeps a selected file that may not be chosen from being answered with its folder.
        if (chosen.empty() && first < 0 && chooseFolders) {
            chosen.push_back(fDirectory);
        }
        if (!chosen.empty()) {
            Reply(chosen);
        }
    }

    void Reply(const std::vector<std::string>& paths) {
        // Works on a copy, so the entries added below do not pile up in the panel's message from
        // one reply to the next.
        BMessage reply(fMessage ? *fMessage
                                : BMessage(fMode == B_SAVE_PANEL ? uint32(B_SAVE_REQUESTED)
                                                                 : uint32(B_REFS_RECEIVED)));
        if (fMode == B_SAVE_PANEL) {
            entry_ref directory;
            BEntry(fDirectory.c_str()).GetRef(&directory);
            reply.AddRef("directory", &directory);
            reply.AddString("name", fName->Text());
        } else {
            for (const std::string& path : paths) {
                entry_ref ref;
                // An entry that yields no ref is left out, and the reply goes out with the rest.
                if (BEntry(path.c_str()).GetRef(&ref) == B_OK) {
                    reply.AddRef("refs", &ref);
                }
            }
        }
        fTarget.SendMessage(&reply);
        if (fHideWhenDone && !IsHidden()) {
            Hide();
        }
    }

    file_panel_mode fMode;
    uint32 fFlavors;
    bool fHideWhenDone = true;
    // Absolute and normalized, with no trailing slash except for the root; only GoTo() sets it.
    std::string fDirectory;
    BMessenger fTarget;
    // Null stands for the default message of the panel's mode.
    std::unique_ptr<BMessage> fMessage;
    BTextControl* fPath = nullptr;
    BTextControl* fName = nullptr;
    BButton* fOpen = nullptr;
    FileListView* fList = nullptr;
};

BFilePanel::BFilePanel(file_panel_mode mode, BMessenger* target, const entry_ref* directory,
                       uint32 nodeFlavors, bool allowMultipleSelection, BMessage* message,
                       BRefFilter*, bool, bool hideWhenDone)
    : fMode(mode), fWindow(new PanelWindow(mode, nodeFlavors, allowMultipleSelection)) {
    // These members are set without locking because the window's thread does not run until Show()
    // below.
    if (target) {
        fWindow->fTarget = *target;
    }
    if (message) {
        fWindow->fMessage = std::make_unique<BMessage>(*message);
    }
    fWindow->fHideWhenDone = hideWhenDone;
    fWindow->GoTo(directory && !directory->path.empty() ? directory->path : home_directory());
    // Start the window's thread now, hidden, so that every later call may
    // come from any thread and simply lock the window.
    fWindow->Hide();
    fWindow->Show();
}

BFilePanel::~BFilePanel() {
    // Quit() has to be called with the window locked and destroys it together with its lock, so no
    // Unlock() follows.
    if (fWindow->Lock()) {
        fWindow->Quit();
    }
}

void BFilePanel::Show() {
    if (fWindow->Lock()) {
        if (fWindow->IsHidden()) {
            fWindow->Show();
        }
        // Also done when the panel is already visible, to bring it to the front.
        fWindow->Activate();
        fWindow->Unlock();
    }
}

void BFilePanel::Hide() {
    if (fWindow->Lock()) {
        if (!fWindow->IsHidden()) {
            fWindow->Hide();
        }
        fWindow->Unlock();
    }
}

bool BFilePanel::IsShowing() const {
    // This answer stands if the window cannot be locked.
    bool showing = false;
    if (fWindow->Lock()) {
        showing = !fWindow->IsHidden();
        fWindow->Unlock();
    }
    return showing;
}

BWindow* BFilePanel::Window() const {
    return fWindow;
}

void BFilePanel::SetPanelDirectory(const entry_ref* directory) {
    if (directory) {
        SetPanelDirectory(directory->path.c_str());
    }
}

void BFilePanel::SetPanelDirectory(const char* path) {
    if (path && fWindow->Lock()) {
        // A path that is not a directory is ignored by GoTo(), and the panel stays where it was.
        fWindow->GoTo(path);
        fWindow->Unlock();
    }
}

void BFilePanel::GetPanelDirectory(entry_ref* directory) const {
    if (directory && fWindow->Lock()) {
        BEntry(fWindow->fDirectory.c_str()).GetRef(directory);
        fWindow->Unlock();
    }
}

void BFilePanel::Refresh() {
    if (fWindow->Lock()) {
        fWindow->Refresh();
        fWindow->Unlock();
    }
}

void BFilePanel::SetTarget(BMessenger target) {
    if (fWindow->Lock()) {
        fWindow->fTarget = target;
        fWindow->Unlock();
    }
}

BMessenger BFilePanel::Messenger() const {
    BMessenger target;
    if (fWindow->Lock()) {
        target = fWindow->fTarget;
        fWindow->Unlock();
    }
    return target;
}

void BFilePanel::SetMessage(BMessage* message) {
    if (fWindow->Lock()) {
        // The caller keeps its message, as only a copy is stored. Null goes back to the default
        // message.
        fWindow->fMessage = message ? std::make_unique<BMessage>(*message) : nullptr;
        fWindow->Unlock();
    }
}

void BFilePanel::SetHideWhenDone(bool hideWhenDone) {
    if (fWindow->Lock()) {
        fWindow->fHideWhenDone = hideWhenDone;
        fWindow->Unlock();
    }
}

bool BFilePanel::HidesWhenDone() const {
    bool hides = true;
    if (fWindow->Lock()) {
        hides = fWindow->fHideWhenDone;
        fWindow->Unlock();
    }
    return hides;
}
