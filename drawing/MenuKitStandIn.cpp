// TEMPORARY stand-in for the interface kit's BAlert, BMenu, BMenuItem and
// BPopUpMenu until their implementation lands in the platform (branch
// `menus`); it only lets the add-on link. Alerts answer at once, menus never
// open. Delete this file (and its line in CMakeLists.txt) on that merge.
#include "app/Message.h"
#include "interface/Alert.h"
#include "interface/MenuItem.h"
#include "interface/PopUpMenu.h"

BAlert::BAlert(const char* title, const char* text, const char* button0, const char*, const char*,
               button_width width, alert_type type)
    : BWindow(BRect(0, 0, 10, 10), title, B_MODAL_WINDOW_LOOK, B_MODAL_APP_WINDOW_FEEL, 0),
      fText(text ? text : ""),
      fLabels{button0 ? button0 : ""},
      fWidth(width),
      fType(type) {}
BAlert::~BAlert() = default;
int32 BAlert::Go() {
    Quit();
    return 0;
}
bool BAlert::QuitRequested() {
    return false;
}

BMenuItem::BMenuItem(const char* label, BMessage* message, char shortcut, uint32 modifiers)
    : fLabel(label ? label : ""), fMessage(message), fShortcut(shortcut), fModifiers(modifiers) {}
BMenuItem::~BMenuItem() = default;
void BMenuItem::SetLabel(const char* label) {
    fLabel = label;
}
void BMenuItem::SetShortcut(char shortcut, uint32 modifiers) {
    fShortcut = shortcut;
    fModifiers = modifiers;
}
void BMenuItem::SetEnabled(bool enabled) {
    fEnabled = enabled;
}
void BMenuItem::SetMarked(bool marked) {
    fMarked = marked;
}
status_t BMenuItem::Invoke(BMessage*) {
    return B_ERROR;
}
status_t BMenuItem::SetTarget(const BHandler*, const BLooper*) {
    return B_OK;
}

BMenu::BMenu(const char* name, menu_layout layout)
    : BView(BRect(0, 0, 10, 10), name, B_FOLLOW_NONE, B_WILL_DRAW), fLayout(layout) {}
BMenu::~BMenu() {
    for (BMenuItem* item : fItems) {
        delete item;
    }
}
bool BMenu::AddItem(BMenuItem* item) {
    fItems.push_back(item);
    return true;
}
void BMenu::GetPreferredSize(float* width, float* height) {
    *width = *height = 10;
}
void BMenu::Draw(BRect) {}

BPopUpMenu::BPopUpMenu(const char* name, bool, bool, menu_layout layout) : BMenu(name, layout) {}
BPopUpMenu::~BPopUpMenu() = default;
BMenuItem* BPopUpMenu::Go(BPoint, bool, bool, bool) {
    return nullptr;
}
