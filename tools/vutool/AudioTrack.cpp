#include "tools/vutool/AudioTrack.h"

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>

namespace {

constexpr int kOpusRate = 48000;

struct AudioEncoder {
    const char* name;
    int64_t bit_rate;  // 0: the encoder's own choice (lossless)
    // Encoder options: name, value, ...; null ends them.
    const char* const* options;
};

// FFmpeg's own AAC encoder with its fast coder, several times faster than
// its default search and as good at this rate; without intensity stereo,
// which trades the stereo image for bits that 192 kbit/s does not lack.
constexpr const char* kAacOptions[] = {"aac_coder", "fast", "aac_is", "0", nullptr};
constexpr const char* kNoOptions[] = {nullptr};

AudioEncoder audio_encoder(VideoFormat format) {
    switch (format) {
        case VideoFormat::kWebm:
            return {"libopus", 128000, kNoOptions};
        case VideoFormat::kMkv:
            return {"flac", 0, kNoOptions};
        case VideoFormat::kMov:
            // What editors take in a QuickTime file beside ProRes.
            return {"pcm_s16le", 0, kNoOptions};
        default:
            return {"aac", 192000, kAacOptions};
    }
}

// The rates FLAC's frame headers can name, as FFmpeg's encoder takes them:
// any below 65535 Hz, multiples of 10 below 655350 Hz, multiples of 1000
// below 255 kHz; the highest is 655340 Hz.
constexpr int kFlacMaxRate = 655340;

bool flac_takes(int rate) {
    return rate < 65535 || (rate % 10 == 0 && rate < 655350) || (rate % 1000 == 0 && rate < 255000);
}

// The encoder's name as users know it.
std::string codec_title(const AVCodec* codec) {
    const std::string name = codec->name;
    if (name == "aac") {
        return "AAC";
    }
    if (name == "flac") {
        return "FLAC";
    }
    return name;
}

// The file's rate when the encoder takes it. Else the rate it is resampled
// to, and `note` says so: the lowest of the encoder's rates above the file's,
// or its highest. Opus is always 48 kHz: its streams say so whatever they
// were made from.
int encoder_rate(const AVCodec* codec, int rate, std::string* note) {
    if (std::string(codec->name) == "libopus") {
        return kOpusRate;
    }
    int chosen = rate;
    if (std::string(codec->name) == "flac") {
        if (!flac_takes(rate)) {
            chosen = std::min((rate + 9) / 10 * 10, kFlacMaxRate);
        }
    } else if (codec->supported_samplerates) {
        int above = 0, highest = 0;
        for (const int* supported = codec->supported_samplerates; *supported; ++supported) {
            if (*supported == rate) {
                return rate;
            }
            highest = std::max(highest, *supported);
            if (*supported > rate && (above == 0 || *supported < above)) {
                above = *supported;
            }
        }
        chosen = above > 0 ? above : highest;
    }
    if (chosen != rate) {
        *note = codec_title(codec) + " cannot take " + std::to_string(rate) +
                " Hz: the sound is resampled to " + std::to_string(chosen) + " Hz";
    }
    return chosen;
}

}  // namespace

std::unique_ptr<AudioTrack> AudioTrack::Create(AVFormatContext* container, VideoFormat format,
                                               int rate, std::string* error, std::string* note) {
    std::unique_ptr<AudioTrack> track(new AudioTrack);
    const AudioEncoder choice = audio_encoder(format);
    if (!track->fEncoded.Create(container, choice.name, "sound", error)) {
        return nullptr;
    }
    AVCodecContext* codec = track->fEncoded.codec.get();
    const AVCodec* encoder = codec->codec;
    // Not const: FFmpeg 5.1's resampler takes the layouts by plain pointer.
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    codec->sample_fmt = encoder->sample_fmts ? encoder->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    codec->sample_rate = encoder_rate(encoder, rate, note);
    av_channel_layout_copy(&codec->ch_layout, &stereo);
    codec->time_base = AVRational{1, codec->sample_rate};
    codec->bit_rate = choice.bit_rate;
    AVDictionary* options = nullptr;
    for (const char* const* option = choice.options; *option; option += 2) {
        av_dict_set(&options, option[0], option[1], 0);
    }
    const bool opened = track->fEncoded.Open(&options, error);
    av_dict_free(&options);
    if (!opened) {
        return nullptr;
    }

    // Opus starts with priming samples (its pre-skip), which the encoder
    // stamps before 0. WebM says how many there are (its codec delay) and
    // wants the first block at 0; the player drops them, and the file's
    // first sample plays at 0, with the first frame.
    if (format == VideoFormat::kWebm) {
        track->fEncoded.pts_offset = codec->initial_padding;
    }
    // Encoders that take any frame size ask for none: blocks of 1024 then.
    track->fFrameSize = codec->frame_size > 0 ? codec->frame_size : 1024;
    track->fInRate = rate;
    int result =
        swr_alloc_set_opts2(&track->fResampler, &codec->ch_layout, codec->sample_fmt,
                            codec->sample_rate, &stereo, AV_SAMPLE_FMT_S16, rate, 0, nullptr);
    if (result >= 0) {
        result = swr_init(track->fResampler);
    }
    if (result < 0) {
        *error = "cannot resample the sound: " + av_error_text(result);
        return nullptr;
    }
    track->fFifo = av_audio_fifo_alloc(codec->sample_fmt, 2, track->fFrameSize * 2);
    track->fFrame.reset(av_frame_alloc());
    if (!track->fFifo || !track->fFrame) {
        *error = "out of memory";
        return nullptr;
    }
    return track;
}

AudioTrack::~AudioTrack() {
    swr_free(&fResampler);
    if (fFifo) {
        av_audio_fifo_free(fFifo);
    }
    if (fScratch) {
        av_freep(&fScratch[0]);
        av_freep(&fScratch);
    }
}

bool AudioTrack::Add(const int16_t* samples, int frames, std::string* error) {
    fFramesIn += frames;
    const auto* input = reinterpret_cast<const uint8_t*>(samples);
    return Convert(&input, frames, error) && SendFrames(false, error);
}

bool AudioTrack::Finish(std::string* error) {
    // Null input drains what the resampler still holds.
    return Convert(nullptr, 0, error) && PadToLength(error) && SendFrames(true, error) &&
           fEncoded.Send(nullptr, error);
}

// A resampler gives nothing for fewer frames than its filter spans (three
// frames at 1 Hz to 7350 Hz): the track is made as long as the sound it
// stands for with silence, so that it is there and ends with the video.
bool AudioTrack::PadToLength(std::string* error) {
    const int rate = fEncoded.codec->sample_rate;
    const int64_t expected = av_rescale(fFramesIn, rate, fInRate);
    const int64_t missing = expected - fFramesOut;
    if (missing <= 0) {
        return true;
    }
    const AVSampleFormat format = fEncoded.codec->sample_fmt;
    uint8_t** silence = nullptr;
    if (av_samples_alloc_array_and_samples(&silence, nullptr, 2, int(missing), format, 0) < 0) {
        *error = "out of memory";
        return false;
    }
    av_samples_set_silence(silence, 0, int(missing), 2, format);
    const bool written =
        av_audio_fifo_write(fFifo, reinterpret_cast<void**>(silence), int(missing)) == missing;
    av_freep(&silence[0]);
    av_freep(&silence);
    if (!written) {
        *error = "out of memory";
        return false;
    }
    fFramesOut = expected;
    return true;
}

bool AudioTrack::Convert(const uint8_t* const* input, int frames, std::string* error) {
    const AVCodecContext* codec = fEncoded.codec.get();
    const int room = swr_get_out_samples(fResampler, frames);
    if (room > fScratchFrames) {
        if (fScratch) {
            av_freep(&fScratch[0]);
            av_freep(&fScratch);
        }
        fScratchFrames = 0;
        if (av_samples_alloc_array_and_samples(&fScratch, nullptr, 2, room, codec->sample_fmt, 0) <
            0) {
            *error = "out of memory";
            return false;
        }
        fScratchFrames = room;
    }
    const int converted = swr_convert(fResampler, fScratch, fScratchFrames,
                                      const_cast<const uint8_t**>(input), frames);
    if (converted < 0) {
        *error = "cannot resample the sound: " + av_error_text(converted);
        return false;
    }
    if (av_audio_fifo_write(fFifo, reinterpret_cast<void**>(fScratch), converted) < converted) {
        *error = "out of memory";
        return false;
    }
    fFramesOut += converted;
    return true;
}

bool AudioTrack::SendFrames(bool last, std::string* error) {
    const AVCodecContext* codec = fEncoded.codec.get();
    const bool small_last = codec->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
    AVFrame* frame = fFrame.get();
    for (;;) {
        const int waiting = av_audio_fifo_size(fFifo);
        if (waiting == 0 || (waiting < fFrameSize && !last)) {
            return true;
        }
        const int take = std::min(waiting, fFrameSize);
        // An encoder that takes whole frames only gets the last one padded
        // with silence.
        const int size = take < fFrameSize && !small_last ? fFrameSize : take;
        av_frame_unref(frame);
        frame->nb_samples = size;
        frame->format = codec->sample_fmt;
        frame->sample_rate = codec->sample_rate;
        if (av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout) < 0 ||
            av_frame_get_buffer(frame, 0) < 0) {
            *error = "out of memory";
            return false;
        }
        av_samples_set_silence(frame->extended_data, 0, size, 2, AVSampleFormat(frame->format));
        av_audio_fifo_read(fFifo, reinterpret_cast<void**>(frame->extended_data), take);
        frame->pts = fNextPts;
        fNextPts += size;
        if (!fEncoded.Send(frame, error)) {
            return false;
        }
    }
}
