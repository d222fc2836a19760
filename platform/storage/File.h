// BFile: an open regular file, read and written through a file descriptor.
#pragma once

#include <sys/types.h>

#include "storage/StorageDefs.h"
#include "support/SupportDefs.h"

class BEntry;

class BFile {
public:
    BFile() = default;
    BFile(const BEntry* entry, uint32 openMode);
    BFile(const char* path, uint32 openMode);
    ~BFile();

    BFile(const BFile&) = delete;
    BFile& operator=(const BFile&) = delete;

    // Opens with B_READ_ONLY, B_WRITE_ONLY or B_READ_WRITE, and optionally
    // B_CREATE_FILE (create when missing), B_FAIL_IF_EXISTS, B_ERASE_FILE
    // (truncate) and B_OPEN_AT_END. Without B_ERASE_FILE nothing is truncated.
    // Only a regular file opens (a symbolic link is followed): a directory
    // fails with B_IS_A_DIRECTORY, anything else (a FIFO, a device, a socket)
    // with B_BAD_TYPE, at once, without waiting for the other end of a FIFO.
    status_t SetTo(const BEntry* entry, uint32 openMode);
    status_t SetTo(const char* path, uint32 openMode);
    void Unset();
    status_t InitCheck() const { return fStatus; }

    // Read and Write return the byte count, or a negative status code.
    ssize_t Read(void* buffer, size_t size);
    ssize_t Write(const void* buffer, size_t size);
    ssize_t ReadAt(off_t position, void* buffer, size_t size);
    ssize_t WriteAt(off_t position, const void* buffer, size_t size);
    // Seek returns the new position, or a negative status code.
    off_t Seek(off_t offset, uint32 seekMode);
    off_t Position() const;
    status_t GetSize(off_t* size) const;
    status_t SetSize(off_t size);

    bool IsReadable() const;
    bool IsWritable() const;

private:
    int fFd = -1;
    uint32 fMode = 0;
    status_t fStatus = B_NO_INIT;
};
