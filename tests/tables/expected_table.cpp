/*
 * Writes the expected contents of tables as JSON for `round_trip.py check`, and turns text into
 * lower-case hex. Each table becomes an object with its file name, its deleted record numbers and
 * one object per record that maps each field to a two-element array of type and text.
 */
#include "tests/tables/expected_table.h"

#include <fstream>

namespace dyx::test {

std::string hexOf(const std::string& s) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Each byte becomes two digits, high nibble first: 0x4A gives "4a".
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

void writeExpected(const std::filesystem::path& path, const std::vector<ExpectedTable>& tables) {
    std::ofstream out(path);
    out << "[";
    for (std::size_t t = 0; t < tables.size(); ++t) {
        // For one table with record 2 deleted and one field, the output reads
        // [{"file":"t.dbf","deleted":[2],"records":[{"CODE":["C","A1"]}]}]; the ternaries put
        // commas between items only.
        out << (t ? "," : "") << "{\"file\":\"" << tables[t].file << "\",\"deleted\":[";
        for (std::size_t i = 0; i < tables[t].deleted.size(); ++i)
            out << (i ? "," : "") << tables[t].deleted[i];
        out << "],\"records\":[";
        for (std::size_t r = 0; r < tables[t].records.size(); ++r) {
            out << (r ? "," : "") << "{";
            bool first = true;
            for (const auto& [name, value] : tables[t].records[r]) {
                // The type char goes out as a one-character JSON string, so each field is written
                // as ["type","value"].
                out << (first ? "" : ",") << "\"" << name << "\":[\"" << value.first << "\",\""
                    << value.second << "\"]";
                first = false;
            }
            out << "}";
        }
        out << "]}";
    }
    out << "]";
}

} // namespace dyx::test
