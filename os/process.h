#pragma once

#include <functional>
#include <string>
#include <vector>

namespace dyx::os {

/// How the start of a program went.
struct StartResult {
    enum Kind {
        Started,
        NotFound,       ///< no such program (a bare name: none on PATH)
        WindowsProgram, ///< a Windows program ("MZ" at its start), which this system does not run
        NotAllowed,     ///< the program may not be run (no execute permission)
        UnknownFormat,  ///< a file the system does not know how to run
        Failed,         ///< the system could not start it otherwise; `error` says why
    };
    Kind kind = Started;
    int error = 0; ///< what the system said (errno), when it did not start
    bool started() const { return kind == Started; }
};

/// Starts a program without a shell and without waiting for it: the arguments reach it
/// exactly as given, one by one, so no character in them can start another command.
/// The program is looked up on PATH when it holds no "/". Says whether it started, and
/// when not, why.
StartResult startProgram(const std::string& program, const std::vector<std::string>& args);
/// The same, giving only whether it started.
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
