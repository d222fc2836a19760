// Replacing a file's whole contents at once. The new bytes go to a temporary
// file in the file's own directory, which is flushed to the disk and then
// renamed over the file: whatever happens on the way (a full disk, a file-size
// limit, a directory that takes no new files, the process killed, the power
// lost), the file holds either all of its old contents or all of the new.
//
// A symbolic link is followed to the file it names, and that file is
// replaced; the link stays as it is. The replacement keeps the old file's
// permission bits, and its owner and group where the process may set them.
// Only a regular file (or a name that holds nothing yet) is replaced, and not
// one that the process may not write (a file made read-only is refused as cp
// refuses it).
#pragma once

#include <cstddef>
#include <string>

#include "support/SupportDefs.h"

// Any thread. B_OK, or the status of the step that failed; on failure the file
// is as it was and the failure is counted (below).
status_t replace_file_contents(const char* path, const void* data, size_t size);

// Code that saves silently (the add-on reports nothing to its user) leaves it
// to the program around it to say that a save did not happen: the program
// compares the count before and after the code ran. Any thread.
struct FileReplacementFailure {
    std::string path;  // the file that kept its old contents
    int error = 0;     // errno of the step that failed
};
// The number of failed replacements in this process so far, and with
// `latest` the most recent of them.
uint64 count_failed_replacements(FileReplacementFailure* latest = nullptr);

namespace storage_detail {
// For the kit's other savers: counts a failure as replace_file_contents does.
void note_failed_replacement(const std::string& path, int error);
}  // namespace storage_detail
