// vuplay's stderr: messages from any thread, and the one-line progress the
// main thread keeps up to date when stderr is a terminal. A message first
// clears the progress line so the two never mix.
#pragma once

#include <mutex>
#include <string>

namespace vuplay {

class Console {
public:
    Console();  // looks whether stderr is a terminal

    // "vuplay: <text>" on a line of its own. Any thread.
    void Message(const std::string& text);
    // Replaces the progress line; nothing when stderr is not a terminal.
    void Progress(const std::string& line);
    // Ends the progress line, leaving it visible.
    void EndProgress();

    bool IsTerminal() const { return fTerminal; }

private:
    std::mutex fLock;  // guards fProgressShown and the order of writes
    bool fTerminal;
    bool fProgressShown = false;
};

// "1:02" (or "1:02:03" from an hour on) for a number of seconds, rounded down.
std::string clock_text(double seconds);

// "file.flac  1:02 / 3:45" (or "demo  0:12" when the length is unknown),
// with "  paused" after it while paused.
std::string progress_line(const std::string& name, double elapsedSeconds, double totalSeconds,
                          bool paused = false);

}  // namespace vuplay
