// A settings folder of one run's own, for the meter settings asked for on
// the command line where the user's settings file cannot take them (made
// read-only, on a read-only file system, a name that cannot be used): the
// add-on reads and saves a copy there, and the user's file is never touched.
//
// The folder is private (mode 0700, a fresh name) under $XDG_RUNTIME_DIR,
// else $TMPDIR, else /tmp, and is removed with everything in it when the
// object goes, which is after the add-on saved and was unloaded.
//
// Threads: the main thread.
#pragma once

#include <string>

namespace vuplay {

class RunOnlySettings {
public:
    RunOnlySettings() = default;
    ~RunOnlySettings();
    RunOnlySettings(const RunOnlySettings&) = delete;
    RunOnlySettings& operator=(const RunOnlySettings&) = delete;

    // Makes the folder with the file `leaf` holding `bytes`. False and why
    // when no folder could be made or the file not written (nothing is
    // left behind then).
    bool Make(const std::string& leaf, const std::string& bytes, std::string* error);

    // The folder, empty until Make succeeded.
    const std::string& Folder() const { return fFolder; }

private:
    void Remove();

    std::string fFolder;
};

}  // namespace vuplay
