// Opening an audio file by its path without waiting for anything: a FIFO
// would block the open (and later the reads) until some other process
// writes to it, so only a regular file is kept. Both libraries that read
// audio files (FileSource, FfmpegSource) read the descriptor it gives.
#pragma once

#include <string>

namespace vuplay {

// A descriptor for reading `path`, a regular file (blocking reads from
// here on); -1 and a reason ("a FIFO, not a regular file", strerror's text)
// otherwise.
int open_regular_file(const std::string& path, std::string* reason);

}  // namespace vuplay
