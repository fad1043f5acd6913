#pragma once

#include "backup/backup_state.h"
#include "backup/restore_pipeline.h"
#include "backup/run.h"

#include <functional>
#include <string>

namespace dyx {

// The program's doors to the restore run (see restore_pipeline.h): each builds the run
// from the process's services and the backup module state, runs it, and sets the module
// state the dialog reads from the outcome.

/// The transfer archive of the backup folder, named after the module's base name.
std::string transferArchive(const std::string& backupFolder);

/// The archive a source stands for, named after the module's base name.
std::string sourceArchive(const std::string& label, const std::string& backupFolder);

/// The restore run of the dialog's "R&epor". `position` and `label` are the chosen
/// source (1 floppies, 2 removable disk, 3 and after a dated copy), `drive` the drive
/// chosen for it. After the user has confirmed, `lockDialog` runs (the dialog locks
/// itself) and the run goes on to its end. Declined, with nothing done, when the user
/// does not confirm.
RunOutcome RUNRESTORE(int position, const std::string& label, const std::string& drive,
                      const std::string& backupFolder, const std::string& dataFolder, Meter& oMeter4,
                      Meter& oMeter5, Meter& oMeter6, Label& oName2,
                      const std::function<void()>& lockDialog = {});

/// Copies the removable disk's archive on drive cDisquete to the transfer archive.
/// Clears lRepOk unless it is Done.
RunOutcome RESTJAZ(const std::string& backupFolder, Meter& meter);

/// Rebuilds the transfer archive from a floppy set in drive cDisquete. Clears lRepOk
/// unless it is Done.
RunOutcome FRESTORE(const std::string& backupFolder, Meter& meter);

/// Appends piece nDiskNo to the transfer archive (folder cPath), counting in nBytesCop
/// against nBytesTot. True when the rebuilding is over (all bytes there, or a drive
/// error, which clears lRepOk), false when another disk is needed.
bool HREST(Meter& meter);

/// Extracts the archive of the source over the working files, with progress on the
/// file meter, the total meter and the current-file label; nBackupResult becomes 11 or
/// 12 when it gets as far as extracting. The current folder is the same afterwards.
RunOutcome DOUNZIPFILES(const std::string& label, Meter& fileMeter, Meter& totalMeter, Label& nameLabel,
                        int position, const std::string& dataFolder, const std::string& backupFolder);

/// Settles a restore that a stopped program left half done; false, after a stop
/// message, when it cannot be settled now. `atStart` says the program ends after that
/// message.
bool settleInterruptedRestore(bool atStart);

} // namespace dyx
