#include "export/wizard/grid_rows.h"

#include "core/runtime_error.h"
#include "support/text.h"
#include "tables/engine_settings.h"
#include "tables/rdd.h"
#include "tables/work_area.h"

#include <algorithm>

namespace dyx {

namespace {

// Puts the area's record pointer back where it was when it goes out of scope.
class KeepRecord {
public:
    explicit KeepRecord(tables::WorkArea& area) : area_(area), recno_(area.eof() ? 0 : area.recNo()) {}
    ~KeepRecord() {
        // 0 goes to the end of file, where the area was. A table that cannot be read any
        // more has had its error reported already.
        try {
            area_.goTo(recno_);
        } catch (const RuntimeError&) {
        }
    }
    KeepRecord(const KeepRecord&) = delete;
    KeepRecord& operator=(const KeepRecord&) = delete;

private:
    tables::WorkArea& area_;
    std::uint32_t recno_;
};

// Index entries in the order the index keeps them: by key, then by record.
bool entryBefore(const std::string& key, std::uint32_t recno, const std::string& otherKey,
                 std::uint32_t otherRecno) {
    const int c = key.compare(otherKey);
    return c != 0 ? c < 0 : recno < otherRecno;
}

} // namespace

GridRows::GridRows(std::string alias, std::vector<std::string> fieldNames, int blockSize, int cachedBlocks)
    : alias_(std::move(alias)), fieldNames_(std::move(fieldNames)), blockSize_(std::max(1, blockSize)),
      cachedBlocks_(std::max(2, cachedBlocks)) {}

tables::WorkArea* GridRows::area() const {
    const int n = Select(alias_);
    return n > 0 ? tables::workAreas().area(n) : nullptr;
}

int GridRows::storedBlock(int visible) const {
    return descending_ ? static_cast<int>(blocks_.size()) - 1 - visible : visible;
}

int GridRows::visibleBlock(int stored) const {
    return storedBlock(stored); // the mapping is its own inverse
}

void GridRows::recount() {
    starts_.resize(blocks_.size());
    int row = 0;
    for (std::size_t v = 0; v < blocks_.size(); ++v) {
        starts_[v] = row;
        row += blocks_[static_cast<std::size_t>(storedBlock(static_cast<int>(v)))].reported;
    }
    rowCount_ = row;
}

void GridRows::dropCache() {
    cache_.clear();
    lru_.clear();
}

int GridRows::reset() {
    dropCache();
    blocks_.clear();
    fieldPos_.clear();
    order_ = 0;
    descending_ = false;
    tables::WorkArea* a = area();
    if (!a) {
        recount();
        return -1;
    }
    for (const auto& name : fieldNames_)
        fieldPos_.push_back(a->fieldPos(name));
    order_ = a->order();
    const std::uint32_t current = a->eof() ? 0 : a->recNo();
    std::int64_t currentEntry = -1;

    if (order_ == 0) {
        const std::uint32_t count = a->recCount();
        for (std::uint32_t first = 1; first <= count; first += static_cast<std::uint32_t>(blockSize_)) {
            const int entries = static_cast<int>(std::min<std::uint32_t>(blockSize_, count - first + 1));
            blocks_.push_back(Block{{}, first, entries, -1});
        }
        if (current >= 1 && current <= count)
            currentEntry = current - 1;
    } else {
        const tables::Order* o = a->orderInfo(order_);
        descending_ = a->orderDescending(order_);
        std::int64_t n = 0;
        try {
            tables::CdxFile::Scope scope(*o->index, tables::IndexAccess::Snapshot);
            o->index->forEach(o->tag, [&](const tables::CdxEntry& e) {
                if (n % blockSize_ == 0)
                    blocks_.push_back(Block{e.key, e.recno, 0, -1});
                ++blocks_.back().reported;
                if (e.recno == current)
                    currentEntry = n;
                ++n;
                return true;
            });
        } catch (const RuntimeError&) {
            // A damaged index, reported by the error handler: the grid stays empty.
            blocks_.clear();
            currentEntry = -1;
        }
    }
    recount();
    if (currentEntry < 0)
        return -1;
    return rowOf(static_cast<int>(currentEntry / blockSize_), current);
}

std::vector<std::uint32_t> GridRows::blockRecords(tables::WorkArea& a, int stored) {
    std::vector<std::uint32_t> recnos;
    const auto b = static_cast<std::size_t>(stored);
    const bool last = b + 1 == blocks_.size();
    if (order_ == 0) {
        // The last block runs to the end of the table as it is now: firms appended since the
        // layout was taken show up in it.
        const std::uint32_t end = last ? a.recCount() + 1 : blocks_[b + 1].recno;
        for (std::uint32_t r = blocks_[b].recno; r < end; ++r)
            recnos.push_back(r);
        return recnos;
    }
    const tables::Order* o = a.orderInfo(order_);
    if (!o)
        return recnos;
    tables::CdxFile& index = *o->index;
    tables::CdxFile::Scope scope(index, tables::IndexAccess::Read);
    tables::CdxCursor cur;
    // The first block starts at the first entry, whatever it is now, and each block ends
    // before the next one's first entry: so every entry the index holds falls in one block.
    bool ok = b == 0 ? index.first(o->tag, cur) : index.seek(o->tag, blocks_[b].key, blocks_[b].recno, cur);
    while (ok) {
        if (!last && !entryBefore(cur.key, cur.recno, blocks_[b + 1].key, blocks_[b + 1].recno))
            break;
        recnos.push_back(cur.recno);
        ok = index.next(o->tag, cur);
    }
    return recnos;
}

std::vector<GridRow> GridRows::readRows(tables::WorkArea& a, int stored) {
    std::vector<GridRow> rows;
    const bool hideDeleted = tables::engineSettings().deletedHidden;
    const std::uint32_t count = a.recCount();
    for (const std::uint32_t recno : blockRecords(a, stored)) {
        // An entry past the end of the table is the index's damage, not a row.
        if (recno < 1 || recno > count || !a.goTo(recno))
            continue;
        if (hideDeleted && a.deleted())
            continue;
        GridRow row;
        row.recno = recno;
        row.fields.reserve(fieldPos_.size());
        for (const int pos : fieldPos_) {
            if (pos == 0) {
                row.fields.emplace_back();
                continue;
            }
            const Value v = a.fieldGet(pos);
            row.fields.push_back(v.isText() ? v.text() : ATRIM(v));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

const std::vector<GridRow>& GridRows::readBlock(int stored) {
    if (auto it = cache_.find(stored); it != cache_.end()) {
        lru_.splice(lru_.begin(), lru_, it->second.lru);
        return it->second.rows;
    }
    std::vector<GridRow> rows;
    bool readable = true;
    if (tables::WorkArea* a = area()) {
        const KeepRecord keep(*a);
        try {
            rows = readRows(*a, stored);
        } catch (const RuntimeError&) {
            // The error handler has told the user already. The block shows empty until the
            // rows are taken afresh, rather than asking again at every paint.
            rows.clear();
            readable = false;
        }
    }
    if (descending_)
        std::reverse(rows.begin(), rows.end());
    if (readable)
        blocks_[static_cast<std::size_t>(stored)].actual = static_cast<int>(rows.size());

    if (static_cast<int>(cache_.size()) >= cachedBlocks_) {
        cache_.erase(lru_.back());
        lru_.pop_back();
    }
    lru_.push_front(stored);
    auto& entry = cache_[stored];
    entry.rows = std::move(rows);
    entry.lru = lru_.begin();
    return entry.rows;
}

int GridRows::rowOf(int stored, std::uint32_t recno) {
    const auto& rows = readBlock(stored);
    const auto it =
        std::find_if(rows.begin(), rows.end(), [&](const GridRow& r) { return r.recno == recno; });
    if (it == rows.end())
        return -1;
    return starts_[static_cast<std::size_t>(visibleBlock(stored))] + static_cast<int>(it - rows.begin());
}

const GridRow* GridRows::row(int r) {
    if (r < 0 || r >= rowCount_ || starts_.empty())
        return nullptr;
    const auto v =
        static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), r) - starts_.begin() - 1);
    const auto& rows = readBlock(storedBlock(static_cast<int>(v)));
    const auto offset = static_cast<std::size_t>(r - starts_[v]);
    return offset < rows.size() ? &rows[offset] : nullptr;
}

std::optional<GridRows::Change> GridRows::pendingChange() const {
    for (std::size_t v = 0; v < blocks_.size(); ++v) {
        const Block& b = blocks_[static_cast<std::size_t>(storedBlock(static_cast<int>(v)))];
        if (b.actual < 0 || b.actual == b.reported)
            continue;
        if (b.actual < b.reported)
            return Change{starts_[v] + b.actual, b.reported - b.actual, false};
        return Change{starts_[v] + b.reported, b.actual - b.reported, true};
    }
    return std::nullopt;
}

void GridRows::applyChange() {
    for (std::size_t v = 0; v < blocks_.size(); ++v) {
        Block& b = blocks_[static_cast<std::size_t>(storedBlock(static_cast<int>(v)))];
        if (b.actual >= 0 && b.actual != b.reported) {
            b.reported = b.actual;
            recount();
            return;
        }
    }
}

bool GridRows::goToRow(int r) {
    const GridRow* row = this->row(r);
    tables::WorkArea* a = area();
    if (!row || !a)
        return false;
    return a->goTo(row->recno);
}

} // namespace dyx
