/*
 * Stands for a directory by its resolved path and a status, with no descriptor kept open between
 * calls. A successful SetTo has to come first: without it the lookups and listings here give back
 * fStatus, false or zero. The first GetNextEntry reads all the names into memory and later calls
 * walk them with fNext, so changes on disk show up only after Rewind or a new SetTo.
 */
#include "storage/Directory.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "storage/Entry.h"
#include "storage/Path.h"
#include "storage/PathUtil.h"

BDirectory::BDirectory(const char* path) {
    SetTo(path);
}

BDirectory::BDirectory(const BEntry* entry) {
    SetTo(entry);
}

status_t BDirectory::SetTo(const char* path) {
    Unset();
    if (!path || !*path) {
        return fStatus = B_BAD_VALUE;
    }
    std::string resolved;
    status_t status = storage_detail::resolve_entry(path, true, &resolved);
    if (status != B_OK) {
        return fStatus = status;
    }
    struct stat st;
    // A path can resolve although its leaf is missing, so stat is what finds out whether anything
    // is there.
    if (stat(resolved.c_str(), &st) != 0) {
        return fStatus = status_from_errno(errno);
    }
    if (!S_ISDIR(st.st_mode)) {
        return fStatus = B_NOT_A_DIRECTORY;
    }
    fPath = resolved;
    return fStatus = B_OK;
}

status_t BDirectory::SetTo(const BEntry* entry) {
    BPath path;
    if (!entry || entry->GetPath(&path) != B_OK) {
        Unset();
        return fStatus = B_BAD_VALUE;
    }
    return SetTo(path.Path());
}

void BDirectory::Unset() {
    fPath.clear();
    fStatus = B_NO_INIT;
    fNames.clear();
    fNext = 0;
    fListed = false;
}

status_t BDirectory::GetEntry(BEntry* entry) const {
    if (!entry) {
        return B_BAD_VALUE;
    }
    if (fStatus != B_OK) {
        return fStatus;
    }
    return entry->SetTo(fPath.c_str());
}

bool BDirectory::Contains(const char* path) const {
    if (fStatus != B_OK || !path || !*path) {
        return false;
    }
    std::string full = path[0] == '/' ? std::string(path) : fPath + "/" + path;
    struct stat st;
    return lstat(full.c_str(), &st) == 0;
}

void BDirectory::ReadNames() {
    fNames.clear();
    fNext = 0;
    fListed = true;
    DIR* dir = opendir(fPath.c_str());
    if (!dir) {
        return;
    }
    while (dirent* item = readdir(dir)) {
        std::string name = item->d_name;
        if (name != "." && name != "..") {
            fNames.push_back(name);
        }
    }
    closedir(dir);
    // readdir promises no order. This one goes by byte value, so "B" comes before "a".
    std::sort(fNames.begin(), fNames.end());
}

status_t BDirectory::GetNextEntry(BEntry* entry, bool traverse) {
    if (!entry) {
        return B_BAD_VALUE;
    }
    if (fStatus != B_OK) {
        return fStatus;
    }
    if (!fListed) {
        ReadNames();
    }
    if (fNext >= fNames.size()) {
        return B_ENTRY_NOT_FOUND;
    }
    // Joining the root as usual would give "//etc" instead of "/etc". fNext moves on even if SetTo
    // fails, so one bad name cannot stall the walk.
    std::string full = (fPath == "/" ? "" : fPath) + "/" + fNames[fNext++];
    return entry->SetTo(full.c_str(), traverse);
}

status_t BDirectory::Rewind() {
    if (fStatus != B_OK) {
        return fStatus;
    }
    ReadNames();
    return B_OK;
}

int32 BDirectory::CountEntries() const {
    if (fStatus != B_OK) {
        return 0;
    }
    // Counting on a copy leaves this object's place in its own listing alone.
    BDirectory copy(fPath.c_str());
    copy.ReadNames();
    return int32(copy.fNames.size());
}
