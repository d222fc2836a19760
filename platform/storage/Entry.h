// entry_ref and BEntry: a named place in the file system, which may or may not
// hold a file. An entry is known by its parent directory and its leaf name.
#pragma once

#include <string>

#include "support/SupportDefs.h"

class BDirectory;
class BPath;

// A reference to an entry that can be passed around in messages. It carries
// the parent directory's identity and the leaf name, plus the absolute path
// they stand for, since Linux cannot turn a directory's inode back into a path.
struct entry_ref {
    entry_ref() = default;
    entry_ref(int64 device, int64 directory, const char* name);

    int64 device = -1;
    int64 directory = -1;
    std::string name;
    std::string path;  // absolute path of the entry (parent resolved, leaf as is)

    bool operator==(const entry_ref& other) const;
    bool operator!=(const entry_ref& other) const { return !(*this == other); }
};

class BEntry {
public:
    BEntry() = default;
    explicit BEntry(const char* path, bool traverse = false);
    BEntry(const BDirectory* dir, const char* path, bool traverse = false);
    explicit BEntry(const entry_ref* ref, bool traverse = false);

    // An empty or null path leaves the entry naming nothing (B_BAD_VALUE).
    // A relative path is taken from the working directory. The parent directory
    // must exist; the leaf need not. With traverse, a symbolic link as the leaf
    // is followed to what it names.
    status_t SetTo(const char* path, bool traverse = false);
    status_t SetTo(const BDirectory* dir, const char* path, bool traverse = false);
    status_t SetTo(const entry_ref* ref, bool traverse = false);
    void Unset();

    status_t InitCheck() const { return fStatus; }
    bool Exists() const;

    status_t GetPath(BPath* path) const;
    status_t GetRef(entry_ref* ref) const;
    status_t GetName(char* buffer) const;
    status_t GetParent(BEntry* parent) const;

    // Equal when both name the same entry of the file system (the same parent
    // directory and the same leaf), or when neither names one.
    bool operator==(const BEntry& other) const;
    bool operator!=(const BEntry& other) const { return !(*this == other); }

private:
    std::string fPath;  // absolute, with the parent directory resolved
    status_t fStatus = B_NO_INIT;
};
