// The defaults of vuplay that depend on the environment and the file system.
#pragma once

#include <string>

namespace vuplay {

// $XDG_CONFIG_HOME/vu-meter when that is an absolute path, else
// $HOME/.config/vu-meter; empty when neither is known. The values are passed
// in (null when unset) so that callers and tests choose the environment.
std::string default_settings_dir(const char* xdgConfigHome, const char* home);

// Creates `dir` and any missing parents with mode 0700. False with a message
// when it cannot, or when the path exists and is not a directory.
bool make_private_dir(const std::string& dir, std::string* error);

// The directory holding the running executable (/proc/self/exe), or empty.
std::string executable_dir();

// The add-on built beside the executable.
constexpr const char* kDefaultPluginName = "vis_vu_meter.so";

}  // namespace vuplay
