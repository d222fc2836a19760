#include "host/Paths.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace vuplay {

std::string default_settings_dir(const char* xdgConfigHome, const char* home) {
    if (xdgConfigHome && xdgConfigHome[0] == '/') {
        return std::string(xdgConfigHome) + "/vu-meter";
    }
    if (home && home[0] != '\0') {
        return std::string(home) + "/.config/vu-meter";
    }
    return {};
}

bool make_private_dir(const std::string& dir, std::string* error) {
    if (dir.empty()) {
        *error = "no settings directory: neither XDG_CONFIG_HOME nor HOME is set";
        return false;
    }
    // Walk down from the root, creating each missing component.
    std::string path;
    size_t start = 0;
    while (start <= dir.size()) {
        size_t slash = dir.find('/', start);
        if (slash == std::string::npos) {
            slash = dir.size();
        }
        path = dir.substr(0, slash);
        start = slash + 1;
        if (path.empty()) {
            continue;
        }
        if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
            *error = "cannot create the settings directory " + path + ": " + std::strerror(errno);
            return false;
        }
    }
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        *error = "the settings directory " + dir + " is not a directory";
        return false;
    }
    return true;
}

std::string executable_dir() {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return {};
    }
    return exe.parent_path().string();
}

std::string default_plugin_path(const std::string& exeDir) {
    const std::filesystem::path dir = exeDir.empty() ? std::string(".") : exeDir;
    std::error_code error;
    const std::filesystem::path beside = dir / kDefaultPluginName;
    if (std::filesystem::exists(beside, error)) {
        return beside.string();
    }
    return (dir / VU_ADDON_DIR_FROM_BIN / kDefaultPluginName).lexically_normal().string();
}

}  // namespace vuplay
