#pragma once

#include "tables/cdx_file.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dyx::tables {

// Rebuilding a compound index from its table: the way to mend an index that a write
// stopped half way left out of step with its records (a key stale or missing, a tree
// split half written). The old file is never written: the new one is built beside it
// and takes its place in one rename.

/// One tag of an index written anew: what it is and its entries, in any order.
struct TagBuild {
    CdxTagDefinition def;
    std::vector<CdxEntry> entries;
};

/// Writes a compound index holding `tags`, in that order, in place of `target`. It is
/// built under a temporary name beside the target, flushed to the disk, and renamed over
/// the target; the folder is flushed after. A process stopped at any point leaves the
/// old file whole, and at worst a temporary of our own naming beside it. A unique tag
/// keeps the lowest record of each key. The caller holds the table exclusively.
void replaceIndexFile(const std::filesystem::path& target, std::vector<TagBuild> tags);

/// What a rebuild made of one tag.
struct RebuiltTag {
    std::string name;
    std::uint64_t keys = 0;
};

/// Opens the table exclusively and rebuilds every tag of its structural index from its
/// records, keeping each tag's name, key and FOR expressions, option bits, direction and
/// place. Nothing, with nothing changed, when another process has the table open; an
/// error when a tag's keys cannot be computed or the table cannot be read.
std::optional<std::vector<RebuiltTag>> reindexTable(const std::filesystem::path& table);

} // namespace dyx::tables
