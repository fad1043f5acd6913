#pragma once

#include <functional>
#include <string>
#include <vector>

namespace dyx::os {

/// Starts a program without a shell and without waiting for it: the arguments reach it
/// exactly as given, one by one, so no character in them can start another command.
/// The program is looked up on PATH when it holds no "/". Gives false when it could not
/// be started.
bool startDetached(const std::string& program, const std::vector<std::string>& args);

/// What a program run to its end said and how it ended.
struct ProgramRun {
    bool started = false; ///< false: the program could not be started (`out` stays empty)
    int status = -1;      ///< its exit status; -1 when a signal ended it
    std::string out;      ///< its standard output
    std::string err;      ///< its standard error
};

/// Runs a program to its end without a shell, its arguments reaching it one by one, and
/// collects what it writes. `env` entries ("NAME=value") are added to our environment.
/// `onErrLine` hears each line of its standard error as it comes (progress, for one).
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& env = {},
                      const std::function<void(const std::string&)>& onErrLine = {});

} // namespace dyx::os
