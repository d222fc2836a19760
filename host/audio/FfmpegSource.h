// Audio that libsndfile cannot read, decoded by FFmpeg's libavformat and
// libavcodec: AAC and ALAC in .m4a/.mp4, WMA, and whatever else FFmpeg reads,
// also as a stream without a name (standard input), which FFmpeg probes.
//
// The samples become 16-bit stereo exactly as FileSource makes them: decoded
// to floats (libswresample changes the sample format only, not the rate or
// the channels), then mixed down and rounded by StereoMix. For a format both
// libraries read, the blocks, their padding and so the levels are the same.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/audio/AudioSource.h"
#include "host/audio/StereoMix.h"

namespace vuplay {

class FfmpegSource : public AudioSource {
public:
    // Reads the open file or pipe `fd`, which it takes over and closes; `name`
    // is what the user calls it. Null and FFmpeg's reason (without the name)
    // when it holds no audio FFmpeg can decode.
    static std::unique_ptr<FfmpegSource> Open(int fd, const std::string& name, std::string* reason);
    ~FfmpegSource() override;

    int ReadBlock(Block& block) override;
    int SampleRate() const override { return fRate; }
    int64_t TotalFrames() const override { return fTotalFrames; }
    std::string Name() const override { return fName; }
    std::string Problem() const override { return fProblem; }
    bool CanSeek() const override { return fSeekable; }
    bool Seek(int64_t frame) override;

private:
    struct Decoder;
    FfmpegSource(std::unique_ptr<Decoder> decoder, std::string name, StereoMix mix);
    bool DecodeMore();
    bool TakeFrame();

    std::unique_ptr<Decoder> fDecoder;
    std::string fName;
    int fRate = 0;
    int64_t fTotalFrames = -1;
    bool fSeekable = false;
    StereoMix fMix;
    // Decoded frames, interleaved floats, not yet handed out, from fPendingAt.
    std::vector<float> fPending;
    size_t fPendingAt = 0;
    std::vector<float> fScratch;  // one block of the file's channels
    int64_t fSkipTo = -1;         // after a seek: frames before this are dropped
    bool fEnded = false;
    std::string fProblem;
    std::string fReason;      // the decoder's last error, for a file that gave nothing
    int64_t fFramesRead = 0;  // from the start, or from the frame sought
};

}  // namespace vuplay
