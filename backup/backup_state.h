#pragma once

#include "support/files.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace dyx {

/// A progress meter of the backup dialog: it shows its value against its total.
/// The dialog passes its meters in; tests pass recording ones.
class Meter {
public:
    virtual ~Meter() = default;
    virtual void setTotal(double total) = 0;
    virtual void set(double value) = 0;
};

/// A current-file label of the backup dialog.
class Label {
public:
    virtual ~Label() = default;
    virtual void setText(const std::string& text) = 0;
};

/// One entry of the packing list: a path to pack ("Dbfs\FIRM.DBF"), or the listing
/// record of a file that stays out of the archive but keeps its place in the list.
using ZipFileEntry = std::variant<std::string, DirEntry>;

/// The medium of a backup, in the order of the dialog's lists.
enum MediumKind { kFloppy = 1, kRemovable = 2, kLocal = 3 };

/// The result codes of nBackupResult.
enum BackupResult {
    kNoResult = 0,
    kArchiveMade = 1,
    kArchiveFailed = 2,
    kRestoreDone = 11,
    kRestoreFailed = 12
};

/// What the backup subsystem shares for the life of the process: the packing list,
/// today's archive, the labels' texts, the last result, the medium being used and the
/// counters of the floppy steps.
struct BackupState {
    std::vector<ZipFileEntry> aZipFiles;
    std::string cZipFile;                          ///< today's archive, "Baks\YYYYMMDD.ZIP"
    std::string cZipName = std::string(13, ' ');   ///< text of the backup page's current-file label
    std::string cUnzipName = std::string(13, ' '); ///< text of the restore page's current-file label
    bool lKeepPaths = false;                       ///< entries carry their folders
    int nBackupResult = kNoResult;
    std::string cDisquete = "A";     ///< drive letter of the medium of the current run
    bool lRepOk = true;              ///< the restore may go on
    std::string cFiles;              ///< data folder, "\", mask: what the dialog shows
    std::string cBakFile = "DYXWIN"; ///< base name of the media files, upper case

    // What the floppy doors HNEW and HREST work on: the disk asked for, the transfer
    // archive's folder and the bytes of the set. The runs keep their own counts.
    int nDiskNo = 1;
    std::string cPath; ///< folder of the transfer archive, with its drive and a final "\"
    std::uint64_t nBytesTot = 0;
    std::uint64_t nBytesCop = 0;
};

/// The one backup state of the process.
BackupState& backupState();

/// What the dialog sets when it opens: no result yet, today's archive in the backup
/// folder (the date from the program's clock), the base name upper-cased, the restore
/// allowed and both current-file labels blank.
void openBackupState(const std::string& backupFolder, const std::string& baseName);

/// The name of today's archive in the backup folder: folder, "\", YYYYMMDD, ".ZIP".
std::string datedArchiveName(const std::string& backupFolder);

} // namespace dyx
