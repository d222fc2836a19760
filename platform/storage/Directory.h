// BDirectory: an open directory whose entries can be listed and named.
#pragma once

#include <string>
#include <vector>

#include "support/SupportDefs.h"

class BEntry;

class BDirectory {
public:
    BDirectory() = default;
    explicit BDirectory(const char* path);
    explicit BDirectory(const BEntry* entry);

    status_t SetTo(const char* path);
    status_t SetTo(const BEntry* entry);
    void Unset();
    status_t InitCheck() const { return fStatus; }

    status_t GetEntry(BEntry* entry) const;
    bool Contains(const char* path) const;

    // Lists the directory's entries (without "." and ".."), in name order.
    status_t GetNextEntry(BEntry* entry, bool traverse = false);
    status_t Rewind();
    int32 CountEntries() const;

    // Absolute path of the directory; empty while the object holds none.
    const std::string& PathName() const { return fPath; }

private:
    void ReadNames();

    std::string fPath;
    status_t fStatus = B_NO_INIT;
    std::vector<std::string> fNames;
    size_t fNext = 0;
    bool fListed = false;
};
