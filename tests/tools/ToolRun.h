// Runs vutool as a user runs it, from a shell in a given directory, and
// keeps its exit status, standard output and standard error apart.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>

#include "ChildEnvironment.h"
#include "TempDir.h"

struct ToolResult {
    int status;  // the exit status, -1 when it did not exit normally
    std::string out;
    std::string err;
};

inline std::string shell_quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// `command` (a program and its words) is passed to the shell as written;
// quote file names with shell_quoted. Runs in `directory`, so relative names
// are relative to it, with this process's environment as `env` changes it.
inline ToolResult run_in_shell(const std::string& directory, const std::string& words,
                               const ChildEnvironment& env = {}) {
    TempDir scratch;
    const std::string err_file = scratch / "stderr";
    const std::string command =
        "cd " + shell_quoted(directory) + " && exec " + words + " 2>" + shell_quoted(err_file);
    ToolResult result{-1, {}, {}};
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
    pid_t pid = -1;
    const int failed =
        posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), env.Pointers());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (failed) {
        close(out[0]);
        return result;
    }
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n > 0) {
            result.out.append(buffer, size_t(n));
        } else if (errno != EINTR) {
            break;
        }
    }
    close(out[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream err(err_file, std::ios::binary);
    result.err.assign(std::istreambuf_iterator<char>(err), {});
    return result;
}

// vutool with `args`, as run_in_shell runs a command.
inline ToolResult run_vutool(const std::string& directory, const std::string& args,
                             const ChildEnvironment& env = {}) {
    return run_in_shell(directory, std::string(VUTOOL_PATH) + " " + args, env);
}
