// VUView: construction and destruction, the context menu and shortcuts, the
// window drag and the Draw hook.
#include "meter/VUView.h"

#include <new>

#include "app/AppDefs.h"
#include "app/Message.h"
#include "drawing/DialPainter.h"
#include "drawing/NeedleGeometry.h"
#include "interface/Bitmap.h"
#include "interface/MenuItem.h"
#include "interface/PopUpMenu.h"
#include "meter/DrawingLock.h"
#include "meter/MeterAlert.h"
#include "meter/VUMeter.h"
#include "prefs/VUPrefs.h"
#include "support/Relaxed.h"

VUView::VUView(BRect frame) : BView(frame, "VUView", B_FOLLOW_ALL, B_WILL_DRAW | B_PULSE_NEEDED) {
    // Every frame paints every pixel: the platform never erases the view.
    SetViewColor(B_TRANSPARENT_COLOR);
    drawing_lock().Create();
    fill_needle_tables();
}

VUView::~VUView() {
    delete offscreen;  // deletes offscreen_view, its child
    offscreen = nullptr;
    offscreen_view = nullptr;
    delete front_bitmap;
    front_bitmap = nullptr;
    delete back_bitmap;
    back_bitmap = nullptr;
    for (BBitmap*& copy : lamp_backgrounds) {
        delete copy;
        copy = nullptr;
    }
    delete popup_menu;
    popup_menu = nullptr;
    drawing_lock().Delete();
}

[[gnu::hot]] VUPrefs* VUView::Prefs() const {
    return meter_window ? meter_window->meter_prefs : nullptr;
}

void VUView::AttachedToWindow() {
    meter_window = dynamic_cast<VUMeter*>(Window());
    SetUpBitmaps(true, true);
    TellDamagedMeterSettings();

    popup_menu = new (std::nothrow) BPopUpMenu("VUMenu", false, false, B_ITEMS_IN_COLUMN);
    if (!popup_menu) {
        return;  // no menu, and no shortcuts either
    }
    struct Command {
        const char* label;
        uint32 what;
        char key;
    };
    constexpr Command commands[] = {
        {"Preferences", SHOW_PREFS_MSG, 'p'},
        {"Close", B_QUIT_REQUESTED, 'x'},
    };
    for (const Command& command : commands) {
        auto* item =
            new BMenuItem(command.label, new BMessage(command.what), command.key, B_COMMAND_KEY);
        item->SetTarget(meter_window);
        popup_menu->AddItem(item);
    }
    if (BWindow* window = Window()) {
        for (const Command& command : commands) {
            window->AddShortcut(uint32(command.key), B_COMMAND_KEY, new BMessage(command.what),
                                meter_window);
        }
    }
}

// A settings file whose meter settings block was damaged gave the defaults:
// said once, when the meter first opens with that record.
void VUView::TellDamagedMeterSettings() {
    VUPrefs* prefs = Prefs();
    if (!prefs || !relaxed_load(prefs->meter_settings_damaged)) {
        return;
    }
    relaxed_store(prefs->meter_settings_damaged, false);
    show_meter_alert("Settings", DAMAGED_METER_SETTINGS_TEXT, B_INFO_ALERT);
}

// The window erased what the update covers (or shows nothing yet): the
// frame goes whole, even where the needles did not move. An update of part
// of the view clips that frame to the part, so the one after goes whole too.
void VUView::Draw(BRect updateRect) {
    whole_frame_wanted.store(true, std::memory_order_relaxed);
    DrawVU();
    if (!updateRect.Contains(Bounds())) {
        whole_frame_wanted.store(true, std::memory_order_relaxed);
    }
}

void VUView::MouseDown(BPoint where) {
    MakeFocus(true);
    BPoint point;
    uint32 buttons = 0;
    GetMouse(&point, &buttons, true);

    // A click on a lit or unlit peak lamp puts it out, and moves nothing.
    if ((buttons & B_PRIMARY_MOUSE_BUTTON) && meter_window && lamp_backgrounds[0]) {
        for (int half = 0; half < 2; ++half) {
            if (on_peak_lamp(half, where.x + 0.5f, where.y + 0.5f)) {
                meter_window->PutLampOut(half);
                DrawVU();
                return;
            }
        }
    }
    if (buttons & B_PRIMARY_MOUSE_BUTTON) {
        dragging = true;
        drag_point = ConvertToScreen(where);
        if (meter_window) {
            meter_window->Activate(true);
        }
        saved_event_mask = EventMask();
        // All pointer events until the release, also outside the window, and
        // only the latest position of each move.
        SetMouseEventMask(B_POINTER_EVENTS, B_LOCK_WINDOW_FOCUS | B_NO_POINTER_HISTORY);
    } else if (buttons & B_SECONDARY_MOUSE_BUTTON) {
        // Asynchronous: the menu runs by itself and posts the chosen item's
        // message to its target; this hook returns at once.
        if (popup_menu) {
            popup_menu->Go(ConvertToScreen(where), true, false, true);
        }
    }
}

void VUView::MouseMoved(BPoint where, uint32, const BMessage*) {
    if (!dragging || !meter_window) {
        return;
    }
    const BPoint screen = ConvertToScreen(where);
    meter_window->MoveBy(screen.x - drag_point.x, screen.y - drag_point.y);
    drag_point = screen;
}

void VUView::MouseUp(BPoint) {
    dragging = false;
    SetMouseEventMask(saved_event_mask, 0);
}
