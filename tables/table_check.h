#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dyx::tables {

class WorkArea;

// Checking a table against itself: its records and memos readable, and every tag of its
// structural index a sound tree whose entries are exactly the keys its records give now.
// A write stopped between a record and its keys (a crash, a killed process) shows up
// here as a stale key, a missing key or a half-split tree; a rebuild mends all three.

/// One thing wrong.
struct TableProblem {
    std::string tag;         ///< the tag it concerns; empty for the table and its memo file
    std::uint32_t recno = 0; ///< the record it concerns; 0 for none
    std::string text;
};

struct TableCheck {
    std::vector<TableProblem> problems;
    /// Tags whose keys this engine cannot compute (an expression it does not know, a
    /// collation): their trees are checked, their keys are not. Not damage.
    std::vector<TableProblem> notChecked;
    std::uint32_t records = 0;
    int tags = 0;
};

/// Checks the table of the area (open shared and read-only will do) and every tag of its
/// structural index: the tree (as CdxFile::verify sees it, with the packing of any
/// writer allowed), then every entry against the record it points at. Each record the
/// FOR condition admits has one entry, with the key its expression gives now (deleted
/// records keep theirs); a unique tag has one entry for each key its records give. The
/// index is held with a shared lock while the records and the keys are read, so no write
/// of another process is seen half done; the memos are read after.
TableCheck checkTable(WorkArea& area);

/// "tag NAME, record 12: text", "tag NAME: text", "record 12: text", or the text alone.
std::string describe(const TableProblem& problem);

} // namespace dyx::tables
