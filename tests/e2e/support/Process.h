// A child process for end-to-end tests: started with posix_spawn, its stdin
// and stdout optionally piped, and stopped by its process id when the object
// goes (SIGTERM, then SIGKILL after a grace period), also when a test fails
// half way. Lines the child prints are read with a deadline, never by
// sleeping.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

using Environment = std::vector<std::pair<std::string, std::string>>;

// Milliseconds on the monotonic clock.
long long now_ms();

class Process {
public:
    // argv[0] is looked up in $PATH when it has no slash. The child gets this
    // process's environment with env's variables replacing the inherited
    // ones (ChildEnvironment.h). Null when spawning fails.
    static std::unique_ptr<Process> Start(const std::vector<std::string>& argv,
                                          const Environment& env = {}, bool pipes = false);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t Pid() const { return fPid; }

    // Waits until a line satisfies the test (the lines read before it stay in
    // Lines()); the line, or nothing when the deadline passes or the child
    // closes its output.
    std::optional<std::string> WaitForLine(const std::function<bool(const std::string&)>& test,
                                           int timeoutMs = 10000);
    std::optional<std::string> WaitForLine(const std::string& prefix, int timeoutMs = 10000);
    // Waits until every one of these lines has been printed (any time since
    // the start, in any order: a window's FrameMoved and MouseUp may come
    // either way round); false at the deadline.
    bool WaitForLines(const std::vector<std::string>& lines, int timeoutMs = 10000);
    const std::vector<std::string>& Lines() const { return fLines; }
    // Writes one line to the child's stdin.
    bool Send(const std::string& line);

    // Waits for the child to end by itself; its exit status (-1: timeout).
    int WaitExit(int timeoutMs);
    void Stop();

private:
    Process() = default;
    bool ReadMore(long long deadline);

    pid_t fPid = -1;
    bool fExited = false;
    int fStdin = -1;
    int fStdout = -1;
    std::string fPartial;
    std::vector<std::string> fLines;
    size_t fScanned = 0;  // lines already offered to a WaitForLine test
};

struct RunResult {
    int status = -1;  // the exit status, -1 when it did not end in time
    std::string out;
};

// Runs a command to its end (killed at the deadline), collecting its stdout.
RunResult run(const std::vector<std::string>& argv, const Environment& env = {},
              int timeoutMs = 10000);

}  // namespace e2e
