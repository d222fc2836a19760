// A scratch directory for one test, removed with everything in it afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

// Makes a uniquely named directory under the system's temporary directory and deletes the whole
// tree when the object goes. Copying is disabled, since two owners would remove the same tree.
// File() only joins a name to the path and creates nothing.
class TempDir {
public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vuplay-test-XXXXXX").string();
        // mkdtemp replaces the X's in place, so the pattern holds the real name only after this
        // call.
        if (!mkdtemp(pattern.data())) {
            std::abort();
        }
        fPath = pattern;
    }
    ~TempDir() {
        // With an error code, a failed removal does not throw out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(fPath, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return fPath; }
    std::string File(const std::string& name) const { return (fPath / name).string(); }

private:
    std::filesystem::path fPath;
};
