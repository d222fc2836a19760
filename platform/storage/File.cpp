/*
 * Owns at most one file descriptor and turns POSIX calls on it into byte counts or status codes.
 * Both SetTo overloads close the previous file first, and fFd is set only once the new one has
 * passed every check, so a failed SetTo leaves nothing open. Read, Write and Seek share the
 * descriptor's file position, while ReadAt and WriteAt take their own and do not move it.
 */
#include "storage/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "storage/Entry.h"
#include "storage/Path.h"

BFile::BFile(const BEntry* entry, uint32 openMode) {
    SetTo(entry, openMode);
}

BFile::BFile(const char* path, uint32 openMode) {
    SetTo(path, openMode);
}

BFile::~BFile() {
    Unset();
}

status_t BFile::SetTo(const BEntry* entry, uint32 openMode) {
    BPath path;
    if (!entry || entry->GetPath(&path) != B_OK) {
        Unset();
        return fStatus = B_BAD_VALUE;
    }
    return SetTo(path.Path(), openMode);
}

status_t BFile::SetTo(const char* path, uint32 openMode) {
    Unset();
    if (!path || !*path) {
        return fStatus = B_BAD_VALUE;
    }
    int flags = O_CLOEXEC;
    // The low two bits choose the access; a value that is neither read-only nor write-only opens
    // for both.
    switch (openMode & 0x3) {
        case B_READ_ONLY:
            flags |= O_RDONLY;
            break;
        case B_WRITE_ONLY:
            flags |= O_WRONLY;
            break;
        default:
            flags |= O_RDWR;
            break;
    }
    if (openMode & B_CREATE_FILE) {
        flags |= O_CREAT;
    }
    if (openMode & B_FAIL_IF_EXISTS) {
        // O_EXCL has a defined meaning only together with O_CREAT, so this flag creates the file
        // even without B_CREATE_FILE.
        flags |= O_CREAT | O_EXCL;
    }
    if (openMode & B_ERASE_FILE) {
        flags |= O_TRUNC;
    }
    // With O_APPEND each Write goes to the current end of the file, wherever Seek left the
    // position.
    if (openMode & B_OPEN_AT_END) {
        flags |= O_APPEND;
    }
    // Opening a FIFO could wait for its other end forever, and reading one
    // would; opening a device can have effects of its own. Anything but a
    // regular file is refused before it is opened, and again after (it may
    // have changed in between), the open itself never blocking. A regular
    // file is then read and written blocking, as files are.
    struct stat st;
    // A failing stat is not an error yet: the file may be about to be created, and open reports
    // the real reason otherwise.
    if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
        return fStatus = S_ISDIR(st.st_mode) ? B_IS_A_DIRECTORY : B_BAD_TYPE;
    }
    int fd = open(path, flags | O_NONBLOCK, 0644);
    if (fd < 0) {
        return fStatus = status_from_errno(errno);
    }
    if (fstat(fd, &st) != 0) {
        // close may overwrite errno, so the cause is saved first.
        const int error = errno;
        close(fd);
        return fStatus = status_from_errno(error);
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return fStatus = S_ISDIR(st.st_mode) ? B_IS_A_DIRECTORY : B_BAD_TYPE;
    }
    // Clears just the one flag, so O_APPEND stays in force.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    fFd = fd;
    fMode = openMode;
    return fStatus = B_OK;
}

void BFile::Unset() {
    if (fFd >= 0) {
        close(fFd);
    }
    // Forgetting the number matters: the system may reuse it, and a second Unset or the destructor
    // would then close someone else's file.
    fFd = -1;
    fMode = 0;
    fStatus = B_NO_INIT;
}

ssize_t BFile::Read(void* buffer, size_t size) {
    if (fFd < 0) {
        return B_FILE_ERROR;
    }
    ssize_t done = 0;
    while (size_t(done) < size) {
        ssize_t n = read(fFd, static_cast<char*>(buffer) + done, size - size_t(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            // An error after some bytes have arrived is held back in favour of the count, because
            // the position has already moved past them. If 100 of 300 bytes were read, the caller
            // gets 100.
            return done > 0 ? done : status_from_errno(errno);
        }
        if (n == 0) {
            // At the end of the file the result is a short count, or 0 if nothing was left.
            break;
        }
        done += n;
    }
    return done;
}

ssize_t BFile::Write(const void* buffer, size_t size) {
    if (fFd < 0) {
        return B_FILE_ERROR;
    }
    ssize_t done = 0;
    while (size_t(done) < size) {
        // write may take only part of the data. If it takes 600 of 1000 bytes, the next round
        // starts at offset 600 with 400 to go.
        ssize_t n = write(fFd, static_cast<const char*>(buffer) + done, size - size_t(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return done > 0 ? done : status_from_errno(errno);
        }
        done += n;
    }
    return done;
}

ssize_t BFile::ReadAt(off_t position, void* buffer, size_t size) {
    if (fFd < 0) {
        return B_FILE_ERROR;
    }
    // A single call, unlike Read, so the count may fall short of size before the end of the file.
    ssize_t n = pread(fFd, buffer, size, position);
    return n < 0 ? status_from_errno(errno) : n;
}

ssize_t BFile::WriteAt(off_t position, const void* buffer, size_t size) {
    if (fFd < 0) {
        return B_FILE_ERROR;
    }
    ssize_t n = pwrite(fFd, buffer, size, position);
    return n < 0 ? status_from_errno(errno) : n;
}

off_t BFile::Seek(off_t offset, uint32 seekMode) {
    if (fFd < 0) {
        return B_FILE_ERROR;
    }
    // seekMode goes to lseek unchanged, so its values have to be those of SEEK_SET, SEEK_CUR and
    // SEEK_END.
    off_t result = lseek(fFd, offset, int(seekMode));
    return result < 0 ? status_from_errno(errno) : result;
}

off_t BFile::Position() const {
    if (fFd < 0) {
        return B_FILE_ERROR;
    }
    off_t result = lseek(fFd, 0, SEEK_CUR);
    return result < 0 ? status_from_errno(errno) : result;
}

status_t BFile::GetSize(off_t* size) const {
    if (!size) {
        return B_BAD_VALUE;
    }
    struct stat st;
    if (fFd < 0 || fstat(fFd, &st) != 0) {
        return B_FILE_ERROR;
    }
    *size = st.st_size;
    return B_OK;
}

status_t BFile::SetSize(off_t size) {
    if (fFd < 0) {
        return B_FILE_ERROR;
    }
    // Growing the file fills the new part with zeros. The position stays put, even if it is now
    // past the end.
    return ftruncate(fFd, size) == 0 ? B_OK : status_from_errno(errno);
}

bool BFile::IsReadable() const {
    // Tests the same two bits as SetTo, so any mode it opened for both counts as readable and
    // writable.
    return fFd >= 0 && (fMode & 0x3) != B_WRITE_ONLY;
}

bool BFile::IsWritable() const {
    return fFd >= 0 && (fMode & 0x3) != B_READ_ONLY;
}
