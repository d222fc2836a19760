// The file a program keeps its settings in between runs: read at start,
// replaced whole at the save (see FileReplacement.h). The name is one the
// program chose, but what is there is the user's: a symbolic link a dotfile
// manager made, another program's file, a file made read-only. Nothing the
// program cannot read as its own is ever written over:
//
// - a name that cannot be used (a link loop, a link into a folder that does
//   not exist, a file that cannot be read, anything but a regular file) is
//   never written, and said once, when it is opened;
// - a file that is not one of the program's own (the program judges its
//   bytes and calls SetAside) is moved to a free name beside it ("NAME.bad")
//   at the save, before the new contents take its place.
//
// A symbolic link is followed, so the file it names is the one read, set
// aside and replaced; the link stays. What the program has to be told comes
// as notices (below): code that reports nothing to its user (the add-on)
// leaves the telling to the program around it.
#pragma once

#include <string>
#include <vector>

#include "support/SupportDefs.h"

class BFile;

class StateFile {
public:
    enum class Found {
        kNothing,   // nothing there yet: the save creates the file
        kFile,      // a regular file, open for reading
        kUnusable,  // told in a notice; the save does nothing
    };

    // Looks at `path`, following links at its end, and opens what is there
    // into `file` for reading only (a file that can be read but not written
    // is still read). A null or empty path is unusable without a notice.
    Found Open(const char* path, BFile* file);
    // The file opened is not one of the program's own: the save keeps it
    // under a free name beside it. Told now, with that name.
    void SetAside();

    // Replaces the contents in one step, after moving a file set aside out
    // of the way (it is moved back should the replacement fail; one made
    // read-only is refused like any other). Nothing
    // for an unusable name. A failure is counted as replace_file_contents
    // counts it. Any thread, one save at a time.
    status_t Save(const void* data, size_t size);

    // The name that holds the contents, links followed.
    const std::string& Path() const { return fPath; }

private:
    Found fFound = Found::kUnusable;
    std::string fPath;
    std::string fKeptAs;  // the free name told, while the file is to be set aside
};

struct StateFileNotice {
    enum class Kind {
        kUnusable,       // `path` cannot be used (`error`): never written
        kPathTooLong,    // `path` as given passes PATH_MAX: never written
        kSetAside,       // `path` is not the program's: it will be kept as `kept_as`
        kKeptElsewhere,  // at the save that name was taken: it was kept as `kept_as`
    };
    Kind kind = Kind::kUnusable;
    std::string path;
    std::string target;  // for kUnusable: the name links led to, where they did
    std::string kept_as;
    // For kUnusable and kPathTooLong: errno, or 0 for a name that holds
    // something other than a regular file (a FIFO, a device).
    int error = 0;
};

// The notices since the last call, oldest first. Any thread.
std::vector<StateFileNotice> take_state_file_notices();
