#include "tools/vutool/VideoFormat.h"

#include <algorithm>
#include <cctype>

namespace {

std::string lower_extension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return std::string();
    }
    std::string extension = path.substr(dot);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

// One %d, with an optional width (%05d), and no other % but %% for a
// percent sign: the patterns FFmpeg's image2 muxer numbers.
bool is_frame_pattern(const std::string& path) {
    int numbers = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        if (path[i] != '%') {
            continue;
        }
        size_t j = i + 1;
        if (j < path.size() && path[j] == '%') {
            i = j;
            continue;
        }
        while (j < path.size() && std::isdigit(static_cast<unsigned char>(path[j]))) {
            ++j;
        }
        if (j == path.size() || path[j] != 'd') {
            return false;
        }
        ++numbers;
        i = j;
    }
    return numbers == 1;
}

}  // namespace

bool video_format_of(const std::string& out, VideoFormat* format, std::string* error) {
    const std::string extension = lower_extension(out);
    if (out.find('%') != std::string::npos) {
        const size_t slash = out.find_last_of('/');
        const bool in_leaf = slash == std::string::npos || out.find('%') > slash;
        if (extension != ".png" || !is_frame_pattern(out) || !in_leaf) {
            *error =
                "a sequence of frames is named by one %d and .png, as in frames/%05d.png, not '" +
                out + "'";
            return false;
        }
        *format = VideoFormat::kPngSequence;
        return true;
    }
    struct Known {
        const char* extension;
        VideoFormat format;
    };
    static constexpr Known kKnown[] = {
        {".mp4", VideoFormat::kMp4}, {".webm", VideoFormat::kWebm}, {".mkv", VideoFormat::kMkv},
        {".gif", VideoFormat::kGif}, {".mov", VideoFormat::kMov},
    };
    for (const Known& known : kKnown) {
        if (extension == known.extension) {
            *format = known.format;
            return true;
        }
    }
    *error = "cannot tell the format of '" + out +
             "': name it .mp4, .webm, .mkv, .mov or .gif, or frames/%05d.png for PNG files";
    return false;
}

std::string frame_pattern_directory(const std::string& pattern) {
    const size_t slash = pattern.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : pattern.substr(0, slash);
}

bool frame_pattern_makes(const std::string& pattern, const std::string& leaf) {
    const size_t slash = pattern.find_last_of('/');
    const std::string name = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    // The leaf's pattern: what comes before and after its %d (with %% as
    // %), and the %d's width.
    std::string before, after;
    size_t width = 0;
    bool number_seen = false;
    for (size_t i = 0; i < name.size(); ++i) {
        std::string& text = number_seen ? after : before;
        if (name[i] != '%') {
            text += name[i];
            continue;
        }
        if (i + 1 < name.size() && name[i + 1] == '%') {
            text += '%';
            ++i;
            continue;
        }
        size_t j = i + 1;
        while (j < name.size() && std::isdigit(static_cast<unsigned char>(name[j]))) {
            width = width * 10 + size_t(name[j] - '0');
            ++j;
        }
        number_seen = true;
        i = j;  // the 'd'
    }
    if (leaf.size() <= before.size() + after.size() ||
        leaf.compare(0, before.size(), before) != 0 ||
        leaf.compare(leaf.size() - after.size(), after.size(), after) != 0) {
        return false;
    }
    const std::string digits =
        leaf.substr(before.size(), leaf.size() - before.size() - after.size());
    if (!std::all_of(digits.begin(), digits.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        return false;
    }
    // As the number is written: at least `width` digits, no zero in front
    // beyond them.
    return digits.size() >= std::max<size_t>(width, 1) &&
           (digits.size() == std::max<size_t>(width, 1) || digits[0] != '0');
}

bool video_format_has_audio(VideoFormat format) {
    return format == VideoFormat::kMp4 || format == VideoFormat::kWebm ||
           format == VideoFormat::kMkv || format == VideoFormat::kMov;
}

bool video_format_takes_alpha(VideoFormat format) {
    return format == VideoFormat::kWebm || format == VideoFormat::kMov ||
           format == VideoFormat::kPngSequence;
}

bool video_format_needs_even_size(VideoFormat format) {
    return format == VideoFormat::kMp4 || format == VideoFormat::kWebm ||
           format == VideoFormat::kMkv;
}

int video_format_max_fps(VideoFormat format) {
    return format == VideoFormat::kGif ? GIF_MAX_FPS : 120;
}

bool video_format_takes_crf(VideoFormat format) {
    return format == VideoFormat::kMp4 || format == VideoFormat::kWebm ||
           format == VideoFormat::kMkv;
}

int video_format_max_crf(VideoFormat format) {
    return format == VideoFormat::kWebm ? 63 : 51;
}
