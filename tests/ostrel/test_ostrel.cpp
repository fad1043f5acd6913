// Runs the real ostrel binary with drive C mapped into a sandbox and looks at what it left.
// The child never sees a display, so its boxes and beep come out on stderr as text.
#include "tests/common/sandbox.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

// environ is declared here so that childEnvironment can copy the parent's variables.
extern char** environ;

namespace fs = std::filesystem;
using dyx::test::readFile;
using dyx::test::Sandbox;

namespace {

// The expected output lines; each target in targetCases is paired with one of them.
const std::string beepLine = "ostrel: beep\n";
const std::string warningLine =
    "ostrel:  Aviso: Por favor reinicie o computador antes de executar o programa\n";

struct Outcome {
    // Stays -1 unless the child exited normally.
    int status = -1;
    std::string output; // stdout and stderr together
};

// The parent's environment without a display and with its own drive map.
std::vector<std::string> childEnvironment(const std::string& drives) {
    // Every entry is copied except the display variables and any inherited DYX_DRIVES. Without a
    // display the child prints its boxes and beep as text, and the drive map appended below is the
    // only one it sees.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name != "DYX_DRIVES")
            env.push_back(entry);
    }
    env.push_back("DYX_DRIVES=" + drives);
    return env;
}

// Runs ostrel, under `wrapper` when one is given (a program and its arguments before ostrel's).
Outcome runOstrel(const std::string& drives, const fs::path& outputFile,
                  std::vector<std::string> wrapper = {}) {
    // envp and argv point into env and wrapper, so both vectors must stay alive until posix_spawn
    // returns.
    std::vector<std::string> env = childEnvironment(drives);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    // ostrel's path goes last: with a wrapper it becomes the wrapper's last argument, and without
    // one it is argv[0].
    wrapper.push_back(OSTREL_BIN);
    std::vector<char*> argv;
    for (std::string& a : wrapper)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // posix_spawn does not search PATH, so this first item must be a path to the program file.
    char* program = argv[0];

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // In the child, stdout is opened on the output file and truncated, and stderr then becomes a
    // copy of it. Both streams land in one file in the order they were written, which lets the
    // tests compare the beep and warning order.
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0) << std::strerror(spawned);
    Outcome outcome;
    int wstatus = 0;
    // A child ended by a signal leaves status at -1.
    if (spawned == 0 && waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus))
        outcome.status = WEXITSTATUS(wstatus);
    outcome.output = readFile(outputFile);
    return outcome;
}

// Lists a folder's entry names without recursing, so tests can check that no stray file such as
// Config.new was left behind.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Each test gets a sandbox with drive C. The sandbox makes C/DYX, as the folder checks show, while
// Windows/System32 is only a path until a test writes into it.
class OstrelTest : public ::testing::Test {
protected:
    Sandbox box{"C"};
    const fs::path c = box.drive('C');
    const fs::path sys32 = c / "Windows" / "System32";

    // By default the drive map points C at the sandbox's C folder.
    Outcome run() { return run("C=" + c.string()); }
    // Every run in a test writes to the same output file in the sandbox base; each run truncates
    // it.
    Outcome run(const std::string& drives) { return runOstrel(drives, box.base() / "ostrel.out"); }
    Outcome runUnder(std::vector<std::string> wrapper) {
        return runOstrel("C=" + c.string(), box.base() / "ostrel.out", std::move(wrapper));
    }
    void write(const fs::path& path, const std::string& bytes) { box.write(path, bytes); }
};

// --- What happens to the content, for each of the two targets ------------------------------

struct ContentCase {
    const char* name;
    std::string before;
    std::optional<std::string> after; // nothing: the file must stay untouched
};

// Traced from the cases: a line whose first nine characters read FILES=120 in any letter case
// leaves the file untouched, whatever follows them and whatever later lines say. Otherwise each
// line starting with FILES= becomes Files=120, or Files=120 is appended when there is no such
// line; blanks before or inside the word do not count. Written lines end in CR LF, a lone CR is
// dropped, a missing last line end is added, Ctrl-Z ends the text, and other bytes pass through
// unchanged.
const ContentCase contentCases[] = {
    {"SettingInSmallLetters", "DEVICE=a.sys\r\nfiles=120\r\n", std::nullopt},
    {"SettingInMixedCaseWithoutLineEnd", "FiLeS=120", std::nullopt},
    {"OnlyNineCharactersCount1200", "FILES=1200\r\n", std::nullopt},
    {"OnlyNineCharactersCountSwitch", "FILES=120 /x\n", std::nullopt},
    {"HitFirstThenOtherValue", "FILES=120\r\nFILES=40\r\n", std::nullopt},
    {"FifthLineReplaced", "L1\r\nL2\r\nL3\r\nL4\r\nFILES=40\r\nL6\r\n",
     "L1\r\nL2\r\nL3\r\nL4\r\nFiles=120\r\nL6\r\n"},
    {"TwoSettingLinesBothReplaced", "files=20\r\nX\r\nFILES=\r\n", "Files=120\r\nX\r\nFiles=120\r\n"},
    {"ShortValueIsReplacedNotCounted", "FILES=12\r\n", "Files=120\r\n"},
    {"BlanksAroundEquals", "FILES = 120\r\n", "FILES = 120\r\nFiles=120\r\n"},
    {"LeadingBlanks", "  FILES=40\r\n", "  FILES=40\r\nFiles=120\r\n"},
    {"EmptyFile", "", "Files=120\r\n"},
    {"CtrlZEndsTheFile", "A=1\r\n\032FILES=120\r\nrest", "A=1\r\nFiles=120\r\n"},
    {"CtrlZInsideALine", "A=1\032B\r\n", "A=1\r\nFiles=120\r\n"},
    {"LineFeedOnly", "A\nB\n", "A\r\nB\r\nFiles=120\r\n"},
    {"LastLineWithoutLineEnd", "A\r\nFILES=20", "A\r\nFiles=120\r\n"},
    {"LoneCarriageReturnDropped", "A\rB\r\nC\r", "AB\r\nC\r\nFiles=120\r\n"},
    {"BytesKeptWithoutCodePageConversion", "REM \x87\xE9\xFF\x01\r\n",
     "REM \x87\xE9\xFF\x01\r\nFiles=120\r\n"},
};

// One file below drive C, together with the line ostrel prints when it rewrites that file.
struct TargetCase {
    const char* name;
    fs::path folder; // below drive C
    const char* file;
    std::string signal;
};

const TargetCase targetCases[] = {
    {"ConfigNt", fs::path("Windows") / "System32", "Config.nt", beepLine},
    {"ConfigSys", "", "Config.sys", warningLine},
};

// PrintTo gives gtest a readable parameter name for failure messages, instead of the struct's
// bytes.
void PrintTo(const ContentCase& c, std::ostream* os) {
    *os << c.name;
}
void PrintTo(const TargetCase& t, std::ostream* os) {
    *os << t.name;
}

// Combine pairs every target with every content case, so each rule is checked on both files.
class OstrelContent : public OstrelTest,
                      public ::testing::WithParamInterface<std::tuple<TargetCase, ContentCase>> {};

TEST_P(OstrelContent, RewritesOnlyWithoutTheSetting) {
    const auto& [target, content] = GetParam();
    const fs::path folder = c / target.folder;
    write(folder / target.file, content.before);

    const Outcome outcome = run();

    EXPECT_EQ(outcome.status, 0);
    // Config.new must be gone after a run, whether or not the file was rewritten.
    EXPECT_FALSE(fs::exists(folder / "Config.new"));
    if (content.after) {
        EXPECT_EQ(readFile(folder / target.file), *content.after);
        // A rewrite keeps the previous content in Config.old in the same folder and prints the
        // target's signal line.
        EXPECT_EQ(readFile(folder / "Config.old"), content.before);
        EXPECT_EQ(outcome.output, target.signal);
    } else {
        // An untouched file gets no backup, and the run prints nothing.
        EXPECT_EQ(readFile(folder / target.file), content.before);
        EXPECT_FALSE(fs::exists(folder / "Config.old"));
        EXPECT_EQ(outcome.output, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OstrelContent,
                         ::testing::Combine(::testing::ValuesIn(targetCases),
                                            ::testing::ValuesIn(contentCases)),
                         [](const auto& info) {
                             // Test names join the target's name and the content case's name.
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// --- The two targets together ---------------------------------------------------------------

TEST_F(OstrelTest, NothingToDoEndsAtOnceAndShowsNothing) {
    // System32 exists but is empty, so the first case finds the folder but no Config.nt.
    fs::create_directories(sys32);
    fs::path unmapped = box.base() / "elsewhere";
    write(unmapped / "Config.sys", "X\r\n");
    // Three runs: drive C holding neither file, a map with no C at all, and C pointing at a
    // missing folder. Each must end with status 0 and no output.
    struct {
        const char* name;
        std::string drives;
    } cases[] = {
        {"neither file", "C=" + c.string()},
        {"drive C not mapped", "A=" + unmapped.string()},
        {"drive C folder missing", "C=" + (box.base() / "missing").string()},
    };
    for (const auto& cs : cases) {
        const Outcome outcome = run(cs.drives);
        EXPECT_EQ(outcome.status, 0) << cs.name;
        EXPECT_EQ(outcome.output, "") << cs.name;
    }
    // Nothing was created on C or in System32. The Config.sys in the folder mapped as A is left as
    // it was, since only drive C is worked on.
    EXPECT_EQ(namesIn(c), (std::set<std::string>{"DYX", "Windows"}));
    EXPECT_TRUE(namesIn(sys32).empty());
    EXPECT_EQ(readFile(unmapped / "Config.sys"), "X\r\n");
}

TEST_F(OstrelTest, AFolderNamedLikeATargetIsNoFile) {
    // A folder with a target's name is passed over as if the file were absent: no backup and no
    // output.
    fs::create_directories(c / "Config.sys");
    const Outcome outcome = run();
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.output, "");
    EXPECT_EQ(namesIn(c), (std::set<std::string>{"Config.sys", "DYX"}));
}

TEST_F(OstrelTest, BothRewrittenBeepComesBeforeTheWarning) {
    write(sys32 / "Config.nt", "dos=high\r\n");
    write(c / "Config.sys", "FILES=30\r\n");

    const Outcome outcome = run();

    EXPECT_EQ(outcome.status, 0);
    // The beep for Config.nt comes before the warning for Config.sys.
    EXPECT_EQ(outcome.output, beepLine + warningLine);
    EXPECT_EQ(readFile(sys32 / "Config.nt"), "dos=high\r\nFiles=120\r\n");
    EXPECT_EQ(readFile(c / "Config.sys"), "Files=120\r\n");
}

TEST_F(OstrelTest, OnlyConfigSysWrongGivesTheWarningWithoutBeep) {
    write(sys32 / "Config.nt", "FILES=120\r\n");
    write(c / "Config.sys", "FILES=30\r\n");

    const Outcome outcome = run();

    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.output, warningLine);
    // Config.nt already holds the setting, so its folder gains no Config.old.
    EXPECT_EQ(namesIn(sys32), (std::set<std::string>{"Config.nt"}));
    EXPECT_EQ(readFile(c / "Config.old"), "FILES=30\r\n");
}

// A stale Config.old is replaced by the current content, and a stale Config.new on C is removed
// whatever its size.
TEST_F(OstrelTest, EarlierConfigOldAndConfigNewAreReplaced) {
    write(sys32 / "Config.nt", "A\r\n");
    write(sys32 / "Config.old", "older version\r\n");
    write(c / "Config.sys", "B\r\n");
    write(c / "Config.new", std::string(4096, 'x'));

    ASSERT_EQ(run().status, 0);

    EXPECT_EQ(namesIn(sys32), (std::set<std::string>{"Config.nt", "Config.old"}));
    EXPECT_EQ(readFile(sys32 / "Config.old"), "A\r\n");
    EXPECT_EQ(readFile(sys32 / "Config.nt"), "A\r\nFiles=120\r\n");
    // Windows appears on C because System32 lies below it.
    EXPECT_EQ(namesIn(c), (std::set<std::string>{"Config.old", "Config.sys", "DYX", "Windows"}));
    EXPECT_EQ(readFile(c / "Config.sys"), "B\r\nFiles=120\r\n");
}

// Existing names are found in any letter case and reused as spelled on disk. A backup that does
// not exist yet is made as Config.old, as happens on C here.
TEST_F(OstrelTest, NamesMatchInAnyLetterCaseAsOnADosDisk) {
    const fs::path upper = c / "WINDOWS" / "SYSTEM32";
    write(upper / "CONFIG.NT", "A\r\n");
    write(upper / "CONFIG.OLD", "older\r\n");
    write(upper / "CONFIG.NEW", "stale\r\n");
    write(c / "CONFIG.SYS", "B\r\n");

    const Outcome outcome = run();

    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.output, beepLine + warningLine);
    EXPECT_EQ(namesIn(upper), (std::set<std::string>{"CONFIG.NT", "CONFIG.OLD"}));
    EXPECT_EQ(readFile(upper / "CONFIG.NT"), "A\r\nFiles=120\r\n");
    EXPECT_EQ(readFile(upper / "CONFIG.OLD"), "A\r\n");
    EXPECT_EQ(namesIn(c), (std::set<std::string>{"CONFIG.SYS", "Config.old", "DYX", "WINDOWS"}));
}

// --- Failures stop everything, keep every earlier content and exit with 1 ----------------------

TEST_F(OstrelTest, ConfigOldThatCannotBeDeletedStopsTheRun) {
    // A folder that holds a file cannot be deleted as a file nor renamed over, even by root.
    write(sys32 / "Config.old" / "kept.txt", "k");
    // Config.new is written before the old backup is cleared, so it is left behind when that step
    // fails.
    write(sys32 / "Config.nt", "FILES=40\r\n");
    write(c / "Config.sys", "FILES=40\r\n");

    const Outcome outcome = run();

    EXPECT_EQ(outcome.status, 1);
    // The failure on the folder named Config.old is reported as I/O error 183, the text
    // failureText gives for EEXIST.
    EXPECT_EQ(outcome.output, "ostrel: Application Error: I/O error 183\n");
    EXPECT_EQ(readFile(sys32 / "Config.nt"), "FILES=40\r\n");
    // Config.nt keeps its content, while Config.new holds the rewritten text.
    EXPECT_EQ(readFile(sys32 / "Config.new"), "Files=120\r\n");
    EXPECT_EQ(readFile(sys32 / "Config.old" / "kept.txt"), "k");
    // No later target is worked on.
    EXPECT_EQ(namesIn(c), (std::set<std::string>{"Config.sys", "DYX", "Windows"}));
    EXPECT_EQ(readFile(c / "Config.sys"), "FILES=40\r\n");
}

TEST_F(OstrelTest, ASecondRenameThatFailsPutsThePreviousFileBack) {
    // strace fails the rename from outside; where it cannot trace (no ptrace), skip.
    if (!fs::exists("/usr/bin/strace") ||
        std::system("/usr/bin/strace -o /dev/null true > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "strace cannot run here";
    // Both files need a rewrite. strace follows child processes with -f and makes the second
    // renameat2 call fail with EIO, so the first rename goes through.
    write(sys32 / "Config.nt", "FILES=40\r\n");
    write(c / "Config.sys", "FILES=40\r\n");

    // The system refuses the second rename (Config.new to Config.nt) with an I/O error.
    const Outcome outcome =
        runUnder({"/usr/bin/strace", "-f", "-o", "/dev/null", "-e", "inject=renameat2:error=EIO:when=2"});

    EXPECT_EQ(outcome.status, 1) << outcome.output;
    EXPECT_EQ(readFile(sys32 / "Config.nt"), "FILES=40\r\n");
    // Config.nt holds its old content again and no Config.old remains, so the earlier rename was
    // undone; only Config.new is left beside it.
    EXPECT_EQ(namesIn(sys32), (std::set<std::string>{"Config.new", "Config.nt"}));
    // Config.sys is untouched because the run stopped at the first target.
    EXPECT_EQ(readFile(c / "Config.sys"), "FILES=40\r\n");
}

TEST_F(OstrelTest, ConfigNewThatCannotBeWrittenStopsTheRun) {
    // A folder in Config.new's place makes the write fail before anything is renamed. The failure
    // is reported as File access denied, the text failureText gives for EISDIR.
    fs::create_directories(sys32 / "Config.new");
    write(sys32 / "Config.nt", "A\r\n");
    write(c / "Config.sys", "B\r\n");

    const Outcome outcome = run();

    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.output, "ostrel: Application Error: File access denied\n");
    EXPECT_EQ(namesIn(sys32), (std::set<std::string>{"Config.new", "Config.nt"}));
    EXPECT_EQ(readFile(sys32 / "Config.nt"), "A\r\n");
    EXPECT_EQ(readFile(c / "Config.sys"), "B\r\n");
}

} // namespace
