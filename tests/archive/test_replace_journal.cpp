/*
 * Tests commitReplacements, which swaps a staged set of files into the working folder under a
 * journal, and recoverReplacements, which settles an interrupted commit the next time the program
 * starts. A hook set with setCommitFaultHook is called at each step for each file and can let it
 * go on, fail it or abandon the commit there. This lets the tests stop at every point and then
 * compare the folder with treeOf, which must show exactly the old set or exactly the new one.
 * Other tests check that removeLeftovers removes only names of the exact temporary form and that
 * names made on several threads at once are all distinct.
 */
#include "archive/replace_journal.h"
#include "archive/temp_names.h"
#include "os/file_lock.h"
#include "tests/common/sandbox.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace fs = std::filesystem;
using namespace dyx;
using archive::CommitOutcome;
using archive::CommitStep;
using archive::FaultAction;
using archive::RecoveryOutcome;
using archive::TempKind;
using test::readFile;
using Tree = std::map<std::string, std::string>;

namespace {

// A mask of all three kinds, so that a sweep with it removes every temporary this code makes.
const unsigned kAllKinds = archive::kindBit(TempKind::Writing) | archive::kindBit(TempKind::Staged) |
                           archive::kindBit(TempKind::SetAside);

// Keys are paths relative to the folder with forward slashes. Only regular files are taken, so
// folders, even ones named like temporaries, never enter a comparison.
Tree treeOf(const fs::path& folder) {
    Tree tree;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file())
            tree[e.path().lexically_relative(folder).generic_string()] = readFile(e.path());
    return tree;
}

// A set of four files: three replace working files, one is new.
class ReplaceSet : public ::testing::Test {
protected:
    // Writes the old set: three working files and NOTES.TXT.
    void SetUp() override {
        for (const auto& [name, bytes] : oldTree)
            box.write(box.work() / name, bytes);
    }

    // Stages one temporary beside each target, skipping NOTES.TXT because it is the same in both
    // trees. The set comes back in name order, which gives the file indices that the hook and
    // kSteps use.
    std::vector<archive::Replacement> stage() {
        std::vector<archive::Replacement> set;
        for (const auto& [name, bytes] : newTree) {
            if (name == "NOTES.TXT")
                continue;
            const fs::path target = box.work() / name;
            // Needed for targets whose folder is not there yet.
            fs::create_directories(target.parent_path());
            fs::path staged;
            const int fd = archive::createTemporaryBeside(target, TempKind::Staged, staged);
            EXPECT_GE(fd, 0);
            EXPECT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
            ::close(fd);
            set.push_back({target, staged});
        }
        return set;
    }
    // The journal sits in the work folder's root, so it shows up in treeOf and must be gone
    // whenever an expected tree lacks it.
    fs::path journal() const { return box.work() / "Dyx_Rep.Jnl"; }
    // Acts on one step of one file; every other step runs.
    void hookAt(CommitStep step, std::size_t file, FaultAction action) {
        // The lambda captures by value, so the hook stays valid after hookAt returns.
        archive::setCommitFaultHook(
            [=](CommitStep s, std::size_t f) { return s == step && f == file ? action : FaultAction::Go; });
    }

    test::Sandbox box;
    const Tree oldTree{{"Dbfs/FIRM.DBF", "old table"},
                       {"Dbfs/FIRM.CDX", "old index"},
                       {"Dbfs/SUB/PESS.FPT", "old memo"},
                       {"NOTES.TXT", "a file of the user's"}};
    const Tree newTree{{"Dbfs/FIRM.DBF", "new table, longer"},
                       {"Dbfs/FIRM.CDX", "new index"},
                       {"Dbfs/SUB/PESS.FPT", "new memo"},
                       {"Dbfs/SUB/NEW.DBF", "a table the old set lacked"},
                       {"NOTES.TXT", "a file of the user's"}};
};

struct StepCase {
    CommitStep step;
    std::vector<std::size_t> files; ///< the files of the set it runs for ({0}: the whole set)
    // True for the steps after MarkDone: a stop or failure there leaves the new set in place.
    bool newSetOnceStoppedHere;
};

// The steps in order. The set is staged in name order (FIRM.CDX, FIRM.DBF, SUB/NEW.DBF,
// SUB/PESS.FPT), so the working files set aside are files 0, 1 and 3. A stop before the
// mark leaves the old set, a stop after it the new one.
const StepCase kSteps[] = {
    {CommitStep::Begin, {0}, false},           {CommitStep::FlushStaged, {0, 1, 2, 3}, false},
    {CommitStep::WriteJournal, {0}, false},    {CommitStep::MoveAside, {0, 1, 3}, false},
    {CommitStep::MoveIn, {0, 1, 2, 3}, false}, {CommitStep::FlushFolders, {0}, false},
    {CommitStep::MarkDone, {0}, false},        {CommitStep::RemoveAside, {0, 1, 3}, true},
    {CommitStep::RemoveJournal, {0}, true},
};

// Indexed by the enum's value, so the order here must follow CommitStep's.
std::string stepName(CommitStep step) {
    const char* names[] = {"Begin",        "FlushStaged", "WriteJournal", "MoveAside",     "MoveIn",
                           "FlushFolders", "MarkDone",    "RemoveAside",  "RemoveJournal", "MoveBack"};
    return names[static_cast<int>(step)];
}

} // namespace

TEST_F(ReplaceSet, CommitsTheWholeSetAndLeavesNothingBehind) {
    std::vector<std::pair<CommitStep, std::size_t>> steps;
    // Records every call so that the order of steps and files can be checked after the commit.
    archive::setCommitFaultHook([&](CommitStep s, std::size_t f) {
        steps.emplace_back(s, f);
        return FaultAction::Go;
    });
    const CommitOutcome out = archive::commitReplacements(journal(), stage());
    EXPECT_TRUE(out.ok()) << out.message;
    EXPECT_EQ(treeOf(box.work()), newTree);
    // The moves run file by file: set aside, then in; a new file has nothing to set aside.
    const std::vector<std::pair<CommitStep, std::size_t>> moves(steps.begin() + 6, steps.begin() + 13);
    EXPECT_EQ(moves, (std::vector<std::pair<CommitStep, std::size_t>>{{CommitStep::MoveAside, 0},
                                                                      {CommitStep::MoveIn, 0},
                                                                      {CommitStep::MoveAside, 1},
                                                                      {CommitStep::MoveIn, 1},
                                                                      {CommitStep::MoveIn, 2},
                                                                      {CommitStep::MoveAside, 3},
                                                                      {CommitStep::MoveIn, 3}}));
}

TEST_F(ReplaceSet, AStopAfterAnyStepIsSettledByTheNextStart) {
    for (const auto& c : kSteps)
        for (std::size_t file : c.files) {
            SCOPED_TRACE(stepName(c.step) + " " + std::to_string(file));
            // Each case starts again from the old set, since the previous case may have left
            // either set or temporaries behind.
            fs::remove_all(box.work());
            SetUp();
            const auto set = stage();
            // Abandon stops the commit as if the process had ended there, so it reports Pending
            // and leaves what it had done.
            hookAt(c.step, file, FaultAction::Abandon);
            EXPECT_EQ(archive::commitReplacements(journal(), set).kind, CommitOutcome::Pending);
            // The hook is cleared so that recovery's own steps are not stopped.
            archive::setCommitFaultHook({});

            const RecoveryOutcome settled = archive::recoverReplacements(journal());
            // A stop at WriteJournal counts as no journal. Before that step, recovery finds
            // Nothing. After it, recovery finishes the set when the mark was reached and undoes it
            // when it was not.
            const bool journalWritten = c.step != CommitStep::Begin && c.step != CommitStep::FlushStaged &&
                                        c.step != CommitStep::WriteJournal;
            EXPECT_EQ(settled.kind, !journalWritten           ? RecoveryOutcome::Nothing
                                    : c.newSetOnceStoppedHere ? RecoveryOutcome::Finished
                                                              : RecoveryOutcome::Undone)
                << settled.message;
            // Whatever the outcome, recovery removes the journal.
            EXPECT_FALSE(fs::exists(journal()));
            // New files that never got a journal are only leftovers, for the next run to sweep.
            archive::removeLeftovers(box.work(), true, kAllKinds);
            // After the sweep, the tree is exactly one set with no temporaries left.
            EXPECT_EQ(treeOf(box.work()), c.newSetOnceStoppedHere ? newTree : oldTree);
        }
}

TEST_F(ReplaceSet, AFailedStepPutsTheOldSetBackAtOnce) {
    for (const auto& c : kSteps)
        for (std::size_t file : c.files) {
            SCOPED_TRACE(stepName(c.step) + " " + std::to_string(file));
            fs::remove_all(box.work());
            SetUp();
            // Fail makes the step report an error, and the commit undoes itself at once rather
            // than waiting for a recovery.
            hookAt(c.step, file, FaultAction::Fail); // as a rename on a full disk fails
            const CommitOutcome out = archive::commitReplacements(journal(), stage());
            archive::setCommitFaultHook({});
            if (c.newSetOnceStoppedHere) {
                // Only tidying up failed: the new set is in, and what stayed is swept later.
                EXPECT_EQ(out.kind, CommitOutcome::Committed);
                archive::recoverReplacements(journal());
                archive::removeLeftovers(box.work(), true, kAllKinds);
                EXPECT_EQ(treeOf(box.work()), newTree);
                continue;
            }
            // The failure shows as ENOSPC, and the tree at 824 also proves the journal and every
            // staged file are gone.
            EXPECT_EQ(out.kind, CommitOutcome::RolledBack);
            EXPECT_EQ(out.error, ENOSPC);
            EXPECT_EQ(treeOf(box.work()), oldTree); // nothing left behind, journal gone
        }
}

TEST_F(ReplaceSet, AnUndoThatFailsLeavesTheJournalForTheNextStart) {
    // The move in of file 2 fails, and then moving file 0 back fails too, so the undo cannot
    // finish. The commit must report Pending and keep the journal.
    archive::setCommitFaultHook([](CommitStep s, std::size_t f) {
        if ((s == CommitStep::MoveIn && f == 2) || (s == CommitStep::MoveBack && f == 0))
            return FaultAction::Fail;
        return FaultAction::Go;
    });
    EXPECT_EQ(archive::commitReplacements(journal(), stage()).kind, CommitOutcome::Pending);
    archive::setCommitFaultHook({});
    EXPECT_TRUE(fs::exists(journal()));
    // With nothing failing any more, recovery from the kept journal puts the whole old set back.
    EXPECT_EQ(archive::recoverReplacements(journal()).kind, RecoveryOutcome::Undone);
    EXPECT_EQ(treeOf(box.work()), oldTree);
}

TEST_F(ReplaceSet, AJournalInUseIsLeftToItsCommit) {
    std::optional<RecoveryOutcome> seen;
    archive::setCommitFaultHook([&](CommitStep s, std::size_t f) {
        // Recovery runs while the commit still holds the journal. It must report InUse and change
        // nothing, and the commit then ends normally.
        if (s == CommitStep::MoveIn && f == 1)
            seen = archive::recoverReplacements(journal()); // a second workstation starting now
        return FaultAction::Go;
    });
    EXPECT_TRUE(archive::commitReplacements(journal(), stage()).ok());
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->kind, RecoveryOutcome::InUse);
    EXPECT_EQ(treeOf(box.work()), newTree);
}

TEST_F(ReplaceSet, AJournalThatCannotBeTrustedIsNeverActedOn) {
    // Makes a real journal from a commit abandoned at the move in of file 1 and returns its text,
    // which each damage then alters.
    const auto interrupted = [&] {
        fs::remove_all(box.work());
        SetUp();
        hookAt(CommitStep::MoveIn, 1, FaultAction::Abandon);
        archive::commitReplacements(journal(), stage());
        archive::setCommitFaultHook({});
        return readFile(journal());
    };
    // The CRC of a text as eight lowercase hex digits, the form of the FIM line that forged
    // writes.
    const auto crcOf = [](const std::string& s) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%08lx",
                      crc32(0L, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
        return std::string(hex);
    };
    // A journal whose lines check out but that would set aside a file of the user's.
    const auto forged = [&](const std::string& text) {
        // Keeps the text up to the file list and puts one file line with a correct checksum in its
        // place. Only a check of which files a journal may name can then reject it.
        std::string body = "FICHEIROS 1\nF NOTES.TXT .NOTES.TXT.dyxnew-0123456789ab NOTES.TXT\n";
        return text.substr(0, text.find("FICHEIROS")) + body + "FIM " + crcOf(body) + "\n";
    };
    const std::vector<std::pair<const char*, std::function<std::string(std::string)>>> damages = {
        {"a flipped byte", [](std::string t) { return t[t.size() / 2] ^= 1, t; }},
        {"cut short", [](std::string t) { return t.substr(0, t.size() - 5); }},
        {"empty", [](std::string) { return std::string(); }},
        {"an unknown state", [](std::string t) { return t[26] = 'X', t; }},
        {"a file that is not ours", forged},
    };
    for (const auto& [what, damage] : damages) {
        SCOPED_TRACE(what);
        const std::string text = interrupted();
        box.write(journal(), damage(text));
        const Tree before = treeOf(box.work());
        EXPECT_EQ(archive::recoverReplacements(journal()).kind, RecoveryOutcome::Unreadable);
        // The tree taken before includes the damaged journal, so recovery must leave the journal
        // itself in place as well as every file.
        EXPECT_EQ(treeOf(box.work()), before);
    }
}

TEST(TemporaryNames, OnlyOurOwnNamesAreSwept) {
    test::Sandbox box;
    // Each of these has a leading dot, the file's name, a known tag and twelve lowercase hex
    // digits.
    const Tree ours{{"Dbfs/.FIRM.DBF.dyxnew-0123456789ab", "staged"},
                    {"Dbfs/SUB/.PESS.FPT.dyxold-abcdef012345", "set aside"},
                    {"Baks/.20261213.ZIP.dyxtmp-00000000ffff", "half an archive"}};
    // Each of these differs from that form in one way, as its content says, so none may be swept.
    const Tree users{{"Dbfs/FIRM.DBF", "table"},
                     {"Dbfs/FIRM.DBF.dyxnew-0123456789ab", "no leading dot"},
                     {"Dbfs/.FIRM.DBF.dyxnew-0123456789AB", "capital hex"},
                     {"Dbfs/.FIRM.DBF.dyxnew-0123456789a", "eleven digits"},
                     {"Dbfs/.FIRM.DBF.0123456789ab", "no tag"},
                     {"Dbfs/.FIRM.DBF.dyxbak-0123456789ab", "another tag"},
                     {"Dbfs/.dyxnew-0123456789ab", "no name"}};
    for (const auto& [name, bytes] : ours)
        box.write(box.work() / name, bytes);
    for (const auto& [name, bytes] : users)
        box.write(box.work() / name, bytes);
    // A folder with a matching name is not removed, since only files are swept.
    fs::create_directories(box.work() / "Dbfs/.X.DBF.dyxnew-0123456789ab");

    const archive::LeftoverSweep swept = archive::removeLeftovers(box.work(), true, kAllKinds);
    EXPECT_EQ(treeOf(box.work()), users);
    EXPECT_EQ(swept.files, 3u);
    // The byte counts are the lengths of the three swept contents: "staged" 6, "set aside" 9 and
    // "half an archive" 15.
    EXPECT_EQ(swept.bytes, 6u + 9u + 15u);
    EXPECT_TRUE(fs::is_directory(box.work() / "Dbfs/.X.DBF.dyxnew-0123456789ab"));

    // Only the kinds asked for, and only in the folder unless told to go below it.
    box.write(box.work() / "Baks/.A.ZIP.dyxtmp-0123456789ab", "x");
    box.write(box.work() / "Baks/.B.DBF.dyxnew-0123456789ab", "x");
    box.write(box.work() / "Baks/Old/.C.ZIP.dyxtmp-0123456789ab", "x");
    // false keeps the sweep to Baks itself, and the mask takes only the Writing kind. A.ZIP goes,
    // while B.DBF (Staged) and Old/C.ZIP (below the folder) stay.
    archive::removeLeftovers(box.work() / "Baks", false, archive::kindBit(TempKind::Writing));
    EXPECT_FALSE(fs::exists(box.work() / "Baks/.A.ZIP.dyxtmp-0123456789ab"));
    EXPECT_TRUE(fs::exists(box.work() / "Baks/.B.DBF.dyxnew-0123456789ab"));
    EXPECT_TRUE(fs::exists(box.work() / "Baks/Old/.C.ZIP.dyxtmp-0123456789ab"));
}

TEST(TemporaryNames, ThreadsMakingNamesAtOnceGetDistinctNamesOfTheirKind) {
    // Packing, staging and rebuilding make names on whatever thread they run on; under
    // ThreadSanitizer this also shows any state the threads would share.
    constexpr int kThreads = 4, kEach = 2000;
    // Writing appears twice, so two threads make names of the same kind at the same time.
    const TempKind kinds[] = {TempKind::Writing, TempKind::Staged, TempKind::SetAside, TempKind::Writing};
    std::vector<std::vector<std::string>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i)
                made[t].push_back(archive::temporaryFileName("FIRM.DBF", kinds[t]));
        });
    for (auto& thread : threads)
        thread.join();

    std::set<std::string> distinct;
    for (int t = 0; t < kThreads; ++t)
        for (const std::string& name : made[t]) {
            ASSERT_EQ(archive::temporaryKindOf(name), kinds[t]) << name;
            // Each name, placed in a folder, must be recognised as a temporary of its kind for
            // FIRM.DBF in that folder.
            ASSERT_TRUE(archive::isTemporaryFor(fs::path("/w") / name, "/w/FIRM.DBF", kinds[t])) << name;
            distinct.insert(name);
        }
    // 4 threads times 2000 names makes 8000, and each must be different from all the others.
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads * kEach));
}

TEST_F(ReplaceSet, NeverWritesOverAJournalNobodySettled) {
    // A journal that no recovery has settled is already in place.
    box.write(journal(), "an earlier journal, kept for its next start");
    const CommitOutcome out = archive::commitReplacements(journal(), stage());
    // The commit refuses with EEXIST and rolls back, so the staged files are gone.
    EXPECT_EQ(out.kind, CommitOutcome::RolledBack);
    EXPECT_EQ(out.error, EEXIST);
    Tree expected = oldTree;
    expected["Dyx_Rep.Jnl"] = "an earlier journal, kept for its next start";
    // The old set is unchanged, and the earlier journal keeps its text byte for byte.
    EXPECT_EQ(treeOf(box.work()), expected);
}
