// What a program printed on standard output is checked when it exits, as
// coreutils check it: output that could not be written (a full disk,
// /dev/full) makes the program say "PROGRAM: write error: REASON" and exit 1,
// whatever it was about to return. A closed pipe stays SIGPIPE's business.
#pragma once

namespace cmdline {

// Call once, first thing in main; `program` must outlive the process.
void check_standard_output_at_exit(const char* program);

// Flushes standard output now (a command that prints as it goes), keeping
// the reason of a failure for the check at exit. Main thread.
void flush_standard_output();

}  // namespace cmdline
