#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <zip.h>

namespace dyx::archive {

// The archive layer's reading through libzip: an archive handle and an entry handle that
// close themselves, and the stored bytes of an entry.

/// An archive open for reading. A handle serves one thread only: a thread that streams
/// an entry opens its own.
struct ZipReader {
    zip_t* z = nullptr;
    explicit ZipReader(const std::filesystem::path& archive, int flags = ZIP_RDONLY);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;
};

struct ZipEntryReader {
    zip_file_t* f = nullptr;
    ZipEntryReader() = default;
    ~ZipEntryReader();
    ZipEntryReader(const ZipEntryReader&) = delete;
    ZipEntryReader& operator=(const ZipEntryReader&) = delete;
};

/// The stored (still compressed) bytes of entry `index`, `size` of them; false when
/// they cannot all be read.
bool readStoredBytes(zip_t* z, zip_uint64_t index, std::uint64_t size, std::unique_ptr<unsigned char[]>& out);

} // namespace dyx::archive
