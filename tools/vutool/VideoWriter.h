// The video module's writer: the container, its picture track and, where
// the format has sound, its sound track, all by FFmpeg's libraries. See
// VideoSink.h for what it promises.
#pragma once

#include <memory>
#include <string>

#include "tools/vutool/VideoSink.h"

struct AVFormatContext;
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

private:
    VideoWriter() = default;
    void RemoveWritten();

    std::string fOut;
    std::string fTemporary;  // a single file's name while it is written
    VideoSettings fSettings;
    AVFormatContext* fContainer = nullptr;
    std::unique_ptr<VideoTrack> fVideo;
    std::unique_ptr<AudioTrack> fAudio;
    bool fFinished = false;
};
