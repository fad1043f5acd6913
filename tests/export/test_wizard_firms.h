#pragma once

#include <string>
#include <vector>

namespace dyx::test {

/// A firm of the host's firm table: its number and name as the host stores them (OEM bytes).
struct FirmRow {
    std::string codi;
    std::string nome;
    bool deleted = false;
};

/// Writes "Dbfs\firm" in the current folder with the host's fields (the default widths)
/// and the two tags the wizard orders by, KEY_1 on CODI and KEY_2 on NOME, holding the
/// firms in this record order. No area is left open.
void makeFirmTable(const std::vector<FirmRow>& firms, int codiWidth = 5);

} // namespace dyx::test
