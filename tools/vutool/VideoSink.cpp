// Loading the video module on the first use.
#include "tools/vutool/VideoSink.h"

#include <dlfcn.h>

#include <filesystem>
#include <mutex>

namespace {

// The module's entry point, or null and why.
OpenVideoFunction load_module(std::string* error) {
    static std::once_flag once;
    static OpenVideoFunction entry = nullptr;
    static std::string problem;
    std::call_once(once, [] {
        std::error_code failed;
        const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", failed);
        const std::filesystem::path candidates[] = {
            exe.parent_path() / VIDEO_MODULE_NAME,
            exe.parent_path() / VU_ADDON_DIR_FROM_BIN / VIDEO_MODULE_NAME,
        };
        for (const std::filesystem::path& candidate : candidates) {
            if (failed || !std::filesystem::exists(candidate)) {
                continue;
            }
            // Kept loaded for the process's life: FFmpeg's libraries do not
            // all take kindly to being unloaded.
            void* module = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (!module) {
                problem = dlerror();
                return;
            }
            entry = reinterpret_cast<OpenVideoFunction>(dlsym(module, OPEN_VIDEO_SYMBOL));
            if (!entry) {
                problem = candidate.string() + " is not vutool's video module";
            }
            return;
        }
        problem = std::string("cannot find ") + VIDEO_MODULE_NAME + " beside " +
                  (failed ? std::string("vutool") : exe.string());
    });
    if (!entry) {
        *error = "cannot write videos: " + problem;
    }
    return entry;
}

}  // namespace

std::unique_ptr<VideoSink> open_video(const std::string& out, const VideoSettings& settings,
                                      std::string* error) {
    OpenVideoFunction open = load_module(error);
    if (!open) {
        return nullptr;
    }
    return std::unique_ptr<VideoSink>(open(out, settings, error));
}
