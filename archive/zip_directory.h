#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace dyx::archive {

// The central directory of a zip archive read straight from the file, record by record,
// and checked against the end record: the number of records found must be the number
// the end record declares, and they must fill the directory's declared size exactly. An
// archive whose end record disagrees with its directory is damaged, and a reader that
// trusted either one alone would silently see part of it.

struct ZipDirectoryRecord {
    std::string name; ///< the stored name, every byte of it
    std::uint64_t compressedSize = 0, size = 0, localOffset = 0;
    std::uint32_t crc = 0;
    std::uint16_t method = 0, flags = 0;
    std::uint16_t versionMadeBy = 0, versionNeeded = 0, dosTime = 0, dosDate = 0;
    std::uint32_t externalAttributes = 0;
    std::string extra; ///< the record's extra fields, every byte of them
};

struct ZipDirectory {
    std::vector<ZipDirectoryRecord> records;
    std::uint64_t offset = 0; ///< where the directory starts in the file
    std::string error;        ///< empty when the directory is whole and consistent
    bool ok() const { return error.empty(); }
};

/// Reads and checks the central directory of the archive at a host path.
ZipDirectory readZipDirectory(const std::filesystem::path& archive);

} // namespace dyx::archive
