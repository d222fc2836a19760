#include "storage/StateFile.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

#include "storage/File.h"
#include "storage/FileReplacement.h"
#include "storage/PendingFile.h"

namespace {

using storage_detail::final_name;
using storage_detail::parent_of;

struct NoticeLog {
    std::mutex lock;
    std::vector<StateFileNotice> notices;  // under lock
};

NoticeLog& notice_log() {
    // Never destroyed: a save may end on a thread that outlives main.
    static auto* log = new NoticeLog;
    return *log;
}

void post(StateFileNotice notice) {
    NoticeLog& log = notice_log();
    std::lock_guard hold(log.lock);
    log.notices.push_back(std::move(notice));
}

void post_unusable(const std::string& path, const std::string& target, int error) {
    StateFileNotice notice;
    notice.kind = StateFileNotice::Kind::kUnusable;
    notice.path = path;
    notice.target = target;
    notice.error = error;
    post(std::move(notice));
}

// "NAME.bad", then "NAME.bad.1", "NAME.bad.2", ...
std::string aside_name(const std::string& path, int attempt) {
    return attempt == 0 ? path + ".bad" : path + ".bad." + std::to_string(attempt);
}

constexpr int kAsideAttempts = 1000;

// The first of those names that nothing holds now.
std::string free_aside_name(const std::string& path) {
    for (int attempt = 0; attempt < kAsideAttempts; ++attempt) {
        const std::string name = aside_name(path, attempt);
        struct stat st;
        if (lstat(name.c_str(), &st) != 0 && errno == ENOENT) {
            return name;
        }
    }
    return aside_name(path, kAsideAttempts);
}

// Moves the file at `path` to a free name beside it, never over one that
// holds anything. 0 or an errno value.
int keep_aside(const std::string& path, const std::string& wanted, std::string* kept) {
    for (int attempt = -1; attempt < kAsideAttempts; ++attempt) {
        const std::string name = attempt < 0 ? wanted : aside_name(path, attempt);
        if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) {
            *kept = name;
            return 0;
        }
        if (errno == EINVAL || errno == ENOSYS) {
            // A file system without the flag: a second link never replaces
            // either, and then the first goes.
            if (link(path.c_str(), name.c_str()) == 0) {
                unlink(path.c_str());
                *kept = name;
                return 0;
            }
        }
        if (errno != EEXIST) {
            return errno;
        }
    }
    return EEXIST;
}

}  // namespace

StateFile::Found StateFile::Open(const char* path, BFile* file) {
    fFound = Found::kUnusable;
    fPath.clear();
    fKeptAs.clear();
    file->Unset();
    if (!path || !*path) {
        return fFound;
    }
    if (strlen(path) >= PATH_MAX) {
        StateFileNotice notice;
        notice.kind = StateFileNotice::Kind::kPathTooLong;
        notice.path = path;
        notice.error = ENAMETOOLONG;
        post(std::move(notice));
        return fFound;
    }
    std::string target;
    if (int error = final_name(path, &target)) {
        post_unusable(path, {}, error);
        return fFound;
    }
    // Shown as the user would write it: a link's "../f" taken from the
    // folder it lies in.
    char folder[PATH_MAX];
    if (target != path && realpath(parent_of(target).c_str(), folder)) {
        target = std::string(folder) + "/" + storage_detail::leaf_of(target);
    }
    const std::string shown = target == path ? std::string() : target;
    struct stat st;
    if (stat(target.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            post_unusable(path, shown, errno);
            return fFound;
        }
        // Nothing there yet: only its folder has to be there for the save.
        struct stat folder;
        if (stat(parent_of(target).c_str(), &folder) != 0) {
            post_unusable(path, shown, errno);
            return fFound;
        }
        if (!S_ISDIR(folder.st_mode)) {
            post_unusable(path, shown, ENOTDIR);
            return fFound;
        }
        fPath = target;
        return fFound = Found::kNothing;
    }
    if (!S_ISREG(st.st_mode)) {
        post_unusable(path, shown, S_ISDIR(st.st_mode) ? EISDIR : 0);
        return fFound;
    }
    if (file->SetTo(target.c_str(), B_READ_ONLY) != B_OK) {
        post_unusable(path, shown, errno);
        return fFound;
    }
    fPath = target;
    return fFound = Found::kFile;
}

void StateFile::SetAside() {
    if (fFound != Found::kFile || !fKeptAs.empty()) {
        return;
    }
    fKeptAs = free_aside_name(fPath);
    StateFileNotice notice;
    notice.kind = StateFileNotice::Kind::kSetAside;
    notice.path = fPath;
    notice.kept_as = fKeptAs;
    post(std::move(notice));
}

status_t StateFile::Save(const void* data, size_t size) {
    if (fFound == Found::kUnusable) {
        return B_NOT_ALLOWED;
    }
    if (fKeptAs.empty()) {
        return replace_file_contents(fPath.c_str(), data, size);
    }
    // Refused as any save over a file made read-only is; else the file
    // moves aside and the record is a new file in its place, with a new
    // file's permissions.
    std::string kept;
    int error = storage_detail::check_writable(fPath);
    if (error == 0) {
        error = keep_aside(fPath, fKeptAs, &kept);
    }
    if (error != 0) {
        storage_detail::note_failed_replacement(fPath, error);
        return status_from_errno(error);
    }
    const status_t saved = replace_file_contents(fPath.c_str(), data, size);
    if (saved != B_OK) {
        // The file goes back to its own name, whole, as it was.
        renameat2(AT_FDCWD, kept.c_str(), AT_FDCWD, fPath.c_str(), RENAME_NOREPLACE);
        return saved;
    }
    if (kept != fKeptAs) {
        StateFileNotice notice;
        notice.kind = StateFileNotice::Kind::kKeptElsewhere;
        notice.path = fPath;
        notice.kept_as = kept;
        post(std::move(notice));
    }
    fKeptAs.clear();  // what is there now is the program's own
    return B_OK;
}

std::vector<StateFileNotice> take_state_file_notices() {
    NoticeLog& log = notice_log();
    std::lock_guard hold(log.lock);
    return std::exchange(log.notices, {});
}
