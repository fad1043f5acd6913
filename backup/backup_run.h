#pragma once

#include "backup/backup_pipeline.h"
#include "backup/backup_state.h"
#include "backup/run.h"

#include <string>
#include <vector>

namespace dyx {

// The program's doors to the backup run (see backup_pipeline.h): each builds the run
// from the process's services and the backup module state, runs it, and sets the module
// state the dialog reads from the outcome. The runs themselves never read the module
// state.

/// The off-site copies the backups of this process make: the command line sets them from
/// its settings file; none, no off-site copy.
std::optional<OffsiteJob>& offsiteJob();

/// Whether the backups of this process deflate everything again rather than take the
/// pieces that did not change from the newest dated copy (dyxbackup backup --full).
bool& deflateEverything();

/// Builds the packing list of the data folder (aZipFiles), and sets lKeepPaths and cFiles.
void MAKEZIPLIST(const std::string& dataFolder, const std::string& mask = "*.*",
                 bool includeSubfolders = false);

/// The backup run of the dialog's "Copia&r": packs today's archive and, when that
/// worked, takes it to the chosen medium (`nKind` 1 floppies, 2 removable disk,
/// 3 local disk only) on drive `drive`. Done when the archive was made and, for the
/// removable disk and the floppies, is on its medium whole.
RunOutcome RUNBACKUP(int nKind, const std::string& drive, int nLevel, Meter& oMeter1, Meter& oMeter2,
                     Meter& oMeter3, Label& oName1);

/// Writes the archive with progress on the file meter, the total meter and the
/// current-file label; nBackupResult becomes 1 or 2.
RunOutcome DOZIPFILES(const std::string& archive, const std::vector<ZipFileEntry>& files, Meter& fileMeter,
                      Meter& totalMeter, Label& label, int nKind, int nLevel);

/// Copies cZipFile to drive cDisquete's "\Quor\Backups\" + base name + ".zip", with
/// progress on `meter`.
RunOutcome BACKJAZ(Meter& meter);

/// Splits cZipFile over floppies in drive cDisquete: a size header and numbered pieces.
RunOutcome FBACKUP(Meter& meter);

/// Asks for floppy nDiskNo, checks that it can be written and empties it; false when the
/// user gives up.
bool HNEW();

} // namespace dyx
