#include "backup/backup_run.h"

#include "backup/backup_pipeline.h"
#include "os/process_state.h"

namespace dyx {

namespace {

// The current-file label of the backup page, its text kept in the module state too.
KeptLabel zipNameLabel(Label* shown = nullptr) {
    return KeptLabel(backupState().cZipName, shown);
}

// The backup the module state asks for, on `kind`'s medium.
BackupRequest requestOf(int kind, int level) {
    const BackupState& s = backupState();
    BackupRequest r;
    r.medium = static_cast<MediumKind>(kind);
    r.drive = s.cDisquete;
    r.level = level;
    r.archive = s.cZipFile;
    r.files = s.aZipFiles;
    r.keepPaths = s.lKeepPaths;
    r.baseName = s.cBakFile;
    r.offsite = offsiteJob();
    r.reuse = !deflateEverything();
    return r;
}

// The outcome once its result code is in the module state; a run that did not get as
// far as packing leaves the code as it was.
RunOutcome kept(RunOutcome outcome) {
    BackupState& s = backupState();
    if (outcome.code != kNoResult)
        s.nBackupResult = outcome.code;
    outcome.code = static_cast<BackupResult>(s.nBackupResult);
    return outcome;
}

// A media step on its own: the run of the module state, of which only `stage` runs.
RunOutcome mediaStep(int kind, Meter& meter, StageResult (BackupRun::*stage)(), const char* name) {
    NoMeter none;
    KeptLabel label = zipNameLabel();
    BackupRun run(RunServices::ofProcess(), requestOf(kind, 6), {none, none, meter, label});
    return kept(run.outcome((run.*stage)(), name));
}

// What the command line sets for the backups of this process.
struct OffsiteJobInUse {
    std::optional<OffsiteJob> job;
    bool full = false;
};

} // namespace

std::optional<OffsiteJob>& offsiteJob() {
    return os::processPart<OffsiteJobInUse>().job;
}

bool& deflateEverything() {
    return os::processPart<OffsiteJobInUse>().full;
}

void MAKEZIPLIST(const std::string& dataFolder, const std::string& mask, bool includeSubfolders) {
    BackupState& s = backupState();
    s.aZipFiles = packingList(dataFolder, mask, includeSubfolders);
    s.lKeepPaths = includeSubfolders;
    s.cFiles = dataFolder + "\\" + mask;
}

RunOutcome RUNBACKUP(int nKind, const std::string& drive, int nLevel, Meter& oMeter1, Meter& oMeter2,
                     Meter& oMeter3, Label& oName1) {
    backupState().cDisquete = drive;
    KeptLabel label = zipNameLabel(&oName1);
    BackupRun run(RunServices::ofProcess(), requestOf(nKind, nLevel), {oMeter1, oMeter2, oMeter3, label});
    return kept(run.run());
}

RunOutcome DOZIPFILES(const std::string& archive, const std::vector<ZipFileEntry>& files, Meter& fileMeter,
                      Meter& totalMeter, Label& label, int nKind, int nLevel) {
    BackupRequest request = requestOf(nKind, nLevel);
    request.archive = archive;
    request.files = files;
    NoMeter none;
    KeptLabel name = zipNameLabel(&label);
    BackupRun run(RunServices::ofProcess(), std::move(request), {fileMeter, totalMeter, none, name});
    StageResult packed = run.pack();
    if (packed.status != RunStatus::Done)
        return kept(run.outcome(packed, "pack"));
    return kept(run.outcome(run.readBack(), "read back"));
}

RunOutcome BACKJAZ(Meter& meter) {
    return mediaStep(kRemovable, meter, &BackupRun::copyToRemovable, "medium copy");
}

RunOutcome FBACKUP(Meter& meter) {
    return mediaStep(kFloppy, meter, &BackupRun::copyToFloppies, "medium copy");
}

bool HNEW() {
    NoMeter none;
    KeptLabel label = zipNameLabel();
    BackupRun run(RunServices::ofProcess(), requestOf(kFloppy, 6), {none, none, none, label});
    return run.prepareFloppy(backupState().nDiskNo).status == RunStatus::Done;
}

} // namespace dyx
