// A restore killed for real (SIGKILL) at every step of putting its files in place and at
// random moments, then the next start: the working files are wholly the old set or
// wholly the new one, and what the killed runs left behind goes with the next restore.
#include "archive/replace_journal.h"
#include "archive/temp_names.h"
#include "archive/zip_archive.h"
#include "tests/backup/backup_test_util.h"
#include "tests/common/run_program.h"
#include "tests/common/sandbox.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace dyx;
using archive::CommitStep;
using test::readFile;
using Tree = std::map<std::string, std::string>;

namespace {

constexpr int kTables = 12;

// The working files as the user sees them: our temporaries left out.
Tree visibleTree(const fs::path& folder) {
    Tree tree;
    for (const auto& [name, bytes] : test::treeOf(folder))
        if (!archive::temporaryKindOf(fs::path(name).filename().string()))
            tree[name] = bytes;
    return tree;
}

class KilledRestore : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(box.work() / "Baks");
        // The backup: every table with its index and memo, and one table the working
        // files do not have yet.
        archive::ZipList list;
        for (int i = 0; i < kTables; ++i)
            for (const char* ext : {".DBF", ".CDX", ".FPT"}) {
                const std::string name = "Dbfs/T" + std::to_string(i) + ext;
                newTree[name] = test::noise(40000 + 9000 * i, 100 + i);
                oldTree[name] = test::noise(30000 + 11000 * i, 500 + i);
                list.emplace_back("Dbfs\\T" + std::to_string(i) + ext);
            }
        newTree["Dbfs/SUB/EXTRA.DBF"] = "a table only the backup has";
        list.emplace_back("Dbfs\\SUB\\EXTRA.DBF");
        write(newTree);
        EXPECT_TRUE(archive::zipFiles("Baks\\20261213.ZIP", list, 6, {}, true, {}));
        fs::remove(box.work() / "Dbfs/SUB/EXTRA.DBF");
        // A file the backup never saw survives either way.
        oldTree["Dbfs/NOTAS.TXT"] = "the user's notes";
        newTree["Dbfs/NOTAS.TXT"] = "the user's notes";
        backToOld();
    }

    void write(const Tree& tree) const {
        for (const auto& [name, bytes] : tree)
            box.write(box.work() / name, bytes);
    }
    // The working files as they were before the restore; what killed runs left stays.
    void backToOld() const {
        write(oldTree);
        fs::remove(box.work() / "Dbfs/SUB/EXTRA.DBF");
    }
    std::map<std::string, std::optional<std::string>> env() const {
        return {{"DYX_DRIVES", "C=" + box.drive('C').string()}};
    }
    test::ProgramResult child(const std::vector<std::string>& args) const {
        return test::runProgram(DYX_RESTORE_CHILD, args, env(), box.work());
    }
    // What the next start says, and whether the working files are the old or the new set.
    std::string nextStart() const {
        const auto started = child({"start"});
        EXPECT_EQ(started.status, 0) << started.out << started.err;
        EXPECT_FALSE(fs::exists(box.work() / archive::kUnzipJournalName));
        return started.out;
    }
    enum Set { Old, New, Mixed };
    Set workingSet() const {
        const Tree now = visibleTree(box.work() / "Dbfs");
        if (now == prefixed(oldTree))
            return Old;
        if (now == prefixed(newTree))
            return New;
        return Mixed;
    }
    static Tree prefixed(const Tree& tree) {
        Tree out;
        for (const auto& [name, bytes] : tree)
            out[name.substr(5)] = bytes;
        return out;
    }

    test::Sandbox box;
    Tree oldTree, newTree;
};

} // namespace

TEST_F(KilledRestore, AtEveryStepOfPuttingTheFilesInPlace) {
    // The selection takes the tables first (13, EXTRA.DBF among them), then the indexes
    // and the memos: 37 files. EXTRA.DBF (file 12) has no working file to set aside.
    struct Kill {
        CommitStep step;
        std::size_t file;
        const char* startSays; ///< what the next start tells, "" for nothing
        Set after;
    };
    const Kill kills[] = {
        {CommitStep::Begin, 0, "", Old},
        {CommitStep::FlushStaged, 18, "", Old},
        {CommitStep::WriteJournal, 0, "", Old},
        {CommitStep::MoveAside, 0, "anulada", Old},
        {CommitStep::MoveIn, 0, "anulada", Old},
        {CommitStep::MoveIn, 12, "anulada", Old},
        {CommitStep::MoveAside, 20, "anulada", Old},
        {CommitStep::MoveIn, 36, "anulada", Old},
        {CommitStep::FlushFolders, 0, "anulada", Old},
        {CommitStep::MarkDone, 0, "anulada", Old},
        {CommitStep::RemoveAside, 0, "concluída", New},
        {CommitStep::RemoveAside, 36, "concluída", New},
        {CommitStep::RemoveJournal, 0, "concluída", New},
    };
    for (const auto& k : kills) {
        SCOPED_TRACE("killed before step " + std::to_string(static_cast<int>(k.step)) + " of file " +
                     std::to_string(k.file));
        backToOld();
        const auto killed =
            child({"restore", std::to_string(static_cast<int>(k.step)), std::to_string(k.file)});
        ASSERT_EQ(killed.status, -1) << "the run was not killed: " << killed.out;
        const std::string said = nextStart();
        if (*k.startSays)
            EXPECT_NE(said.find(k.startSays), std::string::npos) << said;
        else
            EXPECT_EQ(said, "");
        EXPECT_EQ(workingSet(), k.after);
    }
    // The next restore sweeps every leftover of those runs: nothing but the new set stays.
    backToOld();
    const auto done = child({"restore"});
    EXPECT_EQ(done.status, 0) << done.out;
    EXPECT_EQ(test::treeOf(box.work() / "Dbfs"), prefixed(newTree));
}

TEST_F(KilledRestore, AtRandomMoments) {
    // How long a whole restore takes here, so that the kills fall all over it.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(child({"restore"}).status, 0);
    const auto whole = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(workingSet(), New);

    std::mt19937 rng(20261213);
    std::uniform_int_distribution<long long> moment(
        0, std::chrono::duration_cast<std::chrono::microseconds>(whole).count() * 11 / 10);
    std::map<Set, int> seen;
    for (int round = 0; round < 24; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        backToOld();
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            dup2(null, 1);
            if (chdir(box.work().c_str()) != 0)
                _exit(127);
            setenv("DYX_DRIVES", ("C=" + box.drive('C').string()).c_str(), 1);
            execl(DYX_RESTORE_CHILD, DYX_RESTORE_CHILD, "restore", static_cast<char*>(nullptr));
            _exit(127);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(moment(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        nextStart();
        const Set set = workingSet();
        EXPECT_NE(set, Mixed);
        ++seen[set];
    }
    std::printf("killed restores: %d left the old set, %d the new one\n", seen[Old], seen[New]);
    backToOld();
    ASSERT_EQ(child({"restore"}).status, 0);
    EXPECT_EQ(test::treeOf(box.work() / "Dbfs"), prefixed(newTree));
}
