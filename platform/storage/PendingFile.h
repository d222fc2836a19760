// New contents for a file, written beside it and put in place in one step:
// what the storage kit's savers (FileReplacement.h, StateFile.h) and the
// programs' output files (OutputFile.h) share. Not part of the kit's
// interface.
//
// Every call on the file's directory goes through a handle on that
// directory, so only a leaf has to fit the system's limit on a name: a
// folder whose path is near PATH_MAX takes a temporary as well as the file
// itself.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace storage_detail {

std::string parent_of(const std::string& path);
std::string leaf_of(const std::string& path);

// Follows symbolic links at the end of `path` to the name that holds the
// contents (which need not exist yet). 0 or an errno value (ELOOP,
// ENAMETOOLONG, EACCES, ...).
int final_name(const std::string& path, std::string* name);

class PendingFile {
public:
    PendingFile() = default;
    // Removes what was not put in place: a temporary left by a failure
    // never stays.
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Opens the new contents' file in the directory of `target` (links
    // already followed) with `mode` for a file that is new (less the umask).
    // `named`: a hidden name beside the target, for a library that writes
    // by name (Path()); otherwise an unnamed file where the file system has
    // them, which nothing can leave behind. 0 or an errno value.
    int Create(const std::string& target, mode_t mode, bool named);
    // Gives the new file the old one's permission bits, and its owner and
    // group where the process may set them.
    int TakeModeOf(const struct stat& old);

    int fd() const { return fFd; }
    // The temporary's name, for Create(named).
    std::string Path() const { return fDirectory + "/" + fTemporary; }
    // All of the bytes; 0 or an errno value.
    int Write(const void* data, size_t size);

    // Flushes the contents to the disk, closes the file (a close can report
    // a write-back that failed) and puts it at the target: replacing what is
    // there, or, with `replace` false, only where nothing is (EEXIST then).
    // 0 or an errno value; the target is untouched on failure.
    int Commit(bool replace);

private:
    int Link(const std::string& leaf);

    int fDir = -1;  // the target's directory
    int fFd = -1;
    std::string fDirectory;
    std::string fLeaf;
    std::string fTemporary;  // the temporary's leaf, once it has one
};

// The access check the kernel makes for this process's effective ids: a
// write-protected file is refused as cp refuses it (the superuser may write
// anything). 0 or an errno value.
int check_writable(const std::string& path);

}  // namespace storage_detail
