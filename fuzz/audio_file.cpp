// Fuzzes the player's audio file path: any bytes, read by libsndfile from
// memory, go through the player's file reader and its stereo mixer block by
// block without a crash; every block it hands out is 1 to 1024 frames with
// silence after them, and it stops when it says it has ended.
#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/FuzzCheck.h"
#include "host/audio/FileSource.h"

namespace {

// Enough for every header and a few blocks of any codec, short enough for
// hundreds of runs a second.
constexpr int kMaxBlocks = 48;

struct Memory {
    const uint8_t* data;
    sf_count_t size;
    sf_count_t position;
};

Memory& From(void* user) {
    return *static_cast<Memory*>(user);
}

sf_count_t Length(void* user) {
    return From(user).size;
}

sf_count_t Seek(sf_count_t offset, int whence, void* user) {
    Memory& m = From(user);
    const sf_count_t base = whence == SEEK_CUR ? m.position : whence == SEEK_END ? m.size : 0;
    if (offset < -base || offset > m.size - base) {
        return -1;
    }
    return m.position = base + offset;
}

sf_count_t Read(void* buffer, sf_count_t count, void* user) {
    Memory& m = From(user);
    const sf_count_t n = std::clamp<sf_count_t>(m.size - m.position, 0, count);
    if (n > 0) {
        memcpy(buffer, m.data + m.position, size_t(n));
    }
    m.position += n;
    return n;
}

sf_count_t Write(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t Tell(void* user) {
    return From(user).position;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Memory memory{data, sf_count_t(size), 0};
    SF_VIRTUAL_IO io{Length, Seek, Read, Write, Tell};
    std::string error;
    auto source = vuplay::FileSource::OpenVirtual(&io, &memory, "fuzz.input", &error);
    if (!source) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    FUZZ_CHECK(source->SampleRate() > 0 && source->FileChannels() > 0);
    vuplay::Block block;
    for (int i = 0; i < kMaxBlocks; ++i) {
        block.fill(0x5A5A);
        const int frames = source->ReadBlock(block);
        FUZZ_CHECK(frames >= 0 && frames <= vuplay::kBlockFrames);
        if (frames == 0) {
            // The end leaves the block alone.
            FUZZ_CHECK(std::all_of(block.begin(), block.end(),
                                   [](int16_t sample) { return sample == 0x5A5A; }));
            FUZZ_CHECK(source->ReadBlock(block) == 0);
            break;
        }
        FUZZ_CHECK(std::all_of(block.begin() + 2 * frames, block.end(),
                               [](int16_t sample) { return sample == 0; }));
    }
    return 0;
}
