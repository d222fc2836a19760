// Where the player's blocks go to be heard. The writer thread calls every
// operation but Wake() and Interrupt(), which any thread may call to end a
// wait.
#pragma once

#include <cstdint>
#include <string>

#include "host/audio/AudioSource.h"

namespace vuplay {

class AudioSink {
public:
    virtual ~AudioSink() = default;

    // Prepares the output for `rate` frames a second; called before the first
    // block, whenever the rate changes, and again after a write failed (an
    // output whose server went away opens anew). False with a message on
    // failure.
    virtual bool Open(int rate, std::string* error) = 0;
    // Hands over as many of `frames` interleaved stereo frames as there is
    // room for, waiting while there is none, and returns how many it took:
    // at least one; 0 when Wake() ended the wait first; -1 when it failed or
    // was interrupted.
    virtual int64_t WriteSome(const int16_t* samples, int64_t frames, std::string* error) = 0;
    // All of a block, however many writes it takes; false on failure.
    bool Write(const Block& block, std::string* error) {
        for (int64_t done = 0; done < kBlockFrames;) {
            const int64_t n =
                WriteSome(block.data() + done * kBlockChannels, kBlockFrames - done, error);
            if (n < 0) {
                return false;
            }
            done += n;
        }
        return true;
    }
    // How many blocks the player should hand over in one write: a buffered
    // output takes several, so that the writer wakes once for all of them.
    virtual int BlocksPerWrite() const { return 1; }
    // Microseconds from now until the last frame written is heard.
    virtual int64_t LatencyUsecs() = 0;
    // Waits until everything written has been heard (or Interrupt()).
    virtual void Drain() {}
    // Throws away what is queued and not yet heard, for a quick stop.
    virtual void Flush() {}
    // Ends the current (or the next) wait in WriteSome(), which returns 0,
    // so that the writer can look at a request.
    virtual void Wake() {}
    // Ends a wait in Open(), WriteSome() or Drain() early; later calls
    // return at once.
    virtual void Interrupt() {}
};

// For a source that is itself real time (live input): a block is heard the
// moment it arrives, so a write returns at once and nothing is played.
class UnpacedSink : public AudioSink {
public:
    bool Open(int rate, std::string*) override {
        fRate = rate;
        return true;
    }
    int64_t WriteSome(const int16_t*, int64_t frames, std::string*) override { return frames; }
    // The block just read lies one block in the past, its end now: one block
    // of latency puts its start at the current moment.
    int64_t LatencyUsecs() override { return int64_t(kBlockFrames) * 1000000 / fRate; }

private:
    int fRate = 44100;
};

}  // namespace vuplay
