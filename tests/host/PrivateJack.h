// A JACK server of a test's own, and the programs that talk to it.
//
// The server is `jackd -d dummy` without real-time scheduling, under a name
// that no other test uses while it runs, with a home and temporary directory
// of its own. Every program starts with an environment made for it, not this
// process's: nothing of the desktop session (its JACK server, PipeWire, a
// display) reaches them.
//
// jackd keeps its sockets and shared memory in /dev/shm whatever the
// environment says, and a registry there of at most eight servers, where a
// server that died without stopping keeps its entry until a server of the
// same name starts. So the names come from a pool of eight, each held by a
// lock file while a test uses it (the lock goes with the process, even one
// that crashed), and a name's leftovers in /dev/shm are removed before and
// after its server runs.
//
// A client's own socket there is named by the client's name and the user
// alone, whatever its server: a vuplay (or a tone client) starting under one
// server while another suite's runs under another takes over the other's
// socket, and each then hears the other's server. So one test with JACK
// clients runs on the machine at a time, held by one more lock file, as
// ctest's resource lock does within a suite.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TempDir.h"

constexpr const char* kJackd = "/usr/bin/jackd";

// Polls `done` until it holds or `timeout` passes; true when it held.
inline bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // Polling files and other processes: nothing to wait on.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A program started with exactly `env` as its environment, its stdout and
// stderr in `outputPath`. It gets SIGTERM if the test dies first, so that no
// server outlives its test. At the end it is asked to stop (SIGTERM), and
// killed by its pid if it will not: a JACK client that is killed leaves its
// server waiting for it for seconds.
class Spawned {
public:
    Spawned(const std::vector<std::string>& argv, const std::vector<std::string>& env,
            const std::string& outputPath) {
        std::vector<char*> args, envp;
        for (const std::string& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        for (const std::string& e : env) {
            envp.push_back(const_cast<char*>(e.c_str()));
        }
        envp.push_back(nullptr);
        const pid_t parent = getpid();
        fPid = fork();
        if (fPid == 0) {
            // Only calls that are safe between fork and exec.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) {
                _exit(127);
            }
            const int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            if (out >= 0) {
                dup2(out, STDOUT_FILENO);
                dup2(out, STDERR_FILENO);
                close(out);
            }
            execve(args[0], args.data(), envp.data());
            _exit(127);
        }
    }
    ~Spawned() {
        Signal(SIGTERM);
        if (Wait(std::chrono::seconds(5)) == -1 && Running()) {
            kill(fPid, SIGKILL);
            waitpid(fPid, nullptr, 0);
        }
    }
    Spawned(const Spawned&) = delete;
    Spawned& operator=(const Spawned&) = delete;

    bool Started() const { return fPid > 0; }
    void Signal(int sig) {
        if (Running()) {
            kill(fPid, sig);
        }
    }
    bool Running() {
        if (fPid <= 0 || fExited) {
            return false;
        }
        int status = 0;
        if (waitpid(fPid, &status, WNOHANG) == fPid) {
            fExited = true;
            fStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        return !fExited;
    }
    // The exit status; -1 when it was killed or did not exit in time.
    int Wait(std::chrono::milliseconds timeout) {
        wait_for([this] { return !Running(); }, timeout);
        return fExited ? fStatus : -1;
    }

private:
    pid_t fPid = -1;
    bool fExited = false;
    int fStatus = -1;
};

// A pseudo-terminal for a program's output, as a user's terminal would be.
class Terminal {
public:
    Terminal() {
        fMaster = posix_openpt(O_RDWR | O_NOCTTY);
        if (fMaster >= 0 && grantpt(fMaster) == 0 && unlockpt(fMaster) == 0) {
            fSlave = ptsname(fMaster);
            fcntl(fMaster, F_SETFL, O_NONBLOCK);
        }
    }
    ~Terminal() {
        if (fMaster >= 0) {
            close(fMaster);
        }
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // What to give a program as its output; empty when there is no terminal.
    const std::string& Path() const { return fSlave; }
    // Everything written to the terminal so far.
    const std::string& Text() {
        char chunk[4096];
        ssize_t n;
        while ((n = read(fMaster, chunk, sizeof chunk)) > 0) {
            fText.append(chunk, size_t(n));
        }
        return fText;
    }

private:
    int fMaster = -1;
    std::string fSlave;
    std::string fText;
};

class PrivateJack {
public:
    explicit PrivateJack(const TempDir& dir) : fDir(dir) {
        fClientsLock = open("/tmp/vu-test-jack-clients.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        while (fClientsLock >= 0 && flock(fClientsLock, LOCK_EX) != 0 && errno == EINTR) {
        }
        for (int i = 0; i < 8 && fName.empty(); ++i) {
            const std::string name = "vu-test-" + std::to_string(i);
            const int lock =
                open(("/tmp/" + name + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (lock >= 0 && flock(lock, LOCK_EX | LOCK_NB) == 0) {
                fName = name;
                fLock = lock;
            } else if (lock >= 0) {
                close(lock);
            }
        }
        std::filesystem::create_directories(fDir.Path() / "home");
        std::filesystem::create_directories(fDir.Path() / "tmp");
    }
    ~PrivateJack() {
        Stop();
        if (fLock >= 0) {
            close(fLock);
        }
        if (fClientsLock >= 0) {
            close(fClientsLock);
        }
    }

    const std::string& Name() const { return fName; }

    // For every program of the test; `extra` are NAME=value entries, each
    // replacing the entry of its name.
    std::vector<std::string> Environment(const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> env = {"PATH=/usr/bin:/bin",           "HOME=" + fDir.File("home"),
                                        "TMPDIR=" + fDir.File("tmp"),   "LANG=C",
                                        "JACK_DEFAULT_SERVER=" + fName, "JACK_NO_START_SERVER=1"};
        // The sanitizers' settings of the suite reach its programs.
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
            if (const char* value = std::getenv(name)) {
                env.push_back(std::string(name) + "=" + value);
            }
        }
        for (const std::string& entry : extra) {
            const std::string name = entry.substr(0, entry.find('=') + 1);
            std::erase_if(env, [&](const std::string& e) { return e.rfind(name, 0) == 0; });
            env.push_back(entry);
        }
        return env;
    }

    // Starts the server and waits until clients can reach it; false when it
    // cannot start (then Log() says why). A machine runs at most eight JACK
    // servers: while that many run (other suites), it tries again.
    bool Start(int rate, int period) {
        Stop();
        if (fName.empty()) {
            std::ofstream(fDir.File("jackd.log")) << "all eight test server names are in use\n";
            return false;
        }
        RemoveLeftovers();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (true) {
            std::filesystem::remove(fDir.File("jackd.log"));
            // -S: clients run in step with the server, so a busy test machine
            // delays the tone instead of tearing it.
            fServer = std::make_unique<Spawned>(
                std::vector<std::string>{kJackd, "-r", "-S", "-n", fName, "-p", "32", "-d", "dummy",
                                         "-r", std::to_string(rate), "-p", std::to_string(period)},
                Environment(), fDir.File("jackd.log"));
            bool up = false;
            wait_for([&] { return !fServer->Running() || (up = Reachable()); },
                     std::chrono::seconds(10));
            if (up) {
                return true;
            }
            const bool crowded = Log().find("Too many servers") != std::string::npos;
            fServer.reset();
            if (!crowded || std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));  // for a free slot
        }
    }
    bool Running() const { return fServer && fServer->Running(); }
    // The server as a user stops it; killed if it will not stop. What it
    // leaves in /dev/shm under its name then goes too.
    void Stop() {
        if (!fServer) {
            return;
        }
        fServer->Signal(SIGTERM);
        fServer->Wait(std::chrono::seconds(5));
        fServer.reset();
        RemoveLeftovers();
    }
    std::string Log() const { return read_file(fDir.File("jackd.log")); }

private:
    // The sockets and semaphores of a server of this name that is not running.
    void RemoveLeftovers() const {
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", ignored)) {
            if (entry.path().filename().string().find("_" + fName + "_") != std::string::npos) {
                std::filesystem::remove(entry.path(), ignored);
            }
        }
    }

    // jack_wait -c says "running" once a client can connect.
    bool Reachable() const {
        const std::string out = fDir.File("jack_wait.log");
        std::filesystem::remove(out);
        Spawned probe({"/usr/bin/jack_wait", "-c"}, Environment(), out);
        probe.Wait(std::chrono::seconds(5));
        return read_file(out).rfind("running", 0) == 0;
    }

    const TempDir& fDir;
    std::string fName;      // empty: no name was free
    int fLock = -1;         // holds fName
    int fClientsLock = -1;  // the machine's JACK clients, while this test runs
    std::unique_ptr<Spawned> fServer;
};
