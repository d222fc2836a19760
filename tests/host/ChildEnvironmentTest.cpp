// What a program started by a test gets as its environment: the test's
// variables in place of the inherited ones, as when the suite runs inside a
// desktop session whose XDG_RUNTIME_DIR and PULSE_RUNTIME_PATH lead to the
// user's own sound server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "RunProgram.h"
#include "TempDir.h"

namespace {

using namespace std::chrono_literals;

TEST(ChildEnvironment, TheChildGetsReplacedAndRemovedVariablesNotTheInheritedOnes) {
    setenv("VU_TEST_RUNTIME", "/run/user/desktop", 1);
    setenv("VU_TEST_SERVER", "unix:/run/user/desktop/pulse/native", 1);
    setenv("VU_TEST_KEPT", "kept", 1);
    TempDir dir;
    {
        // env(1) prints its environment as it got it, duplicates included
        // (a shell would fold them).
        RunningProgram program(
            {"/usr/bin/env"},
            ChildEnvironment{"VU_TEST_RUNTIME=/tmp/private", "VU_TEST_ADDED=a=b"}.Unset(
                "VU_TEST_SERVER"),
            {}, dir.File("stdout"));
        ASSERT_EQ(program.Wait(10s), 0);
    }
    std::vector<std::string> ours;
    std::ifstream out(dir.File("stdout"));
    for (std::string line; std::getline(out, line);) {
        if (line.rfind("VU_TEST_", 0) == 0) {
            ours.push_back(line);
        }
    }
    std::sort(ours.begin(), ours.end());
    EXPECT_EQ(ours, (std::vector<std::string>{"VU_TEST_ADDED=a=b", "VU_TEST_KEPT=kept",
                                              "VU_TEST_RUNTIME=/tmp/private"}));
    for (const char* name : {"VU_TEST_RUNTIME", "VU_TEST_SERVER", "VU_TEST_KEPT"}) {
        unsetenv(name);
    }
}

}  // namespace
