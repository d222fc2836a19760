// BPath: an absolute path name.
#pragma once

#include <string>

#include "support/SupportDefs.h"

class BEntry;

class BPath {
public:
    BPath() = default;
    explicit BPath(const char* path, const char* leaf = nullptr, bool normalize = false);
    explicit BPath(const BEntry* entry);

    status_t SetTo(const char* path, const char* leaf = nullptr, bool normalize = false);
    status_t SetTo(const BEntry* entry);
    void Unset();
    status_t Append(const char* path, bool normalize = false);

    status_t InitCheck() const { return fStatus; }
    // The path, or null while the object holds none.
    const char* Path() const { return fStatus == B_OK ? fPath.c_str() : nullptr; }
    const char* Leaf() const;
    status_t GetParent(BPath* parent) const;

private:
    std::string fPath;
    status_t fStatus = B_NO_INIT;
};
