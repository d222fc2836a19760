#include "storage/FileReplacement.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace {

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

std::string parent_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string leaf_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows symbolic links at the end of `path` to the name that holds the
// contents (which need not exist yet). 0 or an errno value.
int final_name(const std::string& path, std::string* name) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(current.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                return errno;
            }
            *name = current;  // nothing there yet: the rename creates it
            return 0;
        }
        if (!S_ISLNK(st.st_mode)) {
            *name = current;
            return 0;
        }
        char target[PATH_MAX];
        const ssize_t n = readlink(current.c_str(), target, sizeof target);
        if (n < 0) {
            return errno;
        }
        if (size_t(n) == sizeof target) {
            return ENAMETOOLONG;
        }
        const std::string link(target, size_t(n));
        current = link[0] == '/' ? link : parent_of(current) + "/" + link;
    }
    return ELOOP;
}

// A name beside the file that nothing else uses: the leaf, this process and
// a counter, hidden like other programs' save files.
std::string temporary_name(const std::string& directory, const std::string& leaf) {
    static std::atomic<uint64> serial{0};
    return directory + "/." + leaf.substr(0, 200) + ".save-" + std::to_string(getpid()) + "-" +
           std::to_string(serial.fetch_add(1, std::memory_order_relaxed));
}

int write_all(int fd, const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return errno;
        }
        if (n == 0) {
            return ENOSPC;
        }
        bytes += n;
        size -= size_t(n);
    }
    return 0;
}

// The new contents, written and flushed but not yet in place. An unnamed file
// (O_TMPFILE) leaves nothing behind when the process dies before the rename;
// where the file system has none, a hidden named one stands in.
class PendingFile {
public:
    ~PendingFile() {
        if (fFd >= 0) {
            close(fFd);
        }
        if (!fName.empty()) {
            unlink(fName.c_str());
        }
    }

    int Create(const std::string& directory, const std::string& leaf, mode_t mode) {
        fDirectory = directory;
        fLeaf = leaf;
        fFd = open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (fFd >= 0) {
            return 0;
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            return errno;
        }
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string name = temporary_name(directory, leaf);
            fFd = open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode);
            if (fFd >= 0) {
                fName = name;
                return 0;
            }
            if (errno != EEXIST) {
                return errno;
            }
        }
        return EEXIST;
    }

    int fd() const { return fFd; }

    // Gives an unnamed file its temporary name, then renames it over `target`.
    int MoveOver(const std::string& target) {
        for (int attempt = 0; fName.empty() && attempt < 100; ++attempt) {
            const std::string name = temporary_name(fDirectory, fLeaf);
            const std::string self = "/proc/self/fd/" + std::to_string(fFd);
            int linked = linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
            if (linked != 0 && errno == ENOENT) {  // no /proc: needs the privilege
                linked = linkat(fFd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
            }
            if (linked == 0) {
                fName = name;
            } else if (errno != EEXIST) {
                return errno;
            }
        }
        if (fName.empty()) {
            return EEXIST;
        }
        if (rename(fName.c_str(), target.c_str()) != 0) {
            return errno;
        }
        fName.clear();
        return 0;
    }

private:
    int fFd = -1;
    std::string fDirectory;
    std::string fLeaf;
    std::string fName;  // the named temporary file, removed unless renamed
};

int replace(const std::string& target, const void* data, size_t size) {
    struct stat old;
    const bool exists = stat(target.c_str(), &old) == 0;
    if (!exists && errno != ENOENT) {
        return errno;
    }
    if (exists && !S_ISREG(old.st_mode)) {
        return S_ISDIR(old.st_mode) ? EISDIR : EINVAL;
    }
    const std::string directory = parent_of(target);
    PendingFile pending;
    // A new file gets the usual 0644 less the umask; a replacement starts
    // private and takes the old file's bits before it holds anything.
    if (int error = pending.Create(directory, leaf_of(target), exists ? 0600 : 0644)) {
        return error;
    }
    if (exists) {
        if (old.st_uid != geteuid() || old.st_gid != getegid()) {
            // Only a privileged process may give a file away: otherwise the
            // replacement is the saver's, as any newly written file is.
            [[maybe_unused]] int ignored = fchown(pending.fd(), old.st_uid, old.st_gid);
        }
        if (fchmod(pending.fd(), old.st_mode & 07777) != 0) {
            return errno;
        }
    }
    if (int error = write_all(pending.fd(), data, size)) {
        return error;
    }
    if (fsync(pending.fd()) != 0) {
        return errno;
    }
    if (int error = pending.MoveOver(target)) {
        return error;
    }
    // The rename itself reaches the disk with the directory. It has happened
    // already, so a directory that cannot be flushed changes nothing here.
    const int dir = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return 0;
}

}  // namespace

status_t replace_file_contents(const char* path, const void* data, size_t size) {
    if (!path || !*path || (!data && size > 0)) {
        return B_BAD_VALUE;
    }
    std::string target;
    int error = final_name(path, &target);
    if (error == 0) {
        error = replace(target, data, size);
    }
    if (error == 0) {
        return B_OK;
    }
    FailureLog& log = failure_log();
    {
        std::lock_guard hold(log.lock);
        ++log.count;
        log.latest = {target.empty() ? std::string(path) : target, error};
    }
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
