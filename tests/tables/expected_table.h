#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace dyx::test {

/// The bytes of a text as lower-case hexadecimal digits.
std::string hexOf(const std::string& s);

/// One record as the independent readers of round_trip.py must see it: field -> (type,
/// value as text).
using Expected = std::vector<std::pair<std::string, std::pair<char, std::string>>>;

struct ExpectedTable {
    std::string file;
    std::vector<Expected> records;
    std::vector<std::uint32_t> deleted;
};

/// Writes the expected.json that `round_trip.py check` reads.
void writeExpected(const std::filesystem::path& path, const std::vector<ExpectedTable>& tables);

} // namespace dyx::test
