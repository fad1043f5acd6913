#pragma once

#include "os/date.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dyx {

// The state of an office's copies, in one record in the backup folder that every run
// writes, from the dialog on any workstation and from dyxbackup on the server alike: the
// last run of each kind, the newest proven copies here and off-site, the last full check.
// Whoever starts the program reads it and says when something is wrong.

enum class RunKind { Backup, Restore, Verify, Offsite };

/// One run, as the record keeps it.
struct RunRecord {
    std::string when;    ///< "2026-12-13 21:04", local time
    std::string station; ///< the machine it ran on
    bool good = true;
    int code = 0; ///< the run's result code (the backup module's), or the command's exit status
    std::string message;
};

struct StatusRecord {
    std::optional<RunRecord> backup, restore, verify, offsite;
    std::string newestLocal;    ///< the newest proven dated copy here ("20261213.ZIP"), "" none
    std::string newestOffsite;  ///< the newest copy proven off-site, "" none
    std::string offsiteRemote;  ///< where off-site copies go ("office:copias"); "" when they do not
    std::string lastFullVerify; ///< when every copy was last read back whole
    bool rebuilt = false;       ///< the record was missing or damaged: made again from the copies

    std::optional<RunRecord>& run(RunKind kind);
    const std::optional<RunRecord>& run(RunKind kind) const;
    /// The run that ended last, of whatever kind.
    const RunRecord* lastRun() const;
};

/// The record of a backup folder (a host path). A record that is missing or cannot be
/// read is made again from what the folder holds: the newest dated copy (a copy is put
/// there only once proven) and the record of off-site proofs.
StatusRecord readStatus(const std::filesystem::path& backupFolder);

/// Writes a run into the record, with `change` for anything else it learnt (the newest
/// copy it made, say). The record is changed under a lock that two workstations finishing
/// at once take in turn, written beside and renamed into place: a reader meets the old
/// record or the new one, never half of one. False when it could not be written.
bool recordRun(const std::filesystem::path& backupFolder, RunKind kind, RunRecord run,
               const std::function<void(StatusRecord&)>& change = {});

/// A run as it ended now, on this machine.
RunRecord runNow(bool good, int code, std::string message);

/// This machine's name, as the record names stations.
std::string stationName();

/// How long copies may age before the office is told.
struct StatusLimits {
    int localDays = 2;   ///< the newest proven copy here
    int offsiteDays = 8; ///< the newest proven copy off-site, when copies go off-site
};

/// What the office is told about its copies.
struct StatusReport {
    enum Level { Well = 0, Warning = 1, Critical = 2 };
    Level level = Well;
    std::vector<std::string> problems; ///< each a sentence: what, since when, what to do; the grave first
    std::string summary;               ///< one line for the dialog and the status command
};

/// Judges the record on `today`: critical with no proven copy, or when the last backup,
/// off-site copy or check failed (or the last run, a restore, did); a warning when the
/// newest copy here or off-site is older than the limits.
StatusReport judgeStatus(const StatusRecord& record, const os::Date& today, const StatusLimits& limits);

} // namespace dyx
