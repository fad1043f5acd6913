#pragma once

#include <functional>
#include <string>
#include <vector>

namespace dyx {

/// The work the entry hands on: the way to the working folder, station control and the
/// two jobs. The modules that provide them register here at start-up; a job left empty
/// does nothing.
struct EntryJobs {
    /// Makes the working folder the current one when the program was started elsewhere;
    /// false when there is none (the user has been told), and the entry ends. Left empty,
    /// the current folder is taken as it is (the command line is given its folder).
    std::function<bool()> enterWorkFolder;
    std::function<void()> STARTNETCONTROL;
    std::function<void()> QUADROSPESSOAL2004;
    std::function<void(const std::string& backups, const std::string& data, const std::string& mask,
                       bool subfolders)>
        SEGURANCAS;
    /// Once the station is registered, before the job: what the program says about the
    /// state of the copies in the backup folder (DyxWin's box; none for dyxbackup).
    std::function<void(const std::string& backups)> warnAboutCopies;
};
EntryJobs& entryJobs();

/// The program's entry: everything DyxWin does between start-up and exit, with the kit
/// and the error handler already installed. Gives the exit status.
int runEntry(const std::vector<std::string>& args);

/// The files that mark a working folder of the host program, tested in this order.
extern const char* const kHostFiles[4];
/// The first host file missing from the current folder, or "" when all are there.
std::string firstMissingHostFile();

/// True when cExtParam asks for the export wizard.
bool wantsExportWizard(const std::string& cExtParam);

} // namespace dyx
