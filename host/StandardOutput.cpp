#include "host/StandardOutput.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/OptionParser.h"

namespace cmdline {

namespace {

const char* checked_program = "";
int first_error = 0;  // of a flush before the exit

// Runs from exit(): the last word on standard output's fate.
void close_standard_output() {
    errno = 0;
    const bool unflushed = std::fflush(stdout) != 0;
    int error = first_error != 0 ? first_error : errno;
    const bool failed = unflushed || std::ferror(stdout);
    if (std::fclose(stdout) != 0 && !failed) {
        error = errno;
    } else if (!failed) {
        return;
    }
    if (error != 0) {
        std::fprintf(stderr, "%s: write error: %s\n", checked_program, std::strerror(error));
    } else {
        std::fprintf(stderr, "%s: write error\n", checked_program);
    }
    _exit(kExitFailure);
}

}  // namespace

void flush_standard_output() {
    // A write that failed just before (stdio flushing a full buffer on its
    // own) left its reason here.
    const int earlier = errno;
    errno = 0;
    const bool failed = std::fflush(stdout) != 0;
    if (first_error == 0 && (failed || std::ferror(stdout))) {
        first_error = errno != 0 ? errno : earlier;
    }
}

void check_standard_output_at_exit(const char* program) {
    checked_program = program;
    std::atexit(close_standard_output);
}

}  // namespace cmdline
