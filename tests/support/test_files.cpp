/*
 * Checks the folder, file and drive functions against sandboxes whose drive letters map to folders
 * inside the sandbox and whose current folder starts at C:\DYX, so results can be compared as
 * Windows path strings. Drive types come from the DYX_DRIVE_TYPES variable, which
 * DriveTypesSetting sets for one test and then restores. Mount-based classing is checked on a
 * fixed mount table text, without reading the host's mounts. FLUSHMEM is measured through a fake
 * clock and a scripted kit that count sleeps and refreshes.
 */
#include "os/drive_type.h"
#include "support/files.h"
#include "tests/common/fake_clock.h"
#include "tests/common/sandbox.h"
#include "tests/common/scripted_kit.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <set>

namespace fs = std::filesystem;
using namespace dyx;
using Strings = std::vector<std::string>;

namespace {

// Sets DYX_DRIVE_TYPES for one test and puts back what was there.
class DriveTypesSetting {
public:
    // Saves any previous value before overwriting it, so the destructor can restore it, or remove
    // the variable when there was none.
    explicit DriveTypesSetting(const char* value) {
        if (const char* old = std::getenv("DYX_DRIVE_TYPES"))
            previous_ = old;
        setenv("DYX_DRIVE_TYPES", value, 1);
    }
    ~DriveTypesSetting() {
        if (previous_)
            setenv("DYX_DRIVE_TYPES", previous_->c_str(), 1);
        else
            unsetenv("DYX_DRIVE_TYPES");
    }

private:
    // Empty when the variable was unset at construction.
    std::optional<std::string> previous_;
};

// Reduces entries to their names, so a whole listing can be compared in one check.
Strings namesOf(const std::vector<DirEntry>& entries) {
    Strings out;
    for (const auto& e : entries)
        out.push_back(e.name);
    return out;
}

} // namespace

TEST(FullDir, BuildsFromTheCurrentDriveAndFolder) {
    struct Case {
        const char* work; // current folder below drive C
        const char* sub;
        const char* expected;
    };
    // work is the current folder under C that the sandbox starts in. Blanks around sub are
    // trimmed, and a leading backslash still counts as below the current folder, so \Lib in DYX
    // gives C:\DYX\Lib. At the drive root an empty sub keeps the root's backslash.
    const Case cases[] = {
        {"DYX", "", "C:\\DYX"},
        {"DYX", "Lib", "C:\\DYX\\Lib"},
        {"DYX", "\\Lib", "C:\\DYX\\Lib"},
        {"DYX", "  Lib\\ATD.hlp  ", "C:\\DYX\\Lib\\ATD.hlp"},
        {"DYX", "   ", "C:\\DYX"},
        {"DYX/Dados", "Lib", "C:\\DYX\\Dados\\Lib"},
        {"", "", "C:\\"},
        {"", "Lib", "C:\\Lib"},
        {"", "\\Lib", "C:\\Lib"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.work) + " + '" + c.sub + "'");
        // A new sandbox for each case, so each case starts in its own current folder.
        test::Sandbox box("C", c.work);
        EXPECT_EQ(FULLDIR(c.sub), c.expected);
    }
}

// With the current folder outside the drive folders, FULLDIR gives an empty string instead of a
// path.
TEST(FullDir, EmptyWhenNoDriveHoldsTheCurrentFolder) {
    test::Sandbox box("CE");
    fs::create_directories(box.base() / "elsewhere");
    fs::current_path(box.base() / "elsewhere");
    EXPECT_EQ(FULLDIR("Lib"), "");
}

TEST(FolderPrefix, BareDriveKeepsItsMeaning) {
    EXPECT_EQ(folderPrefix("C:"), "C:");
    EXPECT_EQ(folderPrefix("C:\\"), "C:\\");
    EXPECT_EQ(folderPrefix("C:\\DATA"), "C:\\DATA\\");
    EXPECT_EQ(folderPrefix("C:Dbfs"), "C:Dbfs\\");
    EXPECT_EQ(folderPrefix("C:\\DATA\\"), "C:\\DATA\\");
}

// C:\DATA holds X\Y\Z, X-1, a lower-case "abc", a hidden ".git\objects" and a file.
class TreeTest : public ::testing::Test {
protected:
    test::Sandbox box{"CE"};
    fs::path data = box.drive('C') / "DATA";
    void SetUp() override {
        fs::create_directories(data / "X" / "Y" / "Z");
        fs::create_directories(data / "X-1");
        fs::create_directories(data / "abc");
        fs::create_directories(data / ".git" / "objects");
        box.write(data / "F.TXT", "f");
    }
};

// Hidden .git is left out, and so is F.TXT, since only folders are listed.
TEST_F(TreeTest, ListsEveryLevelInAscendingTextOrder) {
    // Byte order of the Windows form: "-" comes before "\" and capitals before small letters.
    EXPECT_EQ(TREE("C:\\DATA"), (Strings{"C:\\DATA", "C:\\DATA\\X", "C:\\DATA\\X-1", "C:\\DATA\\X\\Y",
                                         "C:\\DATA\\X\\Y\\Z", "C:\\DATA\\abc"}));
}

TEST_F(TreeTest, StartFormsKeepTheirOwnSpelling) {
    fs::create_directories(box.work() / "Dbfs" / "OLD");
    fs::create_directories(box.drive('E') / "Quor");
    struct Case {
        std::optional<std::string> start;
        Strings expected;
    };
    // Each result begins with the start exactly as written, and children keep that spelling before
    // their on-disk names. A relative start gets the current drive's letter in front, as in
    // C:Dbfs, and a missing or empty start means C:. A start that does not exist, or lies on an
    // unmapped drive, comes back alone.
    const Case cases[] = {
        {"C:\\DATA\\X\\", {"C:\\DATA\\X\\", "C:\\DATA\\X\\Y", "C:\\DATA\\X\\Y\\Z"}},
        {"Dbfs", {"C:Dbfs", "C:Dbfs\\OLD"}},
        {"c:\\data\\x\\y", {"c:\\data\\x\\y", "c:\\data\\x\\y\\Z"}},
        {std::nullopt, {"C:", "C:Dbfs", "C:Dbfs\\OLD"}},
        {"", {"C:", "C:Dbfs", "C:Dbfs\\OLD"}},
        {"E:", {"E:", "E:Quor"}},
        {"C:\\NOWHERE", {"C:\\NOWHERE"}},
        {"Q:\\DATA", {"Q:\\DATA"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start.value_or("(none)"));
        EXPECT_EQ(TREE(c.start), c.expected);
    }
}

// link leads out to OTHER, and back leads up to DATA, which is already on the way in, so back is
// not listed. side reaches X\Y by another route, so the contents of X\Y are listed again under
// side.
TEST_F(TreeTest, FollowsLinkedFoldersButNeverRoundInACircle) {
    fs::create_directories(box.drive('C') / "OTHER" / "W");
    fs::create_directory_symlink(box.drive('C') / "OTHER", data / "X" / "Y" / "Z" / "link");
    fs::create_directory_symlink(data, data / "X" / "Y" / "back");
    fs::create_directory_symlink(data / "X" / "Y", data / "abc" / "side"); // a second way in, not a circle
    EXPECT_EQ(TREE("C:\\DATA"),
              (Strings{"C:\\DATA", "C:\\DATA\\X", "C:\\DATA\\X-1", "C:\\DATA\\X\\Y", "C:\\DATA\\X\\Y\\Z",
                       "C:\\DATA\\X\\Y\\Z\\link", "C:\\DATA\\X\\Y\\Z\\link\\W", "C:\\DATA\\abc",
                       "C:\\DATA\\abc\\side", "C:\\DATA\\abc\\side\\Z", "C:\\DATA\\abc\\side\\Z\\link",
                       "C:\\DATA\\abc\\side\\Z\\link\\W"}));
}

TEST_F(TreeTest, DirTreeGivesBareNamesOfVisibleFolders) {
    // Names here are sorted without regard to case, so abc comes first, unlike TREE's byte order.
    // Hidden folders and files are left out.
    EXPECT_EQ(DIRTREE("C:\\DATA"), (Strings{"abc", "X", "X-1"}));
    EXPECT_EQ(DIRTREE("C:\\DATA\\X\\"), Strings{"Y"});
    fs::create_directories(box.work() / "Sub");
    EXPECT_EQ(DIRTREE("C:"), Strings{"Sub"}); // a bare drive is its current folder
    EXPECT_EQ(DIRTREE("C:\\DATA\\X\\Y\\Z"), Strings{});
    // An empty folder and a missing folder both give an empty list.
    EXPECT_EQ(DIRTREE("C:\\NOWHERE"), Strings{});
}

// Dbfs holds matches in several letter cases, a file without an extension, hidden files and
// folders, and a folder that fits *.DBF, to show what the walk skips.
class SubDirTest : public ::testing::Test {
protected:
    test::Sandbox box{"C"};
    fs::path dbfs = box.work() / "Dbfs";
    void SetUp() override {
        box.write(dbfs / "A.DBF", "12345");
        box.write(dbfs / "a.cdx", "c");
        box.write(dbfs / "NOTES", "n");
        box.write(dbfs / ".hidden.DBF", "h");
        box.write(dbfs / "OLD" / "B.DBF", "b");
        box.write(dbfs / "OLD" / ".cache" / "C.DBF", "c");
        fs::create_directories(dbfs / "OLD" / "D.DBF"); // a folder that matches the mask
        box.write(dbfs / "AA" / "E.dbf", "e");
    }
};

TEST_F(SubDirTest, WalksFolderByFolderInTreeOrder) {
    struct Case {
        const char* folder;
        const char* mask;
        Strings expected;
    };
    // Each folder lists its own files, sorted without regard to case, before the walk enters its
    // subfolders in order. Hidden entries and the D.DBF folder do not appear, and masks match
    // without regard to case. A relative start is shown as C: followed by the folder, and an empty
    // mask or a missing folder gives nothing.
    const Case cases[] = {
        {"Dbfs",
         "*.*",
         {"C:Dbfs\\a.cdx", "C:Dbfs\\A.DBF", "C:Dbfs\\NOTES", "C:Dbfs\\AA\\E.dbf", "C:Dbfs\\OLD\\B.DBF"}},
        {"Dbfs", "*.dbf", {"C:Dbfs\\A.DBF", "C:Dbfs\\AA\\E.dbf", "C:Dbfs\\OLD\\B.DBF"}},
        {"C:\\DYX\\Dbfs\\OLD\\", "*.DBF", {"C:\\DYX\\Dbfs\\OLD\\B.DBF"}},
        {"Dbfs", "?.*", {"C:Dbfs\\a.cdx", "C:Dbfs\\A.DBF", "C:Dbfs\\AA\\E.dbf", "C:Dbfs\\OLD\\B.DBF"}},
        {"Dbfs", "*.NTX", {}},
        {"Dbfs", "", {}},
        {"Missing", "*.*", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + " " + c.mask);
        EXPECT_EQ(namesOf(SUBDIRECTO(c.folder, c.mask)), c.expected);
    }
}

TEST_F(SubDirTest, BareDriveNamesFilesOfItsCurrentFolder) {
    box.write(box.work() / "GO.EXE", "g");
    box.write(box.drive('C') / "ROOT.TXT", "r");
    // ROOT.TXT on the drive root is not reached, because the walk starts in the current folder.
    EXPECT_EQ(namesOf(SUBDIRECTO("C:", "*.EXE")), Strings{"C:GO.EXE"});
}

TEST_F(SubDirTest, EntriesCarrySizeDateTimeAndAttributes) {
    // Ten past noon on 21/11/2004; the tests run on Lisbon time, which is UTC in November.
    using namespace std::chrono;
    // Both files get the same write time. Removing every write bit from B.DBF makes it read-only,
    // which shows up as R before the A attribute.
    const auto when = sys_days{year{2004} / 11 / 21} + hours{12} + minutes{10} + seconds{7};
    fs::last_write_time(dbfs / "A.DBF", file_clock::from_sys(when));
    fs::last_write_time(dbfs / "OLD" / "B.DBF", file_clock::from_sys(when));
    fs::permissions(dbfs / "OLD" / "B.DBF",
                    fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const auto entries = SUBDIRECTO("Dbfs", "*.DBF");
    // The three matches are A.DBF, AA\E.dbf and OLD\B.DBF, so the checks look at the first and the
    // last.
    ASSERT_EQ(entries.size(), 3u);
    // The size is in bytes: A.DBF holds five.
    EXPECT_EQ(entries[0], (DirEntry{"C:Dbfs\\A.DBF", 5, os::Date(2004, 11, 21), "12:10:07", "A"}));
    EXPECT_EQ(entries[2], (DirEntry{"C:Dbfs\\OLD\\B.DBF", 1, os::Date(2004, 11, 21), "12:10:07", "RA"}));
}

// matchesMask compares names without regard to case, and an empty mask matches nothing.
TEST(MatchesMask, DosRules) {
    struct Case {
        const char* name;
        const char* mask;
        bool match;
    };
    const Case cases[] = {
        {"FIRM.DBF", "*.*", true},
        {"README", "*.*", true},
        {"firm.dbf", "*.DBF", true},
        {"FIRM.DBFX", "*.DBF", false},
        {"DBF", "*.DBF", false},
        {"a.b.dbf", "*.DBF", true},
        {"X.DBF.BAK", "*.DBF", false},
        {"ABC", "A?C.*", true},
        {"abc.txt", "A?C.*", true},
        {"AC.txt", "A?C.*", false},
        {"ABBC.txt", "A?C.*", false},
        {"A.DBF", "A??.DBF", true},
        {"AB.DBF", "A??.DBF", true},
        {"ABCD.DBF", "A??.DBF", false},
        {"README", "*.", true},
        {"README.TXT", "*.", false},
        {"DYX.DBF", "DYX.*", true},
        {"DYX", "DYX.*", true},
        {"DYXWIN.INI", "DYX.*", false},
        {"A.TXT", "A*", true},
        {"20041121.ZIP", "????????.ZIP", true},
        {"Ação.DBF", "AÇÃO.*", true},
        {"Ção.TXT", "?ÃO.TXT", true},
        {"FIRM.DBF", "FIRM.DBF", true},
        {"FIRM.DBF", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchesMask(c.name, c.mask), c.match) << c.name << " ~ " << c.mask;
}

TEST_F(TreeTest, WhereKeepsListOrderAndWhereIsSearchesTheTree) {
    box.write(data / "X" / "Y" / "hit.txt", "1");
    box.write(data / "X-1" / "HIT.TXT", "2");
    fs::create_directories(data / "abc" / "HIT.TXT"); // a folder is not a file
    box.write(data / ".git" / "HIT.TXT", "3");
    EXPECT_EQ(WHERE("HIT.TXT", {"C:\\DATA\\X\\Y", "C:\\DATA", "C:\\DATA\\abc", "C:\\DATA\\X-1", "Q:\\"}),
              (Strings{"C:\\DATA\\X\\Y", "C:\\DATA\\X-1"}));
    EXPECT_EQ(WHEREIS("HIT.TXT", "C:\\DATA"), (Strings{"C:\\DATA\\X-1", "C:\\DATA\\X\\Y"}));
    EXPECT_EQ(WHEREIS("NONE.TXT", "C:\\DATA"), Strings{});
}

TEST(Drives, ExistingDrivesInAlphabeticalOrder) {
    // The sandbox maps D, C and A, and Q is added with a missing folder. Q is left out, and the
    // letters come sorted whatever order the sandbox was given.
    test::Sandbox box("DCA");
    os::DriveMap map = os::drives();
    map.set('Q', box.base() / "unplugged"); // mapped, but its folder is missing
    os::setDrives(map);
    EXPECT_EQ(ADRIVES(), (Strings{"A", "C", "D"}));
    EXPECT_EQ(GETLOCALDRIVES(), (Strings{"A:\\", "C:\\", "D:\\"}));
}

// Nineteen drives still fit. With twenty, both functions give empty lists rather than partial
// ones.
TEST(Drives, MoreThanNineteenDrivesDoNotFitTheDriveStrings) {
    {
        test::Sandbox box("ABCDEFGHIJKLMNOPQRS");
        EXPECT_EQ(ADRIVES().size(), 19u);
        EXPECT_EQ(GETLOCALDRIVES().back(), "S:\\");
    }
    test::Sandbox box("ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(ADRIVES(), Strings{});
    EXPECT_EQ(GETLOCALDRIVES(), Strings{});
}

TEST(DriveType, TextOfEverySystemType) {
    // The numbers are the Windows drive type codes: 0 gives empty text, 1 says the root does not
    // exist, and numbers outside 0 to 6 give back the root itself.
    const std::pair<int, const char*> cases[] = {
        {0, ""},
        {1, "Q:\\ does not exist"},
        {2, "Removable Media"},
        {3, "Hard Drive"},
        {4, "Network Drive"},
        {5, "CD ROM Drive"},
        {6, "RAM Drive"},
        {7, "Q:\\"},
        {-1, "Q:\\"},
    };
    for (const auto& [type, text] : cases)
        EXPECT_EQ(driveTypeText(type, "Q:\\"), text) << type;
}

TEST(DriveType, SettingClassesDrivesAndMissingDrivesDoNotExist) {
    test::Sandbox box("ACDEFG");
    os::DriveMap map = os::drives();
    map.set('M', box.base() / "unplugged");
    os::setDrives(map);
    // Letters and words in the setting may be in any case. M is named, but its folder is missing,
    // and Z is not mapped, so both count as not existing despite their entries. G's unknown word
    // floppy is ignored.
    DriveTypesSetting types("a=Removable;C=hard;D=cdrom;E=NETWORK;F=ram;M=removable;Z=network;G=floppy");
    struct Case {
        const char* root;
        const char* text;
    };
    // C:\DYX is not a drive root, and an empty root gives the not-exist text with nothing before
    // it.
    const Case cases[] = {
        {"A:\\", "Removable Media"},     {"a:", "Removable Media"},
        {"C:\\", "Hard Drive"},          {"D:\\", "CD ROM Drive"},
        {"E:/", "Network Drive"},        {"F:\\", "RAM Drive"},
        {"M:\\", "M:\\ does not exist"}, {"Z:\\", "Z:\\ does not exist"},
        {"Q:\\", "Q:\\ does not exist"}, {"C:\\DYX", "C:\\DYX does not exist"},
        {"", " does not exist"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GETDRIVETYPE(c.root), c.text) << c.root;
    // An unknown word leaves the letter to the host, which knows it exists.
    EXPECT_NE(GETDRIVETYPE("G:\\"), "G:\\ does not exist");
}

TEST(DriveType, ParsesTheSettingAndNamesBadEntries) {
    // The bad entries are an empty value, a non-letter, a colon in place of the equals sign and
    // the unknown word nfs; the empty entry between semicolons is skipped without complaint. The
    // word network maps to Remote.
    const auto [types, error] = os::parseDriveTypes("A=removable;;e=Network;C=;7=ram;B:removable;N=nfs");
    EXPECT_EQ(types,
              (std::map<char, os::DriveKind>{{'A', os::DriveKind::Removable}, {'E', os::DriveKind::Remote}}));
    EXPECT_EQ(error, "C=, 7=ram, B:removable, N=nfs");
}

namespace {
// Lines in the format of /proc/self/mountinfo: the third field is major:minor, and after the
// hyphen come the file system type and source. \040 in a mount point stands for a space, and the
// last line is malformed.
const char* const mountTable =
    "22 28 0:21 / /proc rw,relatime - proc proc rw\n"
    "28 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
    "40 28 0:40 / /tmp rw,nosuid shared:5 - tmpfs tmpfs rw\n"
    "41 28 8:17 / /media/ana/PEN\\040USB rw,nosuid shared:7 master:2 - vfat /dev/sdb1 rw\n"
    "42 28 0:50 / /srv/share rw - nfs4 server:/export rw\n"
    "43 28 0:51 / /srv/share/sub rw - cifs //nas/sub rw\n"
    "44 28 11:0 / /mnt/cd ro - iso9660 /dev/sr0 ro\n"
    "45 28 8:33 / /mnt/usbdisk rw - ext4 /dev/sdc1 rw\n"
    "46 28 0:60 / /home/ana/remote rw - fuse.sshfs ana@host: rw\n"
    "47 28 0:61 / /mnt/cd rw - udf /dev/sr1 rw\n"
    "broken line\n";
} // namespace

TEST(DriveType, MountHoldingPicksTheDeepestAndLatestMount) {
    struct Case {
        const char* path;
        const char* mountPoint;
        const char* fsType;
    };
    // The deepest mount point that holds the path wins, compared by whole components, so /tmpfoo
    // falls to /. /mnt/cd is mounted twice and the later line wins, giving udf.
    const Case cases[] = {
        {"/srv/dos/c", "/", "ext4"},
        {"/tmp/x", "/tmp", "tmpfs"},
        {"/tmpfoo", "/", "ext4"},
        {"/media/ana/PEN USB/Quor", "/media/ana/PEN USB", "vfat"},
        {"/srv/share/sub/deep", "/srv/share/sub", "cifs"},
        {"/srv/share/other", "/srv/share", "nfs4"},
        {"/mnt/cd", "/mnt/cd", "udf"},
    };
    for (const auto& c : cases) {
        const auto m = os::mountHolding(mountTable, c.path);
        ASSERT_TRUE(m) << c.path;
        EXPECT_EQ(m->mountPoint, fs::path(c.mountPoint)) << c.path;
        EXPECT_EQ(m->fsType, c.fsType) << c.path;
    }
    const auto pen = os::mountHolding(mountTable, "/media/ana/PEN USB");
    // major and minor come from the third field, 8:17.
    EXPECT_EQ(pen->major, 8u);
    EXPECT_EQ(pen->minor, 17u);
    // An empty table holds no mount.
    EXPECT_FALSE(os::mountHolding("", "/srv"));
}

TEST(DriveType, HostFoldersAreClassedByTheirMount) {
    // The kernel marks the block device 8:33 removable (a USB disk mounted outside /media).
    const auto removable = [](unsigned major, unsigned minor) { return major == 8 && minor == 33; };
    struct Case {
        const char* path;
        os::DriveKind kind;
    };
    // tmpfs is a RAM disk; nfs4, cifs and fuse.sshfs are remote; udf is a CD-ROM. Folders under
    // /media or /run/media are removable even without their own mount, but /media itself and
    // /mediafiles are not. /mnt/usbdisk is removable only because the callback says so for device
    // 8:33.
    const Case cases[] = {
        {"/srv/dos/c", os::DriveKind::Fixed},
        {"/tmp/dyx", os::DriveKind::RamDisk},
        {"/media/ana/PEN USB", os::DriveKind::Removable},
        {"/media/floppy", os::DriveKind::Removable}, // a mount point waiting for its disk
        {"/run/media/ana/DISK", os::DriveKind::Removable},
        {"/media", os::DriveKind::Fixed},
        {"/mediafiles", os::DriveKind::Fixed},
        {"/mnt/usbdisk/Quor", os::DriveKind::Removable},
        {"/srv/share", os::DriveKind::Remote},
        {"/srv/share/sub", os::DriveKind::Remote},
        {"/home/ana/remote", os::DriveKind::Remote},
        {"/mnt/cd", os::DriveKind::CdRom},
    };
    for (const auto& c : cases)
        EXPECT_EQ(os::classifyFolder(c.path, os::mountHolding(mountTable, c.path), removable), c.kind)
            << c.path;
    // With no mount, a plain folder is Fixed, while a folder under /media is still Removable even
    // without a callback.
    EXPECT_EQ(os::classifyFolder("/srv", std::nullopt, removable), os::DriveKind::Fixed);
    EXPECT_EQ(os::classifyFolder("/media/x", std::nullopt, nullptr), os::DriveKind::Removable);
}

TEST(FlushMem, PausesAndRefreshesOnceMorePerRound) {
    test::ScriptedKit kit;
    test::FakeClock clock;
    // One SYSWAIT first measures how many refreshes and how much fake sleep a single wait costs.
    SYSWAIT(0.02);
    const int perWait = kit.refreshes;
    const double perSleep = clock.sleptSeconds();
    ASSERT_GT(perWait, 0);

    const struct {
        int count;
        int rounds;
    } cases[] = {{1, 1}, {3, 3}, {0, 0}, {-2, 0}};
    // FLUSHMEM(n) must do n rounds, each one wait plus one extra refresh; zero and negative counts
    // do nothing.
    for (const auto& c : cases) {
        kit.refreshes = 0;
        const double before = clock.sleptSeconds();
        FLUSHMEM(c.count);
        EXPECT_EQ(kit.refreshes, c.rounds * (perWait + 1)) << c.count;
        // Sleep is compared within a tolerance because it is summed in floating point.
        EXPECT_NEAR(clock.sleptSeconds() - before, c.rounds * perSleep, 1e-9) << c.count;
    }
    kit.refreshes = 0;
    // With no argument, FLUSHMEM runs one round.
    FLUSHMEM();
    EXPECT_EQ(kit.refreshes, perWait + 1);
}
