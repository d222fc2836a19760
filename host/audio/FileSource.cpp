#include "host/audio/FileSource.h"

#include <sndfile.h>

#include <algorithm>
#include <utility>

namespace vuplay {

struct FileSource::SndFile {
    SNDFILE* handle = nullptr;
    int format = 0;
    ~SndFile() {
        if (handle) {
            sf_close(handle);
        }
    }
};

namespace {

// The roles libsndfile reports for the channels, or an empty list when it does
// not know all of them (the default layout for the count is used then).
std::vector<ChannelRole> reported_roles(SNDFILE* file, int channels) {
    std::vector<int> map(size_t(channels), 0);
    if (sf_command(file, SFC_GET_CHANNEL_MAP_INFO, map.data(), int(map.size() * sizeof(int))) !=
        SF_TRUE) {
        return {};
    }
    std::vector<ChannelRole> roles;
    for (int position : map) {
        switch (position) {
            case SF_CHANNEL_MAP_MONO:
                roles.push_back(ChannelRole::Mono);
                break;
            case SF_CHANNEL_MAP_LEFT:
            case SF_CHANNEL_MAP_FRONT_LEFT:
            case SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER:
                roles.push_back(ChannelRole::Left);
                break;
            case SF_CHANNEL_MAP_RIGHT:
            case SF_CHANNEL_MAP_FRONT_RIGHT:
            case SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER:
                roles.push_back(ChannelRole::Right);
                break;
            case SF_CHANNEL_MAP_CENTER:
            case SF_CHANNEL_MAP_FRONT_CENTER:
                roles.push_back(ChannelRole::Center);
                break;
            case SF_CHANNEL_MAP_LFE:
                roles.push_back(ChannelRole::Lfe);
                break;
            case SF_CHANNEL_MAP_REAR_LEFT:
            case SF_CHANNEL_MAP_SIDE_LEFT:
            case SF_CHANNEL_MAP_TOP_FRONT_LEFT:
            case SF_CHANNEL_MAP_TOP_REAR_LEFT:
                roles.push_back(ChannelRole::SurroundL);
                break;
            case SF_CHANNEL_MAP_REAR_RIGHT:
            case SF_CHANNEL_MAP_SIDE_RIGHT:
            case SF_CHANNEL_MAP_TOP_FRONT_RIGHT:
            case SF_CHANNEL_MAP_TOP_REAR_RIGHT:
                roles.push_back(ChannelRole::SurroundR);
                break;
            case SF_CHANNEL_MAP_REAR_CENTER:
            case SF_CHANNEL_MAP_TOP_CENTER:
            case SF_CHANNEL_MAP_TOP_FRONT_CENTER:
            case SF_CHANNEL_MAP_TOP_REAR_CENTER:
                roles.push_back(ChannelRole::RearCenter);
                break;
            default:
                return {};  // ambisonic or unknown: no sensible stereo image
        }
    }
    return roles;
}

std::string base_name(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::unique_ptr<FileSource> FileSource::Open(const std::string& path, std::string* error) {
    SF_INFO info{};
    auto file = std::make_unique<SndFile>();
    file->handle = sf_open(path.c_str(), SFM_READ, &info);
    return Adopt(path, std::move(file), info, error);
}

std::unique_ptr<FileSource> FileSource::OpenVirtual(SF_VIRTUAL_IO* io, void* user,
                                                    const std::string& name, std::string* error) {
    SF_INFO info{};
    auto file = std::make_unique<SndFile>();
    file->handle = sf_open_virtual(io, SFM_READ, &info, user);
    return Adopt(name, std::move(file), info, error);
}

std::unique_ptr<FileSource> FileSource::Adopt(const std::string& path,
                                              std::unique_ptr<SndFile> file, const SF_INFO& info,
                                              std::string* error) {
    if (!file->handle) {
        if (error) {
            *error = path + ": cannot read as audio: " + sf_strerror(nullptr);
        }
        return nullptr;
    }
    if (info.channels < 1 || info.samplerate < 1) {
        if (error) {
            *error = path + ": cannot read as audio: no channels or no sample rate";
        }
        return nullptr;
    }
    file->format = info.format;
    std::vector<ChannelRole> roles = reported_roles(file->handle, info.channels);
    StereoMix mix = roles.empty() ? StereoMix(info.channels) : StereoMix(roles);
    // Formats that cannot tell their length report SF_COUNT_MAX or nothing.
    const int64_t frames =
        (info.frames <= 0 || info.frames == SF_COUNT_MAX) ? -1 : int64_t(info.frames);
    return std::unique_ptr<FileSource>(new FileSource(path, std::move(file), info.samplerate,
                                                      frames, info.seekable != 0, std::move(mix)));
}

FileSource::FileSource(std::string path, std::unique_ptr<SndFile> file, int rate, int64_t frames,
                       bool seekable, StereoMix mix)
    : fPath(std::move(path)),
      fFile(std::move(file)),
      fRate(rate),
      fTotalFrames(frames),
      fSeekable(seekable),
      fMix(std::move(mix)),
      fScratch(size_t(kBlockFrames) * size_t(fMix.Channels())) {}

FileSource::~FileSource() = default;

std::string FileSource::Name() const {
    return base_name(fPath);
}

int FileSource::ReadBlock(Block& block) {
    if (fEnded) {
        return 0;
    }
    // A decoder may hand out fewer frames than asked before its end: keep
    // reading until the block is full or nothing more comes.
    int got = 0;
    while (got < kBlockFrames) {
        const sf_count_t n =
            sf_readf_float(fFile->handle, fScratch.data() + size_t(got) * size_t(fMix.Channels()),
                           kBlockFrames - got);
        if (n <= 0) {
            break;
        }
        got += int(n);
    }
    fFramesRead += got;
    if (got < kBlockFrames) {
        fEnded = true;
        CheckEnd();
    }
    if (got == 0) {
        return 0;
    }
    fMix.Convert(fScratch.data(), got, block.data());
    std::fill(block.begin() + 2 * got, block.end(), int16_t(0));
    return got;
}

bool FileSource::Seek(int64_t frame) {
    if (!fSeekable || frame < 0 || (fTotalFrames >= 0 && frame > fTotalFrames)) {
        return false;
    }
    if (sf_seek(fFile->handle, sf_count_t(frame), SEEK_SET) < 0) {
        return false;
    }
    fFramesRead = frame;
    fEnded = false;
    fProblem.clear();
    return true;
}

void FileSource::CheckEnd() {
    const int error = sf_error(fFile->handle);
    std::string reason;
    if (error != SF_ERR_NO_ERROR) {
        reason = sf_strerror(fFile->handle);
    }
    // MP3 lengths come from a Xing/Info header or from the bit rate and the
    // file size: allow two MPEG frames of slack for an estimate without one.
    const bool mpeg = (fFile->format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
    const int64_t slack = mpeg ? 2 * 1152 : 0;
    if (fTotalFrames >= 0 && fFramesRead + slack < fTotalFrames) {
        fProblem = fPath + ": truncated: " + std::to_string(fFramesRead) + " of " +
                   std::to_string(fTotalFrames) + " frames could be read";
        if (!reason.empty()) {
            fProblem += " (" + reason + ")";
        }
    } else if (!reason.empty()) {
        fProblem = fPath + ": read error: " + reason;
    }
}

}  // namespace vuplay
