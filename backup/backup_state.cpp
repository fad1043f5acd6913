#include "backup/backup_state.h"

#include "platform/clock.h"
#include "platform/process_state.h"

#include <algorithm>
#include <cctype>

namespace dyx {

BackupState& backupState() {
    return processPart<BackupState>();
}

std::string datedArchiveName(const std::string& backupFolder) {
    return backupFolder + "\\" + clock().localNow().date.toDtos() + ".ZIP";
}

void openBackupState(const std::string& backupFolder, const std::string& baseName) {
    BackupState& s = backupState();
    s.nBackupResult = kNoResult;
    s.cZipFile = datedArchiveName(backupFolder);
    s.cBakFile = baseName;
    std::transform(s.cBakFile.begin(), s.cBakFile.end(), s.cBakFile.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    s.lRepOk = true;
    s.cZipName = std::string(13, ' ');
    s.cUnzipName = std::string(13, ' ');
}

} // namespace dyx
