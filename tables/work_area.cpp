/*
 * Keeps one open table together with its memo file and compound index files, and holds a current
 * record position on it. Opening compiles each index tag into an Order. Moves go through the
 * active order's index cursor or through record numbers; a move defers the record read and skips
 * records hidden by the deleted setting. Field writes change record_, an in-memory copy, while
 * original_ keeps the image on disk. flush first checks everything that could refuse the change,
 * then writes the record, then updates every tag whose key changed, all under index write locks.
 * Locking, appending, adding or creating tags, rebuilding and every move call flush first, so a
 * pending change is written before anything else happens.
 */
#include "tables/work_area.h"

#include "core/cp1252.h"
#include "core/runtime_error.h"
#include "tables/engine_settings.h"
#include "tables/reindex.h"
#include "tables/table_error.h"
#include "tables/write_faults.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <unistd.h>

namespace dyx::tables {

namespace {

// How many entries ahead of a walk the deletion marks are fetched.
constexpr int kReadAhead = 8;

// Folds only ASCII a–z to upper case, so any other byte, an accented letter included, must match
// exactly. Strings of different lengths never match, and two empty strings do.
bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

// The key bytes start with `prefix`.
bool startsWith(const std::string& key, const std::string& prefix) {
    // Used by seek to judge a hit: a seek key shorter than the tag's keys matches any entry that
    // begins with it. For example, "SMI" matches "SMITH     ". An empty prefix matches every key.
    return key.size() >= prefix.size() && key.compare(0, prefix.size(), prefix) == 0;
}

// A tag whose entry for a record is not the key the record gives: a write stopped
// between the record and its keys. Nothing but a rebuild of the index mends it, and the
// user is told so; the error names the table, which is what the rebuild is asked for.
[[noreturn]] void indexOutOfStep(const DbfFile& table, const Order& order, std::uint32_t recno,
                                 const std::string& operation) {
    fail(engineError(gencode::kCorruption, subcode::kKey,
                     "O índice não corresponde à tabela (etiqueta " + order.info().name + ", registo " +
                         std::to_string(recno) + "): reconstrua o índice (dyxdbf reindex)",
                     table.name(), operation));
}

} // namespace

// ---------------------------------------------------------------------------------------
// The record as expressions see it

class WorkArea::View final : public ExprContext {
public:
    // Shows a record buffer to compiled expressions. The view holds a pointer to the buffer, not a
    // copy, so the buffer must outlive every evaluation made through it; reset points the view at
    // another buffer.
    View(const WorkArea& area, const std::string* record, std::uint32_t recno)
        : area_(area), record_(record), recno_(recno) {}

    // Searches every field, hidden ones included, and returns the index into the table's full
    // field list. It returns -1 when no name matches.
    int fieldIndex(std::string_view name) const override {
        const auto& fields = area_.dbf_->fields();
        for (std::size_t i = 0; i < fields.size(); ++i)
            if (sameText(fields[i].name, name))
                return static_cast<int>(i);
        return -1;
    }
    const FieldDesc& field(int index) const override {
        return area_.dbf_->fields()[static_cast<std::size_t>(index)];
    }
    // Accepts either the alias given at open, which is stored upper-cased, or the table file's
    // stem, in any ASCII case.
    bool isOwnAlias(std::string_view alias) const override {
        return sameText(alias, area_.alias_) || sameText(alias, area_.baseName_);
    }
    std::string fileName() const override { return area_.dbf_->name(); }

    // Non-memo fields are decoded straight from the buffer. For a memo field: a set null flag
    // gives an empty Value; a block number of 0 gives an empty string without touching the memo
    // file; an unreadable pointer is reported as damage; a missing memo file raises a read error.
    Value fieldValue(int index) const override {
        const FieldDesc& f = field(index);
        const FieldDesc* nulls = area_.dbf_->nullFlags();
        if (!f.isMemo())
            return decodeField(f, record_->data(), nulls);
        if (isNullField(f, record_->data(), nulls))
            return Value();
        const auto block = memoBlock(f, record_->data());
        if (!block)
            damaged(area_.dbf_->name(), "ler memo",
                    "ponteiro de memo do campo " + f.name + " no registo " + std::to_string(recno_));
        if (*block == 0)
            return std::string();
        if (!area_.memo_)
            area_.raise(gencode::kRead, subcode::kRead, "Ficheiro de memos em falta", "ler memo");
        return area_.memo_->read(*block);
    }
    // The deletion mark is the first byte of the record. An empty buffer counts as not deleted.
    bool deleted() const override { return !record_->empty() && (*record_)[0] == '*'; }
    std::uint32_t recNo() const override { return recno_; }

    void reset(const std::string* record, std::uint32_t recno) {
        record_ = record;
        recno_ = recno;
    }

private:
    const WorkArea& area_;
    const std::string* record_;
    std::uint32_t recno_;
};

// ---------------------------------------------------------------------------------------
// Opening and closing

std::unique_ptr<WorkArea> WorkArea::open(const OpenRequest& request) {
    // Loops for as long as the error handler answers Retry. Any other answer leaves the table
    // unopened and returns null.
    for (;;) {
        auto opened = DbfFile::open(request.path, request.exclusive, request.readOnly);
        if (opened.table) {
            auto area = std::unique_ptr<WorkArea>(new WorkArea());
            area->dbf_ = std::move(opened.table);
            area->alias_ = upperAscii(request.alias);
            area->baseName_ = request.path.stem().string();
            // The shared view points at the area's own record_, so it lives exactly as long as the
            // area. current() repoints it before each use.
            area->view_ = std::make_unique<View>(*area, &area->record_, 0);
            const auto& fields = area->dbf_->fields();
            // visible_ maps 1-based field positions to indexes in the full field list, skipping
            // hidden fields. For example, fields A, hidden H, B give visible_ {0, 2}, so position
            // 2 reads B.
            for (std::size_t i = 0; i < fields.size(); ++i)
                if (!fields[i].hidden())
                    area->visible_.push_back(static_cast<int>(i));
            area->openMemo();
            const auto cdx = companionFile(request.path, "cdx");
            std::error_code ec;
            // The structural index is opened when the table header says it has one, or when a
            // same-stem .cdx file exists. With an error_code, exists reports a failure as false
            // instead of throwing.
            if (area->dbf_->hasStructuralIndex() || std::filesystem::exists(cdx, ec))
                area->openIndex(cdx, true);
            // The new area starts on its first visible record, or at end of file when there is
            // none.
            area->goTop();
            return area;
        }
        ErrorRecord rec;
        if (opened.refused) {
            // Another process holds the table in a conflicting mode: the sharing
            // violation the retry loops of the shared helpers wait on.
            rec = engineError(gencode::kOpen, subcode::kOpen, "Ficheiro em uso por outro processo",
                              request.path.string(), "abrir");
            rec.osCode = 32;
        } else {
            rec = engineError(gencode::kOpen, subcode::kOpen, "Erro de abertura", request.path.string(),
                              "abrir");
            rec.osCode = opened.osCode;
        }
        // The handler is offered both retry and default. Only Retry loops; any other answer
        // returns null.
        rec.canRetry = true;
        rec.canDefault = true;
        if (raiseError(rec) != ErrorOutcome::Retry)
            return nullptr;
    }
}

WorkArea::~WorkArea() = default;

// Tables without memo fields have no memo file. The extension comes from the table: "dbt" opens
// the Dbt layout and any other extension opens Fpt. The memo file is writable unless the table is
// read-only, and it shares the table's exclusive mode.
void WorkArea::openMemo() {
    if (!dbf_->hasMemoFields())
        return;
    const auto kind = dbf_->memoExtension() == "dbt" ? FptFile::Kind::Dbt : FptFile::Kind::Fpt;
    memo_ = FptFile::open(companionFile(dbf_->path(), dbf_->memoExtension()), kind, !dbf_->readOnly(),
                          dbf_->exclusive());
}

// The structural index always goes to the front of indexes_. Its tags therefore number first, and
// clearIndexes can keep exactly that one file. Rebuilding the order list afterwards invalidates
// the cursor.
void WorkArea::openIndex(const std::filesystem::path& path, bool structural) {
    auto cdx = CdxFile::open(path, !dbf_->readOnly(), dbf_->exclusive());
    if (structural) {
        indexes_.insert(indexes_.begin(), std::move(cdx));
        structural_ = true;
    } else {
        indexes_.push_back(std::move(cdx));
    }
    rebuildOrderList();
}

// Compiles against a view of record 0, which serves only to look up field names. A failure is
// stored in order.problem instead of thrown, so a table with a bad tag still opens and the tag
// keeps its number. Problems found after the key compiles leave order.key set.
void WorkArea::compileOrder(Order& order) const {
    CdxTag& tag = order.index->tag(order.tag);
    const View schema(*this, &record_, 0);
    std::string why;
    order.key = Expression::tryCompile(tag.keyExpression, schema, &why);
    if (!order.key) {
        order.problem = "Expressão inválida: " + tag.keyExpression + " (" + why + ")";
        return;
    }
    if (!tag.forExpression.empty()) {
        order.condition = Expression::tryCompile(tag.forExpression, schema, &why);
        if (!order.condition) {
            order.problem = "Expressão inválida: " + tag.forExpression + " (" + why + ")";
            return;
        }
        if (order.condition->type() != ExprType::Logical) {
            order.problem = "Condição FOR não lógica: " + tag.forExpression;
            return;
        }
    }
    order.kind = keyKindOf(*order.key, *dbf_);
    // Character keys pad with spaces and other kinds with zero bytes. A key of unsupported kind
    // still pads with spaces when its expression gives text.
    tag.pad = order.kind == KeyKind::Character ? ' ' : '\0';
    if (order.kind == KeyKind::Unsupported) {
        order.problem = "Chave de tipo não suportado: " + tag.keyExpression;
        if (order.key->type() == ExprType::Character)
            tag.pad = ' ';
        return;
    }
    if (!tag.machineOrder()) {
        order.problem = "Ordenação '" + tag.collation + "' não suportada: " + tag.keyExpression;
        return;
    }
    // Only non-character keys are length-checked. A nullable key needs one extra byte: if
    // keyLengthOf gives 8 and the tag is nullable, keyLength must be 9.
    const unsigned wanted = keyLengthOf(order.kind) + (tag.nullableKey() ? 1 : 0);
    if (order.kind != KeyKind::Character && wanted != tag.keyLength)
        order.problem = "Chave de " + std::to_string(tag.keyLength) + " bytes não corresponde à expressão " +
                        tag.keyExpression;
}

// Builds one Order per tag, index by index and tag by tag, so order number n is orders_[n-1].
void WorkArea::rebuildOrderList() {
    orders_.clear();
    for (auto& index : indexes_)
        for (std::size_t t = 0; t < index->tags().size(); ++t) {
            Order o;
            o.index = index.get();
            o.tag = static_cast<int>(t);
            compileOrder(o);
            orders_.push_back(std::move(o));
        }
    // An active order number past the new list falls back to 0, natural record order. A number
    // still in range is kept, even though it may now name a different tag.
    if (order_ > static_cast<int>(orders_.size()))
        order_ = 0;
    cursorValid_ = false;
}

// Reports the error against this table's name and never builds the record itself.
void WorkArea::raise(int genCode, int subCode, const std::string& description, const std::string& op) const {
    fail(engineError(genCode, subCode, description, dbf_->name(), op));
}

// ---------------------------------------------------------------------------------------
// Moving

const Order* WorkArea::activeOrder() const {
    // order_ is 1-based, and 0 means natural record order, for which there is no Order.
    return order_ > 0 ? &orders_[static_cast<std::size_t>(order_ - 1)] : nullptr;
}
Order* WorkArea::activeOrder() {
    return order_ > 0 ? &orders_[static_cast<std::size_t>(order_ - 1)] : nullptr;
}

std::uint32_t WorkArea::recCount() {
    return dbf_->recordCount();
}

// A record number is refused only when it exceeds the known count and also a fresh count. The
// fresh count is asked for only when the known count is exceeded. After the read, original_
// matches record_ and nothing is pending.
void WorkArea::load(std::uint32_t recno) {
    if (recno > dbf_->knownRecordCount() && recno > dbf_->recordCount())
        damaged(dbf_->name(), "ler", "registo " + std::to_string(recno) + " não existe");
    dbf_->readRecord(recno, record_);
    original_ = record_;
    recno_ = recno;
    eof_ = false;
    dirty_ = false;
    loaded_ = true;
}

// Moves without reading the record. ensureLoaded reads it when a field or the whole record is
// needed, so a skip past hidden records reads only their deletion marks.
void WorkArea::position(std::uint32_t recno) {
    recno_ = recno;
    eof_ = false;
    dirty_ = false;
    loaded_ = false;
}

// Reads the record at recno_ only on the first need after position(), and sets original_ to the
// same disk image.
void WorkArea::ensureLoaded() const {
    if (loaded_)
        return;
    dbf_->readRecord(recno_, record_);
    original_ = record_;
    loaded_ = true;
}

// When the record is unread, only its deletion mark is fetched from the table.
bool WorkArea::deleted() const {
    if (!loaded_)
        return dbf_->deletionMark(recno_) == '*';
    return !record_.empty() && record_[0] == '*';
}

// The end-of-file position is one past the record count and holds a blank record, so field reads
// there give blank values. No change can be pending at end of file.
void WorkArea::toEof() {
    recno_ = dbf_->recordCount() + 1;
    record_ = dbf_->blankRecord();
    original_ = record_;
    loaded_ = true;
    eof_ = true;
    dirty_ = false;
    cursorValid_ = false;
}

// A record is hidden only when the deleted setting is on and the record carries the deletion mark.
bool WorkArea::visible() const {
    return !(engineSettings().deletedHidden && deleted());
}

// Checks the entry's record number against the table before moving, so a tag pointing past the
// last record is reported as damage. The cursor is then valid and sits exactly on the entry.
bool WorkArea::placeOnEntry(const Order& order, const CdxCursor& cur) {
    if (cur.recno > dbf_->knownRecordCount() && cur.recno > dbf_->recordCount())
        damaged(order.index->name(), "ler índice",
                "etiqueta " + order.info().name + " aponta para o registo " + std::to_string(cur.recno) +
                    ", que não existe");
    position(cur.recno);
    cursorValid_ = true;
    cursorBetween_ = false;
    return true;
}

// Rebuilds the cursor from the current record when it is not valid. The key is computed from
// original_, the image on disk, because that is the key the index holds. between is set when the
// seek lands on an entry other than this record's own, for example when the FOR condition keeps
// the record out of the tag. The method returns false when no entry lies at or after the key.
bool WorkArea::locateInOrder(Order& order, bool* between) {
    // Only a key that failed to compile stops positioning. Other problems leave a key usable for
    // moving.
    if (!order.problem.empty() && !order.key)
        raise(gencode::kInvalidExpression, subcode::kExpression, order.problem, "posicionar");
    // The record's key as the index holds it: from the record as it is on disk.
    ensureLoaded();
    View v(*this, &original_, recno_);
    std::string key;
    const CdxTag& tag = order.info();
    if (!encodeKey(order.kind, tag.keyLength, tag.nullableKey(), order.key->evaluate(v), key))
        raise(gencode::kWrite, subcode::kKey,
              order.problem.empty() ? "Chave maior que a etiqueta" : order.problem, "posicionar");
    if (!order.index->seek(order.tag, key, recno_, cursor_))
        return false;
    *between = !(cursor_.key == key && cursor_.recno == recno_);
    return true;
}

// Works out the physical direction of a step: ascending is forward unless the tag is descending.
// For example, skipping forward on a descending tag steps to the previous stored entry.
bool WorkArea::orderStep(Order& order, bool forward) {
    CdxFile& index = *order.index;
    // A descending tag is stored ascending and walked from its end.
    const bool ascending = forward != order.info().descending;
    if (!cursorValid_) {
        bool between = false;
        // No entry lies at or after the record's key. An ascending step therefore ends the walk,
        // and a descending one starts from the tag's last entry.
        if (!locateInOrder(order, &between)) {
            if (ascending)
                return false;
            if (!index.last(order.tag, cursor_))
                return false;
            cursorValid_ = true;
            return true;
        }
        cursorValid_ = true;
        // The seek left the cursor on the next greater entry. An ascending step takes that entry
        // as the step itself; a descending step goes to the entry before it.
        if (between)
            return ascending ? true : index.prev(order.tag, cursor_);
    }
    return ascending ? index.next(order.tag, cursor_) : index.prev(order.tag, cursor_);
}

// Without an order, a step goes by record number. Forward stops past both record counts. Backward
// fails from record 1 or 0, and from end of file it is clamped to the last record. For example, at
// recno count+1 it lands on count.
bool WorkArea::skipOne(bool forward) {
    Order* order = activeOrder();
    if (!order) {
        if (forward) {
            const std::uint32_t n = recno_ + 1;
            if (n > dbf_->knownRecordCount() && n > dbf_->recordCount())
                return false;
            position(n);
            return true;
        }
        if (recno_ <= 1)
            return false;
        position(std::min(recno_ - 1, dbf_->recordCount()));
        return true;
    }
    if (!orderStep(*order, forward)) {
        cursorValid_ = false;
        return false;
    }
    // The walk goes on in key order, which is rarely the order of the records: the
    // deletion marks a few steps on are fetched while these steps are taken.
    const bool ascending = forward != order->info().descending;
    // recnoAhead gives the record number a fixed number of entries further along in the walk's
    // direction, and 0 when there is none; only a nonzero number is prefetched.
    if (const auto ahead =
            order->index->recnoAhead(order->tag, cursor_, ascending ? kReadAhead : -kReadAhead))
        dbf_->prefetchMark(ahead);
    return placeOnEntry(*order, cursor_);
}

// Steps in the given direction until it reaches a record that is not hidden. It fails when the
// walk runs out first.
bool WorkArea::skipHidden(bool forward) {
    while (!visible())
        if (!skipOne(forward))
            return false;
    return true;
}

bool WorkArea::goTop() {
    return goEnd(true);
}

bool WorkArea::goBottom() {
    return goEnd(false);
}

// The first or the last visible record, in the current order (a descending tag's first
// record is its last entry).
bool WorkArea::goEnd(bool top) {
    flush();
    found_ = false;
    bof_ = false;
    Order* order = activeOrder();
    std::optional<CdxFile::Scope> scope;
    bool ok;
    if (!order) {
        const std::uint32_t n = dbf_->recordCount();
        ok = n > 0;
        if (ok)
            position(top ? 1 : n);
    } else {
        scope.emplace(*order->index, IndexAccess::Read);
        // The top of an ascending tag is its first entry; the top of a descending tag is its last
        // entry.
        ok = top != order->info().descending ? order->index->first(order->tag, cursor_)
                                             : order->index->last(order->tag, cursor_);
        if (ok)
            placeOnEntry(*order, cursor_);
    }
    // From the top the walk for a visible record goes forward; from the bottom it goes backward.
    if (!ok || !skipHidden(top)) {
        toEof();
        bof_ = true;
        return false;
    }
    ensureLoaded(); // the record as it is now; only a skip defers the read
    return true;
}

// Record numbers 0 and past the count go to end of file and return false; bof is left clear. A
// valid number reads the record at once.
bool WorkArea::goTo(std::uint32_t recno) {
    flush();
    found_ = false;
    bof_ = false;
    cursorValid_ = false;
    if (recno < 1 || recno > dbf_->recordCount()) {
        toEof();
        return false;
    }
    load(recno);
    return true;
}

bool WorkArea::skip(long n) {
    flush();
    if (n == 0) {
        // Skip 0 reads the record afresh: another process may have changed it.
        if (eof_)
            toEof();
        else
            load(recno_);
        cursorValid_ = false;
        return !eof_;
    }
    found_ = false;
    Order* order = activeOrder();
    std::optional<CdxFile::Scope> scope;
    if (order)
        scope.emplace(*order->index, IndexAccess::Read);
    // A forward skip from end of file fails without moving. Each step repeats skipOne until the
    // record is visible, so n counts only visible records. Running off the end goes to end of
    // file.
    if (n > 0) {
        bof_ = false;
        if (eof_)
            return false;
        for (long i = 0; i < n; ++i) {
            do {
                if (!skipOne(true)) {
                    toEof();
                    return false;
                }
            } while (!visible());
        }
        return true;
    }
    long steps = -n;
    // From end of file, goBottom counts as the first step. For example, skip(-3) there runs
    // goBottom and then two backward steps. The scope is released around goBottom and goTop, which
    // take their own read scope on the index.
    if (eof_) {
        // Back from the end lands on the last record.
        scope.reset();
        if (!goBottom())
            return false;
        --steps;
        if (order)
            scope.emplace(*order->index, IndexAccess::Read);
    }
    // Running off the top leaves the area on the first visible record with bof set, and the skip
    // returns false.
    for (long i = 0; i < steps; ++i) {
        do {
            if (!skipOne(false)) {
                scope.reset();
                goTop();
                bof_ = true;
                return false;
            }
        } while (!visible());
    }
    bof_ = false;
    return true;
}

// Builds the bytes to search for. Nullable tags get a leading 0x80 byte. Character keys are not
// padded to the tag's length, so a short key searches as a prefix. An Integer key truncates the
// number toward zero. A value of the wrong type raises an argument error.
std::string WorkArea::seekKey(const Order& order, const Value& key) const {
    const CdxTag& tag = order.info();
    std::string out = tag.nullableKey() ? std::string(1, '\x80') : std::string();
    bool ok = false;
    switch (order.kind) {
    case KeyKind::Character:
        ok = key.isText();
        if (ok)
            out += key.text();
        break;
    case KeyKind::Numeric:
        ok = key.isNumber();
        if (ok)
            out += numericKey(key.number());
        break;
    case KeyKind::Date:
        ok = key.isDate();
        if (ok)
            out += dateKey(key.date());
        break;
    case KeyKind::Logical:
        ok = key.isLogical();
        if (ok)
            out += key.logical() ? 'T' : 'F';
        break;
    case KeyKind::Integer:
        ok = key.isNumber();
        if (ok)
            out += integerKey(static_cast<std::int32_t>(key.number()));
        break;
    case KeyKind::Unsupported:
        break;
    }
    if (!ok)
        raise(gencode::kArgument, subcode::kDataType, "Tipo de chave errado para a etiqueta " + tag.name,
              "procurar");
    return out;
}

// The soft setting is used when no soft argument is given. A descending tag is searched with
// seekLast, since its walk runs from the end of the stored order. A hit means the first visible
// entry begins with the seek key. A miss without soft seek ends at end of file; with soft seek the
// area stays on the next entry.
bool WorkArea::seek(const Value& key, std::optional<bool> soft) {
    flush();
    found_ = false;
    bof_ = false;
    Order* order = activeOrder();
    if (!order)
        raise(gencode::kArgument, subcode::kNoOrder, "Procura sem ordem activa", "procurar");
    if (!order->problem.empty())
        raise(gencode::kInvalidExpression, subcode::kExpression, order->problem, "procurar");
    const std::string k = seekKey(*order, key);
    const bool softSeek = soft.value_or(engineSettings().softSeek);
    CdxFile::Scope scope(*order->index, IndexAccess::Read);
    const bool ok = order->info().descending ? order->index->seekLast(order->tag, k, cursor_)
                                             : order->index->seek(order->tag, k, 0, cursor_);
    if (!ok) {
        toEof();
        return false;
    }
    placeOnEntry(*order, cursor_);
    if (!skipHidden(true)) {
        toEof();
        return false;
    }
    found_ = startsWith(cursor_.key, k);
    if (!found_ && !softSeek)
        toEof(); // a missed key ends at the end, never on the nearest one
    ensureLoaded();
    return found_;
}

// ---------------------------------------------------------------------------------------
// Fields and records

const ExprContext& WorkArea::current() const {
    // Returns the one shared view, repointed at the current record. The reference shows whatever
    // the current record is at each later use.
    ensureLoaded();
    view_->reset(&record_, recno_);
    return *view_;
}

// Positions are 1-based and count only visible fields. A position out of range raises an error.
const FieldDesc& WorkArea::fieldDesc(int pos) const {
    if (pos < 1 || pos > fieldCount())
        raise(gencode::kArgument, subcode::kArgument, "Campo " + std::to_string(pos) + " inexistente",
              "campo");
    return dbf_->fields()[static_cast<std::size_t>(visible_[static_cast<std::size_t>(pos - 1)])];
}

// An unknown position gives an empty name instead of an error.
std::string WorkArea::fieldName(int pos) const {
    if (pos < 1 || pos > fieldCount())
        return {};
    return upperAscii(fieldDesc(pos).name);
}

// Returns the 1-based visible position, or 0 when no visible field has the name.
int WorkArea::fieldPos(std::string_view name) const {
    for (int i = 1; i <= fieldCount(); ++i)
        if (sameText(fieldDesc(i).name, name))
            return i;
    return 0;
}

Value WorkArea::fieldGet(int pos) {
    // Called only for its range check; the position is then mapped to the raw field index through
    // visible_.
    fieldDesc(pos);
    return current().fieldValue(visible_[static_cast<std::size_t>(pos - 1)]);
}

void WorkArea::requireWritable(const char* operation) const {
    if (dbf_->readOnly())
        raise(gencode::kWrite, subcode::kReadOnly, "Tabela aberta só para leitura", operation);
}

// Writing is allowed when the table is open exclusively, when the file lock is held, or when the
// current record is locked.
void WorkArea::requireLock(const char* operation) const {
    if (!dbf_->exclusive() && !fileLocked_ && !lockedRecords_.count(recno_))
        raise(gencode::kLock, subcode::kUnlocked, "Registo não bloqueado", operation);
}

// Changes only record_ and marks it dirty; the disk and the indexes change at the next flush. At
// end of file the value is dropped silently, but only after the position has been checked.
void WorkArea::fieldPut(int pos, const Value& value) {
    const FieldDesc& f = fieldDesc(pos);
    if (eof_)
        return; // the record past the end takes no values
    ensureLoaded();
    requireWritable("escrever campo");
    requireLock("escrever campo");
    if (f.isMemo()) {
        // A nil value on a nullable memo field clears the block pointer and sets the null bit.
        if (value.isNil() && f.nullBit >= 0) {
            putMemoBlock(f, record_.data(), 0);
            setNullBit(dbf_->nullFlags(), record_.data(), f.nullBit, true);
        } else {
            if (!value.isText())
                raise(gencode::kArgument, subcode::kDataType, "Tipo de dado errado no campo " + f.name,
                      "escrever campo");
            if (!memo_)
                raise(gencode::kWrite, subcode::kWrite, "Ficheiro de memos em falta", "escrever campo");
            std::uint32_t block = 0;
            // Empty text stores block 0 and writes nothing to the memo file. Any other text writes
            // a memo block on every put, with 2 passed for type G, 0 for P and 1 for any other
            // memo type.
            if (!value.text().empty())
                block = memo_->write(value.text(), f.type == 'G' ? 2 : (f.type == 'P' ? 0 : 1));
            putMemoBlock(f, record_.data(), block);
            setNullBit(dbf_->nullFlags(), record_.data(), f.nullBit, false);
        }
        dirty_ = true;
        return;
    }
    switch (encodeField(f, record_.data(), value, dbf_->nullFlags())) {
    case PutResult::Ok:
        dirty_ = true;
        return;
    case PutResult::WrongType:
        raise(gencode::kArgument, subcode::kDataType, "Tipo de dado errado no campo " + f.name,
              "escrever campo");
    case PutResult::TooWide:
        raise(gencode::kArgument, subcode::kDataWidth, "Valor não cabe no campo " + f.name, "escrever campo");
    }
}

// Sets the mark only when it is not already set, so deleting a deleted record leaves nothing
// pending.
void WorkArea::deleteRecord() {
    if (eof_)
        return;
    requireWritable("apagar");
    requireLock("apagar");
    ensureLoaded();
    if (record_[0] != '*') {
        record_[0] = '*';
        dirty_ = true;
    }
}

// Clears the mark to a space only when it differs, so recalling a record that was never deleted
// leaves nothing pending.
void WorkArea::recall() {
    if (eof_)
        return;
    requireWritable("recuperar");
    requireLock("recuperar");
    ensureLoaded();
    if (record_[0] != ' ') {
        record_[0] = ' ';
        dirty_ = true;
    }
}

// Computes the key the tag holds for a record, or nullopt when the FOR condition excludes it. A
// FOR value that is not logical also excludes the record. A tag with a problem raises an error,
// and so does a key longer than the tag allows.
std::optional<std::string> WorkArea::keyOf(const Order& order, const std::string& record,
                                           std::uint32_t recno) const {
    const CdxTag& tag = order.info();
    if (!order.problem.empty())
        raise(gencode::kInvalidExpression, subcode::kExpression, order.problem, "chave");
    View v(*this, &record, recno);
    if (order.condition) {
        const Value c = order.condition->evaluate(v);
        if (!(c.isLogical() && c.logical()))
            return std::nullopt;
    }
    std::string key;
    if (!encodeKey(order.kind, tag.keyLength, tag.nullableKey(), order.key->evaluate(v), key))
        fail(engineError(gencode::kWrite, subcode::kKey,
                         "Chave maior que o comprimento da etiqueta " + tag.name + " (" +
                             std::to_string(tag.keyLength) + " bytes): " + tag.keyExpression,
                         order.index->name(), "chave"));
    return key;
}

// Runs only once until maintainChecked_ is cleared, which addIndex, createTag and rebuildIndexes
// do.
void WorkArea::checkMaintainable() {
    if (maintainChecked_)
        return;
    // A tag whose keys we would compute differently from the engine that built it would
    // be silently misordered by our first write. Before writing anything, the keys of a
    // few records at both ends of every tag must come out byte for byte.
    for (auto& order : orders_) {
        if (!order.problem.empty())
            fail(engineError(gencode::kInvalidExpression, subcode::kExpression, order.problem,
                             order.index->name(), "etiqueta " + order.info().name));
        // Under the shared lock: a writer holds the index from before its record reaches
        // the disk until its keys are in, so the records read here match the entries.
        CdxFile::Scope scope(*order.index, IndexAccess::Snapshot);
        std::vector<CdxEntry> sample;
        CdxCursor cur;
        // Takes up to the first three entries and up to the last three entries. A tag with two
        // entries yields four samples, each entry checked twice. An empty tag yields none.
        for (bool ok = order.index->first(order.tag, cur); ok && sample.size() < 3;
             ok = order.index->next(order.tag, cur))
            sample.push_back(CdxEntry{cur.key, cur.recno, 0});
        std::size_t tail = 0;
        for (bool ok = order.index->last(order.tag, cur); ok && tail < 3;
             ok = order.index->prev(order.tag, cur), ++tail)
            sample.push_back(CdxEntry{cur.key, cur.recno, 0});
        std::string record;
        for (const auto& e : sample) {
            if (e.recno > dbf_->recordCount())
                damaged(order.index->name(), "verificar índice",
                        "etiqueta " + order.info().name + " aponta para o registo " +
                            std::to_string(e.recno) + ", que não existe");
            dbf_->readRecord(e.recno, record);
            const auto key = keyOf(order, record, e.recno);
            if (!key || *key != e.key)
                indexOutOfStep(*dbf_, order, e.recno, "verificar índice");
        }
    }
    maintainChecked_ = true;
}

// A change pending at end of file is dropped.
void WorkArea::flush() {
    if (!dirty_)
        return;
    if (eof_) {
        dirty_ = false;
        return;
    }
    // A change that cannot be written is given up, not kept: the error is reported once,
    // and the record stays as it is on disk instead of failing again at every move.
    bool written = false;
    try {
        writeRecord(&written);
    } catch (...) {
        // If the record reached the disk before the failure, record_ becomes the new original,
        // because that is what the disk now holds. Otherwise record_ goes back to the disk image.
        if (!written)
            record_ = original_;
        else
            original_ = record_;
        dirty_ = false;
        cursorValid_ = false;
        throw;
    }
}

// Collects one Change for each tag whose key differs between the disk image and the edited record.
// A record that the FOR condition excludes both before and after the edit, giving nullopt twice,
// makes no change.
void WorkArea::writeRecord(bool* written) {
    checkMaintainable();
    struct Change {
        Order* order;
        std::optional<std::string> before, after;
        bool removeBefore = true;
    };
    std::vector<Change> changes;
    for (auto& order : orders_) {
        Change c{&order, keyOf(order, original_, recno_), keyOf(order, record_, recno_)};
        if (c.before != c.after)
            changes.push_back(std::move(c));
    }
    // Index locks in the order the files were opened, after the record's lock: the
    // same order in every process.
    std::vector<std::unique_ptr<CdxFile::Scope>> scopes;
    for (auto& index : indexes_)
        if (std::any_of(changes.begin(), changes.end(),
                        [&](const Change& c) { return c.order->index == index.get(); }))
            scopes.push_back(std::make_unique<CdxFile::Scope>(*index, IndexAccess::Write));
    // Everything that could refuse the change is checked before anything is written.
    for (auto& c : changes) {
        CdxFile& index = *c.order->index;
        const CdxTag& tag = c.order->info();
        // After differs from before, so an existing entry with the after key belongs to another
        // record, and a candidate tag refuses it.
        if (c.after && tag.candidate() && index.containsKey(c.order->tag, *c.after))
            fail(engineError(gencode::kWrite, subcode::kKey,
                             "Chave repetida na etiqueta candidata " + tag.name, index.name(), "gravar"));
        // Reads the place where the new key would go, so a damaged index stops the write while the
        // table is still unchanged.
        if (c.after)
            index.probe(c.order->tag, *c.after, recno_);
        // The old key must be in the index for this record. A unique tag may have kept another
        // record for that key; then nothing is removed. Any other absence means the index is out
        // of step.
        if (c.before && !index.contains(c.order->tag, *c.before, recno_)) {
            // A unique tag keeps one record per key; ours may not be the one it kept.
            if (tag.unique() && index.containsKey(c.order->tag, *c.before))
                c.removeBefore = false;
            else
                indexOutOfStep(*dbf_, *c.order, recno_, "gravar");
        }
    }
    // The record is written before any key changes. writeStep marks the point reached after each
    // write.
    dbf_->writeRecord(recno_, record_);
    *written = true;
    writeStep(WriteStep::RecordWritten);
    for (auto& c : changes) {
        CdxFile& index = *c.order->index;
        if (c.before && c.removeBefore)
            index.remove(c.order->tag, *c.before, recno_);
        // A unique tag gains the key only when no record holds it yet.
        if (c.after && !(c.order->info().unique() && index.containsKey(c.order->tag, *c.after)))
            index.insert(c.order->tag, *c.after, recno_);
        writeStep(WriteStep::TagWritten, c.order->info().name);
    }
    scopes.clear();
    original_ = record_;
    dirty_ = false;
    // The cursor is invalidated only when some key changed, because then the record's place in a
    // tag may have moved.
    if (!changes.empty())
        cursorValid_ = false;
}

// Pending changes are written first, and only then are the table, memo and index files synced.
void WorkArea::commit() {
    flush();
    dbf_->sync();
    if (memo_)
        memo_->sync();
    for (auto& index : indexes_)
        index->sync();
}

// ---------------------------------------------------------------------------------------
// Locks and appends

bool WorkArea::isLocked(std::uint32_t recno) const {
    return dbf_->exclusive() || fileLocked_ || lockedRecords_.count(recno) > 0;
}

void WorkArea::releaseRecordLocks() {
    for (const auto r : lockedRecords_)
        dbf_->unlockRecord(r);
    lockedRecords_.clear();
}

// Holds at most one record lock. Once the current record is locked, every other record lock this
// area holds is released. With the table exclusive or the file locked, the method succeeds without
// taking a lock.
bool WorkArea::lockRecord() {
    flush();
    if (eof_)
        return false;
    if (dbf_->exclusive() || fileLocked_)
        return true;
    if (!lockedRecords_.count(recno_)) {
        if (!dbf_->lockRecord(recno_))
            return false;
        lockedRecords_.insert(recno_);
    }
    for (auto it = lockedRecords_.begin(); it != lockedRecords_.end();) {
        if (*it != recno_) {
            dbf_->unlockRecord(*it);
            it = lockedRecords_.erase(it);
        } else {
            ++it;
        }
    }
    // Another process may have changed the record before we held it.
    load(recno_);
    cursorValid_ = false;
    return true;
}

// A file lock replaces the record locks tracked here without unlocking each one. The current
// record is reread unless the area is at end of file.
bool WorkArea::lockFile() {
    flush();
    if (dbf_->exclusive() || fileLocked_)
        return true;
    if (!dbf_->lockFile())
        return false;
    // The table lock covers every record byte; the record locks merged into it.
    lockedRecords_.clear();
    fileLocked_ = true;
    if (!eof_) {
        load(recno_);
        cursorValid_ = false;
    }
    return true;
}

// A flush failure is kept, all locks are released, and then the failure is thrown.
void WorkArea::unlockAll() {
    // The locks go even when the last change cannot be written; the error follows.
    std::exception_ptr failure;
    try {
        flush();
    } catch (...) {
        failure = std::current_exception();
    }
    if (fileLocked_) {
        dbf_->unlockFile();
        fileLocked_ = false;
        lockedRecords_.clear();
    }
    releaseRecordLocks();
    if (failure)
        std::rethrow_exception(failure);
}

// In shared mode the header lock keeps the record count steady while this append claims the record
// after the last one. A refused lock goes to the error handler, which may ask for another try.
bool WorkArea::appendBlank() {
    flush();
    requireWritable("acrescentar");
    checkMaintainable();
    const bool shared = !dbf_->exclusive() && !fileLocked_;
    auto refused = [&] {
        ErrorRecord rec = engineError(gencode::kAppendLock, subcode::kAppendLock,
                                      "Inserção bloqueada por outro processo", dbf_->name(), "acrescentar");
        rec.canRetry = true;
        rec.canDefault = true;
        return raiseError(rec) == ErrorOutcome::Retry;
    };
    for (;;) {
        if (!shared || dbf_->lockHeader())
            break;
        if (!refused())
            return false;
    }
    // Releases the header lock when the append leaves by any path while held is still set.
    // Clearing held hands the release over to the code.
    struct HeaderLock {
        DbfFile& dbf;
        bool held;
        ~HeaderLock() {
            if (held)
                dbf.unlockHeader();
        }
    } headerLock{*dbf_, shared};

    const std::uint32_t next = dbf_->recordCount() + 1;
    // A record already locked by this area is neither locked again nor unlocked if the append
    // fails.
    const bool lockedNow = shared && !lockedRecords_.count(next);
    if (lockedNow && !dbf_->lockRecord(next)) {
        headerLock.held = false;
        dbf_->unlockHeader();
        // The record after the last one is taken by another process. The header lock is released
        // first, and a retry starts the whole append again.
        return refused() ? appendBlank() : false;
    }
    const std::string blank = dbf_->blankRecord();
    std::vector<std::unique_ptr<CdxFile::Scope>> scopes;
    std::vector<std::optional<std::string>> keys;
    try {
        for (auto& index : indexes_)
            scopes.push_back(std::make_unique<CdxFile::Scope>(*index, IndexAccess::Write));
        // Every key's place is read before anything is written: a damaged index stops
        // the append while the table is still as it was.
        for (auto& order : orders_) {
            // Keys are those of a blank record at the new number, one slot per order, so keys[i]
            // pairs with orders_[i]. A slot holds nullopt when the FOR condition excludes the
            // record.
            keys.push_back(keyOf(order, blank, next));
            if (!keys.back())
                continue;
            // A candidate key admits no second record with the same key, a blank one included.
            if (order.info().candidate() && order.index->containsKey(order.tag, *keys.back()))
                fail(engineError(gencode::kWrite, subcode::kKey,
                                 "Chave repetida na etiqueta candidata " + order.info().name,
                                 order.index->name(), "acrescentar"));
            order.index->probe(order.tag, *keys.back(), next);
        }
    } catch (...) {
        // Nothing was appended: the lock on the record that was to come must not stay
        // behind, or the next append anywhere would find it taken.
        if (lockedNow)
            dbf_->unlockRecord(next);
        throw;
    }
    // In shared mode the new record becomes the only record lock held.
    if (shared) {
        for (const auto r : lockedRecords_)
            if (r != next)
                dbf_->unlockRecord(r);
        lockedRecords_ = {next};
    }
    // The record and the count first: a reader that finds the new keys finds the record.
    const std::uint32_t recno = dbf_->appendRecord(blank);
    if (shared && recno != next && dbf_->lockRecord(recno))
        lockedRecords_.insert(recno); // someone appended without the header lock
    // The count is written: other appenders may go on while our keys go in.
    if (headerLock.held) {
        headerLock.held = false;
        dbf_->unlockHeader();
    }
    writeStep(WriteStep::RecordAppended);
    for (std::size_t i = 0; i < orders_.size(); ++i) {
        Order& order = orders_[i];
        // When another appender took the expected number, the keys are recomputed for the actual
        // record number.
        const auto key = recno == next ? keys[i] : keyOf(order, blank, recno);
        if (!key)
            continue;
        if (order.info().unique() && order.index->containsKey(order.tag, *key))
            continue;
        order.index->insert(order.tag, *key, recno);
        writeStep(WriteStep::TagWritten, order.info().name);
    }
    scopes.clear();
    // The area ends on the new blank record, loaded and with nothing pending.
    recno_ = recno;
    record_ = original_ = blank;
    loaded_ = true;
    eof_ = bof_ = found_ = false;
    dirty_ = false;
    cursorValid_ = false;
    return true;
}

// ---------------------------------------------------------------------------------------
// Orders

bool WorkArea::setOrder(int n) {
    // 0 selects natural record order. A number out of range returns false without flushing.
    if (n < 0 || n > orderCount())
        return false;
    flush();
    order_ = n;
    cursorValid_ = false;
    return true;
}

// Matches tag names in any ASCII case and selects the first match.
bool WorkArea::setOrder(std::string_view tagName) {
    for (int i = 0; i < orderCount(); ++i)
        if (sameText(orders_[static_cast<std::size_t>(i)].info().name, tagName))
            return setOrder(i + 1);
    return false;
}

// 0 means the active order, and when the active order is 0 the result is null.
const Order* WorkArea::orderInfo(int n) const {
    if (n == 0)
        n = order_;
    if (n < 1 || n > orderCount())
        return nullptr;
    return &orders_[static_cast<std::size_t>(n - 1)];
}

std::string WorkArea::orderKey(int n) const {
    const Order* o = orderInfo(n);
    return o ? o->info().keyExpression : std::string();
}

std::string WorkArea::orderName(int n) const {
    const Order* o = orderInfo(n);
    return o ? o->info().name : std::string();
}

std::string WorkArea::orderFor(int n) const {
    const Order* o = orderInfo(n);
    return o ? o->info().forExpression : std::string();
}

bool WorkArea::orderDescending(int n) const {
    const Order* o = orderInfo(n);
    return o && o->info().descending;
}

// A file already open, even under another path to the same file, is accepted without change. A
// newly added file must pass the sample check again before the next write.
bool WorkArea::addIndex(const std::filesystem::path& path) {
    std::error_code ec;
    for (const auto& index : indexes_)
        if (std::filesystem::equivalent(index->path(), path, ec))
            return true;
    flush();
    openIndex(path, false);
    maintainChecked_ = false;
    return true;
}

void WorkArea::clearIndexes() {
    flush();
    // Drops every index file except the structural one, which stays at the front when present. The
    // area returns to record order.
    indexes_.erase(indexes_.begin() + (structural_ ? 1 : 0), indexes_.end());
    rebuildOrderList();
    order_ = 0;
}

namespace {

// A tag's definition together with all its entries, built before the tag is written.
struct TagPlan {
    CdxTagDefinition def;
    std::vector<CdxEntry> entries;
};

} // namespace

// Needs the table open exclusively. compile throws on a bad expression, where opening only records
// the problem. A character key takes its length from the expression's width; a length of 0 or
// beyond kMaxKeyLength is refused. Without a structural index, an empty one is created and marked
// in the table header first.
void WorkArea::createTag(const std::string& tagName, const std::string& keyExpression,
                         const std::string& forExpression, bool descending, bool unique) {
    flush();
    requireWritable("criar etiqueta");
    if (!dbf_->exclusive())
        raise(gencode::kWrite, subcode::kExclusiveNeeded, "Criar uma etiqueta requer uso exclusivo",
              "criar etiqueta");
    const View schema(*this, &record_, 0);
    Order plan;
    plan.key = Expression::compile(keyExpression, schema);
    if (!forExpression.empty()) {
        plan.condition = Expression::compile(forExpression, schema);
        if (plan.condition->type() != ExprType::Logical)
            raise(gencode::kInvalidExpression, subcode::kExpression,
                  "Condição FOR não lógica: " + forExpression, "criar etiqueta");
    }
    plan.kind = keyKindOf(*plan.key, *dbf_);
    unsigned keyLength = keyLengthOf(plan.kind);
    if (plan.kind == KeyKind::Character)
        keyLength = static_cast<unsigned>(plan.key->width().value_or(0));
    if (plan.kind == KeyKind::Unsupported || keyLength == 0 || keyLength > kMaxKeyLength)
        raise(gencode::kCreate, subcode::kKey,
              "Chave sem comprimento válido (" + std::to_string(keyLength) + " bytes): " + keyExpression,
              "criar etiqueta");

    if (!structural_) {
        const auto path = companionFile(dbf_->path(), "cdx");
        CdxFile::createEmpty(path);
        dbf_->markStructuralIndex();
        openIndex(path, true);
    }
    CdxFile& cdx = *indexes_.front();

    TagPlan tp;
    tp.def.name = upperAscii(tagName);
    tp.def.keyExpression = keyExpression;
    tp.def.forExpression = forExpression;
    tp.def.keyLength = static_cast<std::uint16_t>(keyLength);
    tp.def.pad = plan.kind == KeyKind::Character ? ' ' : '\0';
    tp.def.unique = unique;
    tp.def.descending = descending;
    const std::uint32_t count = dbf_->recordCount();
    std::string record, key;
    for (std::uint32_t r = 1; r <= count; ++r) {
        dbf_->readRecord(r, record);
        View v(*this, &record, r);
        if (plan.condition) {
            const Value c = plan.condition->evaluate(v);
            if (!(c.isLogical() && c.logical()))
                continue;
        }
        // Keys are encoded without the null marker byte.
        if (!encodeKey(plan.kind, keyLength, false, plan.key->evaluate(v), key))
            raise(gencode::kCreate, subcode::kKey,
                  "Chave maior que " + std::to_string(keyLength) + " bytes: " + keyExpression,
                  "criar etiqueta");
        tp.entries.push_back(CdxEntry{key, r, 0});
    }
    // Entries are sorted in the tag's order. For a unique tag, std::unique keeps the first entry
    // of each run of equal keys.
    std::sort(tp.entries.begin(), tp.entries.end(),
              [](const CdxEntry& a, const CdxEntry& b) { return compareEntry(a, b.key, b.recno) < 0; });
    if (unique) // the first record of each key stays
        tp.entries.erase(std::unique(tp.entries.begin(), tp.entries.end(),
                                     [](const CdxEntry& a, const CdxEntry& b) { return a.key == b.key; }),
                         tp.entries.end());
    {
        CdxFile::Scope scope(cdx, IndexAccess::Write);
        // A tag with the same name is dropped and replaced.
        const int existing = cdx.findTag(tp.def.name);
        if (existing >= 0)
            cdx.dropTag(existing);
        cdx.addTag(tp.def, tp.entries);
    }
    // The new tag's number is found by name and made active; all tags must pass the sample check
    // again before the next write.
    rebuildOrderList();
    maintainChecked_ = false;
    setOrder(tp.def.name);
}

// Needs the table open exclusively and refuses to run while any tag has a problem. Each index file
// is rebuilt from every record and reopened writable and exclusive.
void WorkArea::rebuildIndexes() {
    flush();
    requireWritable("reconstruir índices");
    if (!dbf_->exclusive())
        raise(gencode::kWrite, subcode::kExclusiveNeeded, "Reconstruir índices requer uso exclusivo",
              "reconstruir índices");
    for (const auto& order : orders_)
        if (!order.problem.empty())
            raise(gencode::kInvalidExpression, subcode::kExpression, order.problem, "reconstruir índices");
    const std::uint32_t count = dbf_->recordCount();
    std::string record;
    for (std::size_t i = 0; i < indexes_.size(); ++i) {
        CdxFile& old = *indexes_[i];
        std::vector<TagBuild> plans;
        for (const auto& order : orders_) {
            if (order.index != &old)
                continue;
            const CdxTag& tag = order.info();
            TagBuild tb;
            tb.def.name = tag.name;
            tb.def.keyExpression = tag.keyExpression;
            tb.def.forExpression = tag.forExpression;
            tb.def.keyLength = tag.keyLength;
            tb.def.pad = tag.pad;
            tb.def.unique = tag.unique();
            tb.def.descending = tag.descending;
            tb.def.options = tag.options;
            plans.push_back(std::move(tb));
        }
        // plans was filled in the order of orders_ for this file, so counting p in the same order
        // pairs each tag with its own plan.
        for (std::uint32_t r = 1; r <= count; ++r) {
            dbf_->readRecord(r, record);
            std::size_t p = 0;
            for (const auto& order : orders_) {
                if (order.index != &old)
                    continue;
                if (const auto key = keyOf(order, record, r))
                    plans[p].entries.push_back(CdxEntry{*key, r, 0});
                ++p;
            }
        }
        // Nobody else has the table open, so nobody holds the old file when the new
        // one takes its place.
        const std::filesystem::path path = old.path();
        replaceIndexFile(path, std::move(plans));
        indexes_[i] = CdxFile::open(path, true, true);
    }
    const int keep = order_;
    rebuildOrderList();
    // The active order number is kept while it is still in range; otherwise the area returns to
    // record order.
    order_ = keep <= orderCount() ? keep : 0;
    maintainChecked_ = false;
}

// 0 checks the active order. A missing order gives one message; otherwise the index checks the tag
// under a shared snapshot.
std::vector<std::string> WorkArea::verifyOrder(int n, bool exactPacking) {
    const Order* o = orderInfo(n);
    if (!o)
        return {"ordem " + std::to_string(n) + " inexistente"};
    CdxFile::Scope scope(*o->index, IndexAccess::Snapshot);
    return o->index->verify(o->tag, exactPacking);
}

} // namespace dyx::tables
