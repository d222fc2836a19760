// Runs vutool as a user runs it, from a shell in a given directory, and
// keeps its exit status, standard output and standard error apart.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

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

// `args` is passed to the shell as written; quote file names with
// shell_quoted. Runs in `directory`, so relative names are relative to it.
inline ToolResult run_vutool(const std::string& directory, const std::string& args) {
    TempDir scratch;
    const std::string err_file = scratch / "stderr";
    const std::string command = "cd " + shell_quoted(directory) + " && " + VUTOOL_PATH + " " +
                                args + " 2>" + shell_quoted(err_file);
    FILE* pipe = popen(command.c_str(), "r");
    ToolResult result{-1, {}, {}};
    if (!pipe) {
        return result;
    }
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) {
        result.out.append(buffer, n);
    }
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream err(err_file, std::ios::binary);
    result.err.assign(std::istreambuf_iterator<char>(err), {});
    return result;
}
