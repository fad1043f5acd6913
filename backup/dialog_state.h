#pragma once

#include "backup/backup_state.h"
#include "backup/history.h"
#include "backup/run.h"
#include "backup/status_record.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dyx {

// The backup and restore dialog without its widgets: what each page shows and may do,
// which positions its lists start on, what "&Gravar" changes, and the order in which
// opening and closing the dialog touch the world. The widgets only bind to it.

/// The arguments of SEGURANCAS, each with the value a call without it gets.
struct SegurancasArgs {
    std::string backupFolder = "Backups";
    std::optional<std::string> dataFolder; ///< none: the shared cUserDir
    std::string mask = "*.*";
    bool includeSubfolders = false;
    bool restoreAllowed = true;
};

/// The pages of the dialog's folder, from 1.
enum DialogPage { kBackupPage = 1, kRestorePage = 2, kPrefsPage = 3 };

/// What the dialog is doing: a run locks it until the run is over.
enum class DialogRun { None, Backup, Restore };

/// The labels of the medium kinds, in the order of the kind lists.
const std::vector<std::string>& mediumKindLabels();

/// The floppy drive letter of a floppy position: 1 "A", 2 "B".
std::string floppyLetter(int position);

class BackupDialogState {
public:
    /// `drives`: the existing drive letters (ADRIVES); `currentDrive`: the drive the
    /// program runs on; `datedCopies`: the labels of LISTCOPIES, newest first.
    BackupDialogState(SegurancasArgs args, const BackupPrefs& prefs, std::vector<std::string> drives,
                      std::string currentDrive, std::vector<std::string> datedCopies);

    const SegurancasArgs& args() const { return args_; }
    /// The data folder, "\" and the mask, with " /S" when subfolders are included.
    std::string filesText() const;

    // -- Backup page.
    int backupKind() const { return backupKind_; }
    int backupDrive() const { return backupDrive_; }
    /// Changing the kind offers that kind's drives, starting on its preferred one.
    void chooseBackupKind(int kind);
    void chooseBackupDrive(int position);
    std::vector<std::string> backupDrives() const { return driveList(backupKind_); }
    /// The letter at the backup drive position ("" when the list has none).
    std::string backupDriveLetter() const;

    // -- Restore page.
    const std::vector<std::string>& sourceList() const { return sources_; }
    int restoreSource() const { return restoreSource_; }
    int restoreDrive() const { return restoreDrive_; }
    /// Changing the source offers the drives of its kind, starting on the preferred one.
    void chooseRestoreSource(int source);
    void chooseRestoreDrive(int position);
    std::vector<std::string> restoreDrives() const { return driveList(kindOfSource(restoreSource_)); }
    std::string restoreDriveLetter() const;
    std::string restoreSourceLabel() const;

    // -- Preferences page: the three values it edits, saved only by "&Gravar".
    const BackupPrefs& prefs() const { return prefs_; }
    void choosePrefKind(int kind) { prefs_.nKind = kind; }
    void choosePrefFloppy(int position) { prefs_.nFloppy = position; }
    void choosePrefRemovable(int position) { prefs_.nRemovable = position; }
    /// "&Gravar": saves the three preferences and applies them at once; the backup page
    /// is the one to show afterwards.
    void GRAVAR();

    /// The drives of a medium kind: "A" and "B"; every existing drive; the current one.
    std::vector<std::string> driveList(int kind) const;
    /// The kind of a restore source: 1 floppies, 2 removable disk, 3 every dated copy.
    static int kindOfSource(int source);
    /// The preferred drive position of a kind.
    int preferredDrive(int kind) const;

    // -- Running and closing.
    DialogRun running() const { return running_; }
    bool closingAllowed() const { return closingAllowed_; }
    bool result() const { return result_; }
    /// Which tabs of the folder can be chosen: during a run only the page of the run.
    std::array<bool, 3> enabledPages() const;
    /// The "&Sair" button and the run button of a page; on the preferences page always.
    bool pageButtonsEnabled(int page) const;
    /// The lists of the backup and restore pages are locked too while a run is under way:
    /// a choice made then would not change the run.
    bool pageListsEnabled(int page) const;

    /// "Copia&r": locks the dialog (`locked` then redraws it), makes the backup on the
    /// chosen medium and unlocks it; the dialog closes afterwards.
    void runBackup(Meter& oMeter1, Meter& oMeter2, Meter& oMeter3, Label& oName1,
                   const std::function<void()>& locked);
    /// "R&epor": after the user has confirmed, locks the dialog and restores; false when
    /// the user declined, which leaves the dialog open and as it was.
    bool runRestore(Meter& oMeter4, Meter& oMeter5, Meter& oMeter6, Label& oName2,
                    const std::function<void()>& locked);
    /// What the last backup or restore run came to (a restore the user did not confirm is
    /// Declined and leaves the code as it was).
    const RunOutcome& lastRun() const { return lastRun_; }
    /// "&Sair": the dialog closes with the result false.
    void SAIR();

    /// The state of the office's copies when the dialog opened, for its status line.
    StatusReport copiesState;

    /// Once the dialog shows: its help topic, then a short pause for the screen to settle.
    void shown();
    std::function<void(const std::string&)> helpTopic;

    /// The names of the default buttons of each page, by look.
    static std::string defaultButton(int page, bool xpLook);

private:
    int sourceForDefaultKind() const;
    void applyPreferredDrives();
    void startRun(DialogRun run);
    void endRun();

    SegurancasArgs args_;
    BackupPrefs prefs_;
    std::vector<std::string> drives_;
    std::string currentDrive_;
    std::vector<std::string> sources_;
    std::array<int, 3> preferred_{1, 1, 1};
    int backupKind_ = kLocal;
    int backupDrive_ = 1;
    int restoreSource_ = 1;
    int restoreDrive_ = 1;
    DialogRun running_ = DialogRun::None;
    RunOutcome lastRun_;
    bool closingAllowed_ = true;
    bool result_ = true;
};

/// What opening and closing the dialog needs from the rest of the program.
struct SegurancasHooks {
    std::function<void()> closeAllTables;
    /// Takes the station for this process alone; false when the user gave up.
    std::function<bool()> STARTNETEXCLUSIVE;
    /// Registers the station again for shared use.
    std::function<void()> STARTNETCONTROL;
    /// Sets the help topic of the application object.
    std::function<void(const std::string&)> helpTopic;
    /// Upper-cases the application object's backup base name and gives it (the media
    /// files are named after it).
    std::function<std::string()> baseName;
    /// Shows the dialog over the state and returns once it has closed.
    std::function<void(BackupDialogState&)> showDialog;
};

/// The backup and restore dialog from start to end: the packing list, exclusive use of
/// the data, the dialog, then pruning the dated copies and giving the station back.
/// False without any window when exclusive use is refused; false after "&Sair"; true
/// otherwise.
bool runSegurancas(SegurancasArgs args, const SegurancasHooks& hooks);

} // namespace dyx
