#include "tests/e2e/support/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <algorithm>

#include <algorithm>
#include <cstring>

#include "ChildEnvironment.h"

namespace e2e {

long long now_ms() {
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

namespace {

// This process's environment with env's variables replacing their inherited values.
ChildEnvironment child_environment(const Environment& env) {
    ChildEnvironment child;
    for (const auto& [name, value] : env) {
        child.Set(name, value);
    }
    return child;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& text : strings) {
        out.push_back(text.data());
    }
    out.push_back(nullptr);
    return out;
}

}  // namespace

std::unique_ptr<Process> Process::Start(const std::vector<std::string>& argv,
                                        const Environment& env, bool pipes) {
    if (argv.empty()) {
        return nullptr;
    }
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    if (pipes && (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)) {
        return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (pipes) {
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    } else {
        // Not the terminal the tests may run in: vuplay takes keys from one.
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    std::vector<std::string> args = argv;
    const ChildEnvironment environment = child_environment(env);
    std::vector<char*> argp = pointers(args);
    auto process = std::unique_ptr<Process>(new Process());
    int failed = posix_spawnp(&process->fPid, argv[0].c_str(), &actions, nullptr, argp.data(),
                              environment.Pointers());
    posix_spawn_file_actions_destroy(&actions);
    if (pipes) {
        close(in[0]);
        close(out[1]);
        process->fStdin = in[1];
        process->fStdout = out[0];
    }
    if (failed) {
        process->fPid = -1;
        return nullptr;
    }
    return process;
}

Process::~Process() {
    Stop();
    if (fStdin >= 0) {
        close(fStdin);
    }
    if (fStdout >= 0) {
        close(fStdout);
    }
}

bool Process::ReadMore(long long deadline) {
    if (fStdout < 0) {
        return false;
    }
    long long left = deadline - now_ms();
    if (left <= 0) {
        return false;
    }
    pollfd fd = {fStdout, POLLIN, 0};
    if (poll(&fd, 1, int(left)) <= 0) {
        return false;
    }
    char buffer[4096];
    ssize_t got = read(fStdout, buffer, sizeof(buffer));
    if (got <= 0) {
        if (!fPartial.empty()) {
            fLines.push_back(fPartial);
            fPartial.clear();
        }
        close(fStdout);
        fStdout = -1;
        return false;
    }
    fPartial.append(buffer, size_t(got));
    size_t newline;
    while ((newline = fPartial.find('\n')) != std::string::npos) {
        fLines.push_back(fPartial.substr(0, newline));
        fPartial.erase(0, newline + 1);
    }
    return true;
}

std::optional<std::string> Process::WaitForLine(const std::function<bool(const std::string&)>& test,
                                                int timeoutMs) {
    long long deadline = now_ms() + timeoutMs;
    for (;;) {
        while (fScanned < fLines.size()) {
            const std::string& line = fLines[fScanned++];
            if (test(line)) {
                return line;
            }
        }
        if (!ReadMore(deadline) && (fStdout < 0 || now_ms() >= deadline)) {
            return std::nullopt;
        }
    }
}

std::optional<std::string> Process::WaitForLine(const std::string& prefix, int timeoutMs) {
    return WaitForLine([&](const std::string& line) { return line.rfind(prefix, 0) == 0; },
                       timeoutMs);
}

bool Process::WaitForLines(const std::vector<std::string>& wanted, int timeoutMs) {
    long long deadline = now_ms() + timeoutMs;
    for (;;) {
        bool all = true;
        for (const std::string& line : wanted) {
            all = all && std::find(fLines.begin(), fLines.end(), line) != fLines.end();
        }
        if (all) {
            return true;
        }
        if (!ReadMore(deadline) && (fStdout < 0 || now_ms() >= deadline)) {
            return false;
        }
    }
}

bool Process::Send(const std::string& line) {
    if (fStdin < 0) {
        return false;
    }
    std::string text = line + "\n";
    return write(fStdin, text.data(), text.size()) == ssize_t(text.size());
}

int Process::WaitExit(int timeoutMs) {
    long long deadline = now_ms() + timeoutMs;
    while (!fExited && fPid > 0) {
        int status = 0;
        pid_t done = waitpid(fPid, &status, WNOHANG);
        if (done == fPid) {
            fExited = true;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (now_ms() >= deadline) {
            return -1;
        }
        // Drain its output meanwhile, so a chatty child never blocks.
        if (!ReadMore(std::min(deadline, now_ms() + 20))) {
            pollfd none = {-1, 0, 0};
            poll(&none, 0, 5);
        }
    }
    return 0;
}

void Process::Stop() {
    if (fPid <= 0 || fExited) {
        return;
    }
    kill(fPid, SIGTERM);
    if (WaitExit(2000) < 0) {
        kill(fPid, SIGKILL);
        int status = 0;
        waitpid(fPid, &status, 0);
    }
    fExited = true;
}

RunResult run(const std::vector<std::string>& argv, const Environment& env, int timeoutMs) {
    RunResult result;
    auto process = Process::Start(argv, env, true);
    if (!process) {
        return result;
    }
    long long deadline = now_ms() + timeoutMs;
    process->WaitForLine([](const std::string&) { return false; }, timeoutMs);
    int status = process->WaitExit(int(std::max(0LL, deadline - now_ms())) + 100);
    for (const auto& line : process->Lines()) {
        result.out += line + "\n";
    }
    result.status = status;
    return result;
}

}  // namespace e2e
