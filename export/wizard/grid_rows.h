#pragma once

#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace dyx::tables {
class WorkArea;
}

namespace dyx {

/// One row of a grid: its record and the texts of the fields shown, as the table stores them.
struct GridRow {
    std::uint32_t recno = 0;
    std::vector<std::string> fields;
};

/// The rows of an open table in the order current in its area, read from the table when
/// they are asked for, so that a grid over a table of any size costs neither the time to
/// read it nor the memory to hold it.
///
/// The layout keeps one index entry out of every `blockSize` (its key and record), found by
/// walking the index pages alone, without reading a record; row n is then read by seeking its
/// block's first entry and reading on from there. The blocks read last are kept for the next
/// paint. Without an order the blocks are runs of record numbers.
///
/// Which entries of a block are rows is known only once the block is read: deleted records
/// are hidden, and other workstations may add or remove firms at any time. Until it is read a
/// block counts one row per entry it had; a read that finds otherwise leaves a correction that
/// the caller applies when it is safe to change the row count (see `pendingChange`).
///
/// Reading rows moves the area's record pointer, so every read puts it back where it was:
/// the rest of the program sees the current record the user chose, whatever the grid paints.
/// A table that fails while it is read (its error has gone to the error handler) leaves the
/// rows concerned empty: the grid is read while it paints, where nothing may be thrown.
class GridRows {
public:
    GridRows(std::string alias, std::vector<std::string> fieldNames, int blockSize = 64,
             int cachedBlocks = 16);

    const std::string& alias() const { return alias_; }
    int blockSize() const { return blockSize_; }

    /// Takes the layout of the order now current in the alias's area. Gives the row of the
    /// area's current record, or -1 when that record is no row (end of file, hidden, or no table).
    /// A pending correction may follow the reset.
    int reset();

    /// The order the layout follows (0: record order).
    int order() const { return order_; }

    int rowCount() const { return rowCount_; }
    /// Row r, read when it is not at hand; null when r lies past what its block holds now.
    /// The row stays valid until the next call that reads rows.
    const GridRow* row(int r);
    /// Forgets every row read; they are read again from the table when asked for.
    void dropCache();

    /// A correction of the row count: `count` rows removed from, or inserted at, `first`.
    struct Change {
        int first = 0;
        int count = 0;
        bool insert = false;
        friend bool operator==(const Change&, const Change&) = default;
    };
    /// The first correction due, if any: a block that was read holds another number of rows
    /// than the row count gives it.
    std::optional<Change> pendingChange() const;
    /// Applies the correction that pendingChange gives.
    void applyChange();

    /// Moves the area's record pointer to the record of row r (false when r is no row).
    bool goToRow(int r);

    /// Figures for a benchmark: blocks in the layout and blocks held in memory.
    std::size_t blockCount() const { return blocks_.size(); }
    std::size_t cachedBlockCount() const { return cache_.size(); }

private:
    struct Block {
        std::string key;         ///< first entry of the block, as the index stores it
        std::uint32_t recno = 0; ///< its record (without an order: the block's first record)
        int reported = 0;        ///< rows the row count gives the block
        int actual = -1;         ///< rows its last read found; -1 before any read
    };
    struct CachedRows {
        std::vector<GridRow> rows;
        std::list<int>::iterator lru;
    };

    tables::WorkArea* area() const;
    int storedBlock(int visible) const;
    int visibleBlock(int stored) const;
    void recount();
    const std::vector<GridRow>& readBlock(int stored);
    std::vector<GridRow> readRows(tables::WorkArea& area, int stored);
    std::vector<std::uint32_t> blockRecords(tables::WorkArea& area, int stored);
    int rowOf(int stored, std::uint32_t recno);

    std::string alias_;
    std::vector<std::string> fieldNames_;
    int blockSize_;
    int cachedBlocks_;

    int order_ = 0;
    bool descending_ = false;
    std::vector<int> fieldPos_;
    std::vector<Block> blocks_; ///< in the order the index stores its entries
    std::vector<int> starts_;   ///< first row of each block, in the order shown
    int rowCount_ = 0;

    std::unordered_map<int, CachedRows> cache_; ///< by stored block
    std::list<int> lru_;                        ///< most recently used first
};

} // namespace dyx
