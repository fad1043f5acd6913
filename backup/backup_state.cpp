/*
 * Gives the backup module its shared state through os::processPart and resets it when the dialog
 * opens: no result, today's archive named from the program clock's local date, the base name
 * upper-cased, restore allowed and both labels blank.
 */
#include "backup/backup_state.h"

#include "core/cp1252.h"
#include "os/clock.h"
#include "os/process_state.h"

#include <algorithm>
#include <cctype>

namespace dyx {

BackupState& backupState() {
    return os::processPart<BackupState>();
}

std::string datedArchiveName(const std::string& backupFolder) {
    return backupFolder + "\\" + os::clock().localNow().date.toDtos() + ".ZIP";
}

void openBackupState(const std::string& backupFolder, const std::string& baseName) {
    BackupState& s = backupState();
    s.nBackupResult = kNoResult;
    s.cZipFile = datedArchiveName(backupFolder);
    s.cBakFile = upperAscii(baseName);
    s.lRepOk = true;
    s.cZipName = std::string(13, ' ');
    s.cUnzipName = std::string(13, ' ');
}

} // namespace dyx
