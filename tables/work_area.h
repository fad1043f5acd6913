#pragma once

#include "core/value.h"
#include "tables/cdx_file.h"
#include "tables/dbf_file.h"
#include "tables/expression.h"
#include "tables/fpt_file.h"
#include "tables/index_key.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace dyx::tables {

/// One order of a work area: a tag of one of its open index files, with its key and
/// FOR expressions compiled against the table.
struct Order {
    CdxFile* index = nullptr;
    int tag = 0;
    std::optional<Expression> key;
    std::optional<Expression> condition;
    std::string problem; ///< why the order cannot be maintained or searched; empty when it can
    KeyKind kind = KeyKind::Unsupported;

    const CdxTag& info() const { return index->tags()[static_cast<std::size_t>(tag)]; }
};

/// One open table with its memo file, its indexes, its record pointer and its locks.
///
/// Changes to the current record collect in a buffer and reach the files when the record
/// pointer moves, the record is unlocked or the area is committed or closed: the record
/// first, with one write, then every tag whose key or FOR result changed.
class WorkArea {
public:
    struct OpenRequest {
        std::filesystem::path path; ///< host path of the table
        std::string alias;
        bool exclusive = false;
        bool readOnly = false;
    };

    /// Nothing (with NETERR set) when another process refused the open; errors otherwise.
    static std::unique_ptr<WorkArea> open(const OpenRequest& request);
    ~WorkArea();

    const std::string& alias() const { return alias_; }
    DbfFile& table() { return *dbf_; }
    const DbfFile& table() const { return *dbf_; }
    FptFile* memo() { return memo_.get(); }

    // Position
    bool goTop();
    bool goBottom();
    bool goTo(std::uint32_t recno);
    bool skip(long n = 1);
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    bool found() const { return found_; }
    std::uint32_t recNo() const { return recno_; }
    std::uint32_t recCount();
    bool seek(const Value& key, std::optional<bool> soft = std::nullopt);

    // Records and fields
    bool deleted() const;
    void deleteRecord();
    void recall();
    int fieldCount() const { return static_cast<int>(visible_.size()); }
    std::string fieldName(int pos) const;
    /// 1-based position among the visible fields; 0 when none has that name.
    int fieldPos(std::string_view name) const;
    const FieldDesc& fieldDesc(int pos) const;
    Value fieldGet(int pos);
    void fieldPut(int pos, const Value& value);

    // Locks
    bool lockRecord();
    bool lockFile();
    void unlockAll();
    bool appendBlank();
    bool isLocked(std::uint32_t recno) const;
    bool fileLocked() const { return fileLocked_; }

    // Orders
    int orderCount() const { return static_cast<int>(orders_.size()); }
    int order() const { return order_; }
    bool setOrder(int n);
    bool setOrder(std::string_view tagName);
    /// 0 = the current order; "" when there is none.
    std::string orderKey(int n = 0) const;
    std::string orderName(int n = 0) const;
    std::string orderFor(int n = 0) const;
    bool orderDescending(int n = 0) const;
    const Order* orderInfo(int n) const;
    bool addIndex(const std::filesystem::path& path);
    void clearIndexes();
    void createTag(const std::string& tagName, const std::string& keyExpression,
                   const std::string& forExpression = {}, bool descending = false, bool unique = false);
    void rebuildIndexes();
    /// Problems of a tag's tree (tests and support tools).
    std::vector<std::string> verifyOrder(int n, bool exactPacking = true);

    void flush();
    void commit();

    /// The expression context of the current record, for the key evaluator.
    const ExprContext& current() const;
    /// The key a record has in an order, as the index stores it (nothing when the FOR
    /// condition leaves the record out).
    std::optional<std::string> keyOf(const Order& order, const std::string& record,
                                     std::uint32_t recno) const;

private:
    bool goEnd(bool top);
    class View;
    friend class View;

    WorkArea() = default;
    void openMemo();
    void openIndex(const std::filesystem::path& path, bool structural);
    void compileOrder(Order& order) const;
    void rebuildOrderList();
    const Order* activeOrder() const;
    Order* activeOrder();

    void load(std::uint32_t recno);
    void position(std::uint32_t recno);
    void ensureLoaded() const;
    void toEof();
    bool visible() const;
    bool readCurrent();
    bool placeOnEntry(const Order& order, const CdxCursor& cur);
    bool orderStep(Order& order, bool forward);
    bool locateInOrder(Order& order, bool* between);
    bool skipOne(bool forward);
    bool skipHidden(bool forward);

    void writeRecord(bool* written);
    void requireWritable(const char* operation) const;
    void requireLock(const char* operation) const;
    void checkMaintainable();
    std::string seekKey(const Order& order, const Value& key) const;
    void releaseRecordLocks();
    [[noreturn]] void raise(int genCode, int subCode, const std::string& description,
                            const std::string& op) const;

    std::string alias_;
    std::string baseName_;
    std::unique_ptr<DbfFile> dbf_;
    std::unique_ptr<FptFile> memo_;
    std::vector<std::unique_ptr<CdxFile>> indexes_; ///< the structural one first, when there is one
    bool structural_ = false;
    std::vector<Order> orders_;
    int order_ = 0;
    std::vector<int> visible_; ///< visible field -> column

    std::uint32_t recno_ = 0;
    bool eof_ = true, bof_ = true, found_ = false;
    // A movement reads the record's deletion mark alone; the record itself is read when
    // something asks for it (loaded_).
    mutable std::string record_;   ///< the current record as the program sees it
    mutable std::string original_; ///< the same record as it is on disk
    mutable bool loaded_ = true;
    bool dirty_ = false;

    CdxCursor cursor_;
    bool cursorValid_ = false;
    bool cursorBetween_ = false; ///< the record is not in the order; the cursor is on the entry after it

    std::set<std::uint32_t> lockedRecords_;
    bool fileLocked_ = false;
    bool maintainChecked_ = false;
    std::unique_ptr<View> view_;
};

} // namespace dyx::tables
