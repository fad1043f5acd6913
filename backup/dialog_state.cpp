/*
 * Holds the backup dialog's model without its widgets and drives the dialog's whole life. The
 * constructor clamps the saved preferences to list positions and, through applyPreferredDrives,
 * picks each page's kind, source and drive. The choose methods keep every position inside its
 * current list. runBackup and runRestore lock the dialog around the run functions and keep their
 * outcome. After the display hook returns, runSegurancas records that outcome in the status file
 * and uses it to spare the fresh copy from pruning.
 */
#include "backup/dialog_state.h"

#include "backup/backup_run.h"
#include "backup/restore_run.h"
#include "backup/status_record.h"
#include "os/win_path.h"
#include "support/files.h"
#include "support/kit.h"
#include "support/shared_settings.h"
#include "support/sounds.h"

#include <algorithm>
#include <utility>

namespace dyx {

namespace {

// A list position that points past its list would select nothing and leave the run
// without a drive; it is taken to the nearest position the list has.
int withinList(int position, std::size_t size) {
    // Example: position 5 in a list of 3 gives 3, and position 0 in an empty list gives 1, since
    // the upper bound never falls below 1.
    return std::clamp(position, 1, std::max(1, static_cast<int>(size)));
}

std::string at(const std::vector<std::string>& list, int position) {
    // Positions count from 1, and one outside the list (such as 1 on an empty list) gives an empty
    // string.
    return position >= 1 && position <= static_cast<int>(list.size()) ? list[position - 1] : std::string();
}

} // namespace

const std::vector<std::string>& mediumKindLabels() {
    static const std::vector<std::string> labels{"Unidade de disquetes", "Disco amovivel", "Disco local"};
    return labels;
}

std::string floppyLetter(int position) {
    // Adding 64 to 1 or 2 yields the ASCII codes of 'A' and 'B'; any other position is first
    // clamped into that range.
    return std::string(1, static_cast<char>(std::clamp(position, 1, 2) + 64));
}

BackupDialogState::BackupDialogState(SegurancasArgs args, const BackupPrefs& prefs,
                                     std::vector<std::string> drives, std::string currentDrive,
                                     std::vector<std::string> datedCopies)
    : args_(std::move(args)), prefs_(prefs), drives_(std::move(drives)),
      currentDrive_(std::move(currentDrive)) {
    prefs_.nKind = std::clamp(prefs_.nKind, 1, 3);
    prefs_.nFloppy = withinList(prefs_.nFloppy, 2);
    prefs_.nRemovable = withinList(prefs_.nRemovable, drives_.size());
    // Sources 1 and 2 are the floppy and removable media, and the dated copies follow from
    // position 3 on, so kindOfSource treats them all as local.
    sources_ = {mediumKindLabels()[0], mediumKindLabels()[1]};
    sources_.insert(sources_.end(), datedCopies.begin(), datedCopies.end());
    applyPreferredDrives();
}

std::string BackupDialogState::filesText() const {
    return backupState().cFiles + (args_.includeSubfolders ? " /S" : "");
}

std::vector<std::string> BackupDialogState::driveList(int kind) const {
    switch (kind) {
    case kFloppy:
        return {"A", "B"};
    case kRemovable:
        return drives_;
    default:
        // The local kind offers only the program's own drive, or nothing when that is unknown,
        // which leaves the drive letter empty.
        return currentDrive_.empty() ? std::vector<std::string>{} : std::vector<std::string>{currentDrive_};
    }
}

int BackupDialogState::kindOfSource(int source) {
    // Example: source 1 is floppy, 2 is removable, and 3 or any later position (a dated copy) is
    // local.
    return source <= 1 ? kFloppy : source == 2 ? kRemovable : kLocal;
}

int BackupDialogState::preferredDrive(int kind) const {
    return preferred_[std::clamp(kind, 1, 3) - 1];
}

int BackupDialogState::sourceForDefaultKind() const {
    // When dated copies exist, the restore page starts on the newest one, at position 3, since
    // LISTCOPIES lists newest first.
    if (sources_.size() > 2)
        return 3;
    return prefs_.nKind == kFloppy || prefs_.nKind == kRemovable ? prefs_.nKind : 1;
}

// Opening and "&Gravar" alike: the preferences decide the drives, the kind and the source.
void BackupDialogState::applyPreferredDrives() {
    preferred_ = {prefs_.nFloppy, prefs_.nRemovable, 1};
    backupState().cDisquete = floppyLetter(prefs_.nFloppy);
    // The kind is chosen before the source, and both take their drive positions from preferred_,
    // so preferred_ must be filled first.
    chooseBackupKind(prefs_.nKind);
    chooseRestoreSource(sourceForDefaultKind());
}

void BackupDialogState::chooseBackupKind(int kind) {
    backupKind_ = std::clamp(kind, 1, 3);
    backupDrive_ = withinList(preferredDrive(backupKind_), backupDrives().size());
}

void BackupDialogState::chooseBackupDrive(int position) {
    backupDrive_ = withinList(position, backupDrives().size());
}

std::string BackupDialogState::backupDriveLetter() const {
    return at(backupDrives(), backupDrive_);
}

void BackupDialogState::chooseRestoreSource(int source) {
    restoreSource_ = withinList(source, sources_.size());
    // The drive follows the kind of the new source, so picking a dated copy moves the drive to the
    // local list's only position.
    restoreDrive_ = withinList(preferredDrive(kindOfSource(restoreSource_)), restoreDrives().size());
}

void BackupDialogState::chooseRestoreDrive(int position) {
    restoreDrive_ = withinList(position, restoreDrives().size());
}

std::string BackupDialogState::restoreDriveLetter() const {
    return at(restoreDrives(), restoreDrive_);
}

std::string BackupDialogState::restoreSourceLabel() const {
    return at(sources_, restoreSource_);
}

void BackupDialogState::GRAVAR() {
    sounds().playWave("SD_FimOk", false);
    // The preferences page stores positions without checking them, so they are clamped here before
    // being saved and applied.
    prefs_.nKind = std::clamp(prefs_.nKind, 1, 3);
    prefs_.nFloppy = withinList(prefs_.nFloppy, 2);
    prefs_.nRemovable = withinList(prefs_.nRemovable, drives_.size());
    SAVEPREFS(prefs_.nKind, prefs_.nFloppy, prefs_.nRemovable);
    // Reapplying resets both pages' kind, source and drive to the saved preferences, discarding
    // choices made on those pages.
    applyPreferredDrives();
}

std::array<bool, 3> BackupDialogState::enabledPages() const {
    // During a run only that run's page can be chosen; endRun does not reset running_, so this
    // holds after the run until the dialog closes.
    switch (running_) {
    case DialogRun::Backup:
        return {true, false, false};
    case DialogRun::Restore:
        return {false, true, false};
    case DialogRun::None:
        break;
    }
    return {true, args_.restoreAllowed, true};
}

bool BackupDialogState::pageButtonsEnabled(int page) const {
    // closingAllowed_ turns false in startRun and true again in endRun or SAIR.
    return page == kPrefsPage || closingAllowed_;
}

bool BackupDialogState::pageListsEnabled(int page) const {
    return page == kPrefsPage || running_ == DialogRun::None;
}

void BackupDialogState::startRun(DialogRun run) {
    running_ = run;
    closingAllowed_ = false;
}

void BackupDialogState::endRun() {
    closingAllowed_ = true;
}

void BackupDialogState::runBackup(Meter& oMeter1, Meter& oMeter2, Meter& oMeter3, Label& oName1,
                                  const std::function<void()>& locked) {
    startRun(DialogRun::Backup);
    // locked runs after the state is marked running, so the dialog it redraws already shows the
    // run's page and controls as locked.
    if (locked)
        locked();
    lastRun_ = RUNBACKUP(backupKind_, backupDriveLetter(), prefs_.nLevel, oMeter1, oMeter2, oMeter3, oName1);
    endRun();
}

bool BackupDialogState::runRestore(Meter& oMeter4, Meter& oMeter5, Meter& oMeter6, Label& oName2,
                                   const std::function<void()>& locked) {
    bool confirmed = false;
    // RUNRESTORE calls the callback only once the user has confirmed; only then is the dialog
    // marked as restoring and locked.
    lastRun_ =
        RUNRESTORE(restoreSource_, restoreSourceLabel(), restoreDriveLetter(), args_.backupFolder,
                   args_.dataFolder.value_or(shared().cUserDir), oMeter4, oMeter5, oMeter6, oName2, [&] {
                       confirmed = true;
                       startRun(DialogRun::Restore);
                       if (locked)
                           locked();
                   });
    // Not confirmed: the dialog was never locked.
    if (confirmed)
        endRun();
    return confirmed;
}

void BackupDialogState::SAIR() {
    result_ = false;
    closingAllowed_ = true;
}

void BackupDialogState::shown() {
    if (helpTopic)
        helpTopic("Seguranças");
    SYSWAIT(0.1);
    SYSREFRESH();
}

std::string BackupDialogState::defaultButton(int page, bool xpLook) {
    switch (page) {
    case kBackupPage:
        return "Copia&r";
    case kRestorePage:
        return "&Sair";
    default:
        return xpLook ? "&Sair" : "&Gravar";
    }
}

namespace {

// The dated copy the dialog's backup wrote ("20261213.ZIP"); "" when it wrote none.
std::string copyJustMade(const BackupDialogState& state) {
    // Only a backup that reported kArchiveMade wrote a copy. The name is taken after the last
    // backslash; with none, npos + 1 wraps to 0 and the whole string is kept.
    if (state.running() != DialogRun::Backup || state.lastRun().code != kArchiveMade)
        return {};
    const std::string& made = backupState().cZipFile;
    return made.substr(made.find_last_of('\\') + 1);
}

// What the dialog's run came to, in the backup folder's status record: the backup or the
// restore, and the off-site copy when the backup went on to make one.
void recordInStatus(const std::string& backupFolder, const BackupDialogState& state) {
    const RunOutcome& run = state.lastRun();
    const auto folder = os::toHostPath(backupFolder);
    // Nothing is recorded without a host folder or a run, or when the run had nothing to do or the
    // user declined it.
    if (!folder || state.running() == DialogRun::None || run.status == RunStatus::NothingToDo ||
        run.status == RunStatus::Declined)
        return;
    const std::string why = run.detail.empty() ? run.message : run.detail;
    if (state.running() == DialogRun::Restore) {
        recordRun(*folder, RunKind::Restore,
                  runNow(run.done(), run.code, run.done() ? "Reposição feita" : why));
        return;
    }
    // A backup whose off-site copy failed made its local copy all the same.
    const bool offsiteFailed = run.stage == "offsite copy" && !run.done();
    const std::string made = copyJustMade(state);
    recordRun(*folder, RunKind::Backup,
              runNow(run.done() || offsiteFailed, run.code, made.empty() ? why : "Copia " + made + " feita"));
    const std::optional<OffsiteJob>& offsite = offsiteJob();
    // The off-site record is written only when an off-site job exists and the run reached it
    // (done, or failed at that stage), and it stores the remote too.
    if (offsite && (run.done() || offsiteFailed))
        recordRun(*folder, RunKind::Offsite,
                  runNow(!offsiteFailed, run.code,
                         offsiteFailed ? why : "Copias enviadas para " + offsite->settings.remote),
                  [&](StatusRecord& s) { s.offsiteRemote = offsite->settings.remote; });
}

} // namespace

bool runSegurancas(SegurancasArgs args, const SegurancasHooks& hooks) {
    if (!args.dataFolder)
        args.dataFolder = shared().cUserDir;
    openBackupState(args.backupFolder, backupState().cBakFile);
    MAKEZIPLIST(*args.dataFolder, args.mask, args.includeSubfolders);

    // The data folder must be ours alone before anything is shown: no table of this
    // program may stay open, and no other station may be working in it.
    if (hooks.closeAllTables)
        hooks.closeAllTables();
    // A refusal returns before the state, the dialog, pruning or STARTNETCONTROL, so nothing is
    // shown or recorded.
    if (hooks.STARTNETEXCLUSIVE && !hooks.STARTNETEXCLUSIVE())
        return false;

    if (hooks.baseName)
        backupState().cBakFile = hooks.baseName();
    std::vector<std::string> copies = LISTCOPIES(args.backupFolder);
    // These preferences, read before the dialog opens, also set how many copies pruning keeps;
    // &Gravar never changes nCopies.
    const BackupPrefs prefs = READPREFS();
    const auto drive = os::currentDrive();
    BackupDialogState state(args, prefs, ADRIVES(), drive ? std::string(1, *drive) : std::string(),
                            std::move(copies));
    state.helpTopic = hooks.helpTopic;
    state.copiesState = copiesStatus(args.backupFolder);
    if (hooks.showDialog)
        hooks.showDialog(state);

    recordInStatus(args.backupFolder, state);
    PRUNECOPIES(args.backupFolder, prefs.nCopies, copyJustMade(state));
    if (hooks.helpTopic)
        hooks.helpTopic("Apresentação");
    SYSREFRESH();
    if (hooks.STARTNETCONTROL)
        hooks.STARTNETCONTROL();
    return state.result();
}

} // namespace dyx
