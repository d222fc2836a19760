// The video module's writer: the container, its picture track and, where
// the format has sound, its sound track, all by FFmpeg's libraries. See
// VideoSink.h for what it promises.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/vutool/VideoSink.h"

struct AVFormatContext;
struct AVIOContext;
struct AVDictionary;
class AudioTrack;
class VideoTrack;

class VideoWriter : public VideoSink {
public:
    static std::unique_ptr<VideoWriter> Open(const std::string& out, const VideoSettings& settings,
                                             std::string* error);
    ~VideoWriter() override;

    bool NeedsSamples() const override;
    bool Sample(const uint8_t* pixels, int bytes_per_row, std::string* error) override;
    bool AddFrame(const uint8_t* pixels, int bytes_per_row, std::string* error) override;
    bool AddAudio(const int16_t* samples, int frames, std::string* error) override;
    bool Finish(std::string* error) override;
    int64_t FramesAdded() const override;
    std::string Note() const override;

private:
    VideoWriter() = default;
    void RemoveWritten();
    bool SequenceFailed(std::string* error);
    static int OpenFrameFile(AVFormatContext* container, AVIOContext** pb, const char* url,
                             int flags, AVDictionary** options);
    static int CloseFrameFile(AVFormatContext* container, AVIOContext* pb);

    std::string fOut;
    OutputFile fOutput;  // a single file's
    VideoSettings fSettings;
    // A sequence's files while the muxer writes them, and the ones it made.
    std::map<AVIOContext*, std::unique_ptr<OutputFile>> fFrameFiles;
    std::vector<std::string> fMade;
    std::string fSequenceError;  // the first failure of a frame's file
    std::string fNote;           // the sound's rate changed for its encoder
    AVFormatContext* fContainer = nullptr;
    std::unique_ptr<VideoTrack> fVideo;
    std::unique_ptr<AudioTrack> fAudio;
    bool fFinished = false;
};
