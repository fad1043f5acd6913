#include "backup/backup_run.h"
#include "backup/history.h"
#include "core/cp1252.h"
#include "support/profile.h"
#include "tests/backup/backup_test_util.h"
#include "tests/common/fake_clock.h"
#include "tests/common/sandbox.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace dyx;
using test::readFile;
using Strings = std::vector<std::string>;

namespace {

class History : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(box.work() / "Baks");
        INI_SET("DyxWin.ini");
    }
    void copies(const Strings& names) const {
        for (const auto& n : names)
            box.write(box.work() / "Baks" / n, n);
    }
    Strings left() const {
        Strings out;
        for (const auto& [name, bytes] : test::treeOf(box.work() / "Baks"))
            out.push_back(name);
        return out;
    }
    std::string ini() const { return cp1252ToUtf8(readFile(box.work() / "DyxWin.ini")); }

    test::Sandbox box; // drives A, C and E; the program runs on C
    test::FakeClock fakeClock;
    test::ScriptedKit kit;
};

const Strings kSeven{"20261201.ZIP", "20261207.ZIP", "20261202.ZIP", "20261206.ZIP",
                     "20261203.ZIP", "20261205.ZIP", "20261204.ZIP"};

} // namespace

TEST_F(History, ListsDatedCopiesNewestFirst) {
    copies({"20261201.ZIP", "20261213.zip", "DYXWIN.ZIP", "20261207.ZIP", "123.ZIP", "NOTES.TXT", "_1.ZIP"});
    box.write(box.work() / "Baks/20261230.ZIP/inside", "a folder, not a copy");
    EXPECT_EQ(LISTCOPIES("Baks"), (Strings{"Copia em 2026/12/13", "Copia em 2026/12/07",
                                           "Copia em 2026/12/01", "Copia em 123./ZI/P"}));
    EXPECT_TRUE(LISTCOPIES("Missing").empty());
}

TEST_F(History, PruningKeepsTheNewestAndNeverTheCopyJustMade) {
    struct Case {
        int keep;
        std::string justMade;
        Strings left;
    };
    const Case cases[] = {
        {5,
         "",
         {"20261203.ZIP", "20261204.ZIP", "20261205.ZIP", "20261206.ZIP", "20261207.ZIP", "DYXWIN.ZIP"}},
        // However few the setting keeps, the newest copy stays: it may be the only one.
        {0, "", {"20261207.ZIP", "DYXWIN.ZIP"}},
        {-3, "", {"20261207.ZIP", "DYXWIN.ZIP"}},
        // A copy made today under a clock set back sorts below older ones: it stays too.
        {1, "20261202.zip", {"20261202.ZIP", "20261207.ZIP", "DYXWIN.ZIP"}},
        {9,
         "",
         {"20261201.ZIP", "20261202.ZIP", "20261203.ZIP", "20261204.ZIP", "20261205.ZIP", "20261206.ZIP",
          "20261207.ZIP", "DYXWIN.ZIP"}},
    };
    for (const auto& c : cases) {
        copies(kSeven);
        copies({"DYXWIN.ZIP"});
        PRUNECOPIES("Baks", c.keep, c.justMade);
        EXPECT_EQ(left(), c.left) << c.keep << " " << c.justMade;
    }
}

TEST_F(History, FreshSettingsFileGetsEveryKeyWithItsDefault) {
    const BackupPrefs p = READPREFS();
    EXPECT_EQ(ini(), "[Seguranças]\r\n"
                     "Total de copias locais.......=5\r\n"
                     "Operação por defeito.........=3\r\n"
                     "Unidade de disquetes.........=1\r\n"
                     "Unidade amovivel.............=4\r\n"
                     "Factor de compressão...(1..9)=6\r\n"
                     "Interface XP.................=0\r\n");
    // C is the fourth letter, but only three drives exist here: the nearest is the last.
    EXPECT_EQ(p, (BackupPrefs{5, 3, 1, 3, 6, false}));
}

TEST_F(History, UnusableValuesReadAsTheNearestUsable) {
    struct Case {
        const char* copies;
        const char* kind;
        const char* floppy;
        const char* removable;
        const char* level;
        const char* xp;
        BackupPrefs expected;
    };
    const Case cases[] = {
        {"7", "1", "2", "2", "9", "1", {7, 1, 2, 2, 9, true}},
        {"0", "0", "0", "0", "0", "2", {0, 1, 1, 1, 1, false}},
        {"12", "7", "5", "26", "15", "0", {12, 3, 2, 3, 9, false}},
        // Digits only: "-2" is 2, "1.5" is 15; but a number of copies without a digit is
        // the default, never 0.
        {"x", "-2", "abc", "", "1.5", "01", {5, 2, 1, 1, 9, true}},
        {"", "3", "1", "1", "6", "0", {5, 3, 1, 1, 6, false}},
    };
    for (const auto& c : cases) {
        INI_CLEAR();
        box.write(box.work() / "DyxWin.ini",
                  utf8ToCp1252(std::string("[Seguranças]\r\n") + "Total de copias locais.......=" + c.copies +
                               "\r\nOperação por defeito.........=" + c.kind +
                               "\r\nUnidade de disquetes.........=" + c.floppy +
                               "\r\nUnidade amovivel.............=" + c.removable +
                               "\r\nFactor de compressão...(1..9)=" + c.level +
                               "\r\nInterface XP.................=" + c.xp + "\r\n"));
        const std::string before = readFile(box.work() / "DyxWin.ini");
        EXPECT_EQ(READPREFS(), c.expected) << c.kind << " " << c.floppy << " " << c.removable;
        EXPECT_EQ(readFile(box.work() / "DyxWin.ini"), before); // the file keeps what it holds
    }
}

TEST_F(History, SavingWritesTheThreeDialogKeys) {
    READPREFS();
    SAVEPREFS(1, 2, 3);
    EXPECT_EQ(ini(), "[Seguranças]\r\n"
                     "Total de copias locais.......=5\r\n"
                     "Operação por defeito.........=1\r\n"
                     "Unidade de disquetes.........=2\r\n"
                     "Unidade amovivel.............=3\r\n"
                     "Factor de compressão...(1..9)=6\r\n"
                     "Interface XP.................=0\r\n");
    EXPECT_EQ(READPREFS(), (BackupPrefs{5, 1, 2, 3, 6, false}));
}

TEST_F(History, LastResultWithReset) {
    box.write(box.work() / "Dbfs/FIRM.DBF", "firm");
    openBackupState("Baks", "DyxWin");
    EXPECT_EQ(LASTBACKUPRESULT(), 0);
    MAKEZIPLIST("Dbfs", "*.*", true);
    test::RecordingMeter m1, m2, m3;
    test::RecordingLabel n1;
    RUNBACKUP(kLocal, "C", 6, m1, m2, m3, n1);
    EXPECT_EQ(LASTBACKUPRESULT(), 1);
    EXPECT_EQ(LASTBACKUPRESULT(true), 1);
    EXPECT_EQ(LASTBACKUPRESULT(true), 0);

    backupState().nBackupResult = kRestoreFailed;
    BACKUPRESET();
    EXPECT_EQ(LASTBACKUPRESULT(), 0);
    backupState().nBackupResult = kRestoreDone;
    openBackupState("Baks", "DyxWin"); // the dialog opening again
    EXPECT_EQ(LASTBACKUPRESULT(), 0);
}
