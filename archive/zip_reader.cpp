/*
 * Owners that close libzip archive and entry handles when dropped, plus a reader of an entry's raw
 * stored bytes.
 */
#include "archive/zip_reader.h"

namespace dyx::archive {

// The open error code is dropped; a failed open leaves z null, which callers test.
ZipReader::ZipReader(const std::filesystem::path& archive, int flags) {
    int error = 0;
    z = zip_open(archive.c_str(), flags, &error);
}

ZipReader::~ZipReader() {
    if (z)
        zip_discard(z);
}

ZipEntryReader::~ZipEntryReader() {
    if (f)
        zip_fclose(f);
}

bool readStoredBytes(zip_t* z, zip_uint64_t index, std::uint64_t size,
                     std::unique_ptr<unsigned char[]>& out) {
    ZipEntryReader entry;
    // ZIP_FL_COMPRESSED yields the bytes as stored, not inflated. The loop keeps reading until all
    // `size` bytes have arrived.
    entry.f = zip_fopen_index(z, index, ZIP_FL_COMPRESSED);
    if (!entry.f)
        return false;
    out.reset(new unsigned char[size + 1]);
    std::uint64_t done = 0;
    while (done < size) {
        const zip_int64_t n = zip_fread(entry.f, out.get() + done, size - done);
        if (n <= 0)
            return false;
        done += static_cast<std::uint64_t>(n);
    }
    return true;
}

} // namespace dyx::archive
