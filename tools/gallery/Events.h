// The gallery's --events mode: what its controls send and where they are, on
// stdout, one flushed line each, for a test that works the gallery with a
// real mouse and keyboard and waits for the lines:
//   window TAG LEFT TOP                where the platform put a window's content
//                                      (TAG: gallery or panel)
//   frame TAG NAME L T R B             a control's frame, window coordinates
//   thumb NAME L T R B                 a slider's thumb, window coordinates
//   row I L T R B                      the file panel's list row I, panel window coordinates
//   ready                              everything above is printed
//   modified NAME VALUE                a slider moved while dragged
//   invoked NAME VALUE [text=T] [rgb=R,G,B]   a control's message
//   refs PATH                          the file panel's choice
//   focus NAME                         Tab moved the keyboard focus here
#pragma once

#include "support/SupportDefs.h"

class BMessage;
class BView;
class BWindow;

namespace gallery {

inline constexpr uint32 kInvoked = four_cc("gall");
inline constexpr uint32 kModified = four_cc("gmod");

// On the main thread, before any input: locks each window in turn.
void report_layout(BWindow* gallery, BWindow* panel);
// On the gallery window's thread; true when the message was one to report.
bool report_message(BMessage* message);
void report_focus(BView* focus);
// Returns on "quit" or the end of stdin.
void wait_for_quit_command();

}  // namespace gallery
