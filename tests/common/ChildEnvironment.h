// The environment a test gives a program it starts: this process's own, with
// some variables replaced and some removed.
//
// A variable given here replaces the inherited one. Adding a second entry of
// the same name is not enough: getenv in the child finds the first, which is
// the inherited one, so a test run from a desktop session (XDG_RUNTIME_DIR,
// PULSE_RUNTIME_PATH, DISPLAY of its own) would reach the user's sound server
// or display instead of the test's.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

class ChildEnvironment {
public:
    // This process's environment as it is now.
    ChildEnvironment() {
        for (char** entry = environ; *entry; ++entry) {
            fEntries.emplace_back(*entry);
        }
    }
    // The same, with each "NAME=VALUE" set.
    ChildEnvironment(std::initializer_list<std::string> assignments)
        : ChildEnvironment(std::vector<std::string>(assignments)) {}
    ChildEnvironment(const std::vector<std::string>& assignments) : ChildEnvironment() {
        for (const std::string& assignment : assignments) {
            const size_t equals = assignment.find('=');
            Set(assignment.substr(0, equals),
                equals == std::string::npos ? std::string() : assignment.substr(equals + 1));
        }
    }

    ChildEnvironment& Set(const std::string& name, const std::string& value) {
        Unset(name);
        fEntries.push_back(name + "=" + value);
        return *this;
    }
    ChildEnvironment& Unset(const std::string& name) {
        std::erase_if(fEntries, [&](const std::string& entry) { return NameOf(entry) == name; });
        return *this;
    }

    // A null-terminated array for execve or posix_spawn, valid while this
    // object lives unchanged.
    char* const* Pointers() const {
        fPointers.clear();
        for (const std::string& entry : fEntries) {
            fPointers.push_back(const_cast<char*>(entry.c_str()));
        }
        fPointers.push_back(nullptr);
        return fPointers.data();
    }

private:
    static std::string_view NameOf(std::string_view entry) {
        return entry.substr(0, entry.find('='));
    }

    std::vector<std::string> fEntries;  // "NAME=VALUE", one a name
    mutable std::vector<char*> fPointers;
};
