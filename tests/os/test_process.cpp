/*
 * Checks three ways of starting a program: startDetached, which does not wait for the child;
 * startProgram, which says what kind of failure stopped a start; and runProgram, which waits and
 * collects the child's output and status. The argument tests pass shell metacharacters through
 * sh's own "$@", so any extra shell layer would change them or create a stray file. The
 * startProgram cases point PATH at a sandbox folder that is rebuilt for each case, and put PATH
 * back at the end.
 */
#include "os/process.h"
#include "tests/common/sandbox.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace fs = std::filesystem;
using namespace dyx;

TEST(StartDetached, PassesEachArgumentUntouchedWithoutAShell) {
    test::Sandbox box("C");
    const fs::path out = box.work() / "args.txt";
    // The argument mixes a space, a semicolon, an ampersand, quotes and a command substitution.
    // Any shell that parsed it would split it or run touch, which would create the pwned file that
    // the last check looks for.
    const std::string tricky = "a b; touch " + (box.work() / "pwned").string() + " & 'q' \"d\" $(x)";
    // With -c, sh takes the next argument as $0 and the rest as $@, so the script writes each
    // remaining argument on its own line into the file named by out.
    ASSERT_TRUE(
        os::startDetached("/bin/sh", {"-c", "printf '%s\\n' \"$@\" > \"$0\"", out.string(), tricky, "two"}));
    // The detached child is not waited on, so the loop polls until the last argument's line
    // appears. It tries at most 200 rounds of 10 ms, about two seconds; after that the check below
    // fails instead of hanging.
    for (int i = 0; i < 200 && test::readFile(out).find("two\n") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(test::readFile(out), tricky + "\ntwo\n");
    EXPECT_FALSE(fs::exists(box.work() / "pwned"));
}

// An empty argument list is enough here, since the path itself does not exist.
TEST(StartDetached, MissingProgramIsReported) {
    EXPECT_FALSE(os::startDetached("/nonexistent/program-xyz", {}));
}

TEST(StartProgram, SaysWhyAProgramDidNotStart) {
    test::Sandbox box("C");
    const fs::path bin = box.work() / "bin";
    // Each case builds at most one file in a fresh bin folder, sets its mode, and starts it either
    // by full path or by bare name looked up on PATH.
    struct Case {
        const char* name;  ///< the file in bin/ ("" for none)
        std::string bytes; ///< what it holds ("": a copy of /bin/true)
        bool executable;   ///< its execute bits
        bool byName;       ///< started by its bare name, found on PATH
        os::StartResult::Kind kind;
    };
    // The three Windows cases differ only in name case, execute bits and lookup, and all expect
    // WindowsProgram. The text file expects NotAllowed while it lacks execute bits and
    // UnknownFormat once it has them.
    const Case cases[] = {
        {"", "", false, false, os::StartResult::NotFound},
        {"", "", false, true, os::StartResult::NotFound},
        {"RunApp.exe", "MZP\x01 a Windows program", false, false, os::StartResult::WindowsProgram},
        {"RunApp.exe", "MZP\x01 a Windows program", true, false, os::StartResult::WindowsProgram},
        {"RUNAPP.EXE", "MZP\x01 a Windows program", true, true, os::StartResult::WindowsProgram},
        {"notes.txt", "plain text, no program\n", false, false, os::StartResult::NotAllowed},
        {"notes.txt", "plain text, no program\n", true, false, os::StartResult::UnknownFormat},
        {"true", "", true, true, os::StartResult::Started},
    };
    // PATH is saved and pointed at bin alone, so bare names resolve only there; the saved value is
    // put back after the loop.
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", bin.c_str(), 1);
    for (const auto& c : cases) {
        // An empty case name stands for a program that never exists, which gives the NotFound
        // cases a name to look up.
        const std::string name = *c.name ? c.name : "no-such-program";
        SCOPED_TRACE(name + (c.executable ? " executable" : "") + (c.byName ? " by name" : ""));
        // Clearing bin each round keeps files from earlier cases out of later lookups.
        fs::remove_all(bin);
        fs::create_directories(bin);
        if (*c.name) {
            if (c.bytes.empty())
                fs::copy_file("/bin/true", bin / c.name);
            else
                box.write(bin / c.name, c.bytes);
            // Executable cases get rwx for the owner and r-x for the group; the others get only
            // read and write for the owner.
            fs::permissions(bin / c.name, c.executable ? fs::perms::owner_all | fs::perms::group_read |
                                                             fs::perms::group_exec
                                                       : fs::perms::owner_read | fs::perms::owner_write);
        }
        const os::StartResult r = os::startProgram(c.byName ? name : (bin / name).string(), {});
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.started(), c.kind == os::StartResult::Started);
        // error is zero exactly when the start succeeded, so a caller can test either field.
        EXPECT_EQ(r.error == 0, r.started());
    }
    setenv("PATH", oldPath.c_str(), 1);
}

TEST(RunProgram, CollectsBothOutputsTheStatusAndEachErrorLineAsItComes) {
    std::vector<std::string> heard;
    const std::string tricky = "a b; echo pwned & $(x)";
    // The script writes the arguments between bars to stdout, writes one followed by a carriage
    // return and then two to stderr, echoes the variable passed in the environment list, and exits
    // with 3.
    const os::ProgramRun run = os::runProgram(
        "sh",
        {"-c", "printf '%s|' \"$@\"; printf 'one\\r' >&2; echo two >&2; echo \"$DYX_PROBE\"; exit 3", "sh",
         tricky, "two"},
        {"DYX_PROBE=set for the child"}, [&](const std::string& line) { heard.push_back(line); });
    EXPECT_TRUE(run.started);
    EXPECT_EQ(run.status, 3);
    EXPECT_EQ(run.out, tricky + "|two|set for the child\n");
    // err keeps the raw bytes, carriage return included.
    EXPECT_EQ(run.err, "one\rtwo\n");
    // The callback receives one and two without their end characters, so a lone carriage return
    // ends a line for it just as a line feed does.
    EXPECT_EQ(heard, (std::vector<std::string>{"one", "two"}));

    // Only the path and the argument list are needed; started comes back false.
    const os::ProgramRun missing = os::runProgram("/nonexistent/program-xyz", {});
    EXPECT_FALSE(missing.started);
}
