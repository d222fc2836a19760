// The files a command writes because its user named them (vuplay's
// snapshot, vutool's frame, a video or a sequence of frames): one rule for
// every writing command.
//
// - A name that holds something is refused unless the user said to replace
//   it (-y, --overwrite); a file the process may not write (made read-only)
//   is refused even then, as cp refuses it.
// - A name that is one of the command's inputs (the same file, by device and
//   inode, through any link) is refused: writing it would destroy what is
//   being read.
// - The new file is written beside the target and put in place only when
//   it is whole (storage/PendingFile): a failed write, a full disk, a
//   file-size limit or a caught signal leave the old file as it was and no
//   temporary behind. A symbolic link stays, and the file it names is
//   written. A device or a FIFO named (with -y) is written where it is:
//   there is nothing to replace.
//
// Messages are the command's to print after its name ("vutool: ").
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "storage/PendingFile.h"

struct OutputRule {
    bool overwrite = false;           // -y: an existing file may be replaced
    std::vector<std::string> inputs;  // every file the command reads
};

struct OutputRefusal {
    enum class Kind {
        kNone,
        kExists,       // "OUT exists: add -y to replace it"
        kSameAsInput,  // "OUT is the same file as the input IN"
        kCannot,       // "cannot write OUT: REASON"
    };
    Kind kind = Kind::kNone;
    std::string message;
    int error = 0;  // errno, for kCannot

    explicit operator bool() const { return kind != Kind::kNone; }
    // 2 for an output that is an input (a wrong command line), else 1.
    int ExitStatus() const { return kind == Kind::kSameAsInput ? 2 : 1; }
};

// Before any work: whether `path` may be written under `rule`.
OutputRefusal check_output(const std::string& path, const OutputRule& rule);

// Before any work on a sequence of files in `directory`: the first file
// there (in name order) that `made_by_pattern` says the sequence would write
// is refused as check_output refuses it.
OutputRefusal check_output_sequence(
    const std::string& directory,
    const std::function<bool(const std::string& leaf)>& made_by_pattern, const OutputRule& rule);

// The whole of a file's bytes, at once: Open, Write and Commit.
OutputRefusal write_output(const std::string& path, const OutputRule& rule, const void* data,
                           size_t size);

class OutputFile {
public:
    OutputFile() = default;
    // Removes the new file unless it was put in place.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Checks `path` as check_output does and opens the new file beside it:
    // `named` for a library that writes by name (WritePath), else unnamed
    // where the file system can.
    OutputRefusal Open(const std::string& path, const OutputRule& rule, bool named);

    int fd() const;
    // Where a library writes the contents by name: the temporary, or the
    // device itself.
    const std::string& WritePath() const { return fWritePath; }
    // All of the bytes; 0 or an errno value (Failed makes its refusal).
    int Write(const void* data, size_t size);
    // Flushes, closes and puts the file in place: over what is there with
    // -y, else only where nothing is (a file made meanwhile is refused as
    // existing). Every error of the way, the close's included, is a refusal.
    OutputRefusal Commit();
    // Whether the commit made a new file (rather than replacing one), for a
    // sequence that removes only what it made when it fails.
    bool Created() const { return fCreated; }
    // The refusal for a failed write (`error` an errno value).
    OutputRefusal Failed(int error) const;

    const std::string& Path() const { return fPath; }

private:
    std::string fPath;    // as the user named it
    std::string fTarget;  // links followed
    bool fOverwrite = false;
    int fDeviceFd = -1;  // a device or a FIFO, written where it is
    std::string fWritePath;
    storage_detail::PendingFile fPending;
    bool fCreated = false;
};
