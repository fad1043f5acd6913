/*
 * Starts the built program in three environments with no usable display (variables removed, or
 * pointed at a server that never answers) and requires exit status 2 and a single stderr line that
 * begins with the program's name.
 */
#include "tests/common/run_program.h"

#include <gtest/gtest.h>

using namespace dyx::test;

// Without a desktop the program must say so and stop, never abort with a core dump.
TEST(Headless, NoDisplaySaysSoInOneLineAndExitsWithTwo) {
    struct Case {
        const char* name;
        std::map<std::string, std::optional<std::string>> env;
    };
    const Case cases[] = {
        {"nothing_set",
         {{"QT_QPA_PLATFORM", std::nullopt}, {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}}},
        {"xcb_without_display",
         {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}}},
        {"display_nobody_answers",
         {{"QT_QPA_PLATFORM", std::nullopt}, {"DISPLAY", ":97"}, {"WAYLAND_DISPLAY", std::nullopt}}},
    };
    for (const auto& c : cases) {
        const auto r = runProgram(DYXWIN_BIN, {}, c.env);
        EXPECT_EQ(r.status, 2) << c.name << ": " << r.err;
        EXPECT_EQ(r.err.find("DyxWin: "), 0u) << c.name << ": " << r.err;
        // The first newline must be the last character: "DyxWin: a", newline, "b", newline is 12
        // characters, so its first newline at 9 misses 11 and fails.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << c.name << ": one line only: " << r.err;
    }
}
