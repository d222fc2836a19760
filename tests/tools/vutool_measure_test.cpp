// vutool measure as a user runs it: every standard type's figures printed
// beside their requirements and met, the step response written for the
// plots, and command lines it cannot run refused.
#include <gtest/gtest.h>

#include <string>

#include "TempDir.h"
#include "ToolRun.h"

TEST(VutoolMeasure, EveryStandardTypeMeetsItsStandardAndSaysSo) {
    TempDir dir;
    for (const char* type : {"vu", "ppm-din", "ppm-nordic", "ppm-bbc", "ppm-ebu"}) {
        const ToolResult run = run_vutool(dir.path(), std::string("measure --meter ") + type);
        EXPECT_EQ(run.status, 0) << type << "\n" << run.out << run.err;
        EXPECT_NE(run.out.find("within the requirements"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find(" OUT "), std::string::npos) << run.out;
    }
    const ToolResult vu = run_vutool(dir.path(), "measure --meter vu --rate 44100");
    EXPECT_NE(vu.out.find("VU at 44100 Hz, reference -18 dBFS"), std::string::npos) << vu.out;
    EXPECT_NE(vu.out.find("step on: rise to 99 %"), std::string::npos) << vu.out;
    EXPECT_NE(vu.out.find("300 (270 to 330)"), std::string::npos) << vu.out;
}

TEST(VutoolMeasure, TheCurveHoldsTheStepResponseAndTheStandardsEnvelope) {
    TempDir dir;
    const ToolResult run =
        run_vutool(dir.path(), "measure --meter ppm-ebu --curve " + shell_quoted(dir / "c.txt"));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<unsigned char> bytes = dir.Read("c.txt");
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find("\ncurve 1.0000 "), std::string::npos);
    EXPECT_NE(text.find("\nenvelope 4.0000 -24.000 inf\n"), std::string::npos)
        << text.substr(0, 200);
    const ToolResult again =
        run_vutool(dir.path(), "measure --meter ppm-ebu --curve " + shell_quoted(dir / "c.txt"));
    EXPECT_EQ(again.status, 1) << "an existing file wants -y";
    EXPECT_NE(again.err.find("add -y"), std::string::npos) << again.err;
}

TEST(VutoolMeasure, ALineItCannotRunIsRefused) {
    TempDir dir;
    for (const char* args :
         {"measure", "measure --meter classic", "measure --meter ppm",
          "measure --meter vu --rate 8000", "measure --meter vu --reference -30"}) {
        const ToolResult run = run_vutool(dir.path(), args);
        EXPECT_EQ(run.status, 2) << args;
        EXPECT_FALSE(run.err.empty()) << args;
    }
}
