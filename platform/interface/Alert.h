// BAlert: a modal window with an icon, a text and up to three buttons; Go
// shows it and waits until the user presses a button. The buttons are laid
// out at the bottom right, the last one the default (a thicker outline;
// Enter presses it). Escape presses the first button when there are two or
// more. The window is titled with the alert's title, centred on the screen,
// not resizable.
//
// Threads: Go may be called from any thread: a plain thread, or a window's
// own thread while that window is locked (the window then handles no
// messages until the alert is answered, which is the modal behaviour). The
// alert runs its own thread. Go deletes the alert before it returns.
//
// Nobody to answer: an alert on a screen nobody attends (the headless one,
// Server::Attended) or shown once the application is asked to quit
// (AppQuit.h) is not shown: its title and text go to stderr as one line,
// "PROGRAM: TITLE: TEXT", and Go returns the default button at once. An
// alert open when the quit is asked is answered with its default button.
#pragma once

#include <string>
#include <vector>

#include "interface/Window.h"

class AlertView;

class BAlert : public BWindow {
public:
    BAlert(const char* title, const char* text, const char* button0, const char* button1 = nullptr,
           const char* button2 = nullptr, button_width width = B_WIDTH_AS_USUAL,
           alert_type type = B_INFO_ALERT);
    ~BAlert() override;

    // Shows the alert, waits for a button and returns its index (0 to 2);
    // the alert is deleted before Go returns. -1 if the alert could not run.
    // With nobody to answer (above): the default button's index, at once.
    int32 Go();

    int32 CountButtons() const { return int32(fLabels.size()); }
    const char* ButtonLabel(int32 index) const;
    const char* Text() const { return fText.c_str(); }
    alert_type Type() const { return fType; }
    // A key (no modifiers) that presses the button as a click does.
    void SetShortcut(int32 index, char key);

    // The window never closes but by a button.
    bool QuitRequested() override;

private:
    friend class AlertView;
    void ButtonPressed(int32 index);
    int32 DefaultButton() const { return CountButtons() - 1; }
    // Prints the alert where nobody sees it; see the top of this file.
    void Print() const;
    // At the application's quit, on the thread that asks for it.
    static void AnswerOpenAlerts();

    std::string fText;
    std::vector<std::string> fLabels;
    button_width fWidth;
    alert_type fType;
    std::vector<char> fShortcuts;
    AlertView* fView = nullptr;
    sem_id fDone = -1;                // released once by the alert's thread
    std::atomic<int32> fResult = -1;  // written by the alert's thread before fDone
};
