// The backup dialog's widgets over the real runs, the real station control and the real
// settings file, with the scripted kit answering the questions. The kit lets window
// messages run on every refresh, as the window kit does, so that a test can act on the
// dialog while a run is under way.
#include "app/station_control.h"
#include "app/tapp.h"
#include "backup/dialog/backup_dialog.h"
#include "backup/dialog/dialog_controls.h"
#include "backup/dialog/segurancas.h"
#include "backup/dialog_state.h"
#include "backup/status_record.h"
#include "errors/error_sys.h"
#include "os/win_path.h"
#include "support/profile.h"
#include "support/shared_settings.h"
#include "tables/dbf_file.h"
#include "tables/rdd.h"
#include "tests/backup/backup_test_util.h"
#include "tests/common/fake_clock.h"
#include "tests/common/modal_catcher.h"
#include "tests/common/sandbox.h"
#include "ui/image_button.h"
#include "ui/vfolder.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace dyx;
using namespace dyx::ui;
using Strings = std::vector<std::string>;

namespace {

// Refreshing lets the dialog's messages run, and gives the test a look inside the run.
class DialogKit : public test::ScriptedKit {
public:
    // Set by a test to look inside a run; it is called on every refresh after the pending window
    // messages have run, and it stays set across refreshes until the test clears it.
    std::function<void()> duringRefresh;
    void refresh() override {
        ScriptedKit::refresh();
        // Running the queued messages here is what lets a test click or press keys on the dialog
        // while the backup is still going on inside SEGURANCAS.
        QCoreApplication::processEvents();
        if (duringRefresh) {
            // One look at a time: what the look does may refresh again.
            auto look = std::move(duringRefresh);
            look();
            // If the look installed a new hook, that one is kept; otherwise the moved-out look is
            // put back, so it runs again on the next refresh, while a refresh nested inside the
            // look finds no hook and cannot re-enter it.
            if (!duringRefresh)
                duringRefresh = std::move(look);
        }
    }
};

// Finds the backup dialog among the visible windows by its object name; the tests expect null once
// the dialog has closed.
BackupDialog* shownDialog() {
    return test::visibleWindow<BackupDialog>(QStringLiteral("backupDialog"));
}

// Searches the whole widget tree below the dialog by object name; when nothing matches it records
// a non-fatal failure naming the control and still returns the null pointer.
template <class T> T* child(QWidget& dialog, const char* name) {
    T* w = dialog.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Another workstation that has registered: it holds the station file shared, as its
// table engine does, with a shared lock on the open-mode byte.
class OtherStation {
public:
    // The descriptor is -1 if the file cannot be opened, and then no lock is tried.
    explicit OtherStation(const fs::path& file) : fd_(::open(file.c_str(), O_RDWR)) {
        struct flock fl {};
        fl.l_type = F_RDLCK;
        fl.l_whence = SEEK_SET;
        // Only the single open-mode byte is read-locked, a shared lock that lets other shared
        // holders in but makes any exclusive lock on that byte fail.
        fl.l_start = static_cast<off_t>(tables::lockbyte::kOpenMode);
        fl.l_len = 1;
        // F_OFD_SETLK never waits, and an open-file-description lock belongs to this descriptor
        // rather than to the process, so it conflicts even with locks this same test process takes
        // through the table engine; held_ is true only if both the open and the lock succeeded.
        held_ = fd_ >= 0 && fcntl(fd_, F_OFD_SETLK, &fl) == 0;
    }
    // Closing the descriptor also drops the lock, so the other station lasts exactly as long as
    // this object.
    ~OtherStation() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool held() const { return held_; }

private:
    int fd_;
    bool held_ = false;
};

// Records whether a backup dialog was ever shown.
class ShowWatch : public QObject {
public:
    bool seen = false;
    // Installed on the application, so it sees the events of every object; it returns false so
    // each event still reaches its target.
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show && qobject_cast<BackupDialog*>(o))
            seen = true;
        return false;
    }
};

class Dialog : public ::testing::Test {
protected:
    void SetUp() override {
        // Two tables and a file in a subfolder, so the archive must take both the top folder and,
        // with the subfolder flag, SUB.
        box.write(box.work() / "Dbfs/FIRM.DBF", "firm table");
        // About 900 KiB of noise makes the copy span several refreshes, so the meters move and
        // PESSOAL.DBF shows as the current file while it is copied.
        box.write(box.work() / "Dbfs/PESSOAL.DBF", test::noise(900 * 1024));
        box.write(box.work() / "Dbfs/SUB/NOTAS.TXT", "notes");
        fs::create_directories(box.work() / "Baks");
        app.cAppName = "QuorDyx";
        app.cAppDesc = "Gestão de Pessoal QuorDyx";
        app.cBakFile = "DyxWin";
        app.cNetFile = "Dyx_Ctr.Net";
        app.cFullHlp = "C:\\DYX\\DyxWin.hlp";
        // The program reaches app through shared(); the tests read its help topic and backup name
        // after the dialog has closed.
        shared().oApp = &app;
        shared().cUserDir = "Dbfs";
        shared().lXP = false;
        shared().I_NET = true;
        INI_SET("DyxWin.ini");
        setErrorHandler(ERRORDIALOG);
        STARTNETCONTROL(); // registered, as the entry leaves the program
    }
    // Closes every work area, including the station file that SetUp registered and any area a test
    // opened.
    void TearDown() override { dbCloseAll(); }

    // Opens the dialog and acts on it once it is up and settled; gives SEGURANCAS' result.
    bool run(const std::function<void(BackupDialog&)>& act, bool restoreAllowed = true) {
        bool acted = false;
        QTimer poll;
        poll.setInterval(5);
        // SEGURANCAS does not return while the dialog is up, so this timer, fired from the
        // messages the dialog runs, is the only way the test reaches it.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            BackupDialog* d = shownDialog();
            // Waits until the dialog is shown and reports itself settled, so the act never sees
            // half-built pages.
            if (acted || !d || !d->isSettled())
                return;
            // Marked and stopped before acting: the act clicks and presses keys, which run
            // messages and could otherwise fire the timer and act a second time.
            acted = true;
            poll.stop();
            act(*d);
        });
        poll.start();
        // The Baks folder, the *.* mask with subfolders, and the restore page allowed unless the
        // test says otherwise.
        const bool result = SEGURANCAS("Baks", std::nullopt, "*.*", true, restoreAllowed);
        // Fails when the dialog never showed or never settled, since the act then never ran.
        EXPECT_TRUE(acted) << "the dialog never showed";
        return result;
    }
    // Names 20261101.ZIP up to 2026110N.ZIP from a single appended digit, so the count must stay
    // below ten; all of them are older than the copy made on the fake date.
    void olderCopies(int count) const {
        for (int day = 1; day <= count; ++day)
            box.write(box.work() / "Baks" / ("2026110" + std::to_string(day) + ".ZIP"), "old");
    }
    // Only names starting with '2', the dated copies, are kept; the status record and other files
    // in the folder are left out.
    Strings datedCopies() const {
        Strings names;
        for (const auto& [name, bytes] : test::treeOf(box.work() / "Baks"))
            if (!name.empty() && name.front() == '2')
                names.push_back(name);
        return names;
    }
    // The station file is open here, shared: another process may register, none may
    // take it for itself.
    void expectStationShared() {
        // A nonzero area number means a work area with the NET_CTR alias is still open here.
        EXPECT_NE(Select("NET_CTR"), 0);
        // Remembers the selected area so that the probe leaves the selection as it found it.
        const int before = Select();
        // The fifth argument asks for shared use: false tries to take the file exclusively, which
        // the open station file must refuse and report through NETERR.
        EXPECT_FALSE(dbUseArea(true, "", "Dbfs\\Dyx_Ctr.Net", "PROBE", false));
        EXPECT_TRUE(NETERR());
        EXPECT_TRUE(dbUseArea(true, "", "Dbfs\\Dyx_Ctr.Net", "PROBE", true));
        dbCloseArea();
        dbSelectArea(before);
    }
    // Screenshots are written only when DYX_TEST_WORK names a folder; otherwise nothing is saved
    // and nothing is checked.
    static void saveShot(QWidget& w, const QString& name) {
        const QString folder = qEnvironmentVariable("DYX_TEST_WORK");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        EXPECT_TRUE(w.grab().save(QDir(folder).filePath(name))) << name.toStdString();
    }

    test::Sandbox box;         // drives A, C and E; the program runs in C:\DYX
    test::FakeClock fakeClock; // 13/12/2026
    DialogKit kit;
    TApp app;
};

} // namespace

TEST_F(Dialog, LocalBackupWithCopiar) {
    // Six copies dated 2026-11-01 to 2026-11-06, all older than the one the run makes on
    // 2026-12-13.
    olderCopies(6);
    Strings names;
    int lastTotal = -1;
    const bool result = run([&](BackupDialog& d) {
        EXPECT_EQ(d.currentPage(), 1);
        EXPECT_EQ(child<QComboBox>(d, "backupKind")->currentText(), "Disco local");
        EXPECT_EQ(child<QComboBox>(d, "backupDrive")->currentText(), "C");
        // The user folder, the mask and /S for the subfolder flag, as passed to SEGURANCAS.
        EXPECT_EQ(child<QLabel>(d, "backupFiles")->text(), "Dbfs\\*.* /S");
        // The closing steps refresh too, after the dialog has gone.
        QPointer<QLabel> name1 = child<QLabel>(d, "oName1");
        QPointer<DialogMeter> total = child<DialogMeter>(d, "oMeter2");
        // The guarded pointers turn null once the widgets are deleted, so refreshes after the
        // dialog is gone record nothing; a name is kept only when it differs from the last one
        // recorded.
        kit.duringRefresh = [=, &names, &lastTotal] {
            if (!name1 || !total)
                return;
            if (names.empty() || names.back() != name1->text().toStdString())
                names.push_back(name1->text().toStdString());
            lastTotal = total->percent();
        };
        child<QAbstractButton>(d, "backupRun")->click();
    });
    // Cleared so later refreshes in this test run no look that captures locals of this test.
    kit.duringRefresh = nullptr;

    EXPECT_TRUE(result);
    EXPECT_EQ(shownDialog(), nullptr);
    EXPECT_TRUE(fs::is_regular_file(box.work() / "Baks/20261213.ZIP"));
    Strings entries = test::entryNames(box.work() / "Baks/20261213.ZIP");
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (Strings{"Dbfs/FIRM.DBF", "Dbfs/PESSOAL.DBF", "Dbfs/SUB/NOTAS.TXT"}));
    // Six older copies plus today's make seven; the two oldest, 01 and 02, are pruned, leaving
    // five.
    EXPECT_EQ(datedCopies(),
              (Strings{"20261103.ZIP", "20261104.ZIP", "20261105.ZIP", "20261106.ZIP", "20261213.ZIP"}));
    // After closing, the station file is registered again in shared mode.
    expectStationShared();
    EXPECT_EQ(app.cHlpTopic, "Apresentacao");
    EXPECT_EQ(app.cBakFile, "DYXWIN");
    EXPECT_EQ(lastTotal, 100);
    EXPECT_NE(std::find(names.begin(), names.end(), "Dbfs\\PESSOAL.DBF"), names.end());
    // The last name shown is the end marker, after every file name.
    EXPECT_EQ(names.back(), "*** TERMINADO ***");
}

TEST_F(Dialog, ClosingIsRefusedDuringARun) {
    struct Seen {
        bool visibleAfterEscape = false, visibleAfterClose = false, runEnabled = true, exitEnabled = true,
             kindEnabled = true;
        std::array<bool, 3> tabs{true, true, true};
    } seen;
    bool looked = false;
    const bool result = run([&](BackupDialog& d) {
        QPointer<DialogMeter> total = child<DialogMeter>(d, "oMeter2");
        // Copies the guarded pointer into the hook, so a deleted meter is seen as null rather than
        // read.
        kit.duringRefresh = [&, total] {
            // Acts only once, at the first refresh where the total meter has moved off zero, so
            // the run is surely under way.
            if (looked || !total || total->percent() == 0)
                return;
            looked = true;
            const auto beepsBefore = kit.eventsOf("beep").size();
            QTest::keyClick(&d, Qt::Key_Escape);
            seen.visibleAfterEscape = d.isVisible();
            d.close();
            seen.visibleAfterClose = d.isVisible();
            // Both the Escape key and close() are refused, each with one beep, and the dialog
            // stays visible after each.
            EXPECT_EQ(kit.eventsOf("beep").size(), beepsBefore + 2);
            seen.runEnabled = child<QAbstractButton>(d, "backupRun")->isEnabled();
            seen.exitEnabled = child<QAbstractButton>(d, "backupExit")->isEnabled();
            seen.kindEnabled = child<QComboBox>(d, "backupKind")->isEnabled();
            seen.tabs = d.tabsEnabled();
            saveShot(d, QStringLiteral("backup_dialog_running.png"));
        };
        child<QAbstractButton>(d, "backupRun")->click();
    });
    kit.duringRefresh = nullptr;

    ASSERT_TRUE(looked);
    EXPECT_TRUE(seen.visibleAfterEscape);
    EXPECT_TRUE(seen.visibleAfterClose);
    EXPECT_FALSE(seen.runEnabled);
    EXPECT_FALSE(seen.exitEnabled);
    EXPECT_FALSE(seen.kindEnabled);
    // During a backup only the backup page stays open.
    EXPECT_EQ(seen.tabs, (std::array<bool, 3>{true, false, false}));
    // Refusing to close while running does not change the outcome: once the run ends, the dialog
    // closes with true.
    EXPECT_TRUE(result) << "the run ends the dialog as usual";
    EXPECT_TRUE(fs::is_regular_file(box.work() / "Baks/20261213.ZIP"));
}

TEST_F(Dialog, RestoreAnsweredNoLeavesTheDialogAsItWas) {
    // A dated archive holding an older FIRM.DBF gives the restore list a copy, which the dialog
    // offers first.
    test::writeRawArchive(box.work() / "Baks/20261201.ZIP", {{"Dbfs/FIRM.DBF", "an older firm table"}});
    struct Snapshot {
        int page;
        QString source, drive, name2;
        std::array<int, 3> meters;
        std::array<bool, 3> tabs;
        bool runEnabled, exitEnabled, sourceEnabled;
        bool operator==(const Snapshot&) const = default;
    };
    // Captures everything on the restore page that a declined restore must leave untouched.
    const auto snapshot = [](BackupDialog& d) {
        return Snapshot{d.currentPage(),
                        child<QComboBox>(d, "restoreSource")->currentText(),
                        child<QComboBox>(d, "restoreDrive")->currentText(),
                        child<QLabel>(d, "oName2")->text(),
                        {child<DialogMeter>(d, "oMeter4")->percent(),
                         child<DialogMeter>(d, "oMeter5")->percent(),
                         child<DialogMeter>(d, "oMeter6")->percent()},
                        d.tabsEnabled(),
                        child<QAbstractButton>(d, "restoreRun")->isEnabled(),
                        child<QAbstractButton>(d, "restoreExit")->isEnabled(),
                        child<QComboBox>(d, "restoreSource")->isEnabled()};
    };
    bool stillOpen = false;
    const bool result = run([&](BackupDialog& d) {
        d.showPage(2);
        const Snapshot before = snapshot(d);
        EXPECT_EQ(before.source, "Copia em 2026/12/01");
        EXPECT_EQ(before.drive, "C");
        // The next confirmation is answered no.
        kit.answer(false);
        child<QAbstractButton>(d, "restoreRun")->click();
        stillOpen = d.isVisible();
        // The whole page, meters, labels, tabs and enabled states included, is unchanged after the
        // refusal.
        EXPECT_EQ(snapshot(d), before);
        child<QAbstractButton>(d, "restoreExit")->click();
    });
    EXPECT_TRUE(stillOpen);
    // Leaving with the exit button without a run gives false.
    EXPECT_FALSE(result) << "left with \"&Sair\"";
    EXPECT_EQ(test::readFile(box.work() / "Dbfs/FIRM.DBF"), "firm table");
    ASSERT_FALSE(kit.eventsOf("wave").empty());
    // The first sound played is the error wave, ahead of the confirmation question.
    EXPECT_EQ(kit.eventsOf("wave").front().text, "SD_Error");
    EXPECT_EQ(kit.boxes().back().caption, "CONFIRMA A REPOSIÇÃO DE COPIAS ?");
    expectStationShared();
}

TEST_F(Dialog, LookChosenByThePreference) {
    struct Case {
        bool xpPref, lXP;
        const char* shotPrefix;
    };
    // The XP preference picks the widgets; lXP only makes the dialog taller, 340 instead of 332,
    // and that case saves no screenshots.
    for (const Case& c : {Case{false, false, "backup_dialog_standard"}, Case{true, false, "backup_dialog_xp"},
                          Case{false, true, nullptr}}) {
        SCOPED_TRACE(std::string("xp look ") + (c.xpPref ? "on" : "off") + ", lXP " + (c.lXP ? "on" : "off"));
        // Written before each run, since the dialog reads the preference when it opens.
        NINI_WRITE("Seguranças", "Interface XP.................", c.xpPref ? 1 : 0);
        shared().lXP = c.lXP;
        run([&](BackupDialog& d) {
            EXPECT_EQ(d.windowTitle(), "Gestão de Pessoal QuorDyx");
            EXPECT_EQ(d.size(), QSize(412, c.lXP ? 340 : 332));
            QWidget* folder = child<QWidget>(d, "folder");
            EXPECT_EQ(folder->geometry(), QRect(6, 6, 402, 304));
            // The preference on gives the gradient TVFolder and push buttons; off gives a tab
            // widget and image buttons, at the same geometry either way.
            EXPECT_EQ(qobject_cast<TVFolder*>(folder) != nullptr, c.xpPref);
            EXPECT_EQ(qobject_cast<QTabWidget*>(folder) != nullptr, !c.xpPref);
            for (const char* name :
                 {"backupExit", "backupRun", "restoreExit", "restoreRun", "prefsExit", "prefsSave"}) {
                auto* button = child<QAbstractButton>(d, name);
                EXPECT_EQ(qobject_cast<QPushButton*>(button) != nullptr, c.xpPref) << name;
                EXPECT_EQ(qobject_cast<ImageButton*>(button) != nullptr, !c.xpPref) << name;
                EXPECT_EQ(button->size(), QSize(80, 28)) << name;
            }
            EXPECT_EQ(d.defaultButton(1)->objectName(), "backupRun");
            EXPECT_EQ(d.defaultButton(2)->objectName(), "restoreExit");
            // Only the preferences page changes its default with the look: the exit button under
            // XP, the save button otherwise.
            EXPECT_EQ(d.defaultButton(3)->objectName(), c.xpPref ? "prefsExit" : "prefsSave");
            // Bitmap names exist only on image buttons, so they are checked in the standard look
            // alone.
            if (!c.xpPref) {
                auto* repor = static_cast<ImageButton*>(child<QAbstractButton>(d, "restoreRun"));
                EXPECT_EQ(repor->bitmapName(ImageButton::Slot::Normal), "B16_Warning");
                EXPECT_EQ(repor->bitmapName(ImageButton::Slot::Pressed), "B16_Stop");
                EXPECT_EQ(repor->bitmapName(ImageButton::Slot::Disabled), "B16_Off_off");
            }
            // Every control of the pages is found by its name and heard by its caption or text;
            // only the empty current-file labels have nothing to say yet.
            for (const char* pageName : {"page1", "page2", "page3"})
                for (QWidget* w :
                     child<QWidget>(d, pageName)->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                    EXPECT_FALSE(w->objectName().isEmpty()) << w->metaObject()->className();
                    const auto* label = qobject_cast<QLabel*>(w);
                    const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                                         qobject_cast<QProgressBar*>(w) ||
                                         (label && !label->text().trimmed().isEmpty());
                    if (control) {
                        // The accessible name is built from the caption or text, so an empty one
                        // means the control cannot be heard.
                        EXPECT_FALSE(QAccessible::queryAccessibleInterface(w)
                                         ->text(QAccessible::Name)
                                         .trimmed()
                                         .isEmpty())
                            << w->objectName().toStdString();
                    }
                }
            // Each of the three pages can be shown by number, and the dialog reports that same
            // page as current.
            for (int page = 1; page <= 3; ++page) {
                d.showPage(page);
                EXPECT_EQ(d.currentPage(), page);
                if (c.shotPrefix)
                    saveShot(d, QStringLiteral("%1_page%2.png").arg(QLatin1String(c.shotPrefix)).arg(page));
            }
            // Closes without a run so the next case starts from a fresh dialog.
            d.reject();
        });
    }
}

// Under the folder, one line on the state of the copies, read from the backup folder's
// record when the dialog opens: plain when all is well, the gravest problem when not.
TEST_F(Dialog, StatusLineTellsTheStateOfTheCopies) {
    // A copy dated the fake day itself, so the line reads "hoje".
    box.write(box.work() / "Baks/20261213.ZIP", "copy");
    run([&](BackupDialog& d) {
        auto* line = child<QLabel>(d, "copiesState");
        EXPECT_EQ(line->text(), "Última copia: 2026-12-13 (hoje).");
        // The line sits below the folder and still inside the dialog.
        EXPECT_TRUE(line->geometry().bottom() < d.height());
        EXPECT_GT(line->geometry().top(), child<QWidget>(d, "folder")->geometry().bottom());
        d.reject();
    });
    // Swaps in a copy from 2026-12-01 and records a failed backup run on 2026-12-12 in the
    // folder's status record.
    fs::remove(box.work() / "Baks/20261213.ZIP");
    box.write(box.work() / "Baks/20261201.ZIP", "copy");
    recordRun(box.work() / "Baks", RunKind::Backup,
              {"2026-12-12 02:30", "servidor", false, 2, "disco cheio"});
    run([&](BackupDialog& d) {
        auto* line = child<QLabel>(d, "copiesState");
        // The failure recorded outranks the age of the copies, so it leads the line.
        EXPECT_TRUE(
            line->text().startsWith("ATENÇÃO: A última copia de segurança (2026-12-12 02:30, em servidor) "
                                    "falhou"))
            << line->text().toStdString();
        // The tooltip still names the newest copy, 2026-12-01, which is 12 days before the fake
        // date of 2026-12-13.
        EXPECT_TRUE(line->toolTip().contains("2026-12-01, há 12 dias")) << line->toolTip().toStdString();
        saveShot(d, QStringLiteral("backup_dialog_status_line.png"));
        d.reject();
    });
}

TEST_F(Dialog, EnterPressesThePageDefault) {
    // Enter on the preferences page of the standard look saves, so the dialog shows page 1
    // again; on the backup page it would start a backup.
    const bool result = run([&](BackupDialog& d) {
        d.showPage(3);
        // The lists are one-based in storage: index 0 of the kind list is saved as 1 and index 1
        // of the floppy list as 2, drive B.
        child<QComboBox>(d, "prefKind")->setCurrentIndex(0);
        child<QComboBox>(d, "prefFloppy")->setCurrentIndex(1);
        // Return pressed on a combo box still reaches the page's default button, here the save
        // button of the standard look.
        QTest::keyClick(child<QComboBox>(d, "prefKind"), Qt::Key_Return);
        EXPECT_EQ(d.currentPage(), 1);
        // Saving applies the new preferences to the backup and restore lists at once.
        EXPECT_EQ(child<QComboBox>(d, "backupKind")->currentText(), "Unidade de disquetes");
        EXPECT_EQ(child<QComboBox>(d, "backupDrive")->currentText(), "B");
        EXPECT_EQ(child<QComboBox>(d, "restoreSource")->currentText(), "Unidade de disquetes");
        EXPECT_EQ(child<QComboBox>(d, "restoreDrive")->currentText(), "B");
        child<QAbstractButton>(d, "backupExit")->click();
    });
    // No run took place, so leaving with the exit button gives false.
    EXPECT_FALSE(result);
    EXPECT_EQ(NINI_READ("Seguranças", "Operação por defeito.........", 0), 1);
    EXPECT_EQ(NINI_READ("Seguranças", "Unidade de disquetes.........", 0), 2);
    EXPECT_FALSE(fs::exists(box.work() / "Baks/20261213.ZIP"));
}

TEST_F(Dialog, RestorePageClosedWhenNotAllowed) {
    for (const bool xp : {false, true}) {
        SCOPED_TRACE(xp ? "xp look" : "standard look");
        NINI_WRITE("Seguranças", "Interface XP.................", xp ? 1 : 0);
        // The restore page is not allowed in this run.
        run(
            [&](BackupDialog& d) {
                EXPECT_EQ(d.tabsEnabled(), (std::array<bool, 3>{true, false, true}));
                QWidget* folder = child<QWidget>(d, "folder");
                // The gradient folder is itself the tab strip, so it is clicked at points of its
                // own; the standard one is clicked on its tab bar.
                QWidget* strip = xp ? folder : static_cast<QTabWidget*>(folder)->tabBar();
                const QPoint secondTab =
                    xp ? QPoint(folder->width() / 2, 10) : static_cast<QTabBar*>(strip)->tabRect(1).center();
                QTest::mouseClick(strip, Qt::LeftButton, {}, secondTab);
                // Clicking a closed page leaves the backup page showing.
                EXPECT_EQ(d.currentPage(), 1);
                QTest::mouseClick(strip, Qt::LeftButton, {},
                                  xp ? QPoint(folder->width() - 20, 10)
                                     : static_cast<QTabBar*>(strip)->tabRect(2).center());
                EXPECT_EQ(d.currentPage(), 3) << "the other pages open as usual";
                // And by keyboard: the standard folder answers to Alt, the gradient one to Ctrl.
                d.activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
                const Qt::KeyboardModifier chord = xp ? Qt::ControlModifier : Qt::AltModifier;
                QTest::keyClick(&d, Qt::Key_1, chord);
                EXPECT_EQ(d.currentPage(), 1);
                QTest::keyClick(&d, Qt::Key_2, chord);
                // The chord for the closed page is ignored just as the click was.
                EXPECT_EQ(d.currentPage(), 1);
                d.reject();
            },
            false);
    }
}

TEST_F(Dialog, RefusedStationShowsNoWindow) {
    olderCopies(7);
    // Closes the station file that SetUp registered, so only the other station holds it.
    dbCloseAll();
    OtherStation other(box.work() / "Dbfs/Dyx_Ctr.Net");
    ASSERT_TRUE(other.held());
    ShowWatch watch;
    qApp->installEventFilter(&watch);
    kit.answerNetControl(false); // give up waiting for the other station
    // The station is refused, so SEGURANCAS returns false without a dialog.
    EXPECT_FALSE(SEGURANCAS("Baks", std::nullopt, "*.*", true));
    qApp->removeEventFilter(&watch);
    EXPECT_FALSE(watch.seen);
    // All seven older copies remain, so nothing was pruned on the way out.
    EXPECT_EQ(datedCopies().size(), 7u) << "nothing pruned";
    EXPECT_EQ(Select("NET_CTR"), 0) << "the station is not registered again";
    // The question about waiting for the other station was asked exactly once.
    EXPECT_EQ(kit.eventsOf("netcontrol").size(), 1u);
}
