#pragma once

#include "core/value.h"
#include "tables/dbf_file.h"
#include "tables/engine_settings.h"
#include "tables/work_area.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace dyx::tables {

/// The numbered work areas (1 to 255) of the process, each holding at most one open
/// table under an alias, and the area that is selected.
class WorkAreas {
public:
    static constexpr int kMaxAreas = 255;

    WorkAreas();
    ~WorkAreas();

    int selected() const { return selected_; }
    /// Selects an area by number; 0 selects the first free one. Gives the previous one.
    int select(int area);
    /// 0 when no area has that alias.
    int areaOf(std::string_view alias) const;
    int firstFree() const;
    WorkArea* area(int n) const;
    WorkArea* current() const { return area(selected_); }

    /// Opens into the selected area, closing what it holds.
    bool use(const std::filesystem::path& path, const std::string& alias, bool exclusive, bool readOnly);
    void close(int area);
    void closeAll();
    void commitAll();

private:
    std::vector<std::unique_ptr<WorkArea>> areas_;
    int selected_ = 1;
};

/// The process's work areas.
WorkAreas& workAreas();

} // namespace dyx::tables

// The table functions the rest of the program calls, named as the system names them.
// They work on the selected area; reading from an area that holds no table gives the
// empty answer, changing one raises an error.
namespace dyx {

/// Opens a table (a path as the program writes it; ".dbf" when it has no extension) in
/// the selected area or, with newArea, in the first free one. The alias defaults to the
/// file's base name; the mode to the process setting (shared). A refusal by another
/// process gives false with NETERR() set; nothing is thrown for it.
bool dbUseArea(bool newArea, const std::string& driver, const std::string& file,
               const std::string& alias = {}, std::optional<bool> shared = std::nullopt,
               bool readOnly = false);
/// Creates a table from a field list (name, type, width, decimals).
void dbCreate(const std::string& file, const std::vector<tables::FieldDefinition>& fields,
              const tables::CreateOptions& options = {});

int dbSelectArea(int area);
bool dbSelectArea(const std::string& alias);
/// The area of an alias (0 when none); without one, the selected area.
int Select(const std::string& alias = {});
/// The alias of an area ("" when free); 0 = the selected one.
std::string Alias(int area = 0);
bool Used();
void dbCloseArea();
void dbCloseAll();
void dbCommit();
void dbCommitAll();

bool dbGoTop();
bool dbGoBottom();
bool dbGoto(std::uint32_t recno);
/// Skip 0 reads the record afresh.
bool dbSkip(long n = 1);
bool Eof();
bool Bof();
bool Found();
std::uint32_t RecNo();
/// The record count, read afresh: other processes append.
std::uint32_t LastRec();

bool Deleted();
void dbDelete();
void dbRecall();

int FCount();
std::string FieldName(int pos);
int FieldPos(const std::string& name);
Value FieldGet(int pos);
void FieldPut(int pos, const Value& value);
/// A field of another area, by alias and name (alias->field).
Value FieldGet(const std::string& alias, const std::string& field);

/// Locks the current record, releasing the area's other record locks.
bool RLock();
bool FLock();
void dbUnlock();
/// Appends a blank record and locks it; a refused append lock gives false with NETERR() set.
bool dbAppend();

bool ordSetFocus(int order);
bool ordSetFocus(const std::string& tagName);
int IndexOrd();
int ordCount();
/// Key expression and tag name of order n (0 = the current order).
std::string ordKey(int order = 0);
std::string ordName(int order = 0);
std::string ordFor(int order = 0);
bool ordDescend(int order = 0);
bool ordIsUnique(int order = 0);
/// Opens a further .cdx file of the selected area's table.
bool ordListAdd(const std::string& file);
/// Closes every index but the structural one.
void ordListClear();
/// INDEX ON key TAG name [FOR condition] [DESCENDING] [UNIQUE], into the structural index.
void ordCreate(const std::string& tagName, const std::string& key, const std::string& condition = {},
               bool descending = false, bool unique = false);
/// Rebuilds every tag of every open index.
void ordListRebuild();
/// Seeks a key in the current order; a missed key ends at the end unless soft.
bool dbSeek(const Value& key, std::optional<bool> soft = std::nullopt);

/// Relations are not used by this system: no area has any.
std::string dbRelation(int relation);
int dbRSelect(int relation);

std::vector<std::string> rddList();
/// The driver of an area ("" when free); 0 = the selected one.
std::string rddName(int area = 0);
std::string rddSetDefault(const std::string& driver = {});

} // namespace dyx
