#pragma once

#include "backup/backup_state.h"
#include "backup/run_outcome.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dyx {

// Putting a backup back: the archive comes from a dated copy in the backup folder, or
// from a removable disk or a floppy set by way of the transfer archive (backup folder,
// "\", base name, ".ZIP"); its tables, indexes, memos, settings and text files then
// replace the working files, all of them or none.

/// The entries a restore takes out of an archive.
const std::vector<std::string>& restorePatterns();

/// The transfer archive of the backup folder.
std::string transferArchive(const std::string& backupFolder);

/// The restore run of the dialog's "R&epor". `position` and `label` are the chosen
/// source (1 floppies, 2 removable disk, 3 and after a dated copy), `drive` the drive
/// chosen for it. After the user has confirmed, `lockDialog` runs (the dialog locks
/// itself) and the run goes on to its end. Not ok when the user declined the
/// confirmation (nothing was done; the dialog then stays open), ok otherwise: how the
/// restore went is in the code.
RunOutcome RUNRESTORE(int position, const std::string& label, const std::string& drive,
                      const std::string& backupFolder, const std::string& dataFolder, Meter& oMeter4,
                      Meter& oMeter5, Meter& oMeter6, Label& oName2,
                      const std::function<void()>& lockDialog = {});

/// Copies the removable disk's archive on drive cDisquete to the transfer archive.
/// Clears lRepOk on any failure; ok is lRepOk as it leaves it.
RunOutcome RESTJAZ(const std::string& backupFolder, Meter& meter);

/// Rebuilds the transfer archive from a floppy set in drive cDisquete. Clears lRepOk
/// on any failure; ok is lRepOk as it leaves it.
RunOutcome FRESTORE(const std::string& backupFolder, Meter& meter);

/// Appends piece nDiskNo to the transfer archive. ok when the rebuilding is over (all
/// bytes there, or a drive error), not when another disk is needed.
RunOutcome HREST(Meter& meter);

/// Extracts the archive of the source over the working files, with progress on the
/// file meter, the total meter and the current-file label; nBackupResult becomes 11 or
/// 12 when it gets as far as extracting; ok when it is 11. The current folder is the same
/// afterwards.
RunOutcome DOUNZIPFILES(const std::string& label, Meter& fileMeter, Meter& totalMeter, Label& nameLabel,
                        int position, const std::string& dataFolder, const std::string& backupFolder);

/// The archive a source stands for: a dated copy's label "Copia em YYYY/MM/DD" gives
/// backup folder + "\YYYYMMDD.ZIP"; every other source the transfer archive.
std::string sourceArchive(const std::string& label, const std::string& backupFolder);

/// The data folder as an absolute Windows path, as the restore reads it; nothing for a
/// folder on a network share ("\\server\...").
std::optional<std::string> absoluteDataFolder(const std::string& dataFolder);

/// Settles a restore that a stopped program left half done (its journal lies in the
/// program folder): finished when all its new files were in place, else undone, and the
/// user told which in one box. False, after a stop message, when it cannot be settled
/// now (the journal is damaged, another workstation is restoring, or the files cannot be
/// moved): then nothing may touch the working files. `atStart` says the program ends
/// after that message.
bool settleInterruptedRestore(bool atStart);

} // namespace dyx
