#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace dyx::archive {

/// One entry of an archive written from bytes already in their stored form (compressed,
/// encrypted: whatever its method and flags say), its sizes known before they go.
struct RawEntry {
    std::string name; ///< every byte as it is stored
    std::uint16_t versionMadeBy = 20, versionNeeded = 20, flags = 0, method = 0, dosTime = 0, dosDate = 0;
    std::uint32_t crc = 0, externalAttributes = 0;
    std::uint64_t size = 0, storedSize = 0;
    std::string extra; ///< fields for both headers; the zip64 one is added where it is needed
};

/// A zip archive written straight to a file: each entry's local header with its final
/// sizes (no data descriptors), its stored bytes, then the central directory and the end
/// records, zip64 where a size, an offset or the count does not fit.
class RawZipWriter {
public:
    explicit RawZipWriter(int fd) : fd_(fd) {}
    /// Goes on writing at `at` of a file that holds entries already (their records come
    /// through adopt()): to write an archive's directory again.
    RawZipWriter(int fd, std::uint64_t at) : fd_(fd), at_(at) {}

    /// An entry already in the file, its local header at `offset`.
    void adopt(const RawEntry& entry, std::uint64_t offset) { written_.push_back({entry, offset}); }

    /// Starts an entry: its `storedSize` bytes follow through write().
    bool begin(const RawEntry& entry);
    bool write(const unsigned char* bytes, std::size_t n);
    /// Gives the entry begun last another CRC, in its local header and its record: for
    /// one whose CRC is known only once its bytes went by.
    bool correctCrc(std::uint32_t crc);
    /// Writes the directory and the end records; the file is then a whole archive.
    bool finish();

private:
    bool put(const std::string& bytes);
    bool flush();

    int fd_;
    std::uint64_t at_ = 0;
    std::string pending_;
    struct Written {
        RawEntry entry;
        std::uint64_t offset;
    };
    std::vector<Written> written_;
};

} // namespace dyx::archive
