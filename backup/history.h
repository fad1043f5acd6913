#pragma once

#include "backup/status_record.h"

#include <optional>
#include <string>
#include <vector>

namespace dyx {

// The backup history (the dated copies YYYYMMDD.ZIP of the backup folder), the backup
// preferences of the settings file, and the code of the last backup or restore.

/// The backup preferences, section "Seguranças" of the current settings file.
struct BackupPrefs {
    int nCopies = 5;    ///< dated copies kept when the dialog closes
    int nKind = 3;      ///< medium preselected on the backup page: 1 floppies, 2 removable, 3 local
    int nFloppy = 1;    ///< position of the floppy drive in "A", "B"
    int nRemovable = 1; ///< position of the removable drive among the existing drives
    int nLevel = 6;     ///< compression level
    bool lXPLook = false;

    friend bool operator==(const BackupPrefs&, const BackupPrefs&) = default;
};

/// The label of a dated copy in the restore page's source list: "Copia em YYYY/MM/DD".
std::string datedCopyLabel(const std::string& fileName);

/// The file names of the dated copies of the backup folder ("20240315.ZIP"), newest first.
std::vector<std::string> datedCopyNames(const std::string& backupFolder);

/// The labels of the dated copies of the backup folder, newest first.
std::vector<std::string> LISTCOPIES(const std::string& backupFolder);

/// Reads a copy (a Windows path) back from its disk: its directory must be whole and
/// every entry must inflate to the size and CRC the directory gives it. Nothing when it
/// does; else what is wrong.
std::optional<std::string> copyDamage(const std::string& archive);

/// Deletes the dated copies beyond the newest `keep`, but never the newest one nor
/// `justMade` (a file name, "20261213.ZIP"), whatever `keep` is. A copy that cannot be
/// deleted stays; other ZIP files (the transfer archive) are neither counted nor touched.
void PRUNECOPIES(const std::string& backupFolder, int keep, const std::string& justMade = {});

/// Reads the six preferences, writing each missing key with its default. A number of
/// copies without a digit reads as the default, 5. Values the dialog cannot use come back
/// as the nearest usable one: the kind within 1 to 3, the
/// floppy position within 1 to 2, the removable position within the existing drives,
/// the level within 1 to 9. The file keeps what it holds.
BackupPrefs READPREFS();

/// Writes the three preferences the dialog changes.
void SAVEPREFS(int nKind, int nFloppy, int nRemovable);

/// How old copies may grow before the office is told: "Aviso sem copia local (dias)." (2)
/// and "Aviso sem copia fora (dias).." (8) of the same section, written with their
/// defaults the first time they are read.
StatusLimits READSTATUSLIMITS();

/// The state of the copies of the backup folder (a Windows path) today, as the status
/// record and the limits of the settings file judge it.
StatusReport copiesStatus(const std::string& backupFolder);

/// The state in one line: the summary when all is well, else the gravest problem.
std::string statusLine(const StatusReport& report);

/// The code of the last backup or restore (0 none, 1 archive made, 2 archive failed,
/// 11 restore done, 12 restore failed); with `reset` it is 0 afterwards.
int LASTBACKUPRESULT(bool reset = false);
void BACKUPRESET();

} // namespace dyx
