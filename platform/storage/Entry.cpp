#include "storage/Entry.h"

#include <sys/stat.h>

#include <cstring>

#include "storage/Directory.h"
#include "storage/Path.h"
#include "storage/PathUtil.h"
#include "storage/StorageDefs.h"

entry_ref::entry_ref(int64 dev, int64 dir, const char* leaf)
    : device(dev), directory(dir), name(leaf ? leaf : "") {}

bool entry_ref::operator==(const entry_ref& other) const {
    if (device >= 0 && other.device >= 0) {
        return device == other.device && directory == other.directory && name == other.name;
    }
    return path == other.path && name == other.name;
}

BEntry::BEntry(const char* path, bool traverse) {
    SetTo(path, traverse);
}

BEntry::BEntry(const BDirectory* dir, const char* path, bool traverse) {
    SetTo(dir, path, traverse);
}

BEntry::BEntry(const entry_ref* ref, bool traverse) {
    SetTo(ref, traverse);
}

status_t BEntry::SetTo(const char* path, bool traverse) {
    Unset();
    if (!path || !*path) {
        return fStatus = B_BAD_VALUE;
    }
    std::string resolved;
    fStatus = storage_detail::resolve_entry(path, traverse, &resolved);
    if (fStatus == B_OK) {
        fPath = resolved;
    }
    return fStatus;
}

status_t BEntry::SetTo(const BDirectory* dir, const char* path, bool traverse) {
    if (!dir || dir->InitCheck() != B_OK) {
        Unset();
        return fStatus = B_BAD_VALUE;
    }
    if (!path || !*path) {
        Unset();
        return fStatus = B_BAD_VALUE;
    }
    if (path[0] == '/') {
        return SetTo(path, traverse);
    }
    std::string full = dir->PathName() + "/" + path;
    return SetTo(full.c_str(), traverse);
}

status_t BEntry::SetTo(const entry_ref* ref, bool traverse) {
    if (!ref || ref->path.empty()) {
        Unset();
        return fStatus = B_BAD_VALUE;
    }
    return SetTo(ref->path.c_str(), traverse);
}

void BEntry::Unset() {
    fPath.clear();
    fStatus = B_NO_INIT;
}

bool BEntry::Exists() const {
    struct stat st;
    return fStatus == B_OK && lstat(fPath.c_str(), &st) == 0;
}

status_t BEntry::GetPath(BPath* path) const {
    if (!path) {
        return B_BAD_VALUE;
    }
    if (fStatus != B_OK) {
        path->Unset();
        return fStatus;
    }
    return path->SetTo(fPath.c_str());
}

status_t BEntry::GetRef(entry_ref* ref) const {
    if (!ref) {
        return B_BAD_VALUE;
    }
    if (fStatus != B_OK) {
        return fStatus;
    }
    size_t slash = fPath.rfind('/');
    std::string parent = slash == 0 ? "/" : fPath.substr(0, slash);
    struct stat st;
    if (stat(parent.c_str(), &st) != 0) {
        return B_ENTRY_NOT_FOUND;
    }
    ref->device = int64(st.st_dev);
    ref->directory = int64(st.st_ino);
    ref->name = fPath == "/" ? "/" : fPath.substr(slash + 1);
    ref->path = fPath;
    return B_OK;
}

status_t BEntry::GetName(char* buffer) const {
    if (!buffer) {
        return B_BAD_VALUE;
    }
    if (fStatus != B_OK) {
        return fStatus;
    }
    std::string leaf = fPath == "/" ? "/" : fPath.substr(fPath.rfind('/') + 1);
    strncpy(buffer, leaf.c_str(), B_FILE_NAME_LENGTH - 1);
    buffer[B_FILE_NAME_LENGTH - 1] = '\0';
    return B_OK;
}

// The parent as BPath::GetParent finds it: one rule for both.
status_t BEntry::GetParent(BEntry* parent) const {
    if (!parent) {
        return B_BAD_VALUE;
    }
    BPath path;
    BPath parentPath;
    status_t status = GetPath(&path);
    if (status == B_OK) {
        status = path.GetParent(&parentPath);
    }
    return status == B_OK ? parent->SetTo(parentPath.Path()) : status;
}

bool BEntry::operator==(const BEntry& other) const {
    bool mine = fStatus == B_OK;
    bool theirs = other.fStatus == B_OK;
    if (!mine || !theirs) {
        return mine == theirs;
    }
    if (fPath == other.fPath) {
        return true;
    }
    entry_ref a, b;
    if (GetRef(&a) != B_OK || other.GetRef(&b) != B_OK) {
        return false;
    }
    return a.device == b.device && a.directory == b.directory && a.name == b.name;
}
