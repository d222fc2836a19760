// An audio file read through libsndfile (WAV, FLAC, Ogg Vorbis, Opus, MP3,
// AIFF and whatever else it knows), converted to 16-bit stereo blocks.
//
// libsndfile reports no error when an MP3 (and some other streams) end early:
// it only returns fewer frames than the header promised. The source compares
// the frames read with that count and reports a truncated file through
// Problem(), after handing out all the audio it did read.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/audio/AudioSource.h"
#include "host/audio/StereoMix.h"

struct SF_INFO;
struct SF_VIRTUAL_IO;

namespace vuplay {

class FileSource : public AudioSource {
public:
    // Null and a message naming the file and the reason when it cannot be read.
    // `refusal`, if given, gets libsndfile's reason when the file could be
    // opened but libsndfile does not read its format (open_audio_file, in
    // AudioFile.h, then asks FFmpeg).
    static std::unique_ptr<FileSource> Open(const std::string& path, std::string* error,
                                            std::string* refusal = nullptr);
    // The same for audio that libsndfile reads through `io` (called with
    // `user`), which must outlive the source; `name` stands for the path.
    static std::unique_ptr<FileSource> OpenVirtual(SF_VIRTUAL_IO* io, void* user,
                                                   const std::string& name, std::string* error);
    ~FileSource() override;

    int ReadBlock(Block& block) override;
    int SampleRate() const override { return fRate; }
    int64_t TotalFrames() const override { return fTotalFrames; }
    std::string Name() const override;
    std::string Problem() const override { return fProblem; }
    bool CanSeek() const override { return fSeekable; }
    bool Seek(int64_t frame) override;

    int FileChannels() const { return fMix.Channels(); }
    const std::string& Path() const { return fPath; }

private:
    struct SndFile;
    static std::unique_ptr<FileSource> Adopt(const std::string& path, std::unique_ptr<SndFile> file,
                                             const SF_INFO& info, int64_t declared,
                                             std::string* error);
    FileSource(std::string path, std::unique_ptr<SndFile> file, int rate, int64_t frames,
               bool seekable, StereoMix mix);
    bool ReadsAsShorts() const;
    int ReadFloats(Block& block);
    int ReadShorts(Block& block);
    void CheckEnd();

    std::string fPath;
    std::unique_ptr<SndFile> fFile;
    int fRate;
    int64_t fTotalFrames;  // from the header; -1 when the format does not say
    bool fSeekable;
    int64_t fFramesRead = 0;  // up to the current position
    StereoMix fMix;
    std::vector<float> fScratch;
    bool fShorts;  // read as 16-bit samples straight into the block
    bool fEnded = false;
    std::string fProblem;
};

}  // namespace vuplay
