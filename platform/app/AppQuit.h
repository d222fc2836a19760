// The application's quit, as the kits hear of it. A program asks for it once
// it has decided to end (a signal, the user's close, the display gone, a time
// limit), before it cleans up. From then on nothing in the kits waits for a
// user: an open alert is answered at once with its default button, and so is
// every alert shown afterwards. A window thread that sits in an alert, its
// window locked, thus carries on, and the program's clean-up can lock that
// window in turn.
//
// Threads: any thread; never blocks on another thread. Once asked, the quit
// stays asked for the rest of the process.
#pragma once

void request_app_quit();
bool app_quit_requested();

// For the kits: `hook` runs once, on the thread that asks for the quit, or
// at once on the calling thread when the quit was asked already. Hooks must
// not block and must not ask for the quit themselves.
void run_at_app_quit(void (*hook)());
