#include "tests/export/test_wizard_firms.h"

#include "tables/rdd.h"

#include <filesystem>

namespace dyx::test {

void makeFirmTable(const std::vector<FirmRow>& firms, int codiWidth) {
    std::filesystem::create_directories("Dbfs");
    dbCreate("Dbfs\\firm", {{"CODI", 'C', codiWidth},
                            {"NOME", 'C', 60},
                            {"MORA", 'C', 40},
                            {"LOCA", 'C', 20},
                            {"TELF", 'C', 9},
                            {"TLFX", 'C', 9},
                            {"ANOC", 'N', 4},
                            {"NPES", 'N', 5},
                            {"CAPI", 'N', 14, 2},
                            {"CAPI_N", 'N', 6, 2},
                            {"CAPI_E", 'N', 6, 2},
                            {"CAPI_P", 'N', 6, 2}});
    const int area = dbSelectArea(0);
    dbUseArea(false, "DBFCDX", "Dbfs\\firm", "BUILD", false);
    for (const FirmRow& f : firms) {
        dbAppend();
        FieldPut(1, f.codi);
        FieldPut(2, f.nome);
        if (f.deleted)
            dbDelete();
    }
    ordCreate("KEY_1", "CODI");
    ordCreate("KEY_2", "NOME");
    dbCloseArea();
    dbSelectArea(area);
}

} // namespace dyx::test
