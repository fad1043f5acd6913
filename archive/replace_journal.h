#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace dyx::archive {

// Replacing a set of files as a whole: the working files are either all the old ones or
// all the new ones, whatever stops the program on the way (a failure, a kill, a power
// cut).
//
// The new files are written beforehand under temporary names beside the files they
// replace. The commit then flushes them and their folders, writes a journal that names
// every target, its new file and the name its current file is set aside under, flushes
// the journal, sets the current files aside and moves the new ones in, flushes the
// folders and marks the journal done. Only then are the set-aside files and the journal
// removed. A failure before the mark puts every set-aside file back and removes the new
// ones. A journal found at the next start is finished: rolled forward when it was marked
// done, else rolled back.
//
// While a commit runs, its process holds a lock on the journal, so that a second program
// starting on the same folder (another workstation) never takes a commit in progress for
// one that was interrupted.

/// One file of the set: `staged`, complete and beside `target`, takes its place.
struct Replacement {
    std::filesystem::path target, staged;
};

/// The steps of a commit and of its undoing, in the order they run; `file` counts the
/// files of the set where a step runs once per file.
enum class CommitStep {
    Begin,         ///< before anything is done
    FlushStaged,   ///< flushing a new file (then their folders)
    WriteJournal,  ///< writing and flushing the journal
    MoveAside,     ///< renaming a current file to its set-aside name
    MoveIn,        ///< renaming a new file to its target
    FlushFolders,  ///< flushing the folders of the set
    MarkDone,      ///< marking the journal done
    RemoveAside,   ///< removing a set-aside file
    RemoveJournal, ///< removing the journal
    MoveBack,      ///< undoing: putting a set-aside file back
};

/// What a fault hook makes of the step it is asked about: run it, fail it (as the system
/// would with a full disk, ENOSPC), or stop right there as if the process had died.
enum class FaultAction { Go, Fail, Abandon };
using CommitFaultHook = std::function<FaultAction(CommitStep step, std::size_t file)>;

/// Installs a hook asked before every step of every commit and recovery (none: every
/// step runs). For the tests, which stop and fail commits at each step in turn.
void setCommitFaultHook(CommitFaultHook hook);

struct CommitOutcome {
    enum Kind {
        Committed,  ///< the new set is in place
        RolledBack, ///< a step failed; every working file is as it was, nothing left behind
        Pending,    ///< stopped half way (by the hook, or the undoing failed): the journal
                    ///< stays for the next start to settle
    };
    Kind kind = RolledBack;
    std::string message; ///< what went wrong, for the log
    int error = 0;       ///< the system's error code of the step that failed
    bool ok() const { return kind == Committed; }
};

/// Replaces the set's targets by their new files, all or none, with the journal at
/// `journal` (its folder must exist). Every new file must lie in its target's folder.
CommitOutcome commitReplacements(const std::filesystem::path& journal, const std::vector<Replacement>& set);

struct RecoveryOutcome {
    enum Kind {
        Nothing,    ///< no journal: no replacement was interrupted
        Finished,   ///< a replacement marked done was finished: the new set is in place
        Undone,     ///< an unfinished replacement was undone: the old set is in place
        InUse,      ///< another program is committing right now; nothing was touched
        Unreadable, ///< the journal cannot be read or trusted; nothing was touched
        Failed,     ///< finishing or undoing it failed half way; the journal stays
    };
    Kind kind = Nothing;
    std::string message;
};

/// Settles a replacement that a stopped program left behind. A journal that cannot be
/// read is never acted on.
RecoveryOutcome recoverReplacements(const std::filesystem::path& journal);

} // namespace dyx::archive
