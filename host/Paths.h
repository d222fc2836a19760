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

// The add-on's file name.
constexpr const char* kDefaultPluginName = "vis_vu_meter.so";

// The add-on vuplay loads when --plugin names none: the one beside the
// executable in `exeDir` (the build tree), else the one where the install
// puts it relative to the executable (../lib/vu-meter/), which is also the
// path named when neither exists.
std::string default_plugin_path(const std::string& exeDir);

}  // namespace vuplay
