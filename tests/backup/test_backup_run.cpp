/*
 * Tests of the backup run: building the packing list, local, removable and floppy copies, the
 * outcome a run reports, and how failed or interrupted copies are handled and pruned. Each test
 * starts from a sandbox whose working folder holds three files under Dbfs, an opened backup state
 * and a fake clock. The clock fixes the dated archive's name. A ScriptedKit records every box and
 * sound and hands back queued answers. Tests queue answers, arm media limits or hooks, run, and
 * then compare boxes, sounds, meters, labels and the folder trees through treeOf.
 */
#include "archive/zip_archive.h"
#include "backup/backup_pipeline.h"
#include "backup/backup_run.h"
#include "backup/history.h"
#include "backup/media_file.h"
#include "os/drive_map.h"
#include "tests/backup/backup_test_util.h"
#include "tests/common/fake_clock.h"
#include "tests/common/sandbox.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace dyx;
using test::floppyQuestion;
using test::readFile;
using test::treeOf;
using Strings = std::vector<std::string>;
using Tree = std::map<std::string, std::string>;

namespace {

// The dated archive a run makes under the fake clock, relative to the working folder.
const char* const kToday = "Baks/20261213.ZIP";

// The texts of a list: paths as they are, listing records as "[name]".
Strings listed(const std::vector<ZipFileEntry>& files) {
    Strings out;
    for (const auto& f : files)
        out.push_back(std::holds_alternative<std::string>(f) ? std::get<std::string>(f)
                                                             : "[" + std::get<DirEntry>(f).name + "]");
    return out;
}

class Backup : public ::testing::Test {
protected:
    // Dyx_Ctr.Net is the file the lists below carry as a record rather than as a path.
    void SetUp() override {
        fs::create_directories(box.work() / "Baks");
        put("Dbfs/FIRM.DBF", "firm table");
        put("Dbfs/Dyx_Ctr.Net", "station file");
        put("Dbfs/SUB/FILE2.DBF", "second table");
        openBackupState("Baks", "DyxWin");
    }
    void put(const std::string& rel, const std::string& bytes) const { box.write(box.work() / rel, bytes); }
    fs::path today() const { return box.work() / kToday; }
    // Every run reports through the fixture's meters and label, so tests can read what was shown.
    RunOutcome run(int kind, const std::string& drive) {
        return RUNBACKUP(kind, drive, 6, meter1, meter2, meter3, name1);
    }

    test::Sandbox box;
    test::FakeClock fakeClock; // 13/12/2026
    test::ScriptedKit kit;
    test::RecordingMeter meter1, meter2, meter3;
    test::RecordingLabel name1;
};

} // namespace

TEST_F(Backup, ListWithSubfoldersKeepsPathsAndTheStationFileInPlace) {
    MAKEZIPLIST("Dbfs", "*.*", true);
    const BackupState& s = backupState();
    // With subfolders the station file becomes a record that keeps its drive and folder, while
    // data files stay relative paths.
    EXPECT_EQ(listed(s.aZipFiles),
              (Strings{"[C:Dbfs\\Dyx_Ctr.Net]", "Dbfs\\FIRM.DBF", "Dbfs\\SUB\\FILE2.DBF"}));
    EXPECT_TRUE(s.lKeepPaths);
    EXPECT_EQ(s.cFiles, "Dbfs\\*.*");
}

TEST_F(Backup, ListWithoutSubfoldersHoldsTheFolderOwnFiles) {
    // The *.DBF pattern leaves the station file out altogether.
    MAKEZIPLIST("Dbfs", "*.DBF", false);
    EXPECT_EQ(listed(backupState().aZipFiles), (Strings{"Dbfs\\FIRM.DBF"}));
    // With only a folder, the pattern is *.* and subfolders are left out: SUB/FILE2.DBF is missing
    // and the record holds the bare name.
    MAKEZIPLIST("Dbfs");
    EXPECT_EQ(listed(backupState().aZipFiles), (Strings{"[Dyx_Ctr.Net]", "Dbfs\\FIRM.DBF"}));
    EXPECT_FALSE(backupState().lKeepPaths);
    EXPECT_EQ(backupState().cFiles, "Dbfs\\*.*");
}

TEST_F(Backup, ADataFolderOnAnotherDriveIsReadFromThatDrive) {
    box.write(box.drive('E') / "Dados/X.DBF", "on E");
    // A file of the same name below C gives the two lookups different places to find X.DBF.
    put("../Dados/X.DBF", "a namesake on C");
    MAKEZIPLIST("E:\\Dados", "*.*", true);
    EXPECT_EQ(listed(backupState().aZipFiles), (Strings{"E:\\Dados\\X.DBF"}));
    // A rooted path without a drive letter is listed as given.
    MAKEZIPLIST("\\Dados", "*.*", true);
    EXPECT_EQ(listed(backupState().aZipFiles), (Strings{"\\Dados\\X.DBF"}));
}

TEST_F(Backup, LocalBackupWithSubfolders) {
    MAKEZIPLIST("Dbfs", "*.*", true);
    run(kLocal, "C");

    EXPECT_EQ(backupState().nBackupResult, kArchiveMade);
    EXPECT_EQ(test::entryNames(today()), (Strings{"Dbfs/FIRM.DBF", "Dbfs/SUB/FILE2.DBF"}));
    // The label shows each packed name, then a blank, then the closing text.
    EXPECT_EQ(name1.texts, (Strings{"Dbfs\\FIRM.DBF", "Dbfs\\SUB\\FILE2.DBF", "", "*** TERMINADO ***"}));
    EXPECT_EQ(meter2.values, (std::vector<double>{200.0 / 3, 100, 100})); // positions 2 and 3 of 3, then done
    // meter1 gets a single total of 100 and ends at 0.
    EXPECT_EQ(meter1.last(), 0);
    EXPECT_EQ(meter1.totals, (std::vector<double>{100}));
    EXPECT_EQ(kit.textsOf("wave"), (Strings{"SD_FimOK"}));
    EXPECT_TRUE(kit.boxes().empty());
    // The fake clock records the run's pause without waiting.
    EXPECT_GE(fakeClock.sleptSeconds(), 0.5);
}

TEST_F(Backup, LocalBackupWithoutSubfoldersStoresBareNames) {
    MAKEZIPLIST("Dbfs");
    run(kLocal, "C");
    EXPECT_EQ(test::entryNames(today()), (Strings{"FIRM.DBF"}));
}

TEST_F(Backup, EmptyDataFolderGivesResultTwoAndOnlyTheErrorSound) {
    fs::remove_all(box.work() / "Dbfs");
    fs::create_directories(box.work() / "Dbfs");
    // Every medium fails before any question when there is nothing to pack.
    for (int kind : {kFloppy, kRemovable, kLocal}) {
        kit.clear();
        MAKEZIPLIST("Dbfs", "*.*", true);
        run(kind, kind == kLocal ? "C" : "E");
        EXPECT_EQ(backupState().nBackupResult, kArchiveFailed);
        EXPECT_EQ(kit.textsOf("wave"), (Strings{"SD_Error"}));
        EXPECT_TRUE(kit.boxes().empty()); // no box, no media question
        EXPECT_FALSE(fs::exists(today()));
        // treeOf counts hidden files, so an empty map also rules out a leftover temporary archive.
        EXPECT_EQ(treeOf(box.work() / "Baks"), Tree{});
    }
}

TEST_F(Backup, SecondBackupOfTheDayReplacesTheFirstOnlyWhenItWorks) {
    MAKEZIPLIST("Dbfs", "*.*", true);
    run(kLocal, "C");
    const std::string morning = readFile(today());

    // The afternoon's list holds a file the kernel will not let anyone read.
    os::DriveMap map = os::drives();
    // Mapping drive P to /proc/self makes P:\mem a listed file that exists but cannot be read, so
    // packing fails partway.
    map.set('P', "/proc/self");
    os::setDrives(map);
    backupState().aZipFiles.emplace_back(std::string("P:\\mem"));
    kit.clear();
    run(kRemovable, "E");
    EXPECT_EQ(backupState().nBackupResult, kArchiveFailed);
    EXPECT_EQ(kit.textsOf("wave"), (Strings{"SD_Error"}));
    // The failed run leaves the morning archive byte for byte and adds no temporary file beside
    // it.
    EXPECT_EQ(treeOf(box.work() / "Baks"), (Tree{{"20261213.ZIP", morning}}));
    EXPECT_EQ(kit.boxes().size(), 0u); // the older archive goes to no disk

    // Dropping the unreadable entry brings back the good list for the second try.
    backupState().aZipFiles.pop_back();
    put("Dbfs/FIRM.DBF", "changed in the afternoon");
    run(kLocal, "C");
    EXPECT_EQ(backupState().nBackupResult, kArchiveMade);
    EXPECT_NE(readFile(today()), morning);
    // The new archive took the old one's name, so one file remains.
    EXPECT_EQ(treeOf(box.work() / "Baks").size(), 1u);
}

TEST_F(Backup, TheOutcomeIsTheResultAndTheLastMessageTold) {
    const std::string incomplete = "Copia incompleta !\r\n\r\nNão use esta copia !";
    const fs::path ejected = box.base() / "ejected";
    fs::create_directories(box.work() / "Empty");
    // `answers` are queued before the run; `arm` and `disarm` set and then undo a condition around
    // it.
    struct Case {
        const char* what;
        int kind;
        std::vector<bool> answers;
        std::function<void()> arm, disarm;
        int code;
        RunStatus status;
        std::string message;
    };
    const Case cases[] = {
        {"local disk", kLocal, {}, {}, {}, kArchiveMade, RunStatus::Done, ""},
        {"floppies", kFloppy, {true}, {}, {}, kArchiveMade, RunStatus::Done, "Copias terminadas normalmente"},
        {"removable disk declined", kRemovable, {false}, {}, {}, kArchiveMade, RunStatus::Declined, ""},
        {"removable disk full",
         kRemovable,
         {true},
         [] { setMediaCapacity('E', 100); },
         [] { setMediaCapacity('E', std::nullopt); },
         kArchiveMade,
         RunStatus::Failed,
         incomplete},
        {"no floppy in the drive, then given up",
         kFloppy,
         {true, false},
         [&] { fs::rename(box.drive('A'), ejected); },
         [&] { fs::rename(ejected, box.drive('A')); },
         kArchiveMade,
         RunStatus::Declined,
         "Problema: Disquete ausente, não formatada ou protegida !"},
        {"nothing to pack",
         kLocal,
         {},
         [] { MAKEZIPLIST("Empty"); },
         {},
         kArchiveFailed,
         RunStatus::Failed,
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kit.clear();
        // The reset makes the check below prove that this run set the result.
        backupState().nBackupResult = kNoResult;
        MAKEZIPLIST("Dbfs", "*.*", true);
        for (bool yes : c.answers)
            kit.answer(yes);
        if (c.arm)
            c.arm();
        const RunOutcome outcome = run(c.kind, c.kind == kFloppy ? "A" : c.kind == kRemovable ? "E" : "C");
        if (c.disarm)
            c.disarm();
        EXPECT_EQ(outcome.code, backupState().nBackupResult);
        EXPECT_EQ(outcome.code, c.code);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.message, c.message);
        // The message must be the last Ok box's text, or "" when there was none.
        EXPECT_EQ(outcome.message, test::lastTold(kit));
    }
}

TEST_F(Backup, ARunSpeaksOnlyThroughTheServicesItIsBuiltWithAndLeavesTheModuleStateAlone) {
    // `own` becomes the installed kit when it is built; reinstalling the fixture's kit means any
    // use of the global kit would show in kit's events.
    test::ScriptedKit own; // installs itself; the fixture's kit goes back in below
    installKit(&kit);
    BackupRequest request;
    request.medium = kRemovable;
    request.drive = "E";
    request.archive = "Baks\\20261213.ZIP";
    request.files = packingList("Dbfs", "*.*", true);
    request.keepPaths = true;
    test::RecordingMeter file, total, medium;
    test::RecordingLabel name;
    // The run is given its services, request and meters directly, not through RUNBACKUP.
    BackupRun run({own, own, own, fakeClock}, request, {file, total, medium, name});
    own.answer(true);
    const RunOutcome outcome = run.run();

    EXPECT_EQ(outcome.status, RunStatus::Done);
    EXPECT_EQ(outcome.code, kArchiveMade);
    EXPECT_EQ(outcome.stage, "offsite copy"); // a run that got through ends at its last stage
    EXPECT_EQ(own.boxes().size(), 1u);
    EXPECT_EQ(own.textsOf("wave"), (Strings{"SD_FimOK"}));
    EXPECT_TRUE(kit.events().empty());
    EXPECT_EQ(kit.refreshes, 0);
    EXPECT_EQ(treeOf(box.drive('E')), (Tree{{"Quor/Backups/DYXWIN.zip", readFile(today())}}));
    EXPECT_EQ(name.texts, (Strings{"Dbfs\\FIRM.DBF", "Dbfs\\SUB\\FILE2.DBF", ""}));
    // The dialog learns of the run from its door, not from the run.
    EXPECT_EQ(backupState().nBackupResult, kNoResult);
    // The run leaves the module's archive name blank, 13 spaces as before.
    EXPECT_EQ(backupState().cZipName, std::string(13, ' '));
}

TEST_F(Backup, RemovableCopy) {
    MAKEZIPLIST("Dbfs", "*.*", true);
    kit.answer(true);
    run(kRemovable, "E");

    ASSERT_EQ(kit.boxes().size(), 1u);
    EXPECT_EQ(kit.boxes()[0].caption, " Copiar para disco amovivel");
    EXPECT_EQ(kit.boxes()[0].text,
              "Introduza um disco na unidade E:\r\n\r\nEscolha SIM para continuar ou\r\nNÃO para "
              "cancelar a operação.");
    // Yes is the default answer of the removable-disk question.
    EXPECT_FALSE(kit.boxes()[0].noIsDefault);
    // The removable copy keeps a fixed name under Quor/Backups and is the dated archive byte for
    // byte.
    EXPECT_EQ(treeOf(box.drive('E')), (Tree{{"Quor/Backups/DYXWIN.zip", readFile(today())}}));
    EXPECT_EQ(meter3.last(), 100);
    EXPECT_EQ(name1.last(), "");
    EXPECT_EQ(kit.textsOf("wave"), (Strings{"SD_FimOK"}));
    EXPECT_EQ(backupState().nBackupResult, kArchiveMade);
}

TEST_F(Backup, RemovableCopyDeclinedWritesNothing) {
    MAKEZIPLIST("Dbfs", "*.*", true);
    kit.answer(false);
    run(kRemovable, "E");
    EXPECT_EQ(treeOf(box.drive('E')), Tree{});
    EXPECT_EQ(kit.boxes().size(), 1u);
    EXPECT_TRUE(kit.textsOf("wave").empty());
    EXPECT_TRUE(fs::exists(today()));
    EXPECT_EQ(backupState().nBackupResult, kArchiveMade);
}

TEST_F(Backup, AFullRemovableDiskKeepsItsEarlierCopyAndNoHalfCopy) {
    // 20000 bytes of noise cannot fit a 10000-byte disk.
    put("Dbfs/BIG.DBF", test::noise(20000));
    box.write(box.drive('E') / "Quor/Backups/DYXWIN.zip", "last week's copy");
    setMediaCapacity('E', 10000);
    MAKEZIPLIST("Dbfs", "*.*", true);
    kit.answer(true);
    run(kRemovable, "E");

    // The question, then the warning that the copy is incomplete.
    ASSERT_EQ(kit.boxes().size(), 2u);
    EXPECT_EQ(kit.boxes()[1].text, "Copia incompleta !\r\n\r\nNão use esta copia !");
    EXPECT_EQ(kit.boxes()[1].caption, " Atenção");
    // The earlier copy survives and no partial file is left beside it.
    EXPECT_EQ(treeOf(box.drive('E')), (Tree{{"Quor/Backups/DYXWIN.zip", "last week's copy"}}));
    EXPECT_TRUE(kit.textsOf("wave").empty());
    EXPECT_EQ(backupState().nBackupResult, kArchiveMade);
}

TEST_F(Backup, WhatKilledRunsLeftHalfWrittenIsSweptAndTheUsersFilesKept) {
    // Killed copies fill the removable disk: the new copy fits only once they are gone.
    put("Dbfs/BIG.DBF", test::noise(20000));
    // These names look like leftovers but lack the `.dyxtmp-` suffix, so they must stay.
    const Tree users{{"Quor/Backups/DYXWIN.zip.old", "the user's own copy"},
                     {"Quor/Backups/.DYXWIN.zip.0123456789ab", "a name of the user's"}};
    for (const auto& [name, bytes] : users)
        box.write(box.drive('E') / name, bytes);
    // Three leftovers of 15000 bytes take 45000 of the 60000, leaving 15000, less than the new
    // copy of over 20000; the copy fits only once they are swept.
    for (const char* suffix : {"0123456789ab", "ffffffffffff", "00000000abcd"})
        box.write(box.drive('E') / "Quor/Backups" / (std::string(".DYXWIN.zip.dyxtmp-") + suffix),
                  test::noise(15000));
    // A leftover beside the dated archive is swept as well, while yesterday's copy stays.
    box.write(today().parent_path() / ".20261213.ZIP.dyxtmp-0123456789ab", test::noise(30000));
    box.write(today().parent_path() / "20261212.ZIP", "yesterday's copy");
    setMediaCapacity('E', 60000);
    MAKEZIPLIST("Dbfs", "*.*", true);
    kit.answer(true);
    run(kRemovable, "E");

    EXPECT_EQ(kit.textsOf("wave"), (Strings{"SD_FimOK"}));
    Tree expected = users;
    expected["Quor/Backups/DYXWIN.zip"] = readFile(today());
    EXPECT_EQ(treeOf(box.drive('E')), expected);
    EXPECT_EQ(treeOf(today().parent_path()),
              (Tree{{"20261212.ZIP", "yesterday's copy"}, {"20261213.ZIP", readFile(today())}}));
}

TEST_F(Backup, FloppySetOverThreeDisksThatFillUp) {
    // Noise does not compress, so the archive is a little over 30000 bytes, and disks
    // of 12000 bytes take it in three pieces.
    put("Dbfs/BIG.DBF", test::noise(30000));
    MAKEZIPLIST("Dbfs", "*.*", true);
    setMediaCapacity('A', 12000);
    test::FloppyKit floppies(box.drive('A'), box.base() / "disks");
    // The new set replaces both files: disk 1 ends with only its two pieces and disk 2 with only
    // B02.
    floppies.put(1, "OLD.TXT", "an old file the set replaces");
    floppies.put(2, "DYXWIN.B07", "a piece of another set");
    // Each disk goes into the drive when its question comes, and each question is answered yes.
    for (int disk : {1, 2, 3}) {
        floppies.insert(disk);
        floppies.answer(true);
    }
    floppies.expectBox();
    RUNBACKUP(kFloppy, "A", 6, meter1, meter2, meter3, name1);

    const std::string archive = readFile(today());
    ASSERT_GT(archive.size(), 24000u);
    ASSERT_LT(archive.size(), 35000u);
    const Tree d1 = floppies.disk(1), d2 = floppies.disk(2), d3 = floppies.disk(3);
    char header[16];
    // The header is the archive size right-aligned in 10 characters, written as DYXWIN.B00 on disk
    // 1.
    std::snprintf(header, sizeof header, "%10zu", archive.size());
    EXPECT_EQ(d1.at("DYXWIN.B00"), header);
    EXPECT_EQ(d1.at("DYXWIN.B00").size(), 10u);
    EXPECT_EQ(d1.size(), 2u);
    EXPECT_EQ(d2.size(), 1u);
    EXPECT_EQ(d3.size(), 1u);
    // Disk 1 holds 12000 bytes: the 10-byte header plus 11990 bytes of data.
    EXPECT_EQ(d1.at("DYXWIN.B01").size() + 10, 12000u); // the header took its share of disk 1
    EXPECT_EQ(d2.at("DYXWIN.B02").size(), 12000u);
    // The pieces rebuild the archive in order; for a 30100-byte archive they would be 11990, 12000
    // and 8110 bytes.
    EXPECT_EQ(d1.at("DYXWIN.B01") + d2.at("DYXWIN.B02") + d3.at("DYXWIN.B03"), archive);

    const auto boxes = floppies.boxes();
    // Three disk questions, then the closing report.
    ASSERT_EQ(boxes.size(), 4u);
    for (int disk : {1, 2, 3}) {
        EXPECT_EQ(boxes[disk - 1].text, floppyQuestion(disk));
        EXPECT_EQ(boxes[disk - 1].caption, " Copiar para disquetes");
    }
    EXPECT_EQ(boxes[3].text, "Copias terminadas normalmente");
    EXPECT_EQ(boxes[3].caption, " Fazer copias");
    // meter3 counts bytes: its total is the archive size, and it ends there.
    EXPECT_EQ(meter3.totals, (std::vector<double>{static_cast<double>(archive.size())}));
    EXPECT_EQ(meter3.last(), static_cast<double>(archive.size()));
    EXPECT_EQ(name1.last(), "");
}

TEST_F(Backup, FloppyMissingIsAskedForAgainUntilNo) {
    MAKEZIPLIST("Dbfs", "*.*", true);
    test::FloppyKit floppies(box.drive('A'), box.base() / "disks");
    // Ejecting leaves no drive folder, so every yes finds no floppy.
    floppies.eject();
    floppies.answer(true); // nothing in the drive
    floppies.answer(true); // still nothing
    floppies.answer(false);
    RUNBACKUP(kFloppy, "A", 6, meter1, meter2, meter3, name1);

    const auto boxes = floppies.boxes();
    // The boxes alternate: question, problem, question, problem, then the final question answered
    // no.
    ASSERT_EQ(boxes.size(), 5u);
    for (int i : {0, 2, 4})
        EXPECT_EQ(boxes[i].text, floppyQuestion(1));
    for (int i : {1, 3}) {
        EXPECT_EQ(boxes[i].text, "Problema: Disquete ausente, não formatada ou protegida !");
        EXPECT_EQ(boxes[i].caption, " ATENÇÃO");
    }
    // Giving up on the floppies does not undo the dated archive.
    EXPECT_EQ(backupState().nBackupResult, kArchiveMade);
}

TEST_F(Backup, FloppySetDeclinedHalfwayKeepsItsPiecesAndSaysNothing) {
    put("Dbfs/BIG.DBF", test::noise(30000));
    MAKEZIPLIST("Dbfs", "*.*", true);
    setMediaCapacity('A', 12000);
    test::FloppyKit floppies(box.drive('A'), box.base() / "disks");
    floppies.insert(1);
    floppies.answer(true);
    floppies.answer(false);
    RUNBACKUP(kFloppy, "A", 6, meter1, meter2, meter3, name1);

    // The yes takes disk 1, and the no on disk 2 ends the set with no closing box.
    EXPECT_EQ(floppies.boxes().size(), 2u); // disk 1, disk 2 declined, no final message
    const Tree d1 = floppies.disk(1);
    EXPECT_EQ(d1.size(), 2u);
    // Disk 1 keeps its header and the first 11990 bytes.
    EXPECT_EQ(d1.at("DYXWIN.B01"), readFile(today()).substr(0, 11990));
}

TEST_F(Backup, FloppyDeclinedAtOnceWritesNothing) {
    MAKEZIPLIST("Dbfs", "*.*", true);
    test::FloppyKit floppies(box.drive('A'), box.base() / "disks");
    box.write(box.drive('A') / "KEEP.TXT", "not touched");
    floppies.answer(false);
    RUNBACKUP(kFloppy, "A", 6, meter1, meter2, meter3, name1);
    EXPECT_EQ(floppies.boxes().size(), 1u);
    // Declining before any disk is taken leaves the drive's own files alone.
    EXPECT_EQ(treeOf(box.drive('A')), (Tree{{"KEEP.TXT", "not touched"}}));
}

namespace {

// Flips one bit of a file, as a bad sector or a stick pulled early would.
void flipABit(const fs::path& file) {
    std::string bytes = readFile(file);
    // Flips bit 4 of the middle byte, one bit in the file's contents.
    bytes[bytes.size() / 2] ^= 0x10;
    std::FILE* f = std::fopen(file.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// Flips one bit of the first entry's stored data in an archive.
void flipFirstEntryData(const fs::path& archive) {
    std::string bytes = readFile(archive);
    const auto u16 = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at]) |
                                        static_cast<unsigned char>(bytes[at + 1]) << 8);
    };
    // A local header is 30 bytes, with the name length at offset 26 and the extra length at 28;
    // for "Dbfs/FIRM.DBF" with no extra field this flips byte 30 + 13 + 0 + 5 = 48.
    bytes[30 + u16(26) + u16(28) + 5] ^= 0x10; // past a stored block's header
    std::FILE* f = std::fopen(archive.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

} // namespace

TEST_F(Backup, AnArchiveThatDoesNotReadBackFailsAndPruningKeepsEveryGoodCopy) {
    MAKEZIPLIST("Dbfs", "*.*", true);
    run(kLocal, "C");
    const std::string morning = readFile(today());
    Tree copies{{"20261213.ZIP", morning}};
    for (const char* older : {"20261209.ZIP", "20261210.ZIP", "20261211.ZIP", "20261212.ZIP"})
        copies[older] = readFile(box.write(box.work() / "Baks" / older, std::string("copy of ") + older));

    put("Dbfs/FIRM.DBF", "changed in the afternoon");
    // The hook damages the afternoon archive once it is written, so the run's read-back check must
    // find it.
    archive::setArchiveWrittenHook(flipFirstEntryData);
    kit.clear();
    const RunOutcome outcome = run(kLocal, "C");
    EXPECT_EQ(outcome.status, RunStatus::Failed);
    EXPECT_EQ(outcome.stage, "read back");
    EXPECT_NE(outcome.detail.find("does not read back"), std::string::npos) << outcome.detail;
    EXPECT_EQ(backupState().nBackupResult, kArchiveFailed);
    EXPECT_EQ(kit.textsOf("wave"), (Strings{"SD_Error"}));
    // The failed run leaves the morning copy and the four older ones exactly as they were.
    EXPECT_EQ(treeOf(box.work() / "Baks"), copies);
    // With five copies and a limit of five, pruning removes none of them.
    PRUNECOPIES("Baks", 5);
    EXPECT_EQ(treeOf(box.work() / "Baks"), copies);
}

TEST_F(Backup, CopiesThatDoNotReadBackFromTheirMediumAreIncomplete) {
    put("Dbfs/BIG.DBF", test::noise(30000));
    MAKEZIPLIST("Dbfs", "*.*", true);
    // Each copy is read back from its medium with one bit flipped, so no medium copy checks out.
    setReadBackHook(flipABit);

    // The removable disk keeps last week's copy and gets no file of the new one.
    box.write(box.drive('E') / "Quor/Backups/DYXWIN.zip", "last week's copy");
    kit.answer(true);
    run(kRemovable, "E");
    EXPECT_EQ(kit.boxes().back().text, "Copia incompleta !\r\n\r\nNão use esta copia !");
    EXPECT_EQ(treeOf(box.drive('E')), (Tree{{"Quor/Backups/DYXWIN.zip", "last week's copy"}}));

    // A floppy piece that reads back wrong ends the set as incomplete too.
    kit.clear();
    // An archive of over 30000 bytes needs more than one 20000-byte floppy, so a single yes is
    // enough: the first piece already fails its read-back.
    setMediaCapacity('A', 20000);
    kit.answer(true);
    run(kFloppy, "A");
    EXPECT_EQ(kit.boxes().back().text, "Copia incompleta !\r\n\r\nNão use esta copia !");
    // The dated archive was not read from the medium, so the result is still a made archive.
    EXPECT_EQ(backupState().nBackupResult, kArchiveMade); // the dated copy itself is good
}
