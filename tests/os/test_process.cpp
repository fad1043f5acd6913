#include "os/process.h"
#include "tests/common/sandbox.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace fs = std::filesystem;
using namespace dyx;

TEST(StartDetached, PassesEachArgumentUntouchedWithoutAShell) {
    test::Sandbox box("C");
    const fs::path out = box.work() / "args.txt";
    const std::string tricky = "a b; touch " + (box.work() / "pwned").string() + " & 'q' \"d\" $(x)";
    ASSERT_TRUE(
        os::startDetached("/bin/sh", {"-c", "printf '%s\\n' \"$@\" > \"$0\"", out.string(), tricky, "two"}));
    for (int i = 0; i < 200 && test::readFile(out).find("two\n") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(test::readFile(out), tricky + "\ntwo\n");
    EXPECT_FALSE(fs::exists(box.work() / "pwned"));
}

TEST(StartDetached, MissingProgramIsReported) {
    EXPECT_FALSE(os::startDetached("/nonexistent/program-xyz", {}));
}

TEST(RunProgram, CollectsBothOutputsTheStatusAndEachErrorLineAsItComes) {
    std::vector<std::string> heard;
    const std::string tricky = "a b; echo pwned & $(x)";
    const os::ProgramRun run = os::runProgram(
        "sh",
        {"-c", "printf '%s|' \"$@\"; printf 'one\\r' >&2; echo two >&2; echo \"$DYX_PROBE\"; exit 3", "sh",
         tricky, "two"},
        {"DYX_PROBE=set for the child"}, [&](const std::string& line) { heard.push_back(line); });
    EXPECT_TRUE(run.started);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, tricky + "|two|set for the child\n");
    EXPECT_EQ(run.err, "one\rtwo\n");
    EXPECT_EQ(heard, (std::vector<std::string>{"one", "two"}));

    const os::ProgramRun missing = os::runProgram("/nonexistent/program-xyz", {});
    EXPECT_FALSE(missing.started);
}
