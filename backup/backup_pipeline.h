#pragma once

#include "backup/backup_state.h"
#include "backup/offsite_settings.h"
#include "backup/run.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dyx {

namespace archive {
class StagedZip;
}

/// The off-site copies a backup makes: where to, and the password they are encrypted
/// under; or why they cannot be made (the settings or the password file refused).
struct OffsiteJob {
    OffsiteSettings settings;
    std::string password;
    std::string problem;
};

/// What a backup is asked to do: pack these files into today's archive, then take it to
/// the medium on that drive, and off-site when that is set up.
struct BackupRequest {
    MediumKind medium = kLocal;
    std::string drive;   ///< letter of the medium's drive
    int level = 6;       ///< compression level, 1 to 9
    std::string archive; ///< today's archive, "Baks\YYYYMMDD.ZIP"
    std::vector<ZipFileEntry> files;
    bool keepPaths = false;          ///< entries carry their folders
    std::string baseName = "DYXWIN"; ///< of the files on the media
    std::optional<OffsiteJob> offsite;
    /// Pieces that did not change since the newest dated copy are taken from it rather
    /// than deflated again (the archive is the same); false deflates everything.
    bool reuse = true;
};

/// Where a backup shows its progress: the file and total meters of the packing, the
/// meter of the media copy and the current-file label.
struct BackupViews {
    Meter& file;
    Meter& total;
    Meter& medium;
    Label& name;
};

/// The files of the data folder to pack, in listing order. With subfolders every folder
/// below the data folder is walked and entries keep their paths relative to the current
/// folder ("Dbfs\SUB\X.DBF"); without, entries are the data folder's own files.
/// Station-control files (".NET") stay in the list as listing records, not packed.
std::vector<ZipFileEntry> packingList(const std::string& dataFolder, const std::string& mask,
                                      bool includeSubfolders);

/// One backup: its stages run in order until one does not end Done.
///
///   pack          today's archive written under a temporary name and flushed
///   read back     read back from the disk, and only then put in place under its name
///   medium copy   copied whole to the removable disk, or split over floppies, and read
///                 back from the medium (nothing for the local disk)
///   offsite copy  every dated copy of the backup folder not yet off-site, oldest first,
///                 encrypted and sent, and proven there (nothing when not set up)
class BackupRun {
public:
    BackupRun(RunServices services, BackupRequest request, BackupViews views);
    ~BackupRun();

    RunOutcome run();

    // The stages, each on its own for the program's doors.
    StageResult pack();
    StageResult readBack();
    StageResult copyToMedium();
    StageResult copyToRemovable();
    StageResult copyToFloppies();
    StageResult copyOffsite();
    /// Asks for floppy `diskNo`, checks that it can be written and empties it; Declined
    /// when the user gives up.
    StageResult prepareFloppy(int diskNo);

    /// The run's outcome after `last`, the result of the stage it ended at.
    RunOutcome outcome(const StageResult& last, std::string stage = {}) const;

private:
    void show(const std::string& name);
    void showBytes(std::uint64_t done, std::uint64_t size);
    StageResult packFailed(const std::string& why);
    std::string pieceName(int diskNo) const;

    RunServices services_;
    BackupRequest request_;
    BackupViews views_;
    RunTalk talk_;
    BackupResult code_ = kNoResult;
    std::unique_ptr<archive::StagedZip> zip_; ///< what pack() left for readBack()
    std::string reusedFrom_;                  ///< the dated copy pack() took pieces from
};

} // namespace dyx
