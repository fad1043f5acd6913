#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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

/// Calls `each` with the header ID and data of every field of a record's extra fields, in
/// order; false when they do not fill the space exactly (the walk stops at the damage).
bool forEachExtraField(const std::string& extra,
                       const std::function<void(std::uint16_t id, std::string_view data)>& each);

/// The data of the first extra field with the header ID; nothing when there is none.
std::optional<std::string_view> extraFieldData(const std::string& extra, std::uint16_t id);

/// A file open for reading, closed when dropped; fd() is -1 when it could not be opened
/// (errno says why).
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const std::filesystem::path& path);
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

/// Reads exactly `n` bytes at `at` of an archive open as `fd`; false when they are not
/// all there. Safe from any thread.
bool readArchiveBytes(int fd, unsigned char* out, std::size_t n, std::uint64_t at);

/// Where the entry's stored bytes start in the archive open as `fd`, past its local
/// header; nothing when that header is not there.
std::optional<std::uint64_t> entryDataOffset(int fd, const ZipDirectoryRecord& record);

} // namespace dyx::archive
