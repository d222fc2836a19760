#include "storage/OutputFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

using storage_detail::final_name;
using storage_detail::parent_of;

OutputRefusal cannot(const std::string& path, int error, const std::string& reason = {}) {
    OutputRefusal refusal;
    refusal.kind = OutputRefusal::Kind::kCannot;
    refusal.error = error;
    refusal.message =
        "cannot write " + path + ": " + (reason.empty() ? std::strerror(error) : reason);
    return refusal;
}

OutputRefusal exists(const std::string& path) {
    OutputRefusal refusal;
    refusal.kind = OutputRefusal::Kind::kExists;
    refusal.error = EEXIST;
    refusal.message = path + " exists: add -y to replace it";
    return refusal;
}

}  // namespace

OutputRefusal check_output(const std::string& path, const OutputRule& rule) {
    std::string target;
    if (path.empty()) {
        return cannot("''", ENOENT);
    }
    if (int error = final_name(path, &target)) {
        return cannot(path, error);
    }
    struct stat st;
    if (stat(target.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            return cannot(path, errno);
        }
        struct stat folder;
        if (stat(parent_of(target).c_str(), &folder) != 0) {
            return cannot(path, errno);
        }
        if (!S_ISDIR(folder.st_mode)) {
            return cannot(path, ENOTDIR);
        }
        return {};
    }
    if (S_ISDIR(st.st_mode)) {
        return cannot(path, EISDIR, "it is a directory");
    }
    for (const std::string& input : rule.inputs) {
        struct stat read;
        if (!input.empty() && stat(input.c_str(), &read) == 0 && read.st_dev == st.st_dev &&
            read.st_ino == st.st_ino) {
            OutputRefusal refusal;
            refusal.kind = OutputRefusal::Kind::kSameAsInput;
            refusal.message = path + " is the same file as the input " + input;
            return refusal;
        }
    }
    if (!rule.overwrite) {
        return exists(path);
    }
    if (int error = storage_detail::check_writable(target)) {
        return cannot(path, error);
    }
    return {};
}

OutputRefusal check_output_sequence(
    const std::string& directory,
    const std::function<bool(const std::string& leaf)>& made_by_pattern, const OutputRule& rule) {
    DIR* folder = opendir(directory.c_str());
    if (!folder) {
        return cannot("into " + directory, errno);
    }
    std::vector<std::string> hits;
    while (const dirent* entry = readdir(folder)) {
        if (made_by_pattern(entry->d_name)) {
            hits.emplace_back(entry->d_name);
        }
    }
    closedir(folder);
    std::sort(hits.begin(), hits.end());
    for (const std::string& leaf : hits) {
        const std::string path = directory == "." ? leaf : directory + "/" + leaf;
        if (OutputRefusal refusal = check_output(path, rule)) {
            return refusal;
        }
    }
    return {};
}

OutputFile::~OutputFile() {
    if (fDeviceFd >= 0) {
        close(fDeviceFd);
    }
}

OutputRefusal OutputFile::Open(const std::string& path, const OutputRule& rule, bool named) {
    fPath = path;
    fOverwrite = rule.overwrite;
    if (OutputRefusal refusal = check_output(path, rule)) {
        return refusal;
    }
    if (int error = final_name(path, &fTarget)) {
        return cannot(path, error);
    }
    struct stat old;
    const bool there = stat(fTarget.c_str(), &old) == 0;
    if (there && !S_ISREG(old.st_mode)) {
        // /dev/null, a FIFO: written as they are, never renamed over.
        fDeviceFd = open(fTarget.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fDeviceFd < 0) {
            return cannot(path, errno);
        }
        fWritePath = fTarget;
        return {};
    }
    // A new file gets 0666 less the umask, as other programs' outputs do; a
    // replacement starts private and takes the old file's bits.
    if (int error = fPending.Create(fTarget, there ? 0600 : 0666, named)) {
        return cannot(path, error);
    }
    if (there) {
        if (int error = fPending.TakeModeOf(old)) {
            return cannot(path, error);
        }
    }
    fWritePath = named ? fPending.Path() : std::string();
    return {};
}

int OutputFile::fd() const {
    return fDeviceFd >= 0 ? fDeviceFd : fPending.fd();
}

int OutputFile::Write(const void* data, size_t size) {
    if (fDeviceFd < 0) {
        return fPending.Write(data, size);
    }
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fDeviceFd, bytes, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return n < 0 ? errno : ENOSPC;
        }
        bytes += n;
        size -= size_t(n);
    }
    return 0;
}

OutputRefusal OutputFile::Commit() {
    if (fDeviceFd >= 0) {
        const int closed = close(fDeviceFd);
        fDeviceFd = -1;
        return closed == 0 ? OutputRefusal() : Failed(errno);
    }
    struct stat st;
    const bool there = lstat(fTarget.c_str(), &st) == 0;
    const int error = fPending.Commit(fOverwrite);
    if (error == EEXIST && !fOverwrite) {
        return exists(fPath);  // made while this one was written
    }
    if (error != 0) {
        return Failed(error);
    }
    fCreated = !there;
    return {};
}

OutputRefusal OutputFile::Failed(int error) const {
    return cannot(fPath, error);
}

OutputRefusal write_output(const std::string& path, const OutputRule& rule, const void* data,
                           size_t size) {
    OutputFile file;
    if (OutputRefusal refusal = file.Open(path, rule, false)) {
        return refusal;
    }
    if (int error = file.Write(data, size)) {
        return file.Failed(error);
    }
    return file.Commit();
}
