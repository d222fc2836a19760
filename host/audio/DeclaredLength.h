// The length an audio file's own header declares, for the containers that
// state one (RIFF/RIFX WAVE, RF64, AIFF and AIFF-C, Sun/NeXT AU). libsndfile
// trims a length that runs past the end of the file to what is there, without
// a word; comparing the frames read with this figure shows the shortfall.
#pragma once

#include <cstdint>

namespace vuplay {

// Frames the header of the open file `fd` promises, or -1 when the container
// does not say (or says "unknown", as a WAV written to a pipe does). Reads
// with pread, so the file offset is left alone.
int64_t declared_frames(int fd);

}  // namespace vuplay
