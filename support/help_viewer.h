#pragma once

#include "os/process.h"

#include <string>
#include <variant>
#include <vector>

namespace dyx {

// There is no WinHelp engine here: help files open with a help viewer program, and a
// help that cannot be opened is always told to the user, never silently dropped.

/// The help viewer: the program named by DYX_HELP_VIEWER, else "xdg-open". It is given
/// the help file and, after it, the place to open: "--context N", "--keyword K",
/// "--search K", "--popup N", "--index" or "--contents" (xdg-open gets the file alone).
struct HelpViewerCall {
    std::string program;
    std::vector<std::string> args;
};
HelpViewerCall helpViewerCall(const std::string& file, int command,
                              const std::variant<int, std::string>& data);

/// The help viewer started on a help file (a host path) at the place WinHelp's command
/// and data ask for: the call made and how the start went.
struct HelpViewerStart {
    HelpViewerCall call;
    os::StartResult start;
};
HelpViewerStart startHelpViewer(const std::string& hostFile, int command,
                                const std::variant<int, std::string>& data);

/// Tells the user that help could not be opened, and why: the reason of each program
/// tried, as whyNotStarted() gives it.
void tellHelpNotOpened(const std::vector<std::string>& reasons);

/// Starts a program that shows help; when it does not start, the user is told which
/// and why. True when it started.
bool startHelpProgram(const std::string& program, const std::vector<std::string>& args);

} // namespace dyx
