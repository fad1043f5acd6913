/*
 * Keeps this process's work areas, numbered 1 to kMaxAreas, each holding at most one open table,
 * and provides the xBase-style table functions that act on the selected area. Every function
 * reaches the areas through workAreas(), a single WorkAreas per process from os::processPart.
 * Functions that need a table go through currentOrFail, which raises a no-alias error when the
 * selected area is empty; queries such as Eof, RecNo or FCount give a default instead. Opening
 * adds .dbf to a name without an extension, converts it to a host path, and closes whatever the
 * selected area held first.
 */
#include "tables/rdd.h"

#include "core/cp1252.h"
#include "core/runtime_error.h"
#include "os/process_state.h"
#include "os/win_path.h"
#include "tables/table_error.h"

#include <cerrno>
#include <exception>

namespace dyx::tables {

// Slot 0 stays empty, so area numbers index the vector directly.
WorkAreas::WorkAreas() : areas_(kMaxAreas + 1) {}
WorkAreas::~WorkAreas() = default;

// An area number out of range gives null, not an error.
WorkArea* WorkAreas::area(int n) const {
    if (n < 1 || n > kMaxAreas)
        return nullptr;
    return areas_[static_cast<std::size_t>(n)].get();
}

int WorkAreas::firstFree() const {
    for (int i = 1; i <= kMaxAreas; ++i)
        if (!areas_[static_cast<std::size_t>(i)])
            return i;
    return 0;
}

// select(0) takes the lowest free area; when every area is in use, firstFree gives 0 and the range
// check raises. Gives back the area selected before.
int WorkAreas::select(int n) {
    const int previous = selected_;
    if (n == 0)
        n = firstFree();
    if (n < 1 || n > kMaxAreas)
        fail(engineError(gencode::kArgument, subcode::kArgument,
                         "Área de trabalho " + std::to_string(n) + " inválida", {}, "seleccionar"));
    selected_ = n;
    return previous;
}

int WorkAreas::areaOf(std::string_view alias) const {
    // The wanted alias is upper-cased before it is compared with each area's alias().
    const std::string wanted = upperAscii(alias);
    for (int i = 1; i <= kMaxAreas; ++i)
        if (areas_[static_cast<std::size_t>(i)] && areas_[static_cast<std::size_t>(i)]->alias() == wanted)
            return i;
    return 0;
}

bool WorkAreas::use(const std::filesystem::path& path, const std::string& alias, bool exclusive,
                    bool readOnly) {
    // The selected area is closed before the alias check, so a duplicate alias fails after the old
    // table is gone, and reopening under the area's own alias works because it has just been
    // freed.
    close(selected_);
    const int holder = areaOf(alias);
    if (holder)
        fail(engineError(gencode::kArgument, subcode::kAlias, "Alias " + upperAscii(alias) + " já em uso",
                         path.string(), "abrir"));
    auto area = WorkArea::open(WorkArea::OpenRequest{path, alias, exclusive, readOnly});
    // When open gives null, false is returned and the selected area stays empty.
    if (!area)
        return false;
    areas_[static_cast<std::size_t>(selected_)] = std::move(area);
    return true;
}

void WorkAreas::close(int n) {
    WorkArea* a = area(n);
    if (!a)
        return;
    // The area goes whatever happens to its last buffered record: a failure is
    // reported, but a half-closed area would hold its locks for good.
    std::unique_ptr<WorkArea> gone = std::move(areas_[static_cast<std::size_t>(n)]);
    // gone is destroyed at the end of this scope, after its locks are released.
    gone->unlockAll();
}

void WorkAreas::closeAll() {
    // Every area closes even when one reports an error; the first error is passed on.
    std::exception_ptr first;
    for (int i = 1; i <= kMaxAreas; ++i) {
        try {
            close(i);
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    // Selection goes back to area 1 even when an error is about to be rethrown.
    selected_ = 1;
    if (first)
        std::rethrow_exception(first);
}

void WorkAreas::commitAll() {
    // An error from one area's commit propagates at once, and the areas after it are not reached.
    for (int i = 1; i <= kMaxAreas; ++i)
        if (WorkArea* a = area(i))
            a->commit();
}

WorkAreas& workAreas() {
    return os::processPart<WorkAreas>();
}

} // namespace dyx::tables

namespace dyx {

using tables::engineError;
using tables::fail;
using tables::workAreas;
namespace subcode = tables::subcode;

namespace {

tables::WorkArea& currentOrFail(const char* operation) {
    tables::WorkArea* a = workAreas().current();
    if (!a)
        tables::fail(tables::engineError(gencode::kNoAlias, subcode::kNoTable,
                                         "Área de trabalho não está em uso", {}, operation));
    return *a;
}

std::string lastComponent(const std::string& file) {
    // Cuts after the last backslash, slash or colon, so both separators and drive letters work:
    // C:\DATA\client.dbf gives client.dbf.
    const auto cut = file.find_last_of("\\/:");
    return cut == std::string::npos ? file : file.substr(cut + 1);
}

std::string withExtension(const std::string& file) {
    // Only the last component is checked for a dot: DATA.V2\client gets .dbf added.
    return lastComponent(file).find('.') == std::string::npos ? file + ".dbf" : file;
}

std::string defaultAlias(const std::string& file) {
    // The alias is the base name up to its first dot: client.old.dbf gives client.
    std::string base = lastComponent(file);
    const auto dot = base.find('.');
    return dot == std::string::npos ? base : base.substr(0, dot);
}

void checkDriver(const std::string& driver, const char* operation) {
    // An empty driver name is accepted; any other name must match kDriverName after upper-casing.
    if (!driver.empty() && upperAscii(driver) != tables::kDriverName)
        fail(engineError(gencode::kArgument, subcode::kArgument, "Controlador " + driver + " desconhecido",
                         {}, operation));
}

} // namespace

bool dbUseArea(bool newArea, const std::string& driver, const std::string& file, const std::string& alias,
               std::optional<bool> shared, bool readOnly) {
    checkDriver(driver, "abrir");
    NETERR(false);
    const std::string name = withExtension(file);
    if (newArea)
        workAreas().select(0);
    const std::string theAlias = alias.empty() ? defaultAlias(name) : alias;
    // An explicit shared argument decides; without one, the engine setting exclusiveOpens does.
    const bool exclusive = shared ? !*shared : tables::engineSettings().exclusiveOpens;
    const auto host = os::toHostPath(name);
    // A name with no host path is raised as an open error with ENOENT; on Retry the whole open
    // runs again with newArea false, because a free area was already selected on the first pass.
    if (!host) {
        ErrorRecord rec = engineError(gencode::kOpen, subcode::kOpen, "Erro de abertura", name, "abrir");
        rec.osCode = ENOENT;
        rec.canDefault = true;
        if (raiseError(rec) == ErrorOutcome::Retry)
            return dbUseArea(false, driver, file, alias, shared, readOnly);
        return false;
    }
    return workAreas().use(*host, theAlias, exclusive, readOnly);
}

void dbCreate(const std::string& file, const std::vector<tables::FieldDefinition>& fields,
              const tables::CreateOptions& options) {
    const std::string name = withExtension(file);
    const auto host = os::toHostPath(name);
    // Unlike opening, a failed path conversion here raises with no retry.
    if (!host) {
        ErrorRecord rec = engineError(gencode::kCreate, subcode::kCreate, "Erro de criação", name, "criar");
        rec.osCode = ENOENT;
        fail(rec);
    }
    tables::DbfFile::create(*host, fields, options);
}

int dbSelectArea(int area) {
    return workAreas().select(area);
}

bool dbSelectArea(const std::string& alias) {
    const int n = workAreas().areaOf(alias);
    // An unknown alias raises, so this returns only true.
    if (!n)
        fail(engineError(gencode::kNoAlias, subcode::kAlias, "Alias " + alias + " inexistente", {},
                         "seleccionar"));
    workAreas().select(n);
    return true;
}

int Select(const std::string& alias) {
    // An empty alias gives the selected area number; an unknown alias gives 0.
    return alias.empty() ? workAreas().selected() : workAreas().areaOf(alias);
}

std::string Alias(int area) {
    // Area 0 stands for the selected area; an empty or out-of-range area gives an empty alias.
    const tables::WorkArea* a = workAreas().area(area == 0 ? workAreas().selected() : area);
    return a ? a->alias() : std::string();
}

bool Used() {
    return workAreas().current() != nullptr;
}
void dbCloseArea() {
    workAreas().close(workAreas().selected());
}
void dbCloseAll() {
    workAreas().closeAll();
}

void dbCommit() {
    if (auto* a = workAreas().current())
        a->commit();
}

void dbCommitAll() {
    workAreas().commitAll();
}

bool dbGoTop() {
    return currentOrFail("dbGoTop").goTop();
}
bool dbGoBottom() {
    return currentOrFail("dbGoBottom").goBottom();
}
bool dbGoto(std::uint32_t recno) {
    return currentOrFail("dbGoto").goTo(recno);
}
bool dbSkip(long n) {
    return currentOrFail("dbSkip").skip(n);
}

bool Eof() {
    const auto* a = workAreas().current();
    // With no table in the selected area, Eof and Bof are true, while Found and Deleted are false.
    return a ? a->eof() : true;
}

bool Bof() {
    const auto* a = workAreas().current();
    return a ? a->bof() : true;
}

bool Found() {
    const auto* a = workAreas().current();
    return a && a->found();
}

std::uint32_t RecNo() {
    const auto* a = workAreas().current();
    return a ? a->recNo() : 0;
}

std::uint32_t LastRec() {
    auto* a = workAreas().current();
    return a ? a->recCount() : 0;
}

bool Deleted() {
    const auto* a = workAreas().current();
    return a && a->deleted();
}

void dbDelete() {
    currentOrFail("dbDelete").deleteRecord();
}
void dbRecall() {
    currentOrFail("dbRecall").recall();
}

int FCount() {
    const auto* a = workAreas().current();
    return a ? a->fieldCount() : 0;
}

std::string FieldName(int pos) {
    const auto* a = workAreas().current();
    return a ? a->fieldName(pos) : std::string();
}

int FieldPos(const std::string& name) {
    const auto* a = workAreas().current();
    return a ? a->fieldPos(name) : 0;
}

Value FieldGet(int pos) {
    return currentOrFail("FieldGet").fieldGet(pos);
}
void FieldPut(int pos, const Value& value) {
    currentOrFail("FieldPut").fieldPut(pos, value);
}

Value FieldGet(const std::string& alias, const std::string& field) {
    const int n = workAreas().areaOf(alias);
    if (!n)
        fail(engineError(gencode::kNoAlias, subcode::kAlias, "Alias " + alias + " inexistente", {},
                         "FieldGet"));
    tables::WorkArea& a = *workAreas().area(n);
    const int pos = a.fieldPos(field);
    // fieldPos gives 0 for an unknown name, which is raised here with both alias and field in the
    // message.
    if (!pos)
        fail(engineError(gencode::kNoVariable, subcode::kArgument,
                         "Campo " + alias + "->" + field + " inexistente", a.table().name(), "FieldGet"));
    return a.fieldGet(pos);
}

bool RLock() {
    return currentOrFail("RLock").lockRecord();
}
bool FLock() {
    return currentOrFail("FLock").lockFile();
}

void dbUnlock() {
    if (auto* a = workAreas().current())
        a->unlockAll();
}

bool dbAppend() {
    NETERR(false);
    return currentOrFail("dbAppend").appendBlank();
}

bool ordSetFocus(int order) {
    return currentOrFail("ordSetFocus").setOrder(order);
}
bool ordSetFocus(const std::string& tagName) {
    return currentOrFail("ordSetFocus").setOrder(tagName);
}

int IndexOrd() {
    const auto* a = workAreas().current();
    return a ? a->order() : 0;
}

int ordCount() {
    const auto* a = workAreas().current();
    return a ? a->orderCount() : 0;
}

std::string ordKey(int order) {
    const auto* a = workAreas().current();
    return a ? a->orderKey(order) : std::string();
}

std::string ordName(int order) {
    const auto* a = workAreas().current();
    return a ? a->orderName(order) : std::string();
}

std::string ordFor(int order) {
    const auto* a = workAreas().current();
    return a ? a->orderFor(order) : std::string();
}

bool ordDescend(int order) {
    const auto* a = workAreas().current();
    return a && a->orderDescending(order);
}

bool ordIsUnique(int order) {
    const auto* a = workAreas().current();
    const tables::Order* o = a ? a->orderInfo(order) : nullptr;
    // False both for an empty area and for an order that orderInfo does not find.
    return o && o->info().unique();
}

bool ordListAdd(const std::string& file) {
    tables::WorkArea& a = currentOrFail("ordListAdd");
    std::string name = file;
    // .cdx is added only when the last component has no dot.
    if (lastComponent(name).find('.') == std::string::npos)
        name += ".cdx";
    const auto host = os::toHostPath(name);
    if (!host) {
        ErrorRecord rec = engineError(gencode::kOpen, subcode::kOpen, "Erro de abertura", name, "ordListAdd");
        rec.osCode = ENOENT;
        fail(rec);
    }
    return a.addIndex(*host);
}

void ordListClear() {
    currentOrFail("ordListClear").clearIndexes();
}

void ordCreate(const std::string& tagName, const std::string& key, const std::string& condition,
               bool descending, bool unique) {
    currentOrFail("ordCreate").createTag(tagName, key, condition, descending, unique);
}

void ordListRebuild() {
    currentOrFail("ordListRebuild").rebuildIndexes();
}

bool dbSeek(const Value& key, std::optional<bool> soft) {
    return currentOrFail("dbSeek").seek(key, soft);
}

// No relations are kept: these always give an empty expression and area 0.
std::string dbRelation(int) {
    return {};
}
int dbRSelect(int) {
    return 0;
}

std::vector<std::string> rddList() {
    return {tables::kDriverName};
}

std::string rddName(int area) {
    // Gives the driver name only when the area, or the selected area for 0, holds a table.
    return workAreas().area(area == 0 ? workAreas().selected() : area) ? tables::kDriverName : std::string();
}

std::string rddSetDefault(const std::string& driver) {
    // Only this driver's name, or an empty one, is accepted; the default stays kDriverName.
    checkDriver(driver, "rddSetDefault");
    return tables::kDriverName;
}

} // namespace dyx
