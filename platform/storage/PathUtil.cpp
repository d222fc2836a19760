#include "storage/PathUtil.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace storage_detail {

std::string lexically_absolute(const std::string& path) {
    std::string full = path;
    if (full.empty() || full[0] != '/') {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd)) {
            full = std::string(cwd) + "/" + full;
        } else {
            full = "/" + full;
        }
    }
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= full.size()) {
        size_t end = full.find('/', start);
        if (end == std::string::npos) {
            end = full.size();
        }
        std::string part = full.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string result;
    for (const std::string& part : parts) {
        result += "/" + part;
    }
    return result.empty() ? "/" : result;
}

namespace {

std::string join(const std::string& dir, const std::string& leaf) {
    std::string result = dir;
    if (result.empty() || result.back() != '/') {
        result.push_back('/');
    }
    result.append(leaf);
    return result;
}

status_t resolve_parent(const std::string& absolute, std::string* out) {
    if (absolute == "/") {
        *out = "/";
        return B_OK;
    }
    size_t slash = absolute.rfind('/');
    std::string parent = slash == 0 ? "/" : absolute.substr(0, slash);
    std::string leaf = absolute.substr(slash + 1);
    char resolved[PATH_MAX];
    if (!realpath(parent.c_str(), resolved)) {
        return status_from_errno(errno);
    }
    struct stat st;
    if (stat(resolved, &st) != 0 || !S_ISDIR(st.st_mode)) {
        return B_NOT_A_DIRECTORY;
    }
    *out = join(resolved, leaf);
    return B_OK;
}

}  // namespace

status_t resolve_entry(const std::string& path, bool traverse, std::string* out) {
    if (path.empty()) {
        return B_BAD_VALUE;
    }
    std::string current = lexically_absolute(path);
    status_t status = resolve_parent(current, &current);
    if (status != B_OK || !traverse) {
        *out = current;
        return status;
    }
    // Follow a chain of links at the leaf; each target may be relative to the
    // directory that holds the link.
    for (int hops = 0; hops < 32; ++hops) {
        struct stat st;
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *out = current;
            return B_OK;
        }
        char target[PATH_MAX];
        ssize_t length = readlink(current.c_str(), target, sizeof target - 1);
        if (length < 0) {
            return status_from_errno(errno);
        }
        target[length] = '\0';
        std::string next = target;
        if (next.empty() || next[0] != '/') {
            next = current.substr(0, current.rfind('/') + 1) + next;
        }
        status = resolve_parent(lexically_absolute(next), &current);
        if (status != B_OK) {
            return status;
        }
    }
    return B_LINK_LIMIT;
}

}  // namespace storage_detail
