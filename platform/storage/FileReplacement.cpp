#include "storage/FileReplacement.h"

#include <cerrno>
#include <mutex>

#include "storage/PendingFile.h"

namespace {

using storage_detail::PendingFile;

struct FailureLog {
    std::mutex lock;
    uint64 count = 0;  // under lock
    FileReplacementFailure latest;
};

FailureLog& failure_log() {
    // Never destroyed: a save may fail on a thread that outlives main.
    static auto* log = new FailureLog;
    return *log;
}

int replace(const std::string& target, const void* data, size_t size) {
    struct stat old;
    const bool exists = stat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) {
        return errno;
    }
    if (exists && !S_ISREG(old.st_mode)) {
        return S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
    }
    // A file its owner made read-only (chmod a-w, to keep a configuration
    // as it is) is not written, as cp does not write it.
    if (exists) {
        if (int error = storage_detail::check_writable(target)) {
            return error;
        }
    }
    PendingFile pending;
    // A new file gets the usual 0644 less the umask; a replacement starts
    // private and takes the old file's bits before it holds anything.
    if (int error = pending.Create(target, exists ? 0600 : 0644, false)) {
        return error;
    }
    if (exists) {
        if (int error = pending.TakeModeOf(old)) {
            return error;
        }
    }
    if (int error = pending.Write(data, size)) {
        return error;
    }
    return pending.Commit(true);
}

}  // namespace

namespace storage_detail {

void note_failed_replacement(const std::string& path, int error) {
    FailureLog& log = failure_log();
    std::lock_guard hold(log.lock);
    ++log.count;
    log.latest = {path, error};
}

}  // namespace storage_detail

status_t replace_file_contents(const char* path, const void* data, size_t size) {
    if (!path || !*path || (!data && size > 0)) {
        return B_BAD_VALUE;
    }
    std::string target;
    int error = storage_detail::final_name(path, &target);
    if (error == 0) {
        error = replace(target, data, size);
    }
    if (error == 0) {
        return B_OK;
    }
    storage_detail::note_failed_replacement(target.empty() ? std::string(path) : target, error);
    return status_from_errno(error);
}

uint64 count_failed_replacements(FileReplacementFailure* latest) {
    FailureLog& log = failure_log();
    std::lock_guard hold(log.lock);
    if (latest) {
        *latest = log.latest;
    }
    return log.count;
}
