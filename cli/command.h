#pragma once

#include <optional>
#include <string>
#include <vector>

namespace dyx::cli {

/// The exit statuses of dyxbackup.
enum ExitStatus { kDone = 0, kFailed = 1, kBadUsage = 2, kRefused = 3 };

enum class Action {
    Backup,
    List,
    Verify,
    Restore,
    OffsitePush,
    OffsiteList,
    OffsiteVerify,
    OffsiteGet,
    OffsitePrune,
    Notify,
    Status
};

/// What the command line asked for.
struct Command {
    Action action = Action::List;
    std::string workFolder;        ///< -C: the working folder; "" for the current one
    std::string alsoDrive;         ///< backup --also: the removable drive that gets a copy too
    std::string copy;              ///< verify and restore: the dated copy's file name ("20240315.ZIP")
    std::vector<std::string> only; ///< restore --only: the tables or files to restore
    std::string to;                ///< restore --to: the folder they go to
    bool over = false;             ///< restore --over: over the working files
    bool full = false;             ///< backup --full
    bool all = false;              ///< verify --all
    bool json = false;             ///< status --json
    bool yes = false;              ///< --yes
    bool quiet = false;            ///< --quiet
    bool dryRun = false;           ///< offsite prune --dry-run
    bool force = false;            ///< offsite prune --force
    std::string config = "/etc/dyxbackup/dyxbackup.ini"; ///< --config: the settings file

    bool notifyTest = false; ///< notify --test
    std::string failureText; ///< notify --failure: the message of the failure notice
};

/// The file name of a dated copy as a user may write it: "20240315", "20240315.zip",
/// "2024-03-15", "2024/03/15", or a path ending in one of these. Nothing when it names
/// no date.
std::optional<std::string> copyFileName(const std::string& written);

/// Reads the arguments (without the program's name). Writes help, the version or what
/// is wrong with them to `out` and `err`; gives the command, or the exit status when
/// there is nothing to run.
struct Parsed {
    std::optional<Command> command;
    int status = kDone;
};
Parsed parseCommand(const std::vector<std::string>& args);

/// Runs the command in its working folder, as the dialog would, with the kit of the
/// terminal installed; gives the exit status.
int runCommand(const Command& command);

/// The whole program: parse and run.
int dyxbackupMain(int argc, char** argv);

} // namespace dyx::cli
