// VUPrefsWindow: the "Meter Preferences" window. A tab view with the
// Performance and Appearance tabs above a "Defaults" button. Every change of
// a control is written into the preferences record at once; there is no OK,
// Cancel or undo. It opens the shared open-file panel for the image files and
// the needle colour window.
//
// Threads: MessageReceived and QuitRequested run on the window's own thread
// and write the record without a lock (through relaxed_store). GetPrefs may
// run on any thread: it holds the window's lock for its whole run. Lock
// order: the meter's bitmap lock, then this window's lock (RefreshWindow);
// this window's thread never takes a meter lock.
//
// Created and shown by VUPrefs::ShowWindow; deletes itself when it quits.
#pragma once

#include <string>

#include "app/Messenger.h"
#include "interface/Window.h"

class AppearView;
class BButton;
class BFilePanel;
class BSlider;
class BTabView;
class ColorWin;
class MeterView;
class PerfView;
class VUPrefs;

// The one open-file panel that both Select buttons of every preferences
// window share; none until the first Select press, none again once a choice
// has been handled. Used on preferences windows' threads under
// file_panel_lock (VUPrefsWindow.cpp); a press retargets it to the window and
// image it is shown for, so a choice always goes to that image.
extern BFilePanel* file_panel;

class VUPrefsWindow : public BWindow {
public:
    // Only the left-top corner of frame lasts: the window takes the size its
    // tabs and button need. Fills the controls from the record.
    VUPrefsWindow(BRect frame, VUPrefs& prefs);
    // Quits an open colour window (under its lock).
    ~VUPrefsWindow() override;

    void MessageReceived(BMessage* message) override;
    // Applies a file name typed and not yet committed, as leaving its field
    // would; stores the window's left-top corner in the record if the window
    // was moved (a window that opened moved onto the screen keeps the stored
    // corner); forgets the window there. Always true.
    bool QuitRequested() override;
    // Notes that the user (or the window manager) moved the window.
    void FrameMoved(BPoint origin) override;

    // Sets every control from the record. Any thread; locks the window.
    void GetPrefs();

    VUPrefs& prefs_record;
    PerfView* perf_tab = nullptr;
    AppearView* appear_tab = nullptr;
    MeterView* meter_tab = nullptr;
    BButton* defaults_button = nullptr;
    ColorWin* color_window = nullptr;

private:
    void RiseMoved();
    void LockToggled();
    void ImageSwitched(bool back);
    void SelectImage(bool back);
    void ImageChosen(bool back, BMessage* message);
    void OpenColorWindow();
    void TakeNeedleColor(BMessage* message);
    // The Meter tab's controls into the record (MeterMessages.cpp).
    void MeterMessage(BMessage* message);
    // The Meter tab from the record, and the Performance controls a
    // standard type makes idle disabled. Window locked.
    void GetMeterPrefs();
    // A file field's text into the record: on its commit, and on closing.
    void TakeName(bool back);
    void ShowPath(bool back, const std::string& path);

    BTabView* fTabView = nullptr;
    bool fMoved = false;  // since it opened; on the window's thread
    // Per file field, the text that the record last gave it or took from it,
    // under the window's lock. A field that shows another text holds the
    // user's typing, not yet taken (still being typed, or its commit not yet
    // handled): a refresh leaves it alone, closing the window takes it.
    std::string fBackAgreed;
    std::string fFrontAgreed;
    // color_window while it is open: the window may quit on its own thread at
    // any moment, and the messenger fails once it has.
    BMessenger fColorWindow;
};

// A slider's label: the text, two blanks and the value in parentheses; the
// gain with two decimals.
void set_slider_label(BSlider* slider, const char* text, int32 value);
void set_slider_label(BSlider* slider, const char* text, float value);
