// Writes the meter window's last frame (the pixels the window server was
// last handed for it) as a PNG. Main thread, before Cleanup closes the window.
#pragma once

namespace vuplay {

// False, after saying why on stderr, when there is no meter window or the
// file cannot be written.
bool write_meter_snapshot(const char* path);

}  // namespace vuplay
