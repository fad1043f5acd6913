#pragma once

#include "backup/backup_state.h"
#include "backup/run.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dyx {

namespace archive {
class StagedUnzip;
struct ZipOutcome;
} // namespace archive

/// Where a restore takes its archive from.
enum class RestoreFrom { Floppies, RemovableDisk, DatedCopy };

/// The source of the dialog's list at `position`: 1 floppies, 2 removable disk, 3 and
/// after a dated copy.
RestoreFrom restoreFromPosition(int position);

/// What a restore is asked to do.
struct RestoreRequest {
    RestoreFrom from = RestoreFrom::DatedCopy;
    std::string sourceLabel; ///< the source as the list shows it ("Copia em 2026/12/13")
    std::string drive;       ///< letter of the medium's drive
    std::string backupFolder;
    std::string dataFolder;
    bool keepPaths = false;          ///< entries carry their folders
    std::string baseName = "DYXWIN"; ///< of the files on the media
};

/// Where a restore shows its progress: the meter of the media copy, the file and total
/// meters of the extraction, the current-file label; `locked` runs once the user has
/// confirmed (the dialog locks itself).
struct RestoreViews {
    Meter& fetch;
    Meter& file;
    Meter& total;
    Label& name;
    std::function<void()> locked;
};

/// The entries a restore takes out of an archive.
const std::vector<std::string>& restorePatterns();

/// The transfer archive of the backup folder: folder, "\", base name, ".ZIP".
std::string transferArchive(const std::string& backupFolder, const std::string& baseName);

/// The archive a source stands for: a dated copy's label "Copia em YYYY/MM/DD" gives
/// backup folder + "\YYYYMMDD.ZIP"; every other source the transfer archive.
std::string sourceArchive(const std::string& label, const std::string& backupFolder,
                          const std::string& baseName);

/// The data folder as an absolute Windows path, as the restore reads it; nothing for a
/// folder on a network share ("\\server\...").
std::optional<std::string> absoluteDataFolder(const std::string& dataFolder);

/// How adding one floppy's piece to the transfer archive ended.
enum class PieceEnd { NeedsNextDisk, Complete, DriveError };

/// Settles a restore that a stopped program left half done (its journal lies in the
/// program folder): finished when all its new files were in place, else undone, and the
/// user told which in one box. Refused (another workstation is restoring) or Failed (the
/// journal is damaged, or the files cannot be moved), after a stop message, when it
/// cannot be settled now: then nothing may touch the working files. `atStart` says the
/// program ends after that message.
StageResult settleRestore(RunTalk& talk, bool atStart);

/// One restore: its stages run in order until one does not end Done.
///
///   confirm   the user confirms that the working files will be replaced; the dialog locks
///   fetch     a removable disk's archive, or a floppy set, becomes the transfer archive
///   check     an interrupted restore settled; the archive is there; the data folder is
///             not on a network share
///   stage     the selected entries written beside the working files they replace
///   commit    the staged set put in place under a journal: all old or all new, whatever
///             stops the program
///   tidy      the transfer archive removed; the user told
class RestoreRun {
public:
    RestoreRun(RunServices services, RestoreRequest request, RestoreViews views);
    ~RestoreRun();

    /// Runs the stages from the one named `firstStage` on.
    RunOutcome run(std::string_view firstStage = "confirm");

    // The stages, each on its own for the program's doors.
    StageResult confirm();
    StageResult fetch();
    StageResult fetchFromRemovable();
    StageResult fetchFromFloppies();
    StageResult check();
    StageResult stage();
    StageResult commit();
    StageResult tidy();
    /// Appends floppy `diskNo`'s piece to the transfer archive `transfer`, counting the
    /// bytes in `copied` against the set's `total`.
    PieceEnd appendPiece(int diskNo, const std::string& transfer, std::uint64_t& copied, std::uint64_t total);

    RunOutcome outcome(const StageResult& last, std::string stage = {}) const;

private:
    std::string sourcePath() const;
    StageResult extractionFailed(const archive::ZipOutcome& outcome);

    RunServices services_;
    RestoreRequest request_;
    RestoreViews views_;
    RunTalk talk_;
    BackupResult code_ = kNoResult;
    std::string absoluteData_;                    ///< the data folder as check() found it
    std::unique_ptr<archive::StagedUnzip> unzip_; ///< what stage() left for commit()
};

} // namespace dyx
