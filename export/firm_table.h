#pragma once

// The host program's firm table, written through our table engine for the demo world,
// the tests and the benchmarks. The program itself only ever reads it.

#include "tables/dbf_file.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace dyx {

/// The widths of the firm table's fields. Installations of the host differ in them; the
/// names, types and order of the fields are always the same.
struct FirmTableWidths {
    int codi = 5;
    int nome = 60;
    int mora = 40;
    int loca = 20;
    int phone = 9; ///< TELF and TLFX
    int npes = 5;
    int capi = 14;
    int capiDecimals = 2;
};

/// Four-digit numbers, names of 70 characters (more than the export's records take) and
/// the capital with three decimals.
inline constexpr FirmTableWidths kWideFirmTable{4, 70, 45, 25, 12, 6, 16, 3};

/// One firm as the host stores it: texts in its DOS (OEM) code page.
struct FirmRecord {
    std::string codi{}, nome{}, mora{}, loca{}, telf{}, tlfx{};
    double anoc = 0, npes = 0, capi = 0, capiN = 0, capiE = 0, capiP = 0;
    bool deleted = false;
};

/// CODI, NOME, MORA, LOCA, TELF, TLFX, ANOC, NPES, CAPI, CAPI_N, CAPI_E, CAPI_P.
std::vector<tables::FieldDefinition> firmTableFields(const FirmTableWidths& widths);

/// The two orders the export wizard offers: KEY_1 on CODI and KEY_2 on NOME (name, key).
std::vector<std::pair<std::string, std::string>> firmTableTags();

/// Appends the firm to the table of the current area, deleted when it is so marked;
/// false, with nothing appended, when another process holds the append lock.
bool appendFirm(const FirmRecord& firm);

/// Creates the firm table `file` (its folder must exist), has `fill` append its firms
/// with appendFirm, and builds the two orders. No area is left open, and the area that
/// was selected is selected again. Throws std::runtime_error when the table does not open.
void writeFirmTable(const std::string& file, const FirmTableWidths& widths,
                    const std::function<void()>& fill);

} // namespace dyx
