// The backup dialog's rules without its widgets: where its lists start, what the kind
// and source lists offer, what "&Gravar" changes, how a run locks it, and the order in
// which opening and closing touch the station, the history and the help topic.
#include "backup/backup_run.h"
#include "backup/dialog_state.h"
#include "backup/status_record.h"
#include "core/cp1252.h"
#include "support/profile.h"
#include "support/shared_settings.h"
#include "tests/backup/backup_test_util.h"
#include "tests/common/fake_clock.h"
#include "tests/common/sandbox.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace dyx;
using test::readFile;
using Strings = std::vector<std::string>;

namespace {

// The drives of the sandbox in list order; positions into this list are one-based.
const Strings kDrives{"A", "C", "E"};
// Newest first, as the dialog expects them.
const Strings kTwoCopies{"Copia em 2026/12/10", "Copia em 2026/12/01"};

// Builds the three preferences, each as a one-based position: the default kind, the floppy drive
// and the removable drive.
BackupPrefs prefs(int kind, int floppy, int removable) {
    BackupPrefs p;
    p.nKind = kind;
    p.nFloppy = floppy;
    p.nRemovable = removable;
    return p;
}

class DialogState : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(box.work() / "Baks");
        box.write(box.work() / "Dbfs/FIRM.DBF", "firm table");
        box.write(box.work() / "Dbfs/Dyx_Ctr.Net", "station file");
        INI_SET("DyxWin.ini");
        shared().cUserDir = "Dbfs";
        // Prepares the shared backup state for folder Baks and base name DyxWin, and the file list
        // under Dbfs, before any dialog state is built.
        openBackupState("Baks", "DyxWin");
        MAKEZIPLIST("Dbfs", "*.*", true);
    }
    // Every state uses the Baks folder with subfolders, the sandbox drives and C as the current
    // drive.
    BackupDialogState make(const BackupPrefs& p, const Strings& copies = {}, SegurancasArgs args = {}) const {
        args.backupFolder = "Baks";
        args.includeSubfolders = true;
        return BackupDialogState(args, p, kDrives, "C", copies);
    }
    // The settings file is stored in cp1252, so it is converted before comparing keys that carry
    // accents.
    std::string ini() const { return cp1252ToUtf8(readFile(box.work() / "DyxWin.ini")); }

    test::Sandbox box;         // drives A, C and E; the program runs in C:\DYX
    test::FakeClock fakeClock; // 13/12/2026
    test::ScriptedKit kit;
    test::RecordingMeter m1, m2, m3;
    test::RecordingLabel name;
};

} // namespace

TEST_F(DialogState, OpeningPositions) {
    struct Case {
        const char* what;
        BackupPrefs prefs;
        Strings copies;
        int kind;
        std::string backupLetter;
        int source;
        std::string restoreLabel, restoreLetter, cDisquete;
    };
    // Kind 3 is the local disk on C, kind 2 a removable drive at the removable position (3 gives
    // E), kind 1 floppies at the floppy position (2 gives B); with dated copies the source is
    // position 3, the newest copy, on the current drive.
    const Case cases[] = {
        {"local by default, no copies: floppies, drive A",
         prefs(3, 1, 4),
         {},
         3,
         "C",
         1,
         "Unidade de disquetes",
         "A",
         "A"},
        {"floppy B preferred, no copies", prefs(3, 2, 4), {}, 3, "C", 1, "Unidade de disquetes", "B", "B"},
        {"removable by default, no copies", prefs(2, 1, 3), {}, 2, "E", 2, "Disco amovivel", "E", "A"},
        {"floppies by default, no copies", prefs(1, 2, 1), {}, 1, "B", 1, "Unidade de disquetes", "B", "B"},
        {"dated copies: the newest, on the current drive", prefs(1, 1, 3), kTwoCopies, 1, "A", 3,
         "Copia em 2026/12/10", "C", "A"},
        {"dated copies win over a removable default", prefs(2, 1, 3), kTwoCopies, 2, "E", 3,
         "Copia em 2026/12/10", "C", "A"},
        {"out of range: the nearest positions",
         prefs(7, 5, 40),
         {},
         3,
         "C",
         1,
         "Unidade de disquetes",
         "B",
         "B"},
        {"zero everywhere: the first positions",
         prefs(0, 0, 0),
         {},
         1,
         "A",
         1,
         "Unidade de disquetes",
         "A",
         "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Reset before each case, so the check below proves that building the state set the floppy
        // drive letter.
        backupState().cDisquete = "?";
        const BackupDialogState s = make(c.prefs, c.copies);
        EXPECT_EQ(s.backupKind(), c.kind);
        EXPECT_EQ(s.backupDriveLetter(), c.backupLetter);
        EXPECT_EQ(s.restoreSource(), c.source);
        EXPECT_EQ(s.restoreSourceLabel(), c.restoreLabel);
        EXPECT_EQ(s.restoreDriveLetter(), c.restoreLetter);
        EXPECT_EQ(backupState().cDisquete, c.cDisquete);
        // A state that has not run anything reports true and allows closing.
        EXPECT_TRUE(s.result());
        EXPECT_TRUE(s.closingAllowed());
    }
}

TEST_F(DialogState, ListsFollowTheKindAndTheSource) {
    BackupDialogState s = make(prefs(3, 2, 3), kTwoCopies);
    // Two fixed sources, floppies and removable, come first, followed by each dated copy.
    EXPECT_EQ(s.sourceList(), (Strings{"Unidade de disquetes", "Disco amovivel", "Copia em 2026/12/10",
                                       "Copia em 2026/12/01"}));
    EXPECT_EQ(s.filesText(), "Dbfs\\*.* /S");

    struct Step {
        int kind;
        Strings drives;
        std::string letter;
    };
    // Each kind gives its own drive list: floppies A and B at floppy position 2, all drives at
    // removable position 3, and C alone for the local disk.
    for (const Step& step : {Step{1, {"A", "B"}, "B"}, Step{2, kDrives, "E"}, Step{3, {"C"}, "C"}}) {
        s.chooseBackupKind(step.kind);
        EXPECT_EQ(s.backupDrives(), step.drives) << step.kind;
        EXPECT_EQ(s.backupDriveLetter(), step.letter) << step.kind;
    }
    s.chooseBackupKind(2);
    // Drive positions are one-based, so 1 is A on the removable list.
    s.chooseBackupDrive(1);
    EXPECT_EQ(s.backupDriveLetter(), "A");
    s.chooseBackupDrive(9);
    EXPECT_EQ(s.backupDriveLetter(), "E") << "a position past the list takes its last drive";

    struct SourceStep {
        int source;
        Strings drives;
        std::string letter;
    };
    // Sources 1 and 2 use the floppy and removable drives; any dated copy, 3 or 4, is read from
    // the current drive only.
    for (const SourceStep& step : {SourceStep{1, {"A", "B"}, "B"}, SourceStep{2, kDrives, "E"},
                                   SourceStep{4, {"C"}, "C"}, SourceStep{3, {"C"}, "C"}}) {
        s.chooseRestoreSource(step.source);
        EXPECT_EQ(s.restoreDrives(), step.drives) << step.source;
        EXPECT_EQ(s.restoreDriveLetter(), step.letter) << step.source;
    }
    // Going back to source 3 shows the newest copy's label again.
    EXPECT_EQ(s.restoreSourceLabel(), "Copia em 2026/12/10");
}

TEST_F(DialogState, GravarSavesThreePreferencesAndAppliesThem) {
    // READPREFS on a fresh file writes every key with its default, so the later comparison can
    // find each line.
    const BackupPrefs read = READPREFS(); // a fresh file: all six keys with their defaults
    const std::string before = ini();
    BackupDialogState s = make(read);
    ASSERT_EQ(s.backupKind(), 3);
    s.chooseBackupKind(2);
    s.chooseRestoreSource(2);

    s.choosePrefKind(1);
    s.choosePrefFloppy(2);
    s.choosePrefRemovable(3);
    // Choosing preferences alone writes nothing and leaves the floppy letter at A.
    EXPECT_EQ(ini(), before) << "only \"&Gravar\" writes";
    EXPECT_EQ(backupState().cDisquete, "A");
    s.GRAVAR();

    std::string expected = before;
    // Edits the expected text in place, for instance "Operação por defeito.........=3" becomes
    // "=1"; it fails when the key with that value and line end is missing.
    const auto set = [&](const std::string& key, const std::string& from, const std::string& to) {
        const auto at = expected.find(key + "=" + from + "\r\n");
        ASSERT_NE(at, std::string::npos) << key;
        expected.replace(at, key.size() + 1 + from.size(), key + "=" + to);
    };
    set("Operação por defeito.........", "3", "1");
    set("Unidade de disquetes.........", "1", "2");
    set("Unidade amovivel.............", "4", "3");
    EXPECT_EQ(ini(), expected);

    // Saving applies the new preferences: kind 1 gives floppies on B, and the restore source
    // returns to floppies even though removable had been chosen.
    EXPECT_EQ(s.backupKind(), 1);
    EXPECT_EQ(s.backupDrives(), (Strings{"A", "B"}));
    EXPECT_EQ(s.backupDriveLetter(), "B");
    EXPECT_EQ(s.restoreSource(), 1);
    EXPECT_EQ(s.restoreDriveLetter(), "B");
    EXPECT_EQ(backupState().cDisquete, "B");
    // A successful save plays a single wave, the good-end sound.
    ASSERT_EQ(kit.eventsOf("wave").size(), 1u);
    EXPECT_EQ(kit.eventsOf("wave")[0].text, "SD_FimOk");
}

TEST_F(DialogState, GravarKeepsTheNewestCopyAsSource) {
    BackupDialogState s = make(prefs(3, 1, 4), kTwoCopies);
    s.chooseRestoreSource(1);
    s.choosePrefKind(2);
    s.GRAVAR();
    EXPECT_EQ(s.backupKind(), 2);
    EXPECT_EQ(s.backupDriveLetter(), "E") << "removable position 4 is past the three drives";
    // With dated copies, saving puts the restore source back on the newest copy, not on the
    // floppies chosen before.
    EXPECT_EQ(s.restoreSource(), 3);
    EXPECT_EQ(s.restoreDriveLetter(), "C");
}

TEST_F(DialogState, PagesAndButtonsByRun) {
    SegurancasArgs noRestore;
    noRestore.restoreAllowed = false;
    // All pages are open unless restore is not allowed, which closes page 2.
    EXPECT_EQ(make(prefs(3, 1, 4)).enabledPages(), (std::array<bool, 3>{true, true, true}));
    BackupDialogState s = make(prefs(3, 1, 4), {}, noRestore);
    EXPECT_EQ(s.enabledPages(), (std::array<bool, 3>{true, false, true}));

    // During the run the dialog is locked; the lock is seen from inside the run.
    bool sawLock = false;
    // The callback runs inside the run, so the lock can be seen while it holds.
    s.runBackup(m1, m2, m3, name, [&] {
        sawLock = true;
        EXPECT_EQ(s.running(), DialogRun::Backup);
        EXPECT_FALSE(s.closingAllowed());
        EXPECT_EQ(s.enabledPages(), (std::array<bool, 3>{true, false, false}));
        EXPECT_FALSE(s.pageButtonsEnabled(kBackupPage));
        EXPECT_FALSE(s.pageButtonsEnabled(kRestorePage));
        EXPECT_TRUE(s.pageButtonsEnabled(kPrefsPage));
        EXPECT_FALSE(s.pageListsEnabled(kBackupPage));
        EXPECT_TRUE(fs::exists(box.work() / "Baks") && !fs::exists(box.work() / "Baks/20261213.ZIP"))
            << "locked before the archive is written";
    });
    EXPECT_TRUE(sawLock);
    // After the run the lock is gone, the result is true and the backup result records the
    // archive.
    EXPECT_TRUE(s.closingAllowed());
    EXPECT_TRUE(s.result());
    EXPECT_TRUE(fs::exists(box.work() / "Baks/20261213.ZIP"));
    EXPECT_EQ(backupState().nBackupResult, kArchiveMade);
    EXPECT_EQ(name.last(), "*** TERMINADO ***");
    EXPECT_EQ(m2.last(), 100);
}

TEST_F(DialogState, RestoreDeclinedLeavesEverythingAsItWas) {
    BackupDialogState s = make(prefs(3, 1, 4), kTwoCopies);
    kit.answer(false);
    bool locked = false;
    // A declined restore returns false before the lock: the callback is never called and no meter
    // or label is written.
    EXPECT_FALSE(s.runRestore(m1, m2, m3, name, [&] { locked = true; }));
    EXPECT_FALSE(locked);
    EXPECT_EQ(s.running(), DialogRun::None);
    EXPECT_TRUE(s.closingAllowed());
    EXPECT_EQ(s.enabledPages(), (std::array<bool, 3>{true, true, true}));
    EXPECT_TRUE(m1.values.empty() && m2.values.empty() && m3.values.empty() && name.texts.empty());
    // The refusal costs a single beep.
    EXPECT_EQ(kit.eventsOf("beep").size(), 1u);
}

TEST_F(DialogState, RestoreConfirmedLocksItsOwnPage) {
    test::writeRawArchive(box.work() / "Baks/20261210.ZIP", {{"Dbfs/FIRM.DBF", "older firm table"}});
    BackupDialogState s = make(prefs(3, 1, 4), kTwoCopies);
    kit.answer(true);
    std::array<bool, 3> pagesDuring{};
    EXPECT_TRUE(s.runRestore(m1, m2, m3, name, [&] {
        pagesDuring = s.enabledPages();
        EXPECT_FALSE(s.closingAllowed());
        EXPECT_FALSE(s.pageListsEnabled(kRestorePage));
    }));
    // During a restore only the restore page stays open.
    EXPECT_EQ(pagesDuring, (std::array<bool, 3>{false, true, false}));
    EXPECT_TRUE(s.closingAllowed());
    // The table is replaced by the one in the 2026-12-10 archive.
    EXPECT_EQ(readFile(box.work() / "Dbfs/FIRM.DBF"), "older firm table");
}

TEST_F(DialogState, SairAndDefaultButtons) {
    BackupDialogState s = make(prefs(3, 1, 4));
    // Leaving without a run makes the result false and still allows closing.
    s.SAIR();
    EXPECT_FALSE(s.result());
    EXPECT_TRUE(s.closingAllowed());

    const std::tuple<int, bool, std::string> cases[] = {
        {1, false, "Copia&r"}, {2, false, "&Sair"}, {3, false, "&Gravar"},
        {1, true, "Copia&r"},  {2, true, "&Sair"},  {3, true, "&Sair"},
    };
    for (const auto& [page, xp, name] : cases)
        EXPECT_EQ(BackupDialogState::defaultButton(page, xp), name) << page << " xp " << xp;
}

// -- Opening and closing, with the rest of the program stood in by hooks that log.

class DialogSequence : public DialogState {
protected:
    // Each hook logs its call, so a test can check the order; the exclusive request returns
    // exactly what the test passed in.
    SegurancasHooks hooks(bool exclusiveGranted, std::function<void(BackupDialogState&)> dialog = {}) {
        SegurancasHooks h;
        h.closeAllTables = [this] { log.push_back("close tables"); };
        h.STARTNETEXCLUSIVE = [this, exclusiveGranted] {
            log.push_back("exclusive");
            return exclusiveGranted;
        };
        // Logs how many dated copies remain when the station registers again, which shows whether
        // pruning came first.
        h.STARTNETCONTROL = [this] { log.push_back("shared, " + std::to_string(copiesLeft()) + " copies"); };
        h.helpTopic = [this](const std::string& topic) { log.push_back("help " + topic); };
        h.baseName = [] { return std::string("DYXWIN"); };
        // Marks the state as shown before the test's action runs, as the real dialog would.
        h.showDialog = [this, dialog](BackupDialogState& s) {
            log.push_back("dialog");
            s.shown();
            if (dialog)
                dialog(s);
        };
        return h;
    }
    int copiesLeft() const {
        int n = 0;
        // Counts only names that start with '2', the dated copies.
        for (const auto& e : fs::directory_iterator(box.work() / "Baks"))
            n += e.path().filename().string().front() == '2';
        return n;
    }
    void sevenCopies() const {
        // Seven copies dated 2026-12-01 to 2026-12-07.
        for (int day = 1; day <= 7; ++day)
            box.write(box.work() / "Baks" / ("2026120" + std::to_string(day) + ".ZIP"), "old");
    }
    Strings log;
};

TEST_F(DialogSequence, RefusedExclusiveShowsNothingAndTouchesNothing) {
    sevenCopies();
    backupState().nBackupResult = kArchiveMade;
    // With the exclusive request refused, only tables are closed: no dialog, no help topic, no
    // registering again and no pruning.
    EXPECT_FALSE(runSegurancas({"Baks", std::nullopt}, hooks(false)));
    EXPECT_EQ(log, (Strings{"close tables", "exclusive"}));
    EXPECT_EQ(copiesLeft(), 7);
    // The stale backup result is cleared even though nothing else ran.
    EXPECT_EQ(backupState().nBackupResult, kNoResult);
}

TEST_F(DialogSequence, OpensUsesAndClosesInOrder) {
    sevenCopies();
    backupState().nBackupResult = kArchiveMade;
    int sources = 0;
    EXPECT_FALSE(runSegurancas({"Baks", std::nullopt, "*.*", true}, hooks(true, [&](BackupDialogState& s) {
                                   sources = static_cast<int>(s.sourceList().size());
                                   // By the time the dialog shows, the archive name is set for
                                   // today and the earlier backup result is cleared.
                                   EXPECT_EQ(backupState().cZipFile, "Baks\\20261213.ZIP");
                                   EXPECT_EQ(backupState().cFiles, "Dbfs\\*.*");
                                   EXPECT_EQ(backupState().nBackupResult, kNoResult);
                                   s.SAIR();
                               })));
    // The help topics are set after the dialog closes, and the copies are pruned before the
    // station registers shared again.
    EXPECT_EQ(log, (Strings{"close tables", "exclusive", "dialog", "help Seguranças", "help Apresentação",
                            "shared, 5 copies"}));
    // The two fixed sources plus the seven dated copies.
    EXPECT_EQ(sources, 2 + 7);
}

// A setting of no copies at all (or a slip that reads as none) never costs the office the
// copy just made and announced; the run is in the backup folder's status record.
TEST_F(DialogSequence, NoCopiesToKeepStillKeepsTheOneJustMadeAndTheRecordHasTheRun) {
    for (const char* setting : {"0", "nenhuma"}) {
        // Clears the loaded settings and writes a file holding only the copies setting, so nothing
        // else is read.
        INI_CLEAR();
        box.write(
            box.work() / "DyxWin.ini",
            utf8ToCp1252(std::string("[Seguranças]\r\nTotal de copias locais.......=") + setting + "\r\n"));
        fs::remove_all(box.work() / "Baks");
        fs::create_directories(box.work() / "Baks");
        sevenCopies();
        EXPECT_TRUE(runSegurancas({"Baks", std::nullopt, "*.*", true}, hooks(true, [&](BackupDialogState& s) {
                                      s.runBackup(m1, m2, m3, name, {});
                                  })));
        EXPECT_TRUE(fs::exists(box.work() / "Baks/20261213.ZIP")) << setting;
        // With "0" only today's copy remains; with "nenhuma" five remain, the same count the other
        // runs here leave.
        EXPECT_EQ(copiesLeft(), std::string(setting) == "0" ? 1 : 5) << setting;
        const StatusRecord record = readStatus(box.work() / "Baks");
        ASSERT_TRUE(record.backup) << setting;
        EXPECT_TRUE(record.backup->good);
        EXPECT_EQ(record.backup->message, "Copia 20261213.ZIP feita");
        EXPECT_EQ(record.newestLocal, "20261213.ZIP");
    }
}

TEST_F(DialogSequence, ABackupRunClosesWithTrueAndIsPrunedWithTheRest) {
    sevenCopies();
    EXPECT_TRUE(runSegurancas({"Baks", std::nullopt, "*.*", true},
                              hooks(true, [&](BackupDialogState& s) { s.runBackup(m1, m2, m3, name, {}); })));
    // Seven older copies plus today's make eight; pruning to five removes 01, 02 and 03 and keeps
    // 04 through 07 with today's.
    EXPECT_TRUE(fs::exists(box.work() / "Baks/20261213.ZIP")) << "the newest copy survives";
    EXPECT_FALSE(fs::exists(box.work() / "Baks/20261203.ZIP"));
    EXPECT_TRUE(fs::exists(box.work() / "Baks/20261204.ZIP"));
    EXPECT_EQ(log.back(), "shared, 5 copies");
}
