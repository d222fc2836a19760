#include "host/RunOnlySettings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace vuplay {

namespace {

// Where a folder of this run's may go, first choice first.
std::vector<std::string> temporary_places() {
    std::vector<std::string> places;
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* value = std::getenv(name);
        if (value && value[0] == '/') {
            places.emplace_back(value);
        }
    }
    places.emplace_back("/tmp");
    return places;
}

int write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return errno;
        }
        done += size_t(n);
    }
    return 0;
}

}  // namespace

RunOnlySettings::~RunOnlySettings() {
    Remove();
}

bool RunOnlySettings::Make(const std::string& leaf, const std::string& bytes, std::string* error) {
    Remove();
    int failure = 0;
    std::string tried;
    for (const std::string& place : temporary_places()) {
        // mkdtemp makes the folder with mode 0700.
        std::string name = place + "/vuplay-settings-XXXXXX";
        if (mkdtemp(name.data())) {
            fFolder = name;
            break;
        }
        failure = errno;
        tried = place;
    }
    if (fFolder.empty()) {
        *error = "cannot make a folder for this run's settings in " + tried + " (" +
                 std::strerror(failure) + ")";
        return false;
    }
    const std::string path = fFolder + "/" + leaf;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    failure = fd < 0 ? errno : write_all(fd, bytes);
    if (fd >= 0 && close(fd) != 0 && failure == 0) {
        failure = errno;
    }
    if (failure != 0) {
        *error =
            "cannot write this run's settings to " + path + " (" + std::strerror(failure) + ")";
        Remove();
        return false;
    }
    return true;
}

void RunOnlySettings::Remove() {
    if (fFolder.empty()) {
        return;
    }
    // Ours alone: what the add-on saved there, and the folder.
    std::error_code ignored;
    std::filesystem::remove_all(fFolder, ignored);
    fFolder.clear();
}

}  // namespace vuplay
