#include "host/audio/FileSource.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <utility>

#include "host/audio/AudioFile.h"
#include "host/audio/DeclaredLength.h"
#include "host/audio/RegularFile.h"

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

std::unique_ptr<FileSource> FileSource::Open(const std::string& path, std::string* error,
                                             std::string* refusal) {
    std::string reason;
    const int fd = open_regular_file(path, &reason);
    if (fd < 0) {
        if (error) {
            *error = path + ": cannot read as audio: " + reason;
        }
        return nullptr;
    }
    const int64_t declared = declared_frames(fd);
    SF_INFO info{};
    auto file = std::make_unique<SndFile>();
    file->handle = sf_open_fd(fd, SFM_READ, &info, SF_TRUE);  // closes fd, also on failure
    if (!file->handle && refusal) {
        *refusal = sf_strerror(nullptr);
    }
    return Adopt(path, std::move(file), info, declared, error);
}

std::unique_ptr<FileSource> FileSource::OpenVirtual(SF_VIRTUAL_IO* io, void* user,
                                                    const std::string& name, std::string* error) {
    SF_INFO info{};
    auto file = std::make_unique<SndFile>();
    file->handle = sf_open_virtual(io, SFM_READ, &info, user);
    return Adopt(name, std::move(file), info, -1, error);
}

// `declared`: the frames the file's header promises, or -1.
std::unique_ptr<FileSource> FileSource::Adopt(const std::string& path,
                                              std::unique_ptr<SndFile> file, const SF_INFO& info,
                                              int64_t declared, std::string* error) {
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
    int64_t frames = (info.frames <= 0 || info.frames == SF_COUNT_MAX) ? -1 : int64_t(info.frames);
    // libsndfile trims a header's length to the file's; the promise counts.
    if (declared > frames) {
        frames = declared;
    }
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
      fScratch(size_t(kBlockFrames) * size_t(fMix.Channels())),
      fShorts(ReadsAsShorts()) {}

FileSource::~FileSource() = default;

std::string FileSource::Name() const {
    return base_name(fPath);
}

// Whether the file's samples are 16 bits or fewer, whole numbers, laid out
// as they are played: then libsndfile's 16-bit reading gives exactly what
// reading floats and converting them would, without the float round trip.
bool FileSource::ReadsAsShorts() const {
    const int subtype = fFile->format & SF_FORMAT_SUBMASK;
    const bool sixteenBitsOrFewer =
        subtype == SF_FORMAT_PCM_16 || subtype == SF_FORMAT_PCM_S8 || subtype == SF_FORMAT_PCM_U8;
    const bool plain =
        fMix.Channels() == 2 ||
        (fMix.Channels() == 1 && fMix.Gains()[0].left == 1.0f && fMix.Gains()[0].right == 1.0f);
    return sixteenBitsOrFewer && plain;
}

int FileSource::ReadBlock(Block& block) {
    if (fEnded) {
        return 0;
    }
    const int got = fShorts ? ReadShorts(block) : ReadFloats(block);
    fFramesRead += got;
    if (got < kBlockFrames) {
        fEnded = true;
        CheckEnd();
    }
    if (got == 0) {
        return 0;
    }
    std::fill(block.begin() + 2 * got, block.end(), int16_t(0));
    return got;
}

// A decoder may hand out fewer frames than asked before its end: both keep
// reading until the block is full or nothing more comes.
int FileSource::ReadFloats(Block& block) {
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
    fMix.Convert(fScratch.data(), got, block.data());
    return got;
}

int FileSource::ReadShorts(Block& block) {
    const int channels = fMix.Channels();
    // libsndfile may fill the whole buffer it was given on a read that then
    // returns 0 (8-bit files past their end do), and at the end the block
    // must be as it was: the block's first frame is read on its own into a
    // scratch frame, then the rest straight into the block.
    std::array<int16_t, 2> firstFrame{};
    if (sf_readf_short(fFile->handle, firstFrame.data(), 1) != 1) {
        return 0;
    }
    std::copy_n(firstFrame.begin(), channels, block.begin());
    int got = 1;
    while (got < kBlockFrames) {
        const sf_count_t n = sf_readf_short(
            fFile->handle, block.data() + size_t(got) * size_t(channels), kBlockFrames - got);
        if (n <= 0) {
            break;
        }
        got += int(n);
    }
    if (channels == 1) {
        // Mono doubled in place, from the end so nothing is overwritten early.
        for (int f = got - 1; f >= 0; --f) {
            block[size_t(2 * f + 1)] = block[size_t(2 * f)] = block[size_t(f)];
        }
    }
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
        // "Error : flac decoder lost sync." within a sentence of ours.
        if (reason.rfind("Error : ", 0) == 0) {
            reason.erase(0, 8);
        }
        if (!reason.empty() && reason.back() == '.') {
            reason.pop_back();
        }
    }
    // MP3 lengths come from a Xing/Info header or from the bit rate and the
    // file size: allow two MPEG frames of slack for an estimate without one.
    const bool mpeg = (fFile->format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG;
    const int64_t slack = mpeg ? 2 * 1152 : 0;
    if (fFramesRead == 0) {
        fProblem = no_audio_problem(fPath, fTotalFrames, reason);
    } else if (fTotalFrames >= 0 && fFramesRead + slack < fTotalFrames) {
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
