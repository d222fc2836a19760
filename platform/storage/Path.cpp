#include "storage/Path.h"

#include <limits.h>

#include <cerrno>
#include <cstdlib>

#include "storage/Entry.h"
#include "storage/PathUtil.h"

BPath::BPath(const char* path, const char* leaf, bool normalize) {
    SetTo(path, leaf, normalize);
}

BPath::BPath(const BEntry* entry) {
    SetTo(entry);
}

status_t BPath::SetTo(const char* path, const char* leaf, bool normalize) {
    Unset();
    if (!path || !*path) {
        return fStatus = B_BAD_VALUE;
    }
    if (leaf && leaf[0] == '/') {
        return fStatus = B_BAD_VALUE;
    }
    std::string full = path;
    if (leaf && *leaf) {
        full += "/";
        full += leaf;
    }
    full = storage_detail::lexically_absolute(full);
    if (normalize) {
        char resolved[PATH_MAX];
        if (realpath(full.c_str(), resolved)) {
            full = resolved;
        } else if (errno != ENOENT) {
            return fStatus = status_from_errno(errno);
        }
    }
    fPath = full;
    return fStatus = B_OK;
}

status_t BPath::SetTo(const BEntry* entry) {
    Unset();
    if (!entry) {
        return fStatus = B_BAD_VALUE;
    }
    return entry->GetPath(this);
}

void BPath::Unset() {
    fPath.clear();
    fStatus = B_NO_INIT;
}

status_t BPath::Append(const char* path, bool normalize) {
    if (fStatus != B_OK) {
        return fStatus;
    }
    std::string base = fPath;
    return SetTo(base.c_str(), path, normalize);
}

const char* BPath::Leaf() const {
    if (fStatus != B_OK) {
        return nullptr;
    }
    if (fPath == "/") {
        return fPath.c_str();
    }
    return fPath.c_str() + fPath.rfind('/') + 1;
}

status_t BPath::GetParent(BPath* parent) const {
    if (!parent) {
        return B_BAD_VALUE;
    }
    if (fStatus != B_OK) {
        return fStatus;
    }
    if (fPath == "/") {
        return B_ENTRY_NOT_FOUND;
    }
    size_t slash = fPath.rfind('/');
    return parent->SetTo(slash == 0 ? "/" : fPath.substr(0, slash).c_str());
}
