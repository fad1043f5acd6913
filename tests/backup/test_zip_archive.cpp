/*
 * Tests the ZIP layer behind backups and restores. It covers name handling (archive path, stored
 * entry names, the entry path check and pattern matching), zipFiles packing a list with per-file
 * and per-byte callbacks, unzipFiles restoring entries chosen by patterns, and StagedZip taking
 * unchanged deflated pieces from an earlier archive. The ZipLayer fixture runs each call inside a
 * sandbox whose drive C holds the work folder and records what the callbacks report, so tests
 * compare positions, names and progress. Many tests check that a failure leaves the earlier
 * archive or the target tree as it was, and some confirm archives with unzip, 7z or python3 when
 * those tools exist. The written hook, thread count and drive map are process-wide settings
 * changed inside tests.
 */
#include "archive/deflate_jobs.h"
#include "archive/piece_record.h"
#include "archive/work_pool.h"
#include "archive/zip_archive.h"
#include "archive/zip_directory.h"
#include "os/drive_map.h"
#include "tests/backup/backup_test_util.h"
#include "tests/common/sandbox.h"

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace dyx;
using test::readFile;
using test::treeOf;
using Strings = std::vector<std::string>;

namespace {

// Patterns unpack uses unless a test gives its own; ExtractsPatternByPatternInArchiveOrder depends
// on this order.
const Strings kRestorePatterns{"*.dbf", "*.cdx", "*.fpt", "*.ini", "*.txt"};

class ZipLayer : public ::testing::Test {
protected:
    // Paths given as C:\\DYX\\Out are read back under work(), so the work folder stands as C:\\DYX
    // and relative DOS paths resolve from it.
    fs::path work(const std::string& rel) const { return box.work() / rel; }
    void put(const std::string& rel, const std::string& bytes) const { box.write(work(rel), bytes); }

    // Packs with keep-paths and records what the callbacks saw.
    archive::ZipOutcome pack(const std::string& archive, const archive::ZipList& list, bool keepPaths = true,
                             int level = 6) {
        // Positions reported to the file callback are 1-based places in the list, so skipped slots
        // still use up a number.
        return archive::zipFiles(
            archive, list, level, [&](const std::string& name, int pos) { packed.emplace_back(name, pos); },
            keepPaths, [&](std::uint64_t done, std::uint64_t size) { bytes.emplace_back(done, size); });
    }
    archive::ZipOutcome unpack(const std::string& archive, const std::string& target, bool keepPaths = true,
                               const Strings& patterns = kRestorePatterns) {
        // Positions reported here count entries extracted so far, starting at 1, in the order of
        // extraction.
        return archive::unzipFiles(
            archive, [&](const std::string& name, int pos) { extracted.emplace_back(name, pos); }, keepPaths,
            target, patterns,
            [&](std::uint64_t done, std::uint64_t size) { bytes.emplace_back(done, size); });
    }

    test::Sandbox box;
    // bytes gathers (done, size) pairs from packing and unpacking alike, so a test reading it sees
    // both.
    std::vector<std::pair<std::string, int>> packed, extracted;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> bytes;
};

} // namespace

// .zip is added only when the last component has no extension; Baks.old\\X shows that a dot in a
// folder name does not count.
TEST(ZipNames, ArchivePathGetsZipOnlyWithoutExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"Baks\\20261213", "Baks\\20261213.zip"},
        {"Baks\\20261213.ZIP", "Baks\\20261213.ZIP"},
        {"Baks.old\\X", "Baks.old\\X.zip"},
        {"X", "X.zip"},
        {"a.b/c.d", "a.b/c.d"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(archive::zipArchivePath(in), out) << in;
}

// No stored name keeps a drive, a leading slash or a . or .. component, and without keep-paths
// only the file name is left.
TEST(ZipNames, EntryNamesDropDriveRootAndDots) {
    struct Case {
        const char* listed;
        bool keepPaths;
        const char* stored;
    };
    const Case cases[] = {
        {"Dbfs\\FIRM.DBF", true, "Dbfs/FIRM.DBF"},    {"Dbfs\\SUB\\FILE2.DBF", true, "Dbfs/SUB/FILE2.DBF"},
        {"Dbfs\\SUB\\FILE2.DBF", false, "FILE2.DBF"}, {"C:Dbfs\\X.DBF", true, "Dbfs/X.DBF"},
        {"E:\\Dados\\X.DBF", true, "Dados/X.DBF"},    {"\\DADOS\\X.DBF", true, "DADOS/X.DBF"},
        {".\\Dbfs\\X.DBF", true, "Dbfs/X.DBF"},       {"..\\Other\\X.DBF", true, "Other/X.DBF"},
        {"Dbfs\\..\\..\\X.DBF", true, "X.DBF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(archive::zipEntryName(c.listed, c.keepPaths), c.stored) << c.listed;
}

// .. is resolved against the components before it, and nullopt comes back when it would rise above
// the start, or the name is absolute, has a drive, ends in a slash or is empty.
TEST(ZipNames, SafeEntryPathsStayBelowTheTarget) {
    const std::pair<const char*, std::optional<Strings>> cases[] = {
        {"Dbfs/FIRM.DBF", Strings{"Dbfs", "FIRM.DBF"}},
        {"Dbfs\\FIRM.DBF", Strings{"Dbfs", "FIRM.DBF"}},
        {"Dbfs/../FIRM.DBF", Strings{"FIRM.DBF"}},
        {"./FIRM.DBF", Strings{"FIRM.DBF"}},
        {"../FIRM.DBF", std::nullopt},
        {"Dbfs/../../FIRM.DBF", std::nullopt},
        {"Dbfs\\..\\..\\FIRM.DBF", std::nullopt},
        {"/etc/FIRM.DBF", std::nullopt},
        {"\\FIRM.DBF", std::nullopt},
        {"C:FIRM.DBF", std::nullopt},
        {"c:/FIRM.DBF", std::nullopt},
        {"Dbfs/", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(archive::zipSafeEntryPath(name), expected) << name;
}

TEST(ZipNames, PatternsMatchTheWholeStoredName) {
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    };
    // A name starting with /, . or .. never matches a pattern that begins with *, and an empty
    // name matches nothing.
    const Case cases[] = {
        {"Dbfs/FIRM.DBF", "*.dbf", true}, // "*" runs over the folder too
        {"firm.dbf", "*.DBF", true},      // without regard to case
        {"Dbfs/Dyx_Ctr.Net", "*.dbf", false},
        {"Dbfs/FIRM.DBF.bak", "*.dbf", false}, // the whole name must match
        {"_X.DBF", "*.dbf", true},             // first character: letter, digit or "_"
        {"1.DBF", "*.dbf", true},
        {"/abs/X.DBF", "*.dbf", false},
        {"../X.DBF", "*.dbf", false},
        {".X.DBF", "*.dbf", false},
        {"Ção/X.DBF", "*.dbf", true}, // an accented letter is a letter
        {"ção.dbf", "ÇÃO.DBF", true},
        {"A.DBF", "?.dbf", true}, // "?" is at most one character
        {".DBF", "?.dbf", true},
        {"AB.DBF", "?.dbf", false},
        {"Ç.DBF", "?.dbf", true}, // one character, two bytes
        {"FIRM.DBF", "firm.dbf", true},
        {"FIRM.DBF", "FIRM.CDX", false},
        {"", "*.dbf", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(archive::zipPatternMatches(c.name, c.pattern), c.matches) << c.name << " ~ " << c.pattern;
}

TEST_F(ZipLayer, PacksTheListWithPathsProgressAndTimes) {
    put("Dbfs/FIRM.DBF", std::string(100000, 'F'));
    put("Dbfs/SUB/FILE2.DBF", "two");
    put("Dbfs/EMPTY.TXT", "");
    fs::create_directories(work("Baks"));
    // FILE2.DBF is dated 400 days back, so its restored time has to come from the archive, not
    // from the moment of extraction.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
    fs::last_write_time(work("Dbfs/SUB/FILE2.DBF"), old);

    // The nullopt slot and the missing GONE.DBF are skipped without making the pack fail.
    const archive::ZipList list{"Dbfs\\FIRM.DBF", std::nullopt, "Dbfs\\GONE.DBF", "Dbfs\\SUB\\FILE2.DBF",
                                "Dbfs\\EMPTY.TXT"};
    ASSERT_TRUE(pack("Baks\\X", list));

    // Positions are those of the list: the listing record and the vanished file count.
    EXPECT_EQ(packed, (std::vector<std::pair<std::string, int>>{
                          {"Dbfs\\FIRM.DBF", 1}, {"Dbfs\\SUB\\FILE2.DBF", 4}, {"Dbfs\\EMPTY.TXT", 5}}));
    EXPECT_EQ(test::entryNames(work("Baks/X.zip")),
              (Strings{"Dbfs/FIRM.DBF", "Dbfs/SUB/FILE2.DBF", "Dbfs/EMPTY.TXT"}));
    // The empty file is packed last, so the final progress report is (0, 0).
    EXPECT_EQ(bytes.back(), (std::pair<std::uint64_t, std::uint64_t>{0, 0}));
    // FIRM.DBF's 100000 bytes are reported complete at some point.
    EXPECT_NE(std::find(bytes.begin(), bytes.end(), std::pair<std::uint64_t, std::uint64_t>{100000, 100000}),
              bytes.end());
    // zipEntryCount takes the same DOS-style path as pack and sees only the three packed files.
    EXPECT_EQ(archive::zipEntryCount("Baks\\X.zip"), 3u);
    // Nothing is left beside the archive.
    EXPECT_EQ(treeOf(work("Baks")).size(), 1u);

    // With keep-paths the stored folders Dbfs and Dbfs/SUB are made again under Out.
    ASSERT_TRUE(unpack("Baks\\X", "C:\\DYX\\Out"));
    EXPECT_EQ(readFile(work("Out/Dbfs/FIRM.DBF")), std::string(100000, 'F'));
    EXPECT_EQ(readFile(work("Out/Dbfs/SUB/FILE2.DBF")), "two");
    EXPECT_TRUE(fs::exists(work("Out/Dbfs/EMPTY.TXT")));
    const auto drift = fs::last_write_time(work("Out/Dbfs/SUB/FILE2.DBF")) - old;
    EXPECT_LE(std::chrono::abs(drift), std::chrono::seconds(2)); // DOS times count in two-second steps
}

TEST_F(ZipLayer, BareNamesWithoutKeepPaths) {
    put("Dbfs/FIRM.DBF", "firm");
    put("Dbfs/SUB/FILE2.DBF", "two");
    ASSERT_TRUE(pack("X.zip", {"Dbfs\\FIRM.DBF", "Dbfs\\SUB\\FILE2.DBF"}, false));
    EXPECT_EQ(test::entryNames(work("X.zip")), (Strings{"FIRM.DBF", "FILE2.DBF"}));
}

// A missing tool skips the test instead of failing it.
TEST_F(ZipLayer, ArchivesPassInfoZipAnd7zTests) {
    if (!test::haveTool("unzip") || !test::haveTool("7z"))
        GTEST_SKIP() << "unzip or 7z missing";
    put("Dbfs/FIRM.DBF", test::noise(70000) + std::string(70000, 'x'));
    // The accented name must read back in both tools.
    put("Dbfs/Ação.TXT", "acentos");
    put("Dbfs/EMPTY.CDX", "");
    ASSERT_TRUE(pack("T.zip", {"Dbfs\\FIRM.DBF", "Dbfs\\Ação.TXT", "Dbfs\\EMPTY.CDX"}));
    EXPECT_EQ(test::runIn(box.work(), "unzip -tq T.zip"), 0);
    EXPECT_EQ(test::runIn(box.work(), "7z t T.zip"), 0);
}

// Every entry says how its data were deflated: the deflater and level, and for each
// piece its length, deflated length, the hash of its bytes and that of its deflated
// bytes, so that a later backup can take what did not change from it.
TEST_F(ZipLayer, EachEntryRecordsItsPieces) {
    const std::size_t piece = archive::kPieceSize;
    // 2 × kPieceSize + 10000 bytes, which planDeflate is expected to cut into three pieces; the
    // empty file still gets one piece.
    const std::string firm = test::noise(piece) + std::string(piece + 10000, 'x');
    put("Dbfs/FIRM.DBF", firm);
    put("Dbfs/EMPTY.CDX", "");
    // Level 4 differs from the default 6, so record->level shows the level really given.
    ASSERT_TRUE(pack("T.zip", {"Dbfs\\FIRM.DBF", "Dbfs\\EMPTY.CDX"}, true, 4));
    const archive::ZipDirectory dir = archive::readZipDirectory(work("T.zip"));
    ASSERT_TRUE(dir.ok()) << dir.error;
    ASSERT_EQ(dir.records.size(), 2u);
    const std::string archived = readFile(work("T.zip"));
    const std::string contents[] = {firm, ""};
    for (std::size_t i = 0; i < 2; ++i) {
        const auto& r = dir.records[i];
        // The piece record is read from the extra field of the entry's central directory record.
        const auto record = archive::pieceRecordIn(r.extra);
        ASSERT_TRUE(record) << r.name;
        EXPECT_EQ(record->deflater, 1);
        EXPECT_EQ(record->level, 4);
        const auto plan = archive::planDeflate(contents[i].size());
        ASSERT_EQ(record->pieces.size(), plan.size()) << r.name;
        EXPECT_EQ(plan.size(), i == 0 ? 3u : 1u);
        // Entry data start after the 30-byte fixed local header, the name and an extra field taken
        // to be as long as the central one.
        const auto local = r.localOffset + 30 + r.name.size() + r.extra.size();
        std::uint64_t deflated = 0;
        for (std::size_t k = 0; k < plan.size(); ++k) {
            const archive::PieceSummary& piece = record->pieces[k];
            const auto* bytes = reinterpret_cast<const unsigned char*>(contents[i].data()) + plan[k].offset;
            EXPECT_EQ(piece.length, plan[k].length);
            EXPECT_EQ(piece.hash, archive::pieceHash(bytes, plan[k].length));
            // Deflated pieces lie end to end in the entry's data, so each deflated hash covers the
            // bytes at the running offset deflated.
            EXPECT_EQ(piece.deflatedHash,
                      archive::deflatedHash(reinterpret_cast<const unsigned char*>(archived.data()) + local +
                                                deflated,
                                            piece.deflated));
            deflated += piece.deflated;
        }
        // The deflated lengths must add up to the compressed size, leaving no bytes between or
        // after the pieces.
        EXPECT_EQ(deflated, r.compressedSize);
    }
}

// An archive made taking unchanged pieces from the last one is byte for byte the archive a
// full deflate makes, day after day: appends, changes in place, new, removed and renamed
// files, another level, and a last archive that has no records of its pieces.
TEST_F(ZipLayer, ReusingUnchangedPiecesMakesTheSameArchive) {
    const auto packDay = [&](const std::string& name, int level, const std::string& reuseFrom,
                             std::uint64_t* reused = nullptr) {
        // The pack counts only if readBack succeeds as well; when it fails, as for DAY3C below, no
        // archive is left under the name.
        archive::StagedZip zip(name);
        if (!reuseFrom.empty())
            zip.reuseFrom(work(reuseFrom));
        // NEW.DBF and MOVED.DBF do not exist on day 1 and are skipped; later days lose EMPTY.CDX
        // the same way, so every day packs the same list.
        const archive::ZipList list = {"Dbfs\\FIRM.DBF",  "Dbfs\\PEOPLE.DBF", "Dbfs\\NOTES.TXT",
                                       "Dbfs\\EMPTY.CDX", "Dbfs\\NEW.DBF",    "Dbfs\\MOVED.DBF"};
        const archive::ZipOutcome packed = zip.pack(list, level, {}, true, {});
        if (reused)
            *reused = zip.piecesReused();
        return packed && zip.readBack({});
    };
    const auto sameBytes = [&](const std::string& a, const std::string& b) {
        return test::readFile(work(a)) == test::readFile(work(b));
    };
    // A piece plus 20000 bytes, so FIRM.DBF spans more than one piece and an append leaves its
    // first piece as it was.
    put("Dbfs/FIRM.DBF", test::noise(archive::kPieceSize + 20000));
    put("Dbfs/PEOPLE.DBF", std::string(50000, 'p') + test::noise(3000));
    put("Dbfs/NOTES.TXT", "notes of the day");
    put("Dbfs/EMPTY.CDX", "");
    put("Dbfs/OLD.DBF", test::noise(20000));
    ASSERT_TRUE(packDay("DAY1.ZIP", 6, ""));

    // A working day: an append, a change in place, a new file, one gone, one renamed.
    put("Dbfs/FIRM.DBF", test::readFile(work("Dbfs/FIRM.DBF")) + "appended record");
    // FIRM.DBF gained a record just above; here PEOPLE.DBF changes one byte in place at offset
    // 100.
    std::string people = test::readFile(work("Dbfs/PEOPLE.DBF"));
    people[100] = 'Q';
    put("Dbfs/PEOPLE.DBF", people);
    put("Dbfs/NEW.DBF", test::noise(5000));
    fs::rename(work("Dbfs/OLD.DBF"), work("Dbfs/MOVED.DBF"));
    fs::remove(work("Dbfs/EMPTY.CDX"));
    std::uint64_t reused = 0;
    ASSERT_TRUE(packDay("DAY2.ZIP", 6, "DAY1.ZIP", &reused));
    ASSERT_TRUE(packDay("DAY2FULL.ZIP", 6, ""));
    EXPECT_TRUE(sameBytes("DAY2.ZIP", "DAY2FULL.ZIP"));
    EXPECT_EQ(reused, 2u) << "FIRM.DBF's first piece and NOTES.TXT alone are where they were, as they were";

    // Nothing changed: every piece is taken, and still the same archive.
    ASSERT_TRUE(packDay("DAY3.ZIP", 6, "DAY2.ZIP", &reused));
    EXPECT_TRUE(sameBytes("DAY3.ZIP", "DAY2FULL.ZIP"));
    // With nothing changed, every piece of every file is taken from DAY2.
    EXPECT_EQ(reused, 6u);

    // A byte of the last archive damaged since it was proven: that piece is deflated
    // again, nothing more is taken from it, the damage is named, and the archive is whole.
    const auto damageFirstEntry = [&](const fs::path& archive) {
        const archive::ZipDirectory dir = archive::readZipDirectory(archive);
        const auto& r = dir.records.at(0);
        std::string bytes = readFile(archive);
        bytes[r.localOffset + 30 + r.name.size() + r.extra.size() + 5] ^= 0x10;
        box.write(archive, bytes);
        return r.name;
    };
    fs::copy_file(work("DAY2.ZIP"), work("DAMAGED.ZIP"));
    const std::string damagedEntry = damageFirstEntry(work("DAMAGED.ZIP"));
    {
        archive::StagedZip zip("DAY3B.ZIP");
        zip.reuseFrom(work("DAMAGED.ZIP"));
        // EMPTY.CDX is left out since it no longer exists, so the result can still equal DAY2FULL.
        ASSERT_TRUE(zip.pack(
            {"Dbfs\\FIRM.DBF", "Dbfs\\PEOPLE.DBF", "Dbfs\\NOTES.TXT", "Dbfs\\NEW.DBF", "Dbfs\\MOVED.DBF"}, 6,
            {}, true, {}));
        // reuseDamagedAt names the entry whose data were damaged, and fewer than the full six
        // pieces are taken.
        EXPECT_EQ(zip.reuseDamagedAt(), damagedEntry);
        EXPECT_LT(zip.piecesReused(), 6u);
        ASSERT_TRUE(zip.readBack({}));
    }
    EXPECT_TRUE(sameBytes("DAY3B.ZIP", "DAY2FULL.ZIP"));

    // A taken piece that does not reach the disk as it was read is caught by the read-back.
    archive::setArchiveWrittenHook([&](const fs::path& temp) { damageFirstEntry(temp); });
    EXPECT_FALSE(packDay("DAY3C.ZIP", 6, "DAY2.ZIP", &reused));
    // Clearing the hook keeps it from touching later packs.
    archive::setArchiveWrittenHook({});
    EXPECT_EQ(reused, 6u);
    EXPECT_FALSE(fs::exists(work("DAY3C.ZIP")));

    // Another level takes nothing; nor does an archive without records of its pieces.
    ASSERT_TRUE(packDay("DAY4.ZIP", 9, "DAY3.ZIP", &reused));
    EXPECT_EQ(reused, 0u);
    ASSERT_TRUE(packDay("DAY4FULL.ZIP", 9, ""));
    EXPECT_TRUE(sameBytes("DAY4.ZIP", "DAY4FULL.ZIP"));
    // An archive made by the zip tool carries no piece records, so nothing is taken from it.
    ASSERT_EQ(test::runIn(box.work(), "zip -q -6 -r INFO.ZIP Dbfs"), 0);
    ASSERT_TRUE(packDay("DAY5.ZIP", 6, "INFO.ZIP", &reused));
    EXPECT_EQ(reused, 0u);
    EXPECT_TRUE(sameBytes("DAY5.ZIP", "DAY2FULL.ZIP"));
}

TEST_F(ZipLayer, LevelsOutsideOneToNineAreTheNearestLevel) {
    put("D/A.TXT", std::string(50000, 'a') + test::noise(2000));
    fs::last_write_time(work("D/A.TXT"), fs::file_time_type::clock::now());
    // Each level must give the same bytes as its nearest level: 0 and below act as 1, 10 and above
    // as 9.
    const std::pair<int, int> cases[] = {{0, 1}, {-3, 1}, {10, 9}, {99, 9}};
    for (const auto& [given, nearest] : cases) {
        ASSERT_TRUE(pack("G.zip", {"D\\A.TXT"}, true, given));
        ASSERT_TRUE(pack("N.zip", {"D\\A.TXT"}, true, nearest));
        EXPECT_EQ(readFile(work("G.zip")), readFile(work("N.zip"))) << given;
    }
    ASSERT_TRUE(pack("L1.zip", {"D\\A.TXT"}, true, 1));
    ASSERT_TRUE(pack("L9.zip", {"D\\A.TXT"}, true, 9));
    // Levels 1 and 9 give different archives here, so the matches above are not equal by accident.
    EXPECT_NE(readFile(work("L1.zip")), readFile(work("L9.zip")));
}

// Each case fails before anything is written: an empty list, a list of only nullopt, a missing
// output folder, an unmapped drive. X.ZIP keeps its old bytes and Missing is not made.
TEST_F(ZipLayer, WritesNothingWithoutAPathToPack) {
    put("Baks/X.ZIP", "older");
    EXPECT_FALSE(pack("Baks\\X.ZIP", {}));
    EXPECT_FALSE(pack("Baks\\X.ZIP", {std::nullopt, std::nullopt}));
    EXPECT_FALSE(pack("Missing\\X.ZIP", {"Dbfs\\A.DBF"}));
    EXPECT_FALSE(pack("Q:\\X.ZIP", {"Dbfs\\A.DBF"})); // a drive that does not exist
    EXPECT_EQ(treeOf(work("Baks")), (std::map<std::string, std::string>{{"X.ZIP", "older"}}));
    EXPECT_FALSE(fs::exists(work("Missing")));
}

// The archive's own path is found in the list whatever its case and through the drive path
// C:\\DYX, and skipped; Other.DBF keeps its place 2.
TEST_F(ZipLayer, NeverPacksItself) {
    put("Baks/20261213.ZIP", "the morning's archive");
    put("Baks/Other.DBF", "packed");
    ASSERT_TRUE(
        pack("Baks\\20261213.ZIP", {"baks\\20261213.zip", "Baks\\Other.DBF", "C:\\DYX\\Baks\\20261213.ZIP"}));
    EXPECT_EQ(packed, (std::vector<std::pair<std::string, int>>{{"Baks\\Other.DBF", 2}}));
    EXPECT_EQ(test::entryNames(work("Baks/20261213.ZIP")), (Strings{"Baks/Other.DBF"}));
}

TEST_F(ZipLayer, AFailedRunLeavesTheEarlierArchiveAsItWas) {
    put("Baks/X.ZIP", "the morning's archive");
    put("Dbfs/A.DBF", "a");
    // A file that exists but cannot be read: the kernel refuses reads of this one.
    os::DriveMap map = os::drives();
    map.set('P', "/proc/self");
    os::setDrives(map);
    EXPECT_FALSE(pack("Baks\\X.ZIP", {"Dbfs\\A.DBF", "P:\\mem"}));
    EXPECT_EQ(treeOf(work("Baks")), (std::map<std::string, std::string>{{"X.ZIP", "the morning's archive"}}));

    // A callback that throws stops the run as well, and leaves nothing behind.
    const auto throwing = [](const std::string&, int) { throw std::runtime_error("dialog gone"); };
    // The callback's exception reaches the caller instead of being turned into a failed outcome.
    EXPECT_THROW(archive::zipFiles("Baks\\X.ZIP", {"Dbfs\\A.DBF"}, 6, throwing, true, {}),
                 std::runtime_error);
    EXPECT_EQ(treeOf(work("Baks")), (std::map<std::string, std::string>{{"X.ZIP", "the morning's archive"}}));

    // After both failures a normal pack still works and replaces X.ZIP.
    ASSERT_TRUE(pack("Baks\\X.ZIP", {"Dbfs\\A.DBF"}));
    EXPECT_EQ(test::entryNames(work("Baks/X.ZIP")), (Strings{"Dbfs/A.DBF"}));
}

// Entries are taken pattern by pattern in kRestorePatterns order, and in archive order within a
// pattern; Dyx_Ctr.Net, GO.EXE and the folder entry match no pattern and stay in the archive.
TEST_F(ZipLayer, ExtractsPatternByPatternInArchiveOrder) {
    test::writeRawArchive(work("A.zip"), {{"b.txt", "b"},
                                          {"Dbfs/a.DBF", "a"},
                                          {"c.cdx", "c"},
                                          {"Dbfs/Dyx_Ctr.Net", "net"},
                                          {"d.dbf", "d"},
                                          {"GO.EXE", "exe"},
                                          {"Dbfs/", ""}});
    // The count covers every entry, whether selected or not, the folder entry included.
    EXPECT_EQ(archive::zipEntryCount("A.zip"), 7u);
    ASSERT_TRUE(unpack("A", "C:\\DYX\\T"));
    EXPECT_EQ(extracted, (std::vector<std::pair<std::string, int>>{
                             {"Dbfs/a.DBF", 1}, {"d.dbf", 2}, {"c.cdx", 3}, {"b.txt", 4}}));
    EXPECT_EQ(treeOf(work("T")), (std::map<std::string, std::string>{
                                     {"Dbfs/a.DBF", "a"}, {"b.txt", "b"}, {"c.cdx", "c"}, {"d.dbf", "d"}}));
}

TEST_F(ZipLayer, EachEntryOnceEvenWhenTwoPatternsMatch) {
    test::writeRawArchive(work("A.zip"), {{"x.dbf", "x"}});
    // x.dbf matches both patterns but is extracted and reported once.
    ASSERT_TRUE(unpack("A.zip", "T", true, {"*.dbf", "x.*"}));
    EXPECT_EQ(extracted, (std::vector<std::pair<std::string, int>>{{"x.dbf", 1}}));
}

// Without keep-paths the Dbfs/sub folders are dropped and the entry lands straight in Data.
TEST_F(ZipLayer, BareNamesLandInTheTargetAndReplaceKeepingPermissions) {
    test::writeRawArchive(work("A.zip"), {{"Dbfs/sub/FIRM.DBF", "new"}});
    put("Data/firm.dbf", "old");
    fs::permissions(work("Data/firm.dbf"), fs::perms::owner_read | fs::perms::group_read);
    ASSERT_TRUE(unpack("A.zip", "Data", false));
    // The file on disk is found without regard to case and keeps its name and rights.
    EXPECT_EQ(treeOf(work("Data")), (std::map<std::string, std::string>{{"firm.dbf", "new"}}));
    EXPECT_EQ(fs::status(work("Data/firm.dbf")).permissions(), fs::perms::owner_read | fs::perms::group_read);
}

// DBFS/SUB in the second entry finds the folders the first entry made, so no second tree with
// other case appears.
TEST_F(ZipLayer, FoldersMadeForOneEntryServeTheNext) {
    test::writeRawArchive(work("A.zip"), {{"Dbfs/Sub/A.DBF", "a"}, {"DBFS/SUB/B.DBF", "b"}});
    // An empty target restores into the work folder itself.
    ASSERT_TRUE(unpack("A.zip", ""));
    EXPECT_EQ(treeOf(work("Dbfs")),
              (std::map<std::string, std::string>{{"Sub/A.DBF", "a"}, {"Sub/B.DBF", "b"}}));
}

// An archive with no matching entry fails like a non-ZIP, empty or missing one, and the target
// folder is never made.
TEST_F(ZipLayer, FailsWithoutAMatchOrAnArchive) {
    test::writeRawArchive(work("A.zip"), {{"GO.EXE", "x"}});
    put("NOTZIP.ZIP", "this is no zip archive at all, just some text that is long enough");
    put("EMPTY.ZIP", "");
    EXPECT_FALSE(unpack("A.zip", "T"));
    EXPECT_FALSE(unpack("NOTZIP.ZIP", "T"));
    EXPECT_FALSE(unpack("EMPTY.ZIP", "T"));
    EXPECT_FALSE(unpack("NONE.ZIP", "T"));
    EXPECT_FALSE(archive::zipEntryCount("NOTZIP.ZIP").has_value());
    EXPECT_TRUE(extracted.empty());
    EXPECT_FALSE(fs::exists(work("T")));
}

TEST_F(ZipLayer, DamagedOrHostileArchivesChangeNothing) {
    const std::string big = test::noise(30000, 7);
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> entries;
        std::function<void(std::string&)> damage;
    };
    // Flips a bit a third of the way in, which lands inside A.DBF's 30000 bytes of data.
    const auto flipInData = [](std::string& zip) { zip[zip.size() / 3] ^= 0x01; };
    const auto truncate = [](std::string& zip) { zip.resize(zip.size() - 30); };
    const auto truncateHalf = [](std::string& zip) { zip.resize(zip.size() / 2); };
    const auto none = [](std::string&) {};
    const std::vector<Case> cases = {
        {"flipped byte", {{"Dbfs/A.DBF", big}, {"Dbfs/B.DBF", "b2"}}, flipInData},
        {"truncated end", {{"Dbfs/A.DBF", big}, {"Dbfs/B.DBF", "b2"}}, truncate},
        {"truncated half", {{"Dbfs/A.DBF", big}, {"Dbfs/B.DBF", "b2"}}, truncateHalf},
        {"climbs out", {{"Dbfs/A.DBF", "a2"}, {"Dbfs/../../ESCAPE.DBF", "x"}}, none},
        {"climbs out with \\", {{"Dbfs/A.DBF", "a2"}, {"Dbfs\\..\\..\\ESCAPE.DBF", "x"}}, none},
        {"drive", {{"Dbfs/A.DBF", "a2"}, {"C:ESCAPE.DBF", "x"}}, none},
        {"drive and root", {{"Dbfs/A.DBF", "a2"}, {"c:/ESCAPE.DBF", "x"}}, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put("Dbfs/A.DBF", "a1");
        put("Dbfs/B.DBF", "b1");
        // Trees are taken over the whole of drive C, so a file written anywhere on it, inside the
        // target or not, would show.
        const auto before = treeOf(box.drive('C'));
        test::writeRawArchive(work("Z.zip"), c.entries);
        std::string zip = readFile(work("Z.zip"));
        c.damage(zip);
        box.write(work("Z.zip"), zip);
        const auto withArchive = treeOf(box.drive('C'));

        // The empty target is the work folder, where A.DBF and B.DBF already hold a1 and b1; even
        // the name cases, whose A.DBF entry is whole, must leave them unchanged.
        EXPECT_FALSE(unpack("Z.zip", ""));
        EXPECT_EQ(treeOf(box.drive('C')), withArchive);
        fs::remove(work("Z.zip"));
        EXPECT_EQ(treeOf(box.drive('C')), before);
        // ESCAPE.DBF must appear neither in the sandbox base above drive C nor at the root of C.
        EXPECT_FALSE(fs::exists(box.base() / "ESCAPE.DBF"));
        EXPECT_FALSE(fs::exists(box.drive('C') / "ESCAPE.DBF"));
    }
}

TEST_F(ZipLayer, UnsafeNamesThatNoPatternSelectsAreLeftInTheArchive) {
    // A selection pattern that begins with "*" wants a first letter, digit or "_", so
    // these are never selected, and the rest of the archive restores.
    test::writeRawArchive(work("Z.zip"),
                          {{"Dbfs/A.DBF", "a2"}, {"../ESCAPE.DBF", "x"}, {"/tmp/ESCAPE.DBF", "y"}});
    // Only Dbfs/A.DBF is selected, so the restore succeeds.
    ASSERT_TRUE(unpack("Z.zip", "T"));
    EXPECT_EQ(treeOf(box.base()).count("C/DYX/T/Dbfs/A.DBF"), 1u);
    EXPECT_EQ(treeOf(box.base()).size(), 2u); // the archive and A.DBF
}

TEST_F(ZipLayer, EverySingleByteFlipFailsCleanlyOrRestoresTrueData) {
    test::writeRawArchive(work("Z.zip"), {{"Dbfs/A.DBF", "alpha alpha alpha"}, {"Dbfs/S/B.CDX", "beta"}});
    const std::string good = readFile(work("Z.zip"));
    const std::set<std::string> contents{"alpha alpha alpha", "beta"};
    for (std::size_t i = 0; i < good.size(); ++i) {
        std::string zip = good;
        // One try per byte: bit 0x20 flipped at that byte alone.
        zip[i] ^= 0x20;
        box.write(work("Z.zip"), zip);
        // T is emptied and made again before each try, so anything found after a failed restore
        // came from that restore.
        fs::remove_all(work("T"));
        fs::create_directories(work("T"));
        const bool ok = static_cast<bool>(unpack("Z.zip", "T"));
        const auto tree = treeOf(work("T"));
        if (!ok) {
            EXPECT_TRUE(tree.empty()) << "byte " << i;
            EXPECT_TRUE(fs::is_empty(work("T"))) << "byte " << i; // no folder left either
            continue;
        }
        // A flip the checks cannot see (a date, a name) still gives only true contents.
        for (const auto& [name, bytes] : tree)
            EXPECT_TRUE(contents.count(bytes)) << "byte " << i << ": " << name;
    }
}

namespace {

// Text that compresses as tables do, the same for the same seed.
std::string tableLike(std::size_t size, unsigned seed) {
    static const char* const words[] = {"SILVA ", "SANTOS ",     "LISBOA ",
                                        "PORTO ", "RUA DA PAZ ", "0000123,45 "};
    std::string out;
    out.reserve(size);
    // The same seed gives the same sequence, and so the same text.
    std::uint32_t x = seed;
    while (out.size() < size) {
        // A linear congruential step; bits 16 and up choose one of the six words, and the text is
        // cut to size after the loop.
        x = x * 1664525u + 1013904223u;
        out += words[(x >> 16) % 6];
    }
    out.resize(size);
    return out;
}

} // namespace

TEST_F(ZipLayer, TheArchiveIsTheSameWhateverTheNumberOfThreads) {
    // Small files, an empty one, and one large enough to be cut into joined blocks.
    put("Dbfs/A.DBF", tableLike(300000, 1));
    put("Dbfs/B.CDX", test::noise(200000, 2));
    put("Dbfs/EMPTY.TXT", "");
    // 70 MiB, large enough to be cut into blocks that are deflated apart and joined.
    put("Dbfs/BIG.DBF", tableLike(70u << 20, 3));
    const archive::ZipList list{"Dbfs\\A.DBF", "Dbfs\\B.CDX", "Dbfs\\EMPTY.TXT", "Dbfs\\BIG.DBF"};
    fs::create_directories(work("Baks"));
    std::set<std::string> archives;
    for (unsigned threads : {1u, 2u, 8u}) {
        // The thread count holds for later packs, so it is set back to 0 after the loop.
        archive::setZipThreads(threads);
        ASSERT_TRUE(pack("Baks\\T" + std::to_string(threads) + ".ZIP", list)) << threads;
        archives.insert(readFile(work("Baks/T" + std::to_string(threads) + ".ZIP")));
    }
    archive::setZipThreads(0);
    // The set keeps a single archive only if all three thread counts gave the same bytes.
    EXPECT_EQ(archives.size(), 1u);
    // What it holds is what was packed, as other readers see it.
    ASSERT_TRUE(unpack("Baks\\T2.ZIP", "OUT"));
    for (const char* name : {"A.DBF", "B.CDX", "EMPTY.TXT", "BIG.DBF"})
        EXPECT_EQ(readFile(work(std::string("OUT/Dbfs/") + name)),
                  readFile(work(std::string("Dbfs/") + name)))
            << name;
    if (test::haveTool("unzip")) {
        EXPECT_EQ(test::runIn(box.work(), "unzip -tq Baks/T2.ZIP > /dev/null"), 0);
    }
}

TEST_F(ZipLayer, AnArchiveThatDoesNotReadBackReplacesNothing) {
    put("Baks/X.ZIP", "the morning's archive");
    put("Dbfs/A.DBF", tableLike(100000, 4));
    // The hook flips one bit of the written temporary file; read-back has to catch it, fail with
    // "does not read back" and leave X.ZIP as it was.
    archive::setArchiveWrittenHook([](const fs::path& temp) {
        std::string bytes = readFile(temp);
        bytes[bytes.size() / 3] ^= 0x01; // one bit of the first entry's data
        std::FILE* f = std::fopen(temp.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    });
    const archive::ZipOutcome out = pack("Baks\\X.ZIP", {"Dbfs\\A.DBF"});
    archive::setArchiveWrittenHook({});
    EXPECT_FALSE(out);
    EXPECT_NE(out.message.find("does not read back"), std::string::npos) << out.message;
    EXPECT_EQ(treeOf(work("Baks")), (std::map<std::string, std::string>{{"X.ZIP", "the morning's archive"}}));
}

TEST_F(ZipLayer, AFileLargerThanTheMemoryBoundPacksWithinIt) {
    // A sparse table of a gigabyte: nothing on the disk, every byte read and deflated.
    fs::create_directories(work("Dbfs"));
    fs::create_directories(work("Baks"));
    // After a short write, resize_file makes the file 1 GiB, most of it a hole that reads as
    // zeros.
    const std::uint64_t size = 1ull << 30;
    fs::resize_file(box.write(work("Dbfs/HUGE.DBF"), "THE FIRST RECORD "), size);
    // Packed by a process of its own, started afresh, so that its peak memory is its own.
    const pid_t child = fork();
    if (child == 0) {
        // The started program learns where drive C is from DYX_DRIVES.
        setenv("DYX_DRIVES", ("C=" + box.drive('C').string()).c_str(), 1);
        execl(DYX_RESTORE_CHILD, DYX_RESTORE_CHILD, "pack", "Baks\\HUGE.ZIP", "Dbfs\\HUGE.DBF",
              static_cast<char*>(nullptr));
        // Reached only if execl fails.
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4 also fills the child's resource use; on Linux ru_maxrss is in kilobytes, hence the *
    // 1024 in the check below, which allows 64 MiB above kZipMemoryBound.
    wait4(child, &status, 0, &usage);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
#if !defined(__SANITIZE_ADDRESS__)
    // (AddressSanitizer keeps freed memory aside, and its own shadow: no measure there.)
    EXPECT_LT(static_cast<std::uint64_t>(usage.ru_maxrss) * 1024, archive::kZipMemoryBound + (64u << 20));
#endif
    // Other readers find it whole.
    if (test::haveTool("unzip")) {
        EXPECT_EQ(test::runIn(box.work(), "unzip -tq Baks/HUGE.ZIP > /dev/null"), 0);
    }
    if (test::haveTool("7z")) {
        EXPECT_EQ(test::runIn(box.work(), "7z t Baks/HUGE.ZIP > /dev/null"), 0);
    }
    if (test::haveTool("python3")) {
        EXPECT_EQ(test::runIn(box.work(),
                              "python3 -c \"import sys, zipfile; "
                              "sys.exit(zipfile.ZipFile('Baks/HUGE.ZIP').testzip() is not None)\""),
                  0);
    }
}
