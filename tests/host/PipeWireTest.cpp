// Live input against PipeWire's pulse server, as most desktops now run it:
// pipewire, wireplumber and pipewire-pulse of the suite's own (their own
// runtime folder, home and session bus), started once for the suite with a
// null sink loaded through the pulse server, stopped by their pids. Skipped,
// saying why, where they are not installed or do not come up.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LiveTestSupport.h"
#include "PrivateSessionBus.h"
#include "RunProgram.h"
#include "TempDir.h"
#include "TextFile.h"
#include "host/audio/PulseInputSource.h"

namespace vuplay {
namespace {

constexpr const char* kPipeWire = "/usr/bin/pipewire";
constexpr const char* kWirePlumber = "/usr/bin/wireplumber";
constexpr const char* kPipeWirePulse = "/usr/bin/pipewire-pulse";
constexpr const char* kPrograms[] = {kPipeWire, kWirePlumber, kPipeWirePulse};
constexpr const char* kPactl = "/usr/bin/pactl";

// A server listens on the socket at `path`: a connection to it is taken.
bool accepts_connections(const std::string& path) {
    sockaddr_un address{};
    if (path.size() >= sizeof(address.sun_path)) {
        return false;
    }
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, path.c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool taken =
        fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    if (fd >= 0) {
        close(fd);
    }
    return taken;
}

class PrivatePipeWire {
public:
    PrivatePipeWire() {
        std::filesystem::create_directories(fDir.Path() / "run");
        std::filesystem::create_directories(fDir.Path() / "home");
        std::filesystem::permissions(fDir.Path() / "run", std::filesystem::perms::owner_all);
        fServer = "unix:" + fDir.File("run/pulse/native");
    }
    ~PrivatePipeWire() { Stop(); }

    // Starts the three servers and loads the null sink; false, with the
    // reason in Why(), when they do not come up.
    bool Start() {
        if (!fBus.Ready()) {
            fWhy = "no private session bus";
            return false;
        }
        ++fStarts;
        // The session manager and the pulse server connect to pipewire once,
        // as they start: a wireplumber started before pipewire listens gives
        // up at once ("Failed to connect to PipeWire"), and then no stream is
        // ever linked to a sink.
        StartProgram(kPipeWire);
        if (!eventually([&] { return accepts_connections(fDir.File("run/pipewire-0")); })) {
            fWhy = "pipewire did not listen: " + read_text(Log(kPipeWire));
            return false;
        }
        StartProgram(kWirePlumber);
        StartProgram(kPipeWirePulse);
        // The pulse server is up once a client can load the sink through it.
        const ChildEnvironment client = Environment().Set("PULSE_SERVER", fServer);
        const bool loaded = eventually(
            [&] {
                RunningProgram load({kPactl, "load-module", "module-null-sink", "sink_name=null"},
                                    client, fDir.File("pactl.log"), fDir.File("module"));
                return load.Wait(5s) == 0;
            },
            10s);
        if (!loaded) {
            fWhy = "pipewire-pulse did not take a null sink: " + read_text(fDir.File("pactl.log"));
            return false;
        }
        // The session manager has taken the sink once it made it the
        // default, as a desktop's has: streams are linked to it from then on.
        const bool chosen = eventually(
            [&] {
                RunningProgram ask({kPactl, "get-default-sink"}, client, fDir.File("pactl.log"),
                                   fDir.File("default-sink"));
                return ask.Wait(5s) == 0 && read_text(fDir.File("default-sink")) == "null\n";
            },
            10s);
        if (!chosen) {
            fWhy = "wireplumber did not take the null sink: " + read_text(Log(kWirePlumber));
        }
        return chosen;
    }
    // As `systemctl --user stop` does to the three.
    void Stop() {
        for (auto it = fServers.rbegin(); it != fServers.rend(); ++it) {
            (*it)->Signal(SIGTERM);
            (*it)->Wait(3s);  // killed by its pid if it has not stopped by then
        }
        fServers.clear();
    }

    const char* Server() const { return fServer.c_str(); }
    const std::string& Why() const { return fWhy; }

private:
    std::string Log(const char* program) const {
        return fDir.File(std::filesystem::path(program).filename().string() + "-" +
                         std::to_string(fStarts) + ".log");
    }
    void StartProgram(const char* program) {
        fServers.push_back(std::make_unique<RunningProgram>(std::vector<std::string>{program},
                                                            Environment(), Log(program)));
    }

    // Everything that could lead the servers, or a client, to a desktop's own
    // is replaced or removed.
    ChildEnvironment Environment() const {
        return ChildEnvironment{"XDG_RUNTIME_DIR=" + fDir.File("run"), "HOME=" + fDir.File("home"),
                                "DBUS_SESSION_BUS_ADDRESS=" + fBus.Address()}
            .Unset("PULSE_SERVER")
            .Unset("PULSE_RUNTIME_PATH")
            .Unset("PIPEWIRE_REMOTE")
            .Unset("PIPEWIRE_RUNTIME_DIR")
            .Unset("XDG_CONFIG_HOME")
            .Unset("XDG_STATE_HOME");
    }

    TempDir fDir;
    PrivateSessionBus fBus;
    std::string fServer;
    std::string fWhy;
    int fStarts = 0;
    std::vector<std::unique_ptr<RunningProgram>> fServers;
};

class PipeWireTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const char* program : kPrograms) {
            if (!std::filesystem::exists(program)) {
                why = std::string(program) + " is not installed";
                return;
            }
        }
        server = new PrivatePipeWire();
        if (!server->Start()) {
            why = server->Why();
            delete server;
            server = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        if (!server) {
            GTEST_SKIP() << "no private PipeWire: " << why;
        }
    }

    static PrivatePipeWire* server;
    static std::string why;
};

PrivatePipeWire* PipeWireTest::server = nullptr;
std::string PipeWireTest::why;

TEST_F(PipeWireTest, ListeningMetersTheDefaultMonitorAndWaitsOutARestart) {
    TempDir dir;
    const std::string blocks = dir.File("settings/blocks.raw");
    RunningProgram vuplay({VUPLAY_PATH, "--headless", "--settings-dir", dir.File("settings"),
                           "--plugin", FAKE_ADDON_PATH, "--listen"},
                          {std::string("PULSE_SERVER=") + server->Server(), "FAKE_BLOCKS=1"},
                          dir.File("stderr"));
    auto said = [&](const std::string& text) {
        return read_text(dir.File("stderr")).find(text) != std::string::npos;
    };
    ASSERT_TRUE(eventually([&] { return size_of(blocks) >= 10 * sizeof(Block); }))
        << read_text(dir.File("stderr"));

    server->Stop();
    ASSERT_TRUE(eventually([&] { return said("the sound server went away: waiting for it"); }))
        << read_text(dir.File("stderr"));
    ASSERT_TRUE(server->Start()) << server->Why();
    ASSERT_TRUE(eventually([&] { return said(" again\n"); })) << read_text(dir.File("stderr"));
    const uintmax_t whenBack = size_of(blocks);
    EXPECT_TRUE(eventually([&] { return size_of(blocks) > whenBack + 10 * sizeof(Block); }))
        << "the needles do not move again";
    vuplay.Signal(SIGTERM);
    EXPECT_EQ(vuplay.Wait(5s), 0) << read_text(dir.File("stderr"));
}

TEST_F(PipeWireTest, OneApplicationIsMeteredAloneWhileAnotherPlays) {
    TonePlayer loud(server->Server(), "loud-app", 0.5);
    TonePlayer quiet(server->Server(), "quiet-app", 0.05);
    std::atomic<double> level{-1};
    auto input = PulseInputSource::AwaitApp("quiet-app", server->Server(), {});
    std::thread reader([&] {
        Block block;
        while (input->ReadBlock(block) == kBlockFrames) {
            level.store(mean_abs(block, 0));
        }
    });
    // A twentieth of full scale averages 1043 on the left; both together
    // would read 11473.
    EXPECT_TRUE(eventually([&] { return std::abs(level.load() - 1043) < 260; }, 5s))
        << level.load();
    input->Interrupt();
    reader.join();
}

}  // namespace
}  // namespace vuplay
