#pragma once

#include "backup/backup_state.h"
#include "backup/run_outcome.h"

#include <string>
#include <vector>

namespace dyx {

// Making a backup: the data folder's files are packed into today's archive in the
// backup folder, which is then left there (local disk), copied whole to a removable
// disk, or split over floppies. Runs take their meters and label from the dialog and
// keep it painted with SYSREFRESH; the outcome is in nBackupResult and on the media, and
// each run hands it back as well.

/// Builds the packing list of the data folder (aZipFiles), and sets lKeepPaths and
/// cFiles. With subfolders every folder below the data folder is walked and entries
/// keep their paths relative to the current folder ("Dbfs\SUB\X.DBF"); without, entries
/// are the data folder's own files. Station-control files (".NET") stay in the list as
/// listing records and are not packed.
void MAKEZIPLIST(const std::string& dataFolder, const std::string& mask = "*.*",
                 bool includeSubfolders = false);

/// The backup run of the dialog's "Copia&r": packs today's archive and, when that
/// worked, takes it to the chosen medium (`nKind` 1 floppies, 2 removable disk,
/// 3 local disk only) on drive `drive`. ok when the archive was made and, for the
/// removable disk and the floppies, is on its medium whole.
RunOutcome RUNBACKUP(int nKind, const std::string& drive, int nLevel, Meter& oMeter1, Meter& oMeter2,
                     Meter& oMeter3, Label& oName1);

/// Writes the archive with progress on the file meter, the total meter and the
/// current-file label; nBackupResult becomes 1 or 2. ok when it is 1.
RunOutcome DOZIPFILES(const std::string& archive, const std::vector<ZipFileEntry>& files, Meter& fileMeter,
                      Meter& totalMeter, Label& label, int nKind, int nLevel);

/// Copies cZipFile to drive cDisquete's "\Quor\Backups\" + base name + ".zip", with
/// progress on `meter`. ok when the copy is on the disk; not when the user declines.
RunOutcome BACKJAZ(Meter& meter);

/// Splits cZipFile over floppies in drive cDisquete: a size header and numbered pieces.
/// ok when the whole set is on its floppies; not when the user gives up.
RunOutcome FBACKUP(Meter& meter);

/// Asks for floppy nDiskNo, checks that it can be written and empties it. Not ok when
/// the user gives up.
RunOutcome HNEW();

/// The packing list in the form the archive writer takes.
std::vector<std::optional<std::string>> zipListOf(const std::vector<ZipFileEntry>& files);

} // namespace dyx
