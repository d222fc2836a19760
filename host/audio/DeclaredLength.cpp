// Sections: reading the header bytes; RIFF and RF64 WAVE; AIFF; AU.
#include "host/audio/DeclaredLength.h"

#include <unistd.h>

#include <cstring>

namespace vuplay {

namespace {

// ---- reading the header bytes ----

// Header fields read where they lie, with pread; a chunk list is walked by
// its sizes, however large the chunks before the one looked for.
class Header {
public:
    explicit Header(int fd) : fFd(fd) {}

    // The file goes on for `count` bytes from `at`.
    bool Has(uint64_t at, size_t count) const { return count == 0 || Fill(at + count - 1, 1); }
    bool Tag(uint64_t at, const char* tag) const {
        return Fill(at, 4) && std::memcmp(fBuffer, tag, 4) == 0;
    }
    // 0 where the file ends before the field; callers check Has() first.
    uint64_t Little(uint64_t at, int bytes) const {
        uint64_t value = 0;
        if (Fill(at, size_t(bytes))) {
            for (int i = bytes - 1; i >= 0; --i) {
                value = value << 8 | fBuffer[i];
            }
        }
        return value;
    }
    uint64_t Big(uint64_t at, int bytes) const {
        uint64_t value = 0;
        if (Fill(at, size_t(bytes))) {
            for (int i = 0; i < bytes; ++i) {
                value = value << 8 | fBuffer[i];
            }
        }
        return value;
    }

private:
    bool Fill(uint64_t at, size_t count) const {
        if (count > sizeof(fBuffer)) {
            return false;
        }
        size_t got = 0;
        while (got < count) {
            const ssize_t n = pread(fFd, fBuffer + got, count - got, off_t(at + got));
            if (n <= 0) {
                return false;
            }
            got += size_t(n);
        }
        return true;
    }

    int fFd;
    mutable uint8_t fBuffer[8];
};

// Far more chunks than any real file has: a crafted chain of tiny chunks
// ends here instead of being walked for ever.
constexpr int kMaxChunks = 4096;

constexpr uint64_t kUnknown32 = 0xFFFFFFFFu;

// ---- RIFF and RF64 WAVE ----

// WAVE format codes whose frames are a fixed number of bytes (the block
// align): integer PCM, IEEE float, A-law, mu-law.
bool fixed_frame_format(uint64_t code) {
    return code == 1 || code == 3 || code == 6 || code == 7;
}

int64_t wave_frames(const Header& h, bool bigEndian, bool rf64) {
    auto read = [&](uint64_t at, int bytes) {
        return bigEndian ? h.Big(at, bytes) : h.Little(at, bytes);
    };
    uint64_t blockAlign = 0;
    uint64_t format = 0;
    int64_t factFrames = -1;
    int64_t rf64Frames = -1;
    uint64_t rf64Data = 0;
    uint64_t at = 12;
    for (int chunk = 0; chunk < kMaxChunks && h.Has(at, 8); ++chunk) {
        const uint64_t size = read(at + 4, 4);
        const uint64_t body = at + 8;
        if (h.Tag(at, "ds64") && h.Has(body, 24)) {
            rf64Data = read(body + 8, 8);
            rf64Frames = int64_t(read(body + 16, 8));
        } else if (h.Tag(at, "fmt ") && h.Has(body, 16)) {
            format = read(body, 2);
            blockAlign = read(body + 12, 2);
            if (format == 0xFFFE && size >= 26 && h.Has(body + 24, 2)) {
                format = read(body + 24, 2);  // WAVE_FORMAT_EXTENSIBLE: the subformat's code
            }
        } else if (h.Tag(at, "fact") && h.Has(body, 4)) {
            factFrames = int64_t(read(body, 4));
        } else if (h.Tag(at, "data")) {
            if (rf64 && size == kUnknown32) {
                if (rf64Frames > 0) {
                    return rf64Frames;
                }
                return blockAlign > 0 && rf64Data > 0 ? int64_t(rf64Data / blockAlign) : -1;
            }
            if (size == kUnknown32 || size == 0) {
                return -1;  // written to a pipe: the length was never filled in
            }
            if (fixed_frame_format(format) && blockAlign > 0) {
                return int64_t(size / blockAlign);
            }
            return factFrames;
        }
        at = body + size + (size & 1);
    }
    return -1;
}

// ---- AIFF ----

int64_t aiff_frames(const Header& h) {
    uint64_t at = 12;
    for (int chunk = 0; chunk < kMaxChunks && h.Has(at, 8); ++chunk) {
        const uint64_t size = h.Big(at + 4, 4);
        if (h.Tag(at, "COMM") && h.Has(at + 8, 6)) {
            return int64_t(h.Big(at + 10, 4));  // numSampleFrames, after numChannels
        }
        at += 8 + size + (size & 1);
    }
    return -1;
}

// ---- AU ----

int64_t au_frames(const Header& h) {
    if (!h.Has(0, 24)) {
        return -1;
    }
    const uint64_t dataSize = h.Big(8, 4);
    const uint64_t encoding = h.Big(12, 4);
    const uint64_t channels = h.Big(20, 4);
    // Bytes a sample: mu-law, 8/16/24/32-bit PCM, float, double, A-law.
    uint64_t bytes = 0;
    switch (encoding) {
        case 1:
        case 2:
        case 27:
            bytes = 1;
            break;
        case 3:
            bytes = 2;
            break;
        case 4:
            bytes = 3;
            break;
        case 5:
        case 6:
            bytes = 4;
            break;
        case 7:
            bytes = 8;
            break;
        default:
            return -1;
    }
    if (dataSize == kUnknown32 || channels == 0) {
        return -1;
    }
    return int64_t(dataSize / (bytes * channels));
}

}  // namespace

int64_t declared_frames(int fd) {
    const Header h(fd);
    if ((h.Tag(0, "RIFF") || h.Tag(0, "RIFX") || h.Tag(0, "RF64")) && h.Tag(8, "WAVE")) {
        return wave_frames(h, h.Tag(0, "RIFX"), h.Tag(0, "RF64"));
    }
    if (h.Tag(0, "FORM") && (h.Tag(8, "AIFF") || h.Tag(8, "AIFC"))) {
        return aiff_frames(h);
    }
    if (h.Tag(0, ".snd")) {
        return au_frames(h);
    }
    return -1;
}

}  // namespace vuplay
