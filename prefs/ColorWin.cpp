#include "prefs/ColorWin.h"

#include "app/Message.h"
#include "interface/ColorControl.h"
#include "prefs/PrefsMessages.h"

namespace {

int32 packed(rgb_color color) {
    return int32((uint32(color.red) << 24) | (uint32(color.green) << 16) |
                 (uint32(color.blue) << 8));
}

}  // namespace

ColorWin::ColorWin(BRect frame, BWindow* parent, rgb_color color)
    : BWindow(frame, "Needle Color", B_FLOATING_WINDOW, B_NOT_RESIZABLE, B_CURRENT_WORKSPACE),
      parent_window(parent),
      fParent(parent) {
    color_control = new BColorControl(BPoint(0, 0), B_CELLS_32x8, 5.0f, "NeedleColor",
                                      new BMessage(NEEDLE_COLOR_MSG), false);
    color_control->SetValue(packed(color));
    float width = 0;
    float height = 0;
    color_control->GetPreferredSize(&width, &height);
    AddChild(color_control);
    ResizeTo(width, height);
    Show();
}

ColorWin::~ColorWin() = default;

void ColorWin::MessageReceived(BMessage* message) {
    if (message->what != NEEDLE_COLOR_MSG) {
        BWindow::MessageReceived(message);
        return;
    }
    rgb_color color = color_control->ValueAsColor();
    // As unsigned values: 255 stays 255, not -1.
    message->AddInt16("red", int16(uint16(color.red)));
    message->AddInt16("green", int16(uint16(color.green)));
    message->AddInt16("blue", int16(uint16(color.blue)));
    fParent.SendMessage(message);
}

void ColorWin::Quit() {
    fParent.SendMessage(COLOR_CLOSED_MSG);
    BWindow::Quit();
}
