/*
 * Builds the firm table that the wizard tests open: it creates the Dbfs folder first, then appends
 * each given row in the order given.
 */
#include "tests/export/test_wizard_firms.h"

#include "export/firm_table.h"

#include <filesystem>

namespace dyx::test {

void makeFirmTable(const std::vector<FirmRow>& firms, int codiWidth) {
    std::filesystem::create_directories("Dbfs");
    writeFirmTable("Dbfs\\firm", FirmTableWidths{.codi = codiWidth}, [&] {
        for (const FirmRow& f : firms)
            appendFirm(FirmRecord{.codi = f.codi, .nome = f.nome, .deleted = f.deleted});
    });
}

} // namespace dyx::test
