// Runs a program in this process's environment with some variables replaced
// (ChildEnvironment.h) and waits for it with a deadline; the test can signal
// it meanwhile.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ChildEnvironment.h"

class RunningProgram {
public:
    // `stderrPath`, `stdoutPath` non-empty: the program's stderr, stdout go
    // to that file.
    RunningProgram(const std::vector<std::string>& argv, const ChildEnvironment& env,
                   const std::string& stderrPath = {}, const std::string& stdoutPath = {}) {
        std::vector<char*> args;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Not the terminal the tests may run in: vuplay takes keys from one.
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        if (!stderrPath.empty()) {
            posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrPath.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
        }
        if (!stdoutPath.empty()) {
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutPath.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0600);
        }
        if (posix_spawn(&fPid, args[0], &actions, nullptr, args.data(), env.Pointers()) != 0) {
            fPid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~RunningProgram() {
        if (fPid > 0 && !fExited) {
            kill(fPid, SIGKILL);
            waitpid(fPid, nullptr, 0);
        }
    }

    bool Started() const { return fPid > 0; }
    void Signal(int sig) { kill(fPid, sig); }

    // The exit status, or -1 if it did not exit normally in time (then it is killed).
    int Wait(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (true) {
            int status = 0;
            const pid_t done = waitpid(fPid, &status, WNOHANG);
            if (done == fPid) {
                fExited = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                return -1;
            }
            // Polling a child's exit: nothing to wait on but the pid.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

private:
    pid_t fPid = -1;
    bool fExited = false;
};
