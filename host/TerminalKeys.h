// Playback keys typed in the terminal vuplay runs in: space pauses and
// resumes, n or Enter goes to the next file, the left and right arrows seek
// five seconds, q quits.
//
// While they are on, the terminal hands over each key as it is typed, without
// echo; Ctrl+C and Ctrl+Z keep their meaning. The terminal's own mode is put
// back when the keys go, when the process is stopped (Ctrl+Z; the keys' mode
// comes back on `fg`) and when a signal ends the process.
#pragma once

#include <functional>
#include <optional>
#include <thread>

namespace vuplay {

enum class Key { TogglePause, Next, SeekBack, SeekForward, Quit };

// Turns the bytes a terminal sends into keys. Arrow keys come as escape
// sequences (ESC [ C, ESC O C, ESC [ 1 ; 5 C...) that may arrive split.
class KeyDecoder {
public:
    // The key that `byte` completes, if any; other keys and sequences are
    // passed over.
    std::optional<Key> Feed(unsigned char byte);

private:
    enum class State { Plain, Escape, Sequence };
    State fState = State::Plain;
};

class TerminalKeys {
public:
    // `pressed` runs on the keys' own thread, once a key. Nothing is done
    // (On() is false) when standard input is not a terminal, or is one this
    // process does not have in the foreground.
    explicit TerminalKeys(std::function<void(Key)> pressed);
    // Restores the terminal and ends the thread.
    ~TerminalKeys();
    TerminalKeys(const TerminalKeys&) = delete;
    TerminalKeys& operator=(const TerminalKeys&) = delete;

    bool On() const { return fThread.joinable(); }

private:
    void ReadLoop();

    std::function<void(Key)> fPressed;
    int fWakeRead = -1;  // written once by the destructor to end the thread
    int fWakeWrite = -1;
    std::thread fThread;
};

}  // namespace vuplay
