#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dyx {

// The working folder: the folder of the host program, holding its files (kHostFiles),
// the data folder and the backups. DyxWin works in it as its current folder. Started
// anywhere else (from the desktop's menu, in the user's home folder) it goes to the
// working folder remembered for the user or configured for the machine, or asks for one.

/// The configuration files that name a working folder, each with a line
/// "workfolder = /srv/quordyx" (before any section, or in a section [dyxwin]).
struct WorkFolderPlaces {
    /// The user's, where a folder picked once is remembered:
    /// $XDG_CONFIG_HOME/dyxwin/dyxwin.conf, by default ~/.config/dyxwin/dyxwin.conf.
    std::filesystem::path userConfig;
    /// The machine's, set by its administrator: /etc/dyxwin.conf, or the file named by
    /// DYX_SYSTEM_CONFIG.
    std::filesystem::path systemConfig;

    /// The places of the user running the program.
    static WorkFolderPlaces ofThisUser();
};

/// What a configuration file says of the working folder.
struct WorkFolderSetting {
    enum Kind {
        Absent,     ///< no such file, or no working folder in it
        Set,        ///< `folder` is what it names
        Unsafe,     ///< not read: someone else could have written it; `why` says how
        Unreadable, ///< there, but it cannot be read
    };
    Kind kind = Absent;
    std::string folder;
    std::string why;
};

/// Reads the working folder from a configuration file. Only a plain file that its owner
/// alone can write, and whose owner is the user or the administrator, is read: a folder
/// named by anyone else could bring in programs that help or a job would start.
WorkFolderSetting readWorkFolderSetting(const std::filesystem::path& file);

/// Puts the working folder into a configuration file in one step, keeping its other
/// lines; false when it cannot be written.
bool writeWorkFolderSetting(const std::filesystem::path& file, const std::filesystem::path& folder);

/// The host files missing from a folder, in the order of kHostFiles; names are matched
/// without regard to letter case.
std::vector<std::string> missingHostFiles(const std::filesystem::path& folder);

/// Why the program cannot work in a folder ("falta o ficheiro GENPD.APP"), or "" when
/// it can.
std::string whyNotAWorkFolder(const std::filesystem::path& folder);

/// Makes the working folder the current one: the current folder itself when it holds the
/// host files (the program as it always was); else the folder remembered for the user,
/// else the one configured for the machine, each when it holds them (one that does not is
/// named to the user, with what it lacks); else one the user picks, remembered for the
/// next time. False when there is none and the user gave up, after telling how to set
/// one. Nothing is read or made in any folder before this.
bool enterWorkFolder(const WorkFolderPlaces& places);
/// The same with the places of the user running the program: DyxWin's way to its
/// working folder (EntryJobs::enterWorkFolder).
bool enterWorkFolderOfThisUser();

} // namespace dyx
