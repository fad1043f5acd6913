/*
 * Tests RUNRESTORE and its helpers absoluteDataFolder and sourceArchive in a sandbox whose drives
 * map to host folders. The Restore fixture writes the working files, archives them, then changes
 * them, so a correct restore ends in the `restored` tree. In that tree the tables, index and memo
 * come back from the archive, the station file and program stay as changed, and the file made
 * after the backup stays too. FloppyKit is scripted ahead of each run: queued answers are consumed
 * in order by the message boxes, and inserted disks stand for floppies. Failures are staged
 * through damaged archives, a commit fault hook, a file-size rlimit, a fake free-space probe and
 * media capacities. After each one the tests check the whole sandbox, nBackupResult and the last
 * box shown.
 */
#include "archive/replace_journal.h"
#include "archive/zip_archive.h"
#include "backup/backup_run.h"
#include "backup/media_file.h"
#include "backup/restore_run.h"
#include "os/file_sync.h"
#include "os/win_path.h"
#include "tests/backup/backup_test_util.h"
#include "tests/common/fake_clock.h"
#include "tests/common/sandbox.h"

#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

namespace fs = std::filesystem;
using namespace dyx;
using test::floppyQuestion;
using test::readFile;
using test::treeOf;
using Strings = std::vector<std::string>;
using Tree = std::map<std::string, std::string>;

namespace {

// sourceArchive turns this label into Baks\20261213.ZIP by dropping the slashes after "Copia em ".
const char* const kLabel = "Copia em 2026/12/13";
// The first box of every confirmed run must show this text byte for byte, CRLF line breaks
// included.
const char* const kConfirm =
    "A REPOSIÇÃO DE COPIAS DE SEGURANÇA\r\nSUBSTITUI OS FICHEIROS DE TRABALHO\r\nPELOS "
    "FICHEIROS QUE ESTÃO NA COPIA.\r\n\r\nTEM A CERTEZA QUE QUER CONTINUAR ?";

class Restore : public ::testing::Test {
public: // the damage cases below work on the fixture
    // SetUp writes the working files as the backup will hold them. lKeepPaths true makes entries
    // keep their subfolders, so SUB/FILE2.FPT returns to SUB. The state name DyxWin is what gives
    // DYXWIN.ZIP for removable and floppy sources.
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

    // work() is the host folder behind C:\DYX, which is the folder relative data folders resolve
    // under (see DataFolderMadeAbsolute).
    fs::path work(const std::string& rel) const { return box.work() / rel; }
    void put(const std::string& rel, const std::string& bytes) const { box.write(work(rel), bytes); }

    // Today's archive of the whole data folder, station file and program included (a
    // big table only when a test has made one).
    std::string makeArchive(const std::string& name = "Baks\\20261213.ZIP") {
        const archive::ZipList list{"Dbfs\\FIRM.DBF",    "Dbfs\\FIRM.CDX", "Dbfs\\SUB\\FILE2.FPT",
                                    "Dbfs\\Dyx_Ctr.Net", "Dbfs\\GO.EXE",   "Dbfs\\BIG.DBF"};
        // Names on other drives, such as E:\Quor\Backups, need their host parent folders made
        // before zipFiles can write there.
        fs::create_directories(os::toHostPath(name)->parent_path());
        EXPECT_TRUE(archive::zipFiles(name, list, 6, {}, true, {}));
        // The archive's bytes are returned so that tests can later check the archive was left
        // untouched.
        return readFile(*os::toHostPath(name));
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
    // Five entries are archived, but only the tables, index and memo are taken back. Dyx_Ctr.Net
    // and GO.EXE keep their changed content, and NEW.DBF, unknown to the archive, survives.
    const Tree restored{{"FIRM.DBF", "firm as backed up"},      {"FIRM.CDX", "index as backed up"},
                        {"SUB/FILE2.FPT", "memo as backed up"}, {"Dyx_Ctr.Net", "station changed"},
                        {"GO.EXE", "program changed"},          {"NEW.DBF", "made after the backup"}};

    // Today's archive with these entries, its bytes then damaged by `damage`.
    void hostile(const std::vector<std::pair<std::string, std::string>>& entries,
                 const std::function<void(std::string&)>& damage) {
        // The archive is written whole, damaged in memory, then rewritten, so the damage is the
        // only difference from a well-formed file.
        const fs::path archive = work("Baks/20261213.ZIP");
        test::writeRawArchive(archive, entries);
        std::string zip = readFile(archive);
        damage(zip);
        box.write(archive, zip);
    }

    // position picks the source as the tests use it: 1 is floppies, 2 is a removable disk and 3 is
    // a dated copy in Baks. The lock callback only counts how often the run locks.
    RunOutcome run(int position, const std::string& label, const std::string& drive,
                   const std::string& data = "Dbfs") {
        return RUNRESTORE(position, label, drive, "Baks", data, meter4, meter5, meter6, name2,
                          [&] { ++locks; });
    }

    test::Sandbox box;
    test::FakeClock fakeClock;
    test::FloppyKit kit{box.drive('A'), box.base() / "disks"};
    test::RecordingMeter meter4, meter5, meter6;
    test::RecordingLabel name2;
    int locks = 0;
};

// Writes the value least significant byte first. For example, 1000 (0x3E8) becomes E8 03 00 00.
// The four bytes from `at` must already exist.
void putLittleEndian(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// Makes the entry's local and central headers declare `size` bytes with the CRC of
// `bytes`, whatever its data really inflate to.
void declareSize(std::string& zip, const std::string& name, std::uint32_t size, const std::string& bytes) {
    // The CRC comes from zlib's crc32 over `bytes`, starting from 0, which is the value a ZIP
    // header stores.
    const auto crc = static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
    // Each occurrence of the name is checked for which header it belongs to. A local header's name
    // starts 30 bytes after its PK\x03\x04 signature and a central header's name 46 bytes after
    // PK\x01\x02. The CRC sits at offset 14 and the uncompressed size at 22 in a local header, and
    // at 16 and 24 in a central header. The compressed size is left alone, so the data still
    // inflate to their real content.
    for (auto at = zip.find(name); at != std::string::npos; at = zip.find(name, at + 1)) {
        if (zip.compare(at - 30, 4, "PK\x03\x04") == 0) {
            putLittleEndian(zip, at - 30 + 14, crc);
            putLittleEndian(zip, at - 30 + 22, size);
        } else if (zip.compare(at - 46, 4, "PK\x01\x02") == 0) {
            putLittleEndian(zip, at - 46 + 16, crc);
            putLittleEndian(zip, at - 46 + 24, size);
        }
    }
}

} // namespace

TEST(RestorePaths, DataFolderMadeAbsolute) {
    test::Sandbox box;
    // Relative names and names with a leading backslash land under C:\DYX, and ".\" is dropped. A
    // bare "D" and an empty name stay drive-relative as C:D and C:, a full drive path is kept, and
    // a UNC path gives nullopt.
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
    // "123./ZI/P" loses its slashes to become "123.ZIP", and .ZIP is still appended. The name is
    // not checked for eight digits.
    EXPECT_EQ(sourceArchive("Copia em 123./ZI/P", "Baks"), "Baks\\123.ZIP.ZIP");
    // Labels that are not dated copies all map to the state's name, uppercased, with .ZIP.
    EXPECT_EQ(sourceArchive("Unidade de disquetes", "Baks"), "Baks\\DYXWIN.ZIP");
    EXPECT_EQ(sourceArchive("Disco amovivel", "Baks"), "Baks\\DYXWIN.ZIP");
}

TEST_F(Restore, FromADatedCopyThatStaysInPlace) {
    const std::string archive = makeArchive();
    workOnAfterTheBackup();
    // The run may change the current folder while it works, but it must leave it as it found it.
    const fs::path before = fs::current_path();
    kit.answer(true);
    EXPECT_EQ(run(3, kLabel, "C").status, RunStatus::Done);

    EXPECT_EQ(treeOf(work("Dbfs")), restored);
    EXPECT_EQ(readFile(work("Baks/20261213.ZIP")), archive);
    EXPECT_EQ(backupState().nBackupResult, kRestoreDone);
    EXPECT_EQ(fs::current_path(), before);
    EXPECT_EQ(locks, 1);
    // Two boxes are shown: the confirmation, whose default button is No, and the completion
    // message.
    ASSERT_EQ(kit.boxes().size(), 2u);
    EXPECT_EQ(kit.boxes()[0].text, kConfirm);
    EXPECT_EQ(kit.boxes()[0].caption, "CONFIRMA A REPOSIÇÃO DE COPIAS ?");
    EXPECT_TRUE(kit.boxes()[0].noIsDefault);
    EXPECT_EQ(kit.boxes()[1].text, "Reposição de copias completa");
    EXPECT_EQ(kit.boxes()[1].caption, " Repor copias");
    EXPECT_EQ(kit.textsOf("wave"), (Strings{"SD_Error", "SD_FimOK"}));
    // Three entries of five are taken: the total meter counts against all five.
    EXPECT_EQ(meter6.values, (std::vector<double>{20, 40, 60, 100}));
    // meter5 must also end at 100.
    EXPECT_EQ(meter5.last(), 100);
    // name2 shows each entry as it is restored, in the archive's order and with forward slashes.
    EXPECT_EQ(name2.texts, (Strings{"Dbfs/FIRM.DBF", "Dbfs/FIRM.CDX", "Dbfs/SUB/FILE2.FPT"}));
}

TEST_F(Restore, AnsweringNoChangesNothing) {
    makeArchive();
    workOnAfterTheBackup();
    const Tree before = treeOf(box.base());
    kit.answer(false);
    // Declining leaves every file in the sandbox untouched, the archive included. It takes no
    // lock, gives one beep and leaves the result at kNoResult.
    EXPECT_EQ(run(3, kLabel, "C").status, RunStatus::Declined);
    EXPECT_EQ(treeOf(box.base()), before);
    EXPECT_EQ(locks, 0);
    EXPECT_EQ(kit.eventsOf("beep").size(), 1u);
    EXPECT_EQ(backupState().nBackupResult, kNoResult);
}

TEST_F(Restore, TheOutcomeIsTheResultAndTheLastMessageTold) {
    struct Case {
        const char* what;
        int position;
        const char* label;
        std::vector<bool> answers;
        std::function<void()> arrange;
        int code;
        RunStatus status;
        std::string message;
    };
    // The failing removable-disk case ends with kNoResult rather than kRestoreFailed, because
    // nothing was ever restored.
    const Case cases[] = {
        {"a dated copy",
         3,
         kLabel,
         {true},
         [&] { makeArchive(); },
         kRestoreDone,
         RunStatus::Done,
         "Reposição de copias completa"},
        {"declined", 3, kLabel, {false}, [&] { makeArchive(); }, kNoResult, RunStatus::Declined, ""},
        {"a damaged dated copy",
         3,
         kLabel,
         {true},
         [&] {
             const std::string zip = makeArchive();
             // Cutting the last 100 bytes removes the archive's end records, so the copy can no
             // longer be read.
             put("Baks/20261213.ZIP", zip.substr(0, zip.size() - 100));
         },
         kRestoreFailed,
         RunStatus::Failed,
         "REPOSIÇÃO DE COPIAS COM ERROS"},
        {"a removable disk without the archive",
         2,
         "Disco amovivel",
         {true, true},
         [] {},
         kNoResult,
         RunStatus::Failed,
         "O ficheiro E:\\QUOR\\BACKUPS\\DYXWIN.ZIP não foi encontrado\r\n\r\nReposição incompleta !!!   "
         "Não use esta copia !!!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The kit and the backup state are reset for each case so that earlier answers and results
        // cannot carry over.
        kit.clear();
        openBackupState("Baks", "DyxWin");
        c.arrange();
        for (bool yes : c.answers)
            kit.answer(yes);
        // Only the removable-disk case uses drive E, where the archive it expects is absent.
        const RunOutcome outcome = run(c.position, c.label, c.position == 2 ? "E" : "C");
        // The returned code must equal what the run stored in the backup state, and the returned
        // message must be the last one told to the user.
        EXPECT_EQ(outcome.code, backupState().nBackupResult);
        EXPECT_EQ(outcome.code, c.code);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(outcome.message, test::lastTold(kit));
    }
}

TEST_F(Restore, WithoutSubfoldersEntriesLandInTheDataFolder) {
    put("DADOS/FIRM.DBF", "old");
    // The archive is made without paths, and lKeepPaths false has the restore place every entry by
    // its bare name.
    ASSERT_TRUE(archive::zipFiles("Baks\\20261213.ZIP", {"Dbfs\\FIRM.DBF", "Dbfs\\SUB\\FILE2.FPT"}, 6, {},
                                  false, {}));
    backupState().lKeepPaths = false;
    kit.answer(true);
    run(3, kLabel, "C", "\\DADOS"); // under the current folder, not the root of the drive
    EXPECT_EQ(treeOf(work("DADOS")),
              (Tree{{"FIRM.DBF", "firm as backed up"}, {"FILE2.FPT", "memo as backed up"}}));
    // "\DADOS" must not reach the root of drive C.
    EXPECT_FALSE(fs::exists(box.drive('C') / "DADOS"));
}

TEST_F(Restore, EntriesThatLandOnOneFileLeaveTheLastOfThem) {
    // Bare names from two folders, and one name in two letter cases.
    put("DADOS/FIRM.DBF", "old");
    // With bare names both entries land on DADOS/FIRM.DBF, and the later entry wins.
    test::writeRawArchive(work("Baks/20261213.ZIP"),
                          {{"Dbfs/FIRM.DBF", "first"}, {"Dbfs/SUB/FIRM.DBF", "second"}});
    backupState().lKeepPaths = false;
    kit.answer(true);
    run(3, kLabel, "C", "DADOS");
    EXPECT_EQ(treeOf(work("DADOS")), (Tree{{"FIRM.DBF", "second"}}));

    test::writeRawArchive(work("Baks/20261213.ZIP"),
                          {{"Dbfs/FIRM.DBF", "upper"}, {"dbfs/firm.dbf", "lower"}});
    backupState().lKeepPaths = true;
    kit.answer(true);
    run(3, kLabel, "C");
    // Two entries whose names differ only in case fall on one file. The file keeps the name
    // FIRM.DBF, but its content comes from the later entry.
    EXPECT_EQ(treeOf(work("Dbfs")).at("FIRM.DBF"), "lower");
    EXPECT_EQ(treeOf(work("Dbfs")).count("firm.dbf"), 0u);
    EXPECT_EQ(backupState().nBackupResult, kRestoreDone);
}

TEST_F(Restore, AMissingDatedCopyIsNamedAsTheLabelGivesIt) {
    // A file named 123.ZIP exists, but the label asks for 123.ZIP.ZIP, so the run reports that
    // file as missing.
    put("Baks/123.ZIP", "not eight digits");
    kit.answer(true);
    run(3, "Copia em 123./ZI/P", "C");
    EXPECT_EQ(kit.boxTexts(), (Strings{kConfirm, "Ficheiro Baks\\123.ZIP.ZIP não encontrado"}));
    EXPECT_EQ(kit.boxes()[1].caption, " Repor copias");
    EXPECT_EQ(backupState().nBackupResult, kNoResult);
}

TEST_F(Restore, NetworkShareDataFolderIsRefused) {
    makeArchive();
    workOnAfterTheBackup();
    backupState().lKeepPaths = false;
    const Tree before = treeOf(box.base());
    kit.answer(true);
    // A UNC data folder is refused after the confirmation, with a second error sound, and nothing
    // changes.
    run(3, kLabel, "C", "\\\\Server\\User");
    EXPECT_EQ(kit.boxTexts().back(),
              "Não é possivel repor cópias de pastas 'UNC'\r\n\r\n   Por exemplo: \\\\Server\\User");
    EXPECT_EQ(kit.textsOf("wave"), (Strings{"SD_Error", "SD_Error"}));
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
             // BIG.DBF makes the archive large, so the cut removes only its end and leaves the
             // entries.
             t.put("Dbfs/BIG.DBF", test::noise(20000));
             std::string zip = t.makeArchive();
             t.put("Baks/20261213.ZIP", zip.substr(0, zip.size() - 100));
         }},
        {"flipped byte",
         [](Restore& t) {
             t.put("Dbfs/FIRM.DBF", test::noise(20000));
             std::string zip = t.makeArchive();
             // FIRM.DBF is the first entry and its 20000 noisy bytes barely compress. Offset 5000
             // therefore falls inside its compressed data.
             zip[5000] ^= 0x40;
             t.put("Baks/20261213.ZIP", zip);
         }},
        {"entry climbing out",
         [](Restore& t) {
             // The second entry climbs three folders above Dbfs, out of the data folder.
             test::writeRawArchive(t.work("Baks/20261213.ZIP"),
                                   {{"Dbfs/FIRM.DBF", "x"}, {"Dbfs/../../../ESCAPE.DBF", "y"}});
         }},
        {"nothing to restore",
         [](Restore& t) {
             // GO.EXE is never restored, so this archive has nothing to take.
             test::writeRawArchive(t.work("Baks/20261213.ZIP"), {{"Dbfs/GO.EXE", "x"}});
         }},
        {"an entry that inflates far past its declared size",
         [](Restore& t) {
             // 8 MB of zeros that claim to be 1000 bytes, with the CRC of those 1000.
             const std::string zeros(8u << 20, '\0');
             t.hostile({{"Dbfs/FIRM.CDX", "x"}, {"Dbfs/FIRM.DBF", zeros}}, [&](std::string& zip) {
                 declareSize(zip, "Dbfs/FIRM.DBF", 1000, zeros.substr(0, 1000));
             });
         }},
        {"an entry that inflates to less than its declared size",
         [](Restore& t) {
             // The entry really holds "short", 5 bytes, but declares 6 bytes with the CRC of
             // "short!".
             t.hostile({{"Dbfs/FIRM.CDX", "x"}, {"Dbfs/FIRM.DBF", "short"}},
                       [](std::string& zip) { declareSize(zip, "Dbfs/FIRM.DBF", 6, "short!"); });
         }},
        {"an end record that counts fewer entries than there are",
         [](Restore& t) {
             t.hostile({{"Dbfs/FIRM.DBF", "a"}, {"Dbfs/FIRM.CDX", "b"}, {"Dbfs/SUB/FILE2.FPT", "c"}},
                       [](std::string& zip) {
                           // With no archive comment, the end record is the last 22 bytes. Its
                           // entry counts sit at offsets 8 and 10, and setting their low bytes to
                           // 2 claims two entries where there are three.
                           zip[zip.size() - 22 + 8] = 2;  // entries on this disk
                           zip[zip.size() - 22 + 10] = 2; // entries in all
                       });
         }},
        {"a NUL in an entry name",
         [](Restore& t) {
             t.hostile({{"Dbfs/FIRM.CDX", "x"}, {"Dbfs/FIRM.DBF_X.DBF", "replaces FIRM.DBF"}},
                       [](std::string& zip) {
                           // The byte at offset 8 of "FIRM.DBF_X" is the '_', so the stored name
                           // becomes FIRM.DBF, a NUL, then X.DBF. A reader that stops at the NUL
                           // would see FIRM.DBF.
                           for (auto at = zip.find("FIRM.DBF_X"); at != std::string::npos;
                                at = zip.find("FIRM.DBF_X", at + 1))
                               zip[at + 8] = '\0';
                       });
         }},
        {"a file and a folder of the same name",
         [](Restore& t) {
             // N.DBF is both a file and the folder of N.DBF/X.DBF, which no target can hold at
             // once.
             test::writeRawArchive(t.work("Baks/20261213.ZIP"),
                                   {{"Dbfs/FIRM.DBF", "x"}, {"Dbfs/N.DBF", "y"}, {"Dbfs/N.DBF/X.DBF", "z"}});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kit.clear();
        // The result is reset for each case, so kRestoreFailed must come from this run.
        backupState().nBackupResult = kNoResult;
        c.make(*this);
        // The working files are changed after each archive is made, so any partial restore would
        // show up in the tree.
        workOnAfterTheBackup();
        const Tree before = treeOf(box.base());
        kit.answer(true);
        run(3, kLabel, "C");
        // The whole sandbox must be unchanged, including the damaged archive.
        EXPECT_EQ(treeOf(box.base()), before);
        EXPECT_EQ(backupState().nBackupResult, kRestoreFailed);
        EXPECT_EQ(kit.boxTexts().back(), "REPOSIÇÃO DE COPIAS COM ERROS");
        EXPECT_EQ(kit.boxes().back().caption, " Repor copias");
        EXPECT_EQ(kit.textsOf("wave"), (Strings{"SD_Error", "SD_Error"}));
    }
}

TEST_F(Restore, ATargetWithoutRoomIsRefusedBeforeAnythingIsWritten) {
    put("Dbfs/BIG.DBF", test::noise(3u << 20));
    makeArchive();
    workOnAfterTheBackup();
    const Tree before = treeOf(box.base());
    std::vector<fs::path> asked;
    // The probe answers 2 MiB for any path and records each path it is asked about.
    os::setAvailableBytesProbe([&](const fs::path& p) {
        asked.push_back(p);
        return std::optional<std::uint64_t>(2u << 20);
    });
    kit.answer(true);
    run(3, kLabel, "C");
    EXPECT_EQ(treeOf(box.base()), before);
    EXPECT_EQ(backupState().nBackupResult, kRestoreFailed);
    // 3 MB of entries and the margin for the journal: more than 4 MB.
    EXPECT_EQ(kit.boxTexts().back(), "Não há espaço livre suficiente no disco para repor esta copia.\r\n\r\n"
                                     "São precisos 5 MB e estão livres 2 MB.\r\n\r\n"
                                     "Nenhum ficheiro de trabalho foi alterado.");
    EXPECT_EQ(kit.boxes().back().caption, " Repor copias");
    EXPECT_EQ(kit.textsOf("wave"), (Strings{"SD_Error", "SD_Error"}));
    // Free space is asked for exactly once, for the working folder.
    EXPECT_EQ(asked, (std::vector<fs::path>{box.work()}));
}

TEST_F(Restore, FailuresWhilePuttingInPlaceLeaveEveryWorkingFileAsItWas) {
    struct Case {
        const char* what;
        std::function<void()> arm, disarm;
        const char* stage; ///< where the run ends
    };
    const Case cases[] = {
        {"a rename that finds the disk full",
         [] {
             // The commit fails on MoveIn of file 2, after some files may already be set aside.
             // The run must still undo everything.
             archive::setCommitFaultHook([](archive::CommitStep s, std::size_t f) {
                 return s == archive::CommitStep::MoveIn && f == 2 ? archive::FaultAction::Fail
                                                                   : archive::FaultAction::Go;
             });
         },
         [] { archive::setCommitFaultHook({}); }, "commit"},
        {"a disk that fills while the entries are written",
         [] {
             // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing
             // the test process.
             std::signal(SIGXFSZ, SIG_IGN);
             // A 64 KiB limit on file size cannot hold the 200000 noisy bytes of BIG.DBF, so
             // staging fails.
             rlimit limit{64 * 1024, RLIM_INFINITY};
             setrlimit(RLIMIT_FSIZE, &limit);
         },
         [] {
             // The limit is lifted after the run so that later cases and tests can write normally.
             rlimit limit{RLIM_INFINITY, RLIM_INFINITY};
             setrlimit(RLIMIT_FSIZE, &limit);
         },
         "stage"},
    };
    put("Dbfs/BIG.DBF", test::noise(200000));
    makeArchive();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kit.clear();
        workOnAfterTheBackup();
        const Tree before = treeOf(box.base());
        kit.answer(true);
        // Each fault is armed only around the run, so making the archive and reading the trees are
        // not affected.
        c.arm();
        const RunOutcome outcome = run(3, kLabel, "C");
        c.disarm();
        EXPECT_EQ(treeOf(box.base()), before) << outcome.detail;
        EXPECT_EQ(outcome.status, RunStatus::Failed);
        EXPECT_EQ(outcome.stage, c.stage);
        EXPECT_EQ(backupState().nBackupResult, kRestoreFailed);
        EXPECT_EQ(kit.boxTexts().back(), "REPOSIÇÃO DE COPIAS COM ERROS");
    }
}

TEST_F(Restore, AnInterruptedRestoreIsSettledBeforeTheNextOne) {
    makeArchive();
    workOnAfterTheBackup();
    // Abandon stops at MoveIn of file 1 and leaves the journal Dyx_Rep.Jnl in the working folder,
    // as if the process had died there.
    archive::setCommitFaultHook([](archive::CommitStep s, std::size_t f) {
        return s == archive::CommitStep::MoveIn && f == 1 ? archive::FaultAction::Abandon
                                                          : archive::FaultAction::Go;
    });
    kit.answer(true);
    run(3, kLabel, "C");
    archive::setCommitFaultHook({});
    EXPECT_EQ(backupState().nBackupResult, kRestoreFailed);
    ASSERT_TRUE(fs::exists(work("Dyx_Rep.Jnl")));

    kit.clear();
    kit.answer(true);
    run(3, kLabel, "C");
    // The next run first rolls back the interrupted restore and says so, then does the full
    // restore it was asked for.
    EXPECT_EQ(kit.boxTexts(), (Strings{kConfirm,
                                       "A reposição de copias que foi interrompida foi anulada.\r\n\r\n"
                                       "Os ficheiros de trabalho ficaram todos como estavam antes dela.",
                                       "Reposição de copias completa"}));
    EXPECT_EQ(treeOf(work("Dbfs")), restored);
    EXPECT_FALSE(fs::exists(work("Dyx_Rep.Jnl")));
}

TEST_F(Restore, LeftoversOfKilledRunsAreSweptAndTheUsersFilesKept) {
    makeArchive();
    workOnAfterTheBackup();
    // The names the sweep removes have a leading dot, a dyxnew, dyxold or dyxtmp tag, and a
    // twelve-character lowercase hex suffix.
    const Tree ours{{"Dbfs/.FIRM.DBF.dyxnew-0123456789ab", "waiting to go in"},
                    {"Dbfs/SUB/.FILE2.FPT.dyxnew-abcdefabcdef", "waiting to go in"},
                    {"Dbfs/.FIRM.CDX.dyxold-0123456789ab", "set aside by a finished run"},
                    {".Dyx_Rep.Jnl.dyxtmp-0123456789ab", "half a journal"}};
    // Each user file breaks one of those rules, through a missing leading dot, another suffix, or
    // a suffix that is not hex, so each one must stay.
    const Tree users{{"Dbfs/FIRM.DBF.dyxnew-0123456789ab", "the user's"},
                     {"Dbfs/.FIRM.DBF.bak", "the user's"},
                     {"Dbfs/.FIRM.DBF.dyxnew-XYZ", "the user's"}};
    for (const auto& tree : {ours, users})
        for (const auto& [name, bytes] : tree)
            put(name, bytes);
    kit.answer(true);
    run(3, kLabel, "C");
    EXPECT_EQ(backupState().nBackupResult, kRestoreDone);
    Tree expected = restored;
    // substr(5) drops "Dbfs/", because treeOf(work("Dbfs")) names files relative to that folder.
    for (const auto& [name, bytes] : users)
        expected[name.substr(5)] = bytes;
    EXPECT_EQ(treeOf(work("Dbfs")), expected);
    EXPECT_FALSE(fs::exists(work(".Dyx_Rep.Jnl.dyxtmp-0123456789ab")));
}

TEST_F(Restore, ArchivesOfInfoZipAnd7zRestore) {
    if (!test::haveTool("zip") || !test::haveTool("7z"))
        GTEST_SKIP() << "zip or 7z missing";
    // These archives come from other tools; -fz makes Info-ZIP write zip64 records even for small
    // files.
    const std::pair<const char*, const char*> tools[] = {
        {"Info-ZIP", "zip -qr Baks/20261213.ZIP Dbfs"},
        {"Info-ZIP with zip64 records", "zip -qr -fz Baks/20261213.ZIP Dbfs"},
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
        const RunOutcome outcome = run(3, kLabel, "C");
        EXPECT_EQ(backupState().nBackupResult, kRestoreDone) << outcome.detail;
        EXPECT_EQ(treeOf(work("Dbfs")), restored);
    }
}

TEST_F(Restore, FromARemovableDiskThroughTheTransferArchive) {
    // The archive sits on drive E with a lowercase extension, and the lookup must still find it.
    const std::string archive = makeArchive("E:\\Quor\\Backups\\DYXWIN.zip");
    workOnAfterTheBackup();
    // Two answers are queued: one for the confirmation and one for the prompt to insert the disk.
    kit.answer(true);
    kit.answer(true);
    run(2, "Disco amovivel", "E");

    EXPECT_EQ(kit.boxTexts()[1],
              "Introduza um disco na unidade E:\r\n\r\nEscolha SIM para continuar ou\r\nNÃO para cancelar "
              "a operação.");
    EXPECT_EQ(kit.boxes()[1].caption, " Repor copias do disco amovivel");
    EXPECT_EQ(treeOf(work("Dbfs")), restored);
    EXPECT_EQ(backupState().nBackupResult, kRestoreDone);
    // The transfer copy in Baks is removed after the restore, while the archive on drive E stays
    // byte for byte.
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
    EXPECT_EQ(kit.boxTexts().back(),
              "O ficheiro E:\\QUOR\\BACKUPS\\DYXWIN.ZIP não foi encontrado\r\n\r\nReposição "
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
    // Saying no at the disk prompt ends the run there, after only two boxes.
    EXPECT_EQ(run(2, "Disco amovivel", "E").status, RunStatus::Declined);
    EXPECT_EQ(kit.boxes().size(), 2u);
    EXPECT_EQ(treeOf(box.base()), before);
}

namespace {

// A restore from floppies: the set of today's archive split over disks of 12000 bytes.
class FloppyRestore : public Restore {
protected:
    void SetUp() override {
        Restore::SetUp();
        // 30000 noisy bytes push the archive past two pieces of 12000, so the set spans three
        // disks (ThreeDisksInOrder).
        put("Dbfs/BIG.DBF", test::noise(30000));
        archive = makeArchive();
        fs::remove(work("Baks/20261213.ZIP"));
        char header[16];
        // The header holds the archive size right-aligned in 10 characters and is stored as
        // DYXWIN.B00 on disk 1.
        std::snprintf(header, sizeof header, "%10zu", archive.size());
        kit.put(1, "DYXWIN.B00", header);
        // Each disk gets a 12000-byte piece. For an archive of 30500 bytes that is B01 and B02 of
        // 12000 each and B03 of 6500. The name takes a single digit after B0.
        for (std::size_t at = 0, disk = 1; at < archive.size(); at += 12000, ++disk)
            kit.put(static_cast<int>(disk), "DYXWIN.B0" + std::to_string(disk), archive.substr(at, 12000));
        // The archive in Baks was removed, so the restore must rebuild it from the pieces.
        workOnAfterTheBackup();
    }
    RunOutcome runFloppies() { return run(1, "Unidade de disquetes", "A"); }

    std::string archive;
};

} // namespace

TEST_F(FloppyRestore, ThreeDisksInOrder) {
    // The first answer is for the confirmation; each disk is then inserted and its prompt answered
    // yes.
    kit.answer(true);
    for (int disk : {1, 2, 3}) {
        kit.insert(disk);
        kit.answer(true);
    }
    const RunOutcome outcome = runFloppies();
    EXPECT_EQ(treeOf(work("Dbfs")).at("FIRM.DBF"), "firm as backed up");
    EXPECT_EQ(backupState().nBackupResult, kRestoreDone) << outcome.detail;
    EXPECT_EQ(outcome.status, RunStatus::Done);
    EXPECT_FALSE(fs::exists(work("Baks/DYXWIN.ZIP")));
    EXPECT_EQ(kit.boxTexts()[1], floppyQuestion(1));
    EXPECT_EQ(kit.boxes()[1].caption, " Repor copias da disquete");
    // The copy meter is given one total, the archive's size, and ends at it.
    EXPECT_EQ(meter4.totals, (std::vector<double>{static_cast<double>(archive.size())}));
    EXPECT_EQ(meter4.last(), static_cast<double>(archive.size()));
}

TEST_F(FloppyRestore, DiskTwoOfferedWhenDiskOneIsAsked) {
    kit.answer(true);
    // Disk 2 offered twice for disk 1 draws two out-of-order warnings, each followed by the same
    // question again.
    for (int disk : {2, 2, 1, 2, 3}) {
        kit.insert(disk);
        kit.answer(true);
    }
    runFloppies();
    const std::string outOfOrder = "Essa disquete não é uma copia de\r\nsegurança ou está fora de ordem";
    EXPECT_EQ(kit.boxTexts(), (Strings{kConfirm, floppyQuestion(1), outOfOrder, floppyQuestion(1), outOfOrder,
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
    // The prompt for disk 3 is refused, so the rebuilt archive is removed and nothing is restored.
    // The result stays kNoResult.
    kit.answer(false); // asked for disk 3
    runFloppies();
    EXPECT_EQ(kit.boxTexts().back(), floppyQuestion(3));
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
    // The room left on C holds one 12000-byte piece but not the second, so rebuilding fails while
    // writing.
    setMediaCapacity('C', used + 15000);
    const Tree before = treeOf(work("Dbfs"));
    kit.answer(true);
    for (int disk : {1, 2}) {
        kit.insert(disk);
        kit.answer(true);
    }
    runFloppies();
    EXPECT_EQ(kit.boxTexts().back(), "Erro de acesso à unidade  28");
    EXPECT_EQ(kit.boxes().back().caption, " Atenção");
    EXPECT_EQ(treeOf(work("Dbfs")), before);
    EXPECT_FALSE(fs::exists(work("Baks/DYXWIN.ZIP")));
    EXPECT_EQ(backupState().nBackupResult, kNoResult);
}

TEST_F(FloppyRestore, ASetMadeByTheBackupRestores) {
    // The whole road: a floppy backup on disks that fill up, then a restore of that set.
    fs::remove_all(box.base() / "disks");
    // Disks of 12000 bytes make the backup fill disks 4, 5 and 6. The capacity is lifted before
    // the restore.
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
    // The working files are changed after the backup, so a successful restore must bring the
    // backed-up content back.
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
