#include "backup/restore_run.h"

namespace dyx {

namespace {

// The current-file label of the restore page, its text kept in the module state too.
KeptLabel unzipNameLabel(Label* shown = nullptr) {
    return KeptLabel(backupState().cUnzipName, shown);
}

// The restore the module state and the dialog's choices ask for.
RestoreRequest requestOf(int position, const std::string& label, const std::string& backupFolder,
                         const std::string& dataFolder) {
    const BackupState& s = backupState();
    RestoreRequest r;
    r.from = restoreFromPosition(position);
    r.sourceLabel = label;
    r.drive = s.cDisquete;
    r.backupFolder = backupFolder;
    r.dataFolder = dataFolder;
    r.keepPaths = s.lKeepPaths;
    r.baseName = s.cBakFile;
    return r;
}

// The outcome once the module state holds what it came to: the result code when the
// run got as far as extracting, and lRepOk cleared when the archive could not be fetched.
RunOutcome kept(RunOutcome outcome) {
    BackupState& s = backupState();
    if (outcome.code != kNoResult)
        s.nBackupResult = outcome.code;
    if (outcome.stage == "fetch" && !outcome.done())
        s.lRepOk = false;
    outcome.code = static_cast<BackupResult>(s.nBackupResult);
    return outcome;
}

// A fetch on its own: the run of the module state, of which only `stage` runs.
RunOutcome fetchStep(int position, const std::string& backupFolder, Meter& meter,
                     StageResult (RestoreRun::*stage)()) {
    NoMeter none;
    KeptLabel label = unzipNameLabel();
    RestoreRun run(RunServices::ofProcess(), requestOf(position, "", backupFolder, ""),
                   {meter, none, none, label, {}});
    return kept(run.outcome((run.*stage)(), "fetch"));
}

} // namespace

std::string transferArchive(const std::string& backupFolder) {
    return transferArchive(backupFolder, backupState().cBakFile);
}

std::string sourceArchive(const std::string& label, const std::string& backupFolder) {
    return sourceArchive(label, backupFolder, backupState().cBakFile);
}

RunOutcome RUNRESTORE(int position, const std::string& label, const std::string& drive,
                      const std::string& backupFolder, const std::string& dataFolder, Meter& oMeter4,
                      Meter& oMeter5, Meter& oMeter6, Label& oName2,
                      const std::function<void()>& lockDialog) {
    backupState().cDisquete = drive;
    KeptLabel name = unzipNameLabel(&oName2);
    RestoreRun run(RunServices::ofProcess(), requestOf(position, label, backupFolder, dataFolder),
                   {oMeter4, oMeter5, oMeter6, name, lockDialog});
    return kept(run.run());
}

RunOutcome RESTJAZ(const std::string& backupFolder, Meter& meter) {
    return fetchStep(2, backupFolder, meter, &RestoreRun::fetchFromRemovable);
}

RunOutcome FRESTORE(const std::string& backupFolder, Meter& meter) {
    return fetchStep(1, backupFolder, meter, &RestoreRun::fetchFromFloppies);
}

bool HREST(Meter& meter) {
    BackupState& s = backupState();
    NoMeter none;
    KeptLabel label = unzipNameLabel();
    RestoreRun run(RunServices::ofProcess(), requestOf(1, "", "", ""), {meter, none, none, label, {}});
    const PieceEnd end = run.appendPiece(s.nDiskNo, s.cPath + s.cBakFile + ".ZIP", s.nBytesCop, s.nBytesTot);
    if (end == PieceEnd::DriveError)
        s.lRepOk = false;
    return end != PieceEnd::NeedsNextDisk;
}

RunOutcome DOUNZIPFILES(const std::string& label, Meter& fileMeter, Meter& totalMeter, Label& nameLabel,
                        int position, const std::string& dataFolder, const std::string& backupFolder) {
    NoMeter none;
    KeptLabel name = unzipNameLabel(&nameLabel);
    RestoreRun run(RunServices::ofProcess(), requestOf(position, label, backupFolder, dataFolder),
                   {none, fileMeter, totalMeter, name, {}});
    // The user has confirmed and the archive is in place: the run from its checks on.
    return kept(run.run("check"));
}

bool settleInterruptedRestore(bool atStart) {
    RunTalk talk(RunServices::ofProcess());
    return settleRestore(talk, atStart).status == RunStatus::Done;
}

} // namespace dyx
