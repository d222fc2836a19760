// Writes the meter window's last frame (the pixels the window server was
// last handed for it) as a PNG. Main thread, before Cleanup closes the window.
#pragma once

#include <string>

#include "storage/OutputFile.h"

namespace vuplay {

// Written by the rule for outputs (storage/OutputFile.h): whole or not at
// all, an existing file replaced only with -y. False, after saying why on
// stderr, when there is no meter window or the file cannot be written.
bool write_meter_snapshot(const std::string& path, const OutputRule& rule);

}  // namespace vuplay
