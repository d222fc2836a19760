// vuplay's stderr: messages from any thread, and the one-line progress the
// main thread keeps up to date when stderr is a terminal. A message first
// clears the progress line so the two never mix.
//
// The progress line fits the terminal's width: a name too wide for it is
// shortened in its middle. The width is read again after SIGWINCH (the
// handler only raises a flag), so the next redraw fits the new width.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "host/DesktopNotifier.h"

namespace vuplay {

class Console {
public:
    Console();  // looks whether stderr is a terminal, and how wide it is
    ~Console();

    // "vuplay: <text>" on a line of its own. Any thread.
    void Message(const std::string& text);
    // A message a person must see also without a terminal (the sound server
    // lost and back, a failure at start): when stderr is not a terminal it
    // goes to the desktop's notifications as well. Any thread.
    void Notice(const std::string& text);
    // Replaces the progress line: `name` (shortened to fit) and then
    // `details`; nothing when stderr is not a terminal. Main thread.
    void Progress(const std::string& name, const std::string& details);
    // Ends the progress line, leaving it visible.
    void EndProgress();

    bool IsTerminal() const { return fTerminal; }
    // The terminal's columns as last read; 0 when unknown.
    int Columns();

private:
    std::mutex fLock;  // guards fProgressShown, fColumns and the order of writes
    bool fTerminal;
    bool fProgressShown = false;
    int fColumns = 0;
    // Without a terminal: made by the first notice, and waited for (what
    // it queued is sent) when the console goes.
    std::once_flag fDesktopMade;
    std::unique_ptr<DesktopNotifier> fDesktop;
};

// "1:02" (or "1:02:03" from an hour on) for a number of seconds, rounded down.
std::string clock_text(double seconds);

// "  1:02 / 3:45" (or "  0:12" when the length is unknown), with "  paused"
// after it while paused: what follows the name in the progress line.
std::string progress_details(double elapsedSeconds, double totalSeconds, bool paused = false);

// `name` then `details` in at most `columns` - 1 columns (the last one left
// free, so that the terminal never wraps the line): a name too wide loses
// its middle to "…", keeping its start and its end (the extension); details
// too wide for even that are cut at their end. `columns` 0: unlimited. A
// character takes the columns a terminal gives it (two for an East Asian
// wide one, none for a combining mark); UTF-8 sequences are never split.
std::string fit_line(const std::string& name, const std::string& details, int columns);

}  // namespace vuplay
