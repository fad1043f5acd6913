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
