#include "backup/backup_run.h"
#include "backup/media_file.h"
#include "backup/restore_run.h"
#include "platform/win_path.h"
#include "platform/zip_archive.h"
#include "tests/backup/backup_test_util.h"
#include "tests/common/fake_clock.h"
#include "tests/common/sandbox.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace dyx;
using test::readFile;
using test::treeOf;
using Strings = std::vector<std::string>;
using Tree = std::map<std::string, std::string>;

namespace {

const char* const kLabel = "Copia em 2026/12/13";
const char* const kConfirm =
    "A REPOSIÇÃO DE COPIAS DE SEGURANÇA\r\nSUBSTITUI OS FICHEIROS DE TRABALHO\r\nPELOS "
    "FICHEIROS QUE ESTÃO NA COPIA.\r\n\r\nTEM A CERTEZA QUE QUER CONTINUAR ?";

class Restore : public ::testing::Test {
public: // the damage cases below work on the fixture
    void SetUp() override {
        fs::create_directories(work("Baks"));
        put("Dbfs/FIRM.DBF", "firm as backed up");
        put("Dbfs/FIRM.CDX", "index as backed up");
        put("Dbfs/SUB/FILE2.FPT", "memo as backed up");
        put("Dbfs/Dyx_Ctr.Net", "station file");
        put("Dbfs/GO.EXE", "a program");
        openBackupState("Baks", "DyxWin");
        backupState().lKeepPaths = true;
    }
    void TearDown() override { setMediaCapacity('C', std::nullopt); }

    fs::path work(const std::string& rel) const { return box.work() / rel; }
    void put(const std::string& rel, const std::string& bytes) const { box.write(work(rel), bytes); }

    // Today's archive of the whole data folder, station file and program included (a
    // big table only when a test has made one).
    std::string makeArchive(const std::string& name = "Baks\\20261213.ZIP") {
        const ZipList list{"Dbfs\\FIRM.DBF",    "Dbfs\\FIRM.CDX", "Dbfs\\SUB\\FILE2.FPT",
                           "Dbfs\\Dyx_Ctr.Net", "Dbfs\\GO.EXE",   "Dbfs\\BIG.DBF"};
        fs::create_directories(toHostPath(name)->parent_path());
        EXPECT_TRUE(zipFiles(name, list, 6, {}, true, {}));
        return readFile(*toHostPath(name));
    }
    // The working files after the backup: changed, and one that the backup never saw.
    void workOnAfterTheBackup() {
        put("Dbfs/FIRM.DBF", "firm changed");
        put("Dbfs/FIRM.CDX", "index changed");
        put("Dbfs/SUB/FILE2.FPT", "memo changed");
        put("Dbfs/Dyx_Ctr.Net", "station changed");
        put("Dbfs/GO.EXE", "program changed");
        put("Dbfs/NEW.DBF", "made after the backup");
    }
    const Tree restored{{"FIRM.DBF", "firm as backed up"},      {"FIRM.CDX", "index as backed up"},
                        {"SUB/FILE2.FPT", "memo as backed up"}, {"Dyx_Ctr.Net", "station changed"},
                        {"GO.EXE", "program changed"},          {"NEW.DBF", "made after the backup"}};

    bool run(int position, const std::string& label, const std::string& drive,
             const std::string& data = "Dbfs") {
        return RUNRESTORE(position, label, drive, "Baks", data, meter4, meter5, meter6, name2,
                          [&] { ++locks; });
    }
    Strings texts() const {
        Strings out;
        for (const auto& b : kit.boxes())
            out.push_back(b.text);
        return out;
    }
    Strings waves() const {
        Strings out;
        for (const auto& e : kit.eventsOf("wave"))
            out.push_back(e.text);
        return out;
    }

    test::Sandbox box;
    test::FakeClock fakeClock;
    test::FloppyKit kit{box.drive('A'), box.base() / "disks"};
    test::RecordingMeter meter4, meter5, meter6;
    test::RecordingLabel name2;
    int locks = 0;
};

} // namespace

TEST(RestorePaths, DataFolderMadeAbsolute) {
    test::Sandbox box;
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"Dbfs", "C:\\DYX\\Dbfs"},
        {"D", "C:D"},
        {"", "C:"},
        {"E:\\Dados", "E:\\Dados"},
        {".\\Dbfs", "C:\\DYX\\Dbfs"},
        {"\\DADOS", "C:\\DYX\\DADOS"},
        {"\\\\Server\\User", std::nullopt},
    };
    for (const auto& [folder, expected] : cases)
        EXPECT_EQ(absoluteDataFolder(folder), expected) << folder;
}

TEST(RestorePaths, SourceArchiveFromTheLabel) {
    openBackupState("Baks", "DyxWin");
    EXPECT_EQ(sourceArchive("Copia em 2026/12/13", "Baks"), "Baks\\20261213.ZIP");
    EXPECT_EQ(sourceArchive("Copia em 123./ZI/P", "Baks"), "Baks\\123.ZIP.ZIP");
    EXPECT_EQ(sourceArchive("Unidade de disquetes", "Baks"), "Baks\\DYXWIN.ZIP");
    EXPECT_EQ(sourceArchive("Disco amovivel", "Baks"), "Baks\\DYXWIN.ZIP");
}

TEST_F(Restore, FromADatedCopyThatStaysInPlace) {
    const std::string archive = makeArchive();
    workOnAfterTheBackup();
    const fs::path before = fs::current_path();
    kit.answer(true);
    EXPECT_TRUE(run(3, kLabel, "C"));

    EXPECT_EQ(treeOf(work("Dbfs")), restored);
    EXPECT_EQ(readFile(work("Baks/20261213.ZIP")), archive);
    EXPECT_EQ(backupState().nBackupResult, kRestoreDone);
    EXPECT_EQ(fs::current_path(), before);
    EXPECT_EQ(locks, 1);
    ASSERT_EQ(kit.boxes().size(), 2u);
    EXPECT_EQ(kit.boxes()[0].text, kConfirm);
    EXPECT_EQ(kit.boxes()[0].caption, "CONFIRMA A REPOSIÇÃO DE COPIAS ?");
    EXPECT_TRUE(kit.boxes()[0].noIsDefault);
    EXPECT_EQ(kit.boxes()[1].text, "Reposição de copias completa");
    EXPECT_EQ(kit.boxes()[1].caption, " Repor copias");
    EXPECT_EQ(waves(), (Strings{"SD_Error", "SD_FimOK"}));
    // Three entries of five are taken: the total meter counts against all five.
    EXPECT_EQ(meter6.values, (std::vector<double>{20, 40, 60, 100}));
    EXPECT_EQ(meter5.last(), 100);
    EXPECT_EQ(name2.texts, (Strings{"Dbfs/FIRM.DBF", "Dbfs/FIRM.CDX", "Dbfs/SUB/FILE2.FPT"}));
}

TEST_F(Restore, AnsweringNoChangesNothing) {
    makeArchive();
    workOnAfterTheBackup();
    const Tree before = treeOf(box.base());
    kit.answer(false);
    EXPECT_FALSE(run(3, kLabel, "C"));
    EXPECT_EQ(treeOf(box.base()), before);
    EXPECT_EQ(locks, 0);
    EXPECT_EQ(kit.eventsOf("beep").size(), 1u);
    EXPECT_EQ(backupState().nBackupResult, kNoResult);
}

TEST_F(Restore, WithoutSubfoldersEntriesLandInTheDataFolder) {
    put("DADOS/FIRM.DBF", "old");
    ASSERT_TRUE(zipFiles("Baks\\20261213.ZIP", {"Dbfs\\FIRM.DBF", "Dbfs\\SUB\\FILE2.FPT"}, 6, {}, false, {}));
    backupState().lKeepPaths = false;
    kit.answer(true);
    run(3, kLabel, "C", "\\DADOS"); // under the current folder, not the root of the drive
    EXPECT_EQ(treeOf(work("DADOS")),
              (Tree{{"FIRM.DBF", "firm as backed up"}, {"FILE2.FPT", "memo as backed up"}}));
    EXPECT_FALSE(fs::exists(box.drive('C') / "DADOS"));
}

TEST_F(Restore, AMissingDatedCopyIsNamedAsTheLabelGivesIt) {
    put("Baks/123.ZIP", "not eight digits");
    kit.answer(true);
    run(3, "Copia em 123./ZI/P", "C");
    EXPECT_EQ(texts(), (Strings{kConfirm, "Ficheiro Baks\\123.ZIP.ZIP não encontrado"}));
    EXPECT_EQ(kit.boxes()[1].caption, " Repor copias");
    EXPECT_EQ(backupState().nBackupResult, kNoResult);
}

TEST_F(Restore, NetworkShareDataFolderIsRefused) {
    makeArchive();
    workOnAfterTheBackup();
    backupState().lKeepPaths = false;
    const Tree before = treeOf(box.base());
    kit.answer(true);
    run(3, kLabel, "C", "\\\\Server\\User");
    EXPECT_EQ(texts().back(),
              "Não é possivel repor cópias de pastas 'UNC'\r\n\r\n   Por exemplo: \\\\Server\\User");
    EXPECT_EQ(waves(), (Strings{"SD_Error", "SD_Error"}));
    EXPECT_EQ(treeOf(box.base()), before);
    EXPECT_EQ(backupState().nBackupResult, kNoResult);
}

TEST_F(Restore, DamagedArchivesLeaveEveryWorkingFileUnchanged) {
    struct Case {
        const char* what;
        std::function<void(Restore&)> make;
    };
    const std::vector<Case> cases = {
        {"truncated",
         [](Restore& t) {
             t.put("Dbfs/BIG.DBF", test::noise(20000));
             std::string zip = t.makeArchive();
             t.put("Baks/20261213.ZIP", zip.substr(0, zip.size() - 100));
         }},
        {"flipped byte",
         [](Restore& t) {
             t.put("Dbfs/FIRM.DBF", test::noise(20000));
             std::string zip = t.makeArchive();
             zip[5000] ^= 0x40;
             t.put("Baks/20261213.ZIP", zip);
         }},
        {"entry climbing out",
         [](Restore& t) {
             test::writeRawArchive(t.work("Baks/20261213.ZIP"),
                                   {{"Dbfs/FIRM.DBF", "x"}, {"Dbfs/../../../ESCAPE.DBF", "y"}});
         }},
        {"nothing to restore",
         [](Restore& t) {
             test::writeRawArchive(t.work("Baks/20261213.ZIP"), {{"Dbfs/GO.EXE", "x"}});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kit.clear();
        backupState().nBackupResult = kNoResult;
        c.make(*this);
        workOnAfterTheBackup();
        const Tree before = treeOf(box.base());
        kit.answer(true);
        run(3, kLabel, "C");
        EXPECT_EQ(treeOf(box.base()), before);
        EXPECT_EQ(backupState().nBackupResult, kRestoreFailed);
        EXPECT_EQ(texts().back(), "REPOSIÇÃO DE COPIAS COM ERROS");
        EXPECT_EQ(kit.boxes().back().caption, " Repor copias");
        EXPECT_EQ(waves(), (Strings{"SD_Error", "SD_Error"}));
    }
}

TEST_F(Restore, ArchivesOfInfoZipAnd7zRestore) {
    if (!test::haveTool("zip") || !test::haveTool("7z"))
        GTEST_SKIP() << "zip or 7z missing";
    const std::pair<const char*, const char*> tools[] = {
        {"Info-ZIP", "zip -qr Baks/20261213.ZIP Dbfs"},
        {"7z", "7z a -tzip Baks/20261213.ZIP Dbfs"},
    };
    for (const auto& [tool, command] : tools) {
        SCOPED_TRACE(tool);
        kit.clear();
        put("Dbfs/FIRM.DBF", "firm as backed up");
        put("Dbfs/FIRM.CDX", "index as backed up");
        put("Dbfs/SUB/FILE2.FPT", "memo as backed up");
        fs::remove(work("Baks/20261213.ZIP"));
        ASSERT_EQ(test::runIn(box.work(), command), 0);
        workOnAfterTheBackup();
        kit.answer(true);
        run(3, kLabel, "C");
        EXPECT_EQ(backupState().nBackupResult, kRestoreDone) << backupState().lastArchiveError;
        EXPECT_EQ(treeOf(work("Dbfs")), restored);
    }
}

TEST_F(Restore, FromARemovableDiskThroughTheTransferArchive) {
    const std::string archive = makeArchive("E:\\Quor\\Backups\\DYXWIN.zip");
    workOnAfterTheBackup();
    kit.answer(true);
    kit.answer(true);
    run(2, "Disco amovivel", "E");

    EXPECT_EQ(texts()[1],
              "Introduza um disco na unidade E:\r\n\r\nEscolha SIM para continuar ou\r\nNÃO para cancelar "
              "a operação.");
    EXPECT_EQ(kit.boxes()[1].caption, " Repor copias do disco amovivel");
    EXPECT_EQ(treeOf(work("Dbfs")), restored);
    EXPECT_EQ(backupState().nBackupResult, kRestoreDone);
    EXPECT_FALSE(fs::exists(work("Baks/DYXWIN.ZIP")));
    EXPECT_EQ(readFile(box.drive('E') / "Quor/Backups/DYXWIN.zip"), archive);
    EXPECT_EQ(meter4.last(), 100);
}

TEST_F(Restore, RemovableDiskWithoutTheArchive) {
    workOnAfterTheBackup();
    const Tree before = treeOf(box.base());
    kit.answer(true);
    kit.answer(true);
    run(2, "Disco amovivel", "E");
    EXPECT_EQ(texts().back(), "O ficheiro E:\\QUOR\\BACKUPS\\DYXWIN.ZIP não foi encontrado\r\n\r\nReposição "
                              "incompleta !!!   Não use esta copia !!!");
    EXPECT_EQ(kit.boxes().back().caption, " Repor copias do disco amovivel");
    EXPECT_FALSE(backupState().lRepOk);
    EXPECT_EQ(treeOf(box.base()), before);
    EXPECT_EQ(backupState().nBackupResult, kNoResult);
}

TEST_F(Restore, RemovableDiskDeclined) {
    makeArchive("E:\\Quor\\Backups\\DYXWIN.zip");
    workOnAfterTheBackup();
    const Tree before = treeOf(box.base());
    kit.answer(true);
    kit.answer(false);
    EXPECT_TRUE(run(2, "Disco amovivel", "E"));
    EXPECT_EQ(kit.boxes().size(), 2u);
    EXPECT_EQ(treeOf(box.base()), before);
}

namespace {

// A restore from floppies: the set of today's archive split over disks of 12000 bytes.
class FloppyRestore : public Restore {
protected:
    void SetUp() override {
        Restore::SetUp();
        put("Dbfs/BIG.DBF", test::noise(30000));
        archive = makeArchive();
        fs::remove(work("Baks/20261213.ZIP"));
        char header[16];
        std::snprintf(header, sizeof header, "%10zu", archive.size());
        kit.put(1, "DYXWIN.B00", header);
        for (std::size_t at = 0, disk = 1; at < archive.size(); at += 12000, ++disk)
            kit.put(static_cast<int>(disk), "DYXWIN.B0" + std::to_string(disk), archive.substr(at, 12000));
        workOnAfterTheBackup();
    }
    bool runFloppies() { return run(1, "Unidade de disquetes", "A"); }

    std::string archive;
};

std::string floppyQuestion(int disk) {
    return "Introduza a disquete Nº " + std::to_string(disk) +
           "\r\n\r\nEscolha SIM para continuar ou\r\nNÃO para cancelar a operação";
}

} // namespace

TEST_F(FloppyRestore, ThreeDisksInOrder) {
    kit.answer(true);
    for (int disk : {1, 2, 3}) {
        kit.insert(disk);
        kit.answer(true);
    }
    runFloppies();
    EXPECT_EQ(treeOf(work("Dbfs")).at("FIRM.DBF"), "firm as backed up");
    EXPECT_EQ(backupState().nBackupResult, kRestoreDone) << backupState().lastArchiveError;
    EXPECT_FALSE(fs::exists(work("Baks/DYXWIN.ZIP")));
    EXPECT_EQ(texts()[1], floppyQuestion(1));
    EXPECT_EQ(kit.boxes()[1].caption, " Repor copias da disquete");
    EXPECT_EQ(meter4.totals, (std::vector<double>{static_cast<double>(archive.size())}));
    EXPECT_EQ(meter4.last(), static_cast<double>(archive.size()));
}

TEST_F(FloppyRestore, DiskTwoOfferedWhenDiskOneIsAsked) {
    kit.answer(true);
    for (int disk : {2, 2, 1, 2, 3}) {
        kit.insert(disk);
        kit.answer(true);
    }
    runFloppies();
    const std::string outOfOrder = "Essa disquete não é uma copia de\r\nsegurança ou está fora de ordem";
    EXPECT_EQ(texts(), (Strings{kConfirm, floppyQuestion(1), outOfOrder, floppyQuestion(1), outOfOrder,
                                floppyQuestion(1), floppyQuestion(2), floppyQuestion(3),
                                "Reposição de copias completa"}));
    EXPECT_EQ(kit.boxes()[2].caption, " ATENÇÃO");
    EXPECT_EQ(backupState().nBackupResult, kRestoreDone);
}

TEST_F(FloppyRestore, PiecesThatFallShortAskForMoreAndRestoreNothing) {
    // Disk 3 is lost: the header promises bytes that never come.
    const Tree before = treeOf(work("Dbfs"));
    kit.answer(true);
    for (int disk : {1, 2}) {
        kit.insert(disk);
        kit.answer(true);
    }
    kit.answer(false); // asked for disk 3
    runFloppies();
    EXPECT_EQ(texts().back(), floppyQuestion(3));
    EXPECT_EQ(treeOf(work("Dbfs")), before);
    EXPECT_FALSE(fs::exists(work("Baks/DYXWIN.ZIP")));
    EXPECT_FALSE(backupState().lRepOk);
    EXPECT_EQ(backupState().nBackupResult, kNoResult);
}

TEST_F(FloppyRestore, AWriteErrorEndsTheRebuilding) {
    // Drive C has room for a piece and a bit, not for the whole archive.
    std::uint64_t used = 0;
    for (const auto& [name, bytes] : treeOf(box.drive('C')))
        used += bytes.size();
    setMediaCapacity('C', used + 15000);
    const Tree before = treeOf(work("Dbfs"));
    kit.answer(true);
    for (int disk : {1, 2}) {
        kit.insert(disk);
        kit.answer(true);
    }
    runFloppies();
    EXPECT_EQ(texts().back(), "Erro de acesso à unidade  28");
    EXPECT_EQ(kit.boxes().back().caption, " Atenção");
    EXPECT_EQ(treeOf(work("Dbfs")), before);
    EXPECT_FALSE(fs::exists(work("Baks/DYXWIN.ZIP")));
    EXPECT_EQ(backupState().nBackupResult, kNoResult);
}

TEST_F(FloppyRestore, ASetMadeByTheBackupRestores) {
    // The whole road: a floppy backup on disks that fill up, then a restore of that set.
    fs::remove_all(box.base() / "disks");
    setMediaCapacity('A', 12000);
    MAKEZIPLIST("Dbfs", "*.*", true);
    const Tree backedUp = treeOf(work("Dbfs"));
    for (int disk : {4, 5, 6}) {
        kit.insert(disk);
        kit.answer(true);
    }
    test::RecordingMeter m1, m2, m3;
    test::RecordingLabel n1;
    RUNBACKUP(kFloppy, "A", 6, m1, m2, m3, n1);
    setMediaCapacity('A', std::nullopt);
    put("Dbfs/FIRM.DBF", "changed again");
    put("Dbfs/BIG.DBF", "shrunk");

    kit.answer(true);
    for (int disk : {4, 5, 6}) {
        kit.insert(disk);
        kit.answer(true);
    }
    runFloppies();
    EXPECT_EQ(backupState().nBackupResult, kRestoreDone);
    const Tree now = treeOf(work("Dbfs"));
    for (const char* file : {"FIRM.DBF", "BIG.DBF", "FIRM.CDX", "SUB/FILE2.FPT"})
        EXPECT_EQ(now.at(file), backedUp.at(file)) << file;
}
