// Runs a piece of a test in a forked child process, for what would harm the
// test process itself: a file-size limit, a lost privilege, a death by signal,
// a call that might never return. The parent waits with a deadline and kills
// a child that overstays it. Fork only from a test that runs no other threads.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

struct ChildOutcome {
    bool finished = false;  // false: still running at the deadline, then killed
    int exit_code = -1;     // when it exited
    int signal = 0;         // when a signal ended it
};

// `body` runs in the child; its result is the child's exit code.
inline ChildOutcome run_in_child(const std::function<int()>& body,
                                 std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
    const pid_t pid = fork();
    if (pid == 0) {
        _exit(body());
    }
    ChildOutcome outcome;
    if (pid < 0) {
        return outcome;
    }
    const auto end = std::chrono::steady_clock::now() + deadline;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return outcome;
        }
        // Polling a child's exit: there is nothing else to wait on.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    outcome.finished = true;
    if (WIFEXITED(status)) {
        outcome.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
    }
    return outcome;
}
