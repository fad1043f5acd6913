/*
 * Checks how Windows-style paths map to host paths. DriveMap turns a drive setting string into
 * letter-to-folder pairs and finds the drive that holds a host path. toHostPath resolves a Windows
 * path against the current drive and folder, matching existing names without regard to case, and
 * toWinPath goes the other way. The sandboxes make one folder per drive letter under a base folder
 * and start in C's DYX folder, so expected results are written relative to that base.
 */
#include "os/drive_map.h"
#include "os/win_path.h"
#include "tests/common/sandbox.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;
using namespace dyx;

TEST(DriveMap, ParsesLettersFoldersAndReportsBadEntries) {
    // Entries are split at semicolons, letters are folded to upper case and the empty entry is
    // skipped. Entries with a relative folder, a non-letter or no equals sign are collected,
    // comma-separated, in the error. E gets no folder because both of its entries are bad.
    const auto [map, error] = os::DriveMap::parse("c=/srv/dos/c;A=/media/floppy;;E=relative;7=/x;E:/y");
    EXPECT_EQ(map.folder('C'), fs::path("/srv/dos/c"));
    EXPECT_EQ(map.folder('a'), fs::path("/media/floppy"));
    EXPECT_FALSE(map.folder('E'));
    EXPECT_EQ(error, "E=relative, 7=/x, E:/y");
}

TEST(DriveMap, StandardMapPutsTheWholeFileSystemOnC) {
    // The standard map gives C the root and A /media/floppy, so a path such as /usr/lib lies on C.
    const auto map = os::DriveMap::standard();
    EXPECT_EQ(map.folder('C'), fs::path("/"));
    EXPECT_EQ(map.folder('A'), fs::path("/media/floppy"));
    EXPECT_TRUE(map.driveOf("/usr/lib") == 'C');
}

TEST(DriveMap, MissingFolderIsAMissingDriveAndNestedDrivesPickTheDeepest) {
    test::Sandbox box("CE");
    // Starts from the sandbox's map and adds Q, whose folder is never made, and F, which lies
    // inside C's folder.
    os::DriveMap map = os::drives();
    map.set('Q', box.base() / "nowhere");
    map.set('F', box.drive('C') / "DYX" / "usb");
    fs::create_directories(box.drive('C') / "DYX" / "usb");
    EXPECT_FALSE(map.exists('Q'));
    // Q is mapped but its folder is missing, so existingLetters leaves it out; the other letters
    // come in alphabetical order.
    EXPECT_EQ(map.existingLetters(), (std::vector<char>{'C', 'E', 'F'}));
    // A path under F's folder also lies under C's folder; the deeper mapping wins.
    EXPECT_EQ(map.driveOf(box.drive('C') / "DYX" / "usb" / "x"), 'F');
    EXPECT_EQ(map.driveOf(box.drive('C') / "DYX"), 'C');
    // base/CE starts with the same characters as base/C but is not inside it, so matching must go
    // by whole path components.
    EXPECT_FALSE(map.driveOf(box.base() / "CE"));
}

struct PathCase {
    const char* name;
    const char* win;
    const char* host; // relative to the sandbox base; "" = no host path
};

// Each PathCase becomes one named instance of the Translates test.
class WinToHost : public ::testing::TestWithParam<PathCase> {};

// The sandbox: drive C holds the working folder DYX (current), drive E is a second
// disk; on disk live C/DYX/Dbfs/FIRM.DBF, C/Lib and E/Quor/Backups.
TEST_P(WinToHost, Translates) {
    test::Sandbox box("CE");
    box.write(box.drive('C') / "DYX" / "Dbfs" / "FIRM.DBF", "x");
    fs::create_directories(box.drive('C') / "Lib");
    fs::create_directories(box.drive('E') / "Quor" / "Backups");
    const auto got = os::toHostPath(GetParam().win);
    // An empty host field means the translation must fail. The streamed got->string() is only
    // evaluated when the check fails, that is, when got holds a value.
    if (*GetParam().host == '\0') {
        EXPECT_FALSE(got) << got->string();
    } else {
        ASSERT_TRUE(got);
        // Expected paths are relative to the sandbox base, where each drive letter has its own
        // folder.
        EXPECT_EQ(*got, box.base() / GetParam().host);
    }
}

// A name written in another case resolves to the spelling on disk, while parts that do not exist
// keep their written spelling, as in new_file_kept_as_written. Four .. steps from C:\DYX climb
// past the root and stay there, so they still land on C/Lib. Q and A give no host path. Each test
// is named after its case's name field.
INSTANTIATE_TEST_SUITE_P(
    Cases, WinToHost,
    ::testing::Values(
        PathCase{"relative_file", "Dbfs\\FIRM.DBF", "C/DYX/Dbfs/FIRM.DBF"},
        PathCase{"relative_other_case", "dbfs\\firm.dbf", "C/DYX/Dbfs/FIRM.DBF"},
        PathCase{"drive_relative_current", "C:Dbfs", "C/DYX/Dbfs"},
        PathCase{"drive_relative_lower", "c:DBFS\\Firm.Dbf", "C/DYX/Dbfs/FIRM.DBF"},
        PathCase{"rooted_current_drive", "\\Lib", "C/Lib"}, PathCase{"rooted_with_slash", "/LIB", "C/Lib"},
        PathCase{"absolute_other_drive", "E:\\Quor\\Backups", "E/Quor/Backups"},
        PathCase{"absolute_other_drive_case", "e:\\QUOR\\backups\\DYXWIN.zip", "E/Quor/Backups/DYXWIN.zip"},
        PathCase{"other_drive_relative_from_root", "E:Quor", "E/Quor"},
        PathCase{"new_file_kept_as_written", "Dbfs\\New\\Novo.TXT", "C/DYX/Dbfs/New/Novo.TXT"},
        PathCase{"dot_dot_climbs", "Dbfs\\..\\..\\Lib", "C/Lib"},
        PathCase{"dot_dot_stops_at_root", "..\\..\\..\\..\\Lib", "C/Lib"},
        PathCase{"drive_root", "E:\\", "E"}, PathCase{"current_folder", "", "C/DYX"},
        PathCase{"unmapped_drive", "Q:\\Data", ""}, PathCase{"mapped_letter_without_folder", "A:\\", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WinPath, HostToWindowsAndCurrentFolder) {
    test::Sandbox box("CE");
    // The sandbox starts in C's DYX folder, so C is the current drive and DYX the current folder.
    EXPECT_EQ(os::currentDrive(), 'C');
    EXPECT_EQ(os::currentFolder(), "DYX");
    EXPECT_EQ(os::toWinPath(box.drive('C') / "DYX" / "Dbfs"), "C:\\DYX\\Dbfs");
    // A drive's own folder maps to the drive root, with its trailing backslash.
    EXPECT_EQ(os::toWinPath(box.drive('E')), "E:\\");
    EXPECT_FALSE(os::toWinPath(box.base()));
    fs::current_path(box.drive('C'));
    // At the drive's root the current folder is an empty string.
    EXPECT_EQ(os::currentFolder(), "");
    fs::current_path(box.base());
    // Once the process sits outside the drive folders, there is no current drive, and relative
    // paths cannot be resolved.
    EXPECT_FALSE(os::currentDrive());
    EXPECT_FALSE(os::toHostPath("Dbfs")) << "no drive holds the current folder";
}

TEST(WinPath, NamesCompareWithoutCaseIncludingAccents) {
    // Case folding covers accented letters as well as ASCII.
    EXPECT_TRUE(os::sameName("Seguranças", "SEGURANÇAS"));
    EXPECT_TRUE(os::sameName("genpd.app", "GENPD.APP"));
    EXPECT_FALSE(os::sameName("GENPD.APP", "GENPD.AP"));
    test::Sandbox box("C");
    box.write(box.work() / "Seguranças" / "Cópia.txt", "x");
    // The lookup walks the real folder names and finds Seguranças and Cópia.txt from their
    // upper-case spellings.
    EXPECT_EQ(*os::toHostPath("SEGURANÇAS\\CÓPIA.TXT"), box.work() / "Seguranças" / "Cópia.txt");
}
