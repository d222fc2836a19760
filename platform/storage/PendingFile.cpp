#include "storage/PendingFile.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace storage_detail {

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

int final_name(const std::string& path, std::string* name) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (lstat(current.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                return errno;
            }
            *name = current;  // nothing there yet: the save creates it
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
        if (current.size() >= PATH_MAX) {
            return ENAMETOOLONG;
        }
    }
    return ELOOP;
}

int check_writable(const std::string& path) {
    return faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

namespace {

// A name beside the file that nothing else uses: the leaf, this process and
// a counter, hidden like other programs' save files. Where the path of that
// name would pass PATH_MAX (a folder near the limit), a short one without
// the leaf, so that a library given the path can still open it.
std::string temporary_leaf(const std::string& directory, const std::string& leaf) {
    static std::atomic<unsigned long> serial{0};
    const std::string tail = ".save-" + std::to_string(getpid()) + "-" +
                             std::to_string(serial.fetch_add(1, std::memory_order_relaxed));
    std::string name = "." + leaf.substr(0, 200) + tail;
    if (directory.size() + 1 + name.size() >= PATH_MAX) {
        name = tail;
    }
    return name;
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

}  // namespace

PendingFile::~PendingFile() {
    if (fFd >= 0) {
        close(fFd);
    }
    if (!fTemporary.empty()) {
        unlinkat(fDir, fTemporary.c_str(), 0);
    }
    if (fDir >= 0) {
        close(fDir);
    }
}

int PendingFile::Create(const std::string& target, mode_t mode, bool named) {
    fDirectory = parent_of(target);
    fLeaf = leaf_of(target);
    fDir = open(fDirectory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fDir < 0) {
        return errno;
    }
    if (!named) {
        fFd = openat(fDir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
        if (fFd >= 0) {
            return 0;
        }
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
            return errno;
        }
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = temporary_leaf(fDirectory, fLeaf);
        fFd = openat(fDir, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, mode);
        if (fFd >= 0) {
            fTemporary = name;
            return 0;
        }
        if (errno != EEXIST) {
            return errno;
        }
    }
    return EEXIST;
}

int PendingFile::TakeModeOf(const struct stat& old) {
    if (old.st_uid != geteuid() || old.st_gid != getegid()) {
        // Only a privileged process may give a file away: otherwise the
        // replacement is the saver's, as any newly written file is.
        [[maybe_unused]] int ignored = fchown(fFd, old.st_uid, old.st_gid);
    }
    return fchmod(fFd, old.st_mode & 07777) == 0 ? 0 : errno;
}

int PendingFile::Write(const void* data, size_t size) {
    return write_all(fFd, data, size);
}

// Gives the unnamed file the name `leaf` in its directory.
int PendingFile::Link(const std::string& leaf) {
    const std::string self = "/proc/self/fd/" + std::to_string(fFd);
    if (linkat(AT_FDCWD, self.c_str(), fDir, leaf.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return 0;
    }
    if (errno != ENOENT) {
        return errno;
    }
    // No /proc: this way needs the privilege to link any file.
    return linkat(fFd, "", fDir, leaf.c_str(), AT_EMPTY_PATH) == 0 ? 0 : errno;
}

int PendingFile::Commit(bool replace) {
    if (fFd < 0) {
        return EBADF;
    }
    if (fsync(fFd) != 0) {
        return errno;
    }
    bool placed = false;
    if (fTemporary.empty()) {
        if (!replace) {
            // Linked straight to the target: refused when anything is there.
            if (int error = Link(fLeaf)) {
                return error;
            }
            placed = true;
        } else {
            for (int attempt = 0; fTemporary.empty() && attempt < 100; ++attempt) {
                const std::string name = temporary_leaf(fDirectory, fLeaf);
                const int error = Link(name);
                if (error == 0) {
                    fTemporary = name;
                } else if (error != EEXIST) {
                    return error;
                }
            }
            if (fTemporary.empty()) {
                return EEXIST;
            }
        }
    }
    const int closed = close(fFd);
    const int closeError = errno;
    fFd = -1;
    if (closed != 0) {
        if (placed) {
            unlinkat(fDir, fLeaf.c_str(), 0);
        }
        return closeError;
    }
    if (!placed) {
        if (replace) {
            if (renameat(fDir, fTemporary.c_str(), fDir, fLeaf.c_str()) != 0) {
                return errno;
            }
        } else if (renameat2(fDir, fTemporary.c_str(), fDir, fLeaf.c_str(), RENAME_NOREPLACE) !=
                   0) {
            if (errno != EINVAL && errno != ENOSYS) {
                return errno;
            }
            // A file system without the flag: a link never replaces either.
            if (linkat(fDir, fTemporary.c_str(), fDir, fLeaf.c_str(), 0) != 0) {
                return errno;
            }
            unlinkat(fDir, fTemporary.c_str(), 0);
        }
        fTemporary.clear();
    }
    // The rename itself reaches the disk with the directory. It has happened
    // already, so a directory that cannot be flushed changes nothing here.
    const int directory = openat(fDir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory >= 0) {
        fsync(directory);
        close(directory);
    }
    return 0;
}

}  // namespace storage_detail
