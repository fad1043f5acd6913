#pragma once

#include <functional>
#include <string_view>

namespace dyx::tables {

// The points of a record write or append where a process that dies leaves a table and
// its indexes out of step: the record is on disk, its keys are not yet, or a page split
// is half written. The tests stop a real process at each of them to make the damage a
// crash makes, and check that it is found and mended.

/// The steps of a write, in the order they come.
enum class WriteStep {
    RecordWritten,  ///< a changed record is on disk; none of its keys has moved yet
    RecordAppended, ///< a new record and the new count are on disk; it has no key yet
    TagWritten,     ///< one tag holds the record's new key (the tag is named); others may not
    SplitNewPage,   ///< a split wrote its new page; nothing points at it yet
    SplitNeighbour, ///< a split relinked the old page's right neighbour to the new page
    SplitOldPage,   ///< a split rewrote the old page; its parent does not know the new page
};

/// Called at each step with the tag it concerns (empty for the record steps, and for
/// the tag directory's own splits).
using WriteFaultHook = std::function<void(WriteStep step, std::string_view tag)>;

/// Installs a hook asked at every step of every write of the process (none: nothing is
/// asked). For the tests, whose helper process ends itself at the step it is told.
void setWriteFaultHook(WriteFaultHook hook);

/// Tells the hook, when there is one, that a step was reached.
void writeStep(WriteStep step, std::string_view tag = {});

} // namespace dyx::tables
