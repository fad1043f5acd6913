/*
 * Writes a firm table in the host's layout: the field list, the two order tags, the appending of
 * one firm, and creating, filling, indexing and closing the file. writeFirmTable creates the file,
 * opens it under the alias BUILD, and runs the caller's fill, which calls appendFirm on that area.
 * It builds the tags last and then closes the area.
 */
#include "export/firm_table.h"

#include "tables/rdd.h"

#include <iterator>
#include <stdexcept>

namespace dyx {

std::vector<tables::FieldDefinition> firmTableFields(const FirmTableWidths& w) {
    // TELF and TLFX share one width. ANOC and the three capital shares keep fixed sizes whatever
    // the widths give.
    return {{"CODI", 'C', w.codi}, {"NOME", 'C', w.nome},  {"MORA", 'C', w.mora},
            {"LOCA", 'C', w.loca}, {"TELF", 'C', w.phone}, {"TLFX", 'C', w.phone},
            {"ANOC", 'N', 4},      {"NPES", 'N', w.npes},  {"CAPI", 'N', w.capi, w.capiDecimals},
            {"CAPI_N", 'N', 6, 2}, {"CAPI_E", 'N', 6, 2},  {"CAPI_P", 'N', 6, 2}};
}

std::vector<std::pair<std::string, std::string>> firmTableTags() {
    return {{"KEY_1", "CODI"}, {"KEY_2", "NOME"}};
}

bool appendFirm(const FirmRecord& f) {
    if (!dbAppend())
        return false;
    // This order must match firmTableFields, because FieldPut addresses the fields by position,
    // starting at 1.
    const Value values[] = {f.codi, f.nome, f.mora, f.loca,  f.telf,  f.tlfx,
                            f.anoc, f.npes, f.capi, f.capiN, f.capiE, f.capiP};
    for (int i = 0; i < static_cast<int>(std::size(values)); ++i)
        FieldPut(i + 1, values[i]);
    // The firm is appended and filled before it is marked deleted.
    if (f.deleted)
        dbDelete();
    return true;
}

void writeFirmTable(const std::string& file, const FirmTableWidths& widths,
                    const std::function<void()>& fill) {
    dbCreate(file, firmTableFields(widths));
    const int previous = dbSelectArea(0);
    if (!dbUseArea(false, "DBFCDX", file, "BUILD", false))
        throw std::runtime_error("the firm table " + file + " did not open");
    fill();
    // The tags are built after fill, so they index every record it appended.
    for (const auto& [name, key] : firmTableTags())
        ordCreate(name, key);
    dbCloseArea();
    dbSelectArea(previous);
}

} // namespace dyx
