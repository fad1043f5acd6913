/*
 * Checks an open table for damage and collects every finding as a TableProblem rather than
 * stopping at the first. checkTable takes the structural index's shared lock and has a Checker
 * read every record into memory. It then walks each structural tag's leaves and compares the
 * entries with keys recomputed from those stored records, and reads the memos once the lock is
 * released. The Checker's record copies and readable flags are shared across these steps, so
 * records() must run before tag() and memos().
 */
#include "tables/table_check.h"

#include "core/runtime_error.h"
#include "tables/work_area.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <system_error>

namespace dyx::tables {

namespace {

// A key as a person reads it: a character key as its text without the padding,
// anything else (numbers, dates, NULL markers) as hexadecimal bytes.
std::string keyText(const Order& order, const std::string& key) {
    std::string out;
    // A character key of a tag whose key may be null is shown as bytes like the other kinds; for
    // example, bytes 0x41 0x42 give "0x4142".
    if (order.kind == KeyKind::Character && !order.info().nullableKey()) {
        // For an all-blank key, find_last_not_of gives npos, npos + 1 wraps to 0, and the text is
        // empty, so the output is "".
        std::string text = key.substr(0, key.find_last_not_of(' ') + 1);
        out = "\"";
        for (unsigned char c : text) {
            // Control bytes, DEL, the quote and the backslash become \xNN so the quoted text stays
            // on one line and reads unambiguously; a tab, for example, becomes \x09.
            if (c < 0x20 || c == 0x7F || c == '"' || c == '\\') {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02X", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
        return out + "\"";
    }
    out = "0x";
    for (unsigned char c : key) {
        char buf[4];
        std::snprintf(buf, sizeof buf, "%02X", c);
        out += buf;
    }
    return out;
}

// A RuntimeError gives the description of its error record; any other exception gives its what().
std::string messageOf(const std::exception& e) {
    if (const auto* r = dynamic_cast<const RuntimeError*>(&e))
        return r->record().description;
    return e.what();
}

// Holds one check's state: record_ and readable_ are sized count_ + 1 so that record numbers index
// them directly.
class Checker {
public:
    Checker(WorkArea& area, TableCheck& out) : area_(area), out_(out) {}

    void records();
    void memos();
    void tag(const Order& order);

private:
    // A null order leaves the tag name empty, which marks a finding about the table or its memo
    // file.
    void problem(const Order* order, std::uint32_t recno, std::string text) {
        out_.problems.push_back(
            TableProblem{order ? order->info().name : std::string(), recno, std::move(text)});
    }

    WorkArea& area_;
    TableCheck& out_;
    std::uint32_t count_ = 0;
    std::vector<std::string> record_; ///< records that could be read; index 0 unused
    std::vector<bool> readable_;
};

// Every record readable and its deletion mark one of the two.
void Checker::records() {
    DbfFile& table = area_.table();
    count_ = table.recordCount();
    out_.records = count_;
    std::error_code ec;
    // If the size cannot be read, present stays at the header count, and a short file shows up
    // only as read failures.
    const std::uint64_t size = std::filesystem::file_size(table.path(), ec);
    std::uint32_t present = count_;
    if (!ec) {
        // Counts the whole records that fit after the header: a header of 100, records of 50 and a
        // size of 420 give 6; a file smaller than its header gives 0.
        const std::uint64_t room =
            size < table.headerLength() ? 0 : (size - table.headerLength()) / table.recordLength();
        if (room < count_) {
            present = static_cast<std::uint32_t>(room);
            problem(nullptr, 0,
                    "the header counts " + std::to_string(count_) + " records, the file holds " +
                        std::to_string(present));
        }
    }
    // Sized by the header count rather than by present, so records the file lacks still have slots
    // and stay unreadable; every later pass skips them.
    record_.assign(count_ + 1, std::string());
    readable_.assign(count_ + 1, false);
    for (std::uint32_t r = 1; r <= present; ++r) {
        std::string& rec = record_[r];
        try {
            table.readRecord(r, rec);
        } catch (const std::exception& e) {
            problem(nullptr, r, "cannot be read: " + messageOf(e));
            continue;
        }
        readable_[r] = true;
        // Byte 0 is the deletion mark; a bad mark is reported, but the record stays readable and
        // its keys are still checked.
        if (rec[0] != ' ' && rec[0] != '*') {
            char buf[8];
            std::snprintf(buf, sizeof buf, "0x%02X", static_cast<unsigned char>(rec[0]));
            problem(nullptr, r, std::string("deletion mark ") + buf + " is neither blank nor '*'");
        }
    }
}

// Every memo of the records read inside the memo file and readable. A memo is never
// rewritten in place, so its text can be read after the index lock is given up.
void Checker::memos() {
    const DbfFile& table = area_.table();
    FptFile* memo = area_.memo();
    for (std::uint32_t r = 1; r <= count_; ++r) {
        if (!readable_[r])
            continue;
        const std::string& rec = record_[r];
        for (const FieldDesc& f : table.fields()) {
            // A null memo field points at nothing and is skipped.
            if (!f.isMemo() || isNullField(f, rec.data(), table.nullFlags()))
                continue;
            // memoBlock gives no value when the field's bytes are not a block number; block 0
            // means the record has no memo.
            const auto block = memoBlock(f, rec.data());
            if (!block) {
                problem(nullptr, r, "memo field " + f.name + " does not hold a block number");
                continue;
            }
            if (*block == 0)
                continue;
            if (!memo) {
                problem(nullptr, r, "memo field " + f.name + " points into a memo file that is missing");
                continue;
            }
            try {
                // The text is discarded: only whether the read throws matters.
                memo->read(*block);
            } catch (const std::exception& e) {
                problem(nullptr, r, "memo field " + f.name + ": " + messageOf(e));
            }
        }
    }
}

void Checker::tag(const Order& order) {
    CdxFile& index = *order.index;
    try {
        for (const auto& p : index.verify(order.tag, false))
            problem(&order, 0, "tree: " + p);
    } catch (const std::exception& e) {
        problem(&order, 0, "tree: " + messageOf(e));
    }
    // The tree is verified even for an order whose keys cannot be computed; its entries are then
    // left unjudged and it goes to notChecked, not problems.
    if (!order.problem.empty()) {
        out_.notChecked.push_back(TableProblem{order.info().name, 0, "keys not checked: " + order.problem});
        return;
    }

    // The entries as a walk along the leaves finds them. A broken chain of leaves could
    // go round for ever: no file holds more entries than it has bytes.
    std::error_code ec;
    // If the size cannot be read, ec is set and the callback below never stops the walk on the
    // count.
    const std::uint64_t most = std::filesystem::file_size(index.path(), ec);
    std::map<std::uint32_t, std::vector<std::string>> byRecord;
    std::map<std::string, std::vector<std::uint32_t>> byKey;
    std::uint64_t seen = 0;
    try {
        // Returning false ends the walk: with a 4096-byte file the 4097th entry makes ++seen
        // exceed most, which is then reported as a loop.
        index.forEach(order.tag, [&](const CdxEntry& e) {
            byRecord[e.recno].push_back(e.key);
            byKey[e.key].push_back(e.recno);
            return ec || ++seen <= most;
        });
    } catch (const std::exception& e) {
        problem(&order, 0, "walk: " + messageOf(e));
        return;
    }
    if (!ec && seen > most) {
        problem(&order, 0, "walk: the leaves go round in a loop");
        return;
    }

    // expected holds no value both for a record the FOR condition leaves out and for one whose key
    // failed; known tells the two apart.
    std::vector<std::optional<std::string>> expected(count_ + 1);
    std::vector<bool> known(count_ + 1, false);
    for (std::uint32_t r = 1; r <= count_; ++r) {
        if (!readable_[r])
            continue;
        try {
            expected[r] = area_.keyOf(order, record_[r], r);
            known[r] = true;
        } catch (const std::exception& e) {
            problem(&order, r, "key cannot be computed: " + messageOf(e));
        }
    }

    // Every entry against its record.
    std::vector<bool> stale(count_ + 1, false);
    for (const auto& [recno, keys] : byRecord) {
        // Record 0 or one past the header count is reported once, with its first key.
        if (recno == 0 || recno > count_) {
            problem(&order, recno,
                    "entry " + keyText(order, keys.front()) + " for a record that does not exist");
            continue;
        }
        if (!known[recno])
            continue;
        for (const auto& key : keys) {
            if (!expected[recno])
                problem(&order, recno,
                        "entry " + keyText(order, key) + " for a record the FOR condition leaves out");
            else if (key != *expected[recno]) {
                problem(&order, recno,
                        "stale key " + keyText(order, key) + " (the record gives " +
                            keyText(order, *expected[recno]) + ")");
                // Marks the record so the pass below does not also report its key as missing: the
                // stale entry already stands for it.
                stale[recno] = true;
            }
        }
    }

    // Every record (a unique tag: every key) against the entries.
    const bool unique = order.info().unique();
    // In a unique tag only the first record (by number) with each key is judged; for example,
    // records 3 and 7 with key "A" and two entries are reported once, at record 3.
    std::map<std::string, bool> uniqueSeen;
    for (std::uint32_t r = 1; r <= count_; ++r) {
        if (!known[r] || !expected[r])
            continue;
        const std::string& key = *expected[r];
        const auto found = byKey.find(key);
        if (unique) {
            if (uniqueSeen[key])
                continue;
            uniqueSeen[key] = true;
            const std::size_t n = found == byKey.end() ? 0 : found->second.size();
            if (n == 0 && !stale[r])
                problem(&order, r, "no entry for its key " + keyText(order, key));
            else if (n > 1)
                problem(&order, r,
                        "key " + keyText(order, key) + " has " + std::to_string(n) +
                            " entries in a unique tag");
            continue;
        }
        // Counts the entries under this key that point at this record: key "A" with entries for
        // records 2, 5 and 5 gives 2 for record 5.
        const auto n = found == byKey.end() ? 0 : std::count(found->second.begin(), found->second.end(), r);
        if (n == 0 && !stale[r])
            problem(&order, r, "no entry for its key " + keyText(order, key));
        else if (n > 1)
            problem(&order, r, "key " + keyText(order, key) + " entered " + std::to_string(n) + " times");
    }
}

} // namespace

TableCheck checkTable(WorkArea& area) {
    TableCheck out;
    Checker checker(area, out);
    // Only tags in order 1's file are checked. With no orders no lock is taken, and only records
    // and memos are checked.
    const CdxFile* structural = area.orderCount() > 0 ? area.orderInfo(1)->index : nullptr;
    // Records and keys are read under the index's shared lock: a writer holds it from
    // before its record reaches the disk until its last key is written, so what is read
    // here is never a write half done.
    std::optional<CdxFile::Scope> scope;
    if (structural)
        scope.emplace(*area.orderInfo(1)->index, IndexAccess::Snapshot);
    checker.records();
    for (int i = 1; i <= area.orderCount(); ++i) {
        const Order& order = *area.orderInfo(i);
        if (order.index != structural)
            continue;
        ++out.tags;
        checker.tag(order);
    }
    // The lock is dropped before the memos are read, so writers wait only for the records and the
    // keys.
    scope.reset(); // writers wait no longer than the records and the keys take
    checker.memos();
    return out;
}

std::string describe(const TableProblem& p) {
    std::string where;
    if (!p.tag.empty())
        where = "tag " + p.tag;
    // A record number of 0 means no record and is left out of the prefix.
    if (p.recno) {
        if (!where.empty())
            where += ", ";
        where += "record " + std::to_string(p.recno);
    }
    return where.empty() ? p.text : where + ": " + p.text;
}

} // namespace dyx::tables
