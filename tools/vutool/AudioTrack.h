// The sound of a video: the meter's 16-bit stereo, resampled by
// libswresample to what the encoder takes (its sample format, and a rate it
// takes where it does not take the file's: said), cut into the encoder's frames
// and encoded. The first sample is at time 0, with the first video frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tools/vutool/Encoding.h"
#include "tools/vutool/VideoFormat.h"

struct AVAudioFifo;
struct SwrContext;

class AudioTrack {
public:
    // Adds the sound stream to `container`, encoding stereo at `rate`
    // frames a second, or resampled to a rate the encoder takes, which
    // `note` then says. Null and a message when the encoder cannot be set up.
    static std::unique_ptr<AudioTrack> Create(AVFormatContext* container, VideoFormat format,
                                              int rate, std::string* error, std::string* note);
    ~AudioTrack();

    // `frames` stereo frames of interleaved 16-bit samples, left first.
    bool Add(const int16_t* samples, int frames, std::string* error);
    // The resampler's and the encoder's last samples. Call once, at the end.
    bool Finish(std::string* error);

private:
    AudioTrack() = default;
    bool Convert(const uint8_t* const* input, int frames, std::string* error);
    bool SendFrames(bool last, std::string* error);
    bool PadToLength(std::string* error);

    EncodedStream fEncoded;
    SwrContext* fResampler = nullptr;
    AVAudioFifo* fFifo = nullptr;
    FramePtr fFrame;
    uint8_t** fScratch = nullptr;  // resampled samples, one plane a channel when planar
    int fScratchFrames = 0;
    int fFrameSize = 0;
    int64_t fNextPts = 0;
    int fInRate = 0;
    int64_t fFramesIn = 0;   // at the file's rate
    int64_t fFramesOut = 0;  // at the encoder's, resampled
};
