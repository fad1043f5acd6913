/*
 * Reads a zip archive's central directory straight from the file, without a zip library. findEnd
 * finds the end record in the file's tail, and readZip64End replaces its saturated fields from the
 * zip64 end record. readZipDirectory then reads the whole directory in one piece and decodes it
 * record by record, taking wide values from each record's zip64 extra field. Failures come back as
 * a message in the directory's error and are never thrown. The extra-field walkers and the
 * pread-based readers serve callers that look inside records or locate an entry's data through a
 * plain descriptor.
 */
#include "archive/zip_directory.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace dyx::archive {

namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kRecordSignature = 0x02014b50;
constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::size_t kEndSize = 22, kLocatorSize = 20, kZip64EndSize = 56, kRecordSize = 46;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
// Far more than any data folder's directory needs; a declared size beyond it is damage.
constexpr std::uint64_t kMaxDirectory = 512ull << 20;

// Zip fields are little-endian, low byte first: the bytes 50 4B decode to 0x4B50.
std::uint16_t u16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
std::uint32_t u32(const unsigned char* p) {
    return u16(p) | static_cast<std::uint32_t>(u16(p + 2)) << 16;
}
std::uint64_t u64(const unsigned char* p) {
    return u32(p) | static_cast<std::uint64_t>(u32(p + 4)) << 32;
}

// The stdio stream used for the end-record search. size() leaves the position at the end, so every
// read seeks first. A size that cannot be found reads as 0, and findEnd then refuses it as too
// short.
class File {
public:
    explicit File(const fs::path& p) : f_(std::fopen(p.c_str(), "rb")) {}
    ~File() {
        if (f_)
            std::fclose(f_);
    }
    bool open() const { return f_ != nullptr; }
    std::uint64_t size() {
        if (std::fseek(f_, 0, SEEK_END) != 0)
            return 0;
        const long long at = ftello(f_);
        return at < 0 ? 0 : static_cast<std::uint64_t>(at);
    }
    bool read(std::uint64_t at, void* out, std::size_t n) {
        return fseeko(f_, static_cast<off_t>(at), SEEK_SET) == 0 && std::fread(out, 1, n, f_) == n;
    }

private:
    std::FILE* f_;
};

// The end record's values, widened to 64 bits so that the zip64 end record can overwrite them in
// place.
struct EndRecord {
    std::uint64_t position = 0, entries = 0, directorySize = 0, directoryOffset = 0;
    std::uint64_t directoryEnd = 0; ///< where the directory ends: the end record, or the zip64 one
    bool zip64 = false;
};

// The last end record of the file whose comment fits in what follows it.
std::optional<EndRecord> findEnd(File& file, std::uint64_t size) {
    if (size < kEndSize)
        return std::nullopt;
    // The end record is 22 bytes followed by a comment of at most 0xFFFF bytes, so it can only
    // start within the last 22 + 65535 bytes.
    const std::uint64_t span = std::min<std::uint64_t>(size, kEndSize + 0xFFFF);
    std::vector<unsigned char> tail(span);
    if (!file.read(size - span, tail.data(), tail.size()))
        return std::nullopt;
    // Scans backwards from the last place a whole record fits, so the record nearest the end wins.
    // A signature whose comment length (offset 20) would run past the file is taken as bytes
    // inside a comment and skipped.
    for (std::size_t i = span - kEndSize + 1; i-- > 0;) {
        const unsigned char* p = tail.data() + i;
        if (u32(p) != kEndSignature || i + kEndSize + u16(p + 20) > span)
            continue;
        EndRecord end;
        end.position = size - span + i;
        // The total entry count at offset 10, not the count for this disk; these fields are only
        // 16 and 32 bits wide.
        end.entries = u16(p + 10);
        end.directorySize = u32(p + 12);
        end.directoryOffset = u32(p + 16);
        end.directoryEnd = end.position;
        return end;
    }
    return std::nullopt;
}

// Where the values of the end record do not fit its fields, the zip64 end record holds them.
bool readZip64End(File& file, EndRecord& end, std::string& error) {
    // The 20-byte zip64 locator, when there is one, sits right before the end record; with no room
    // for it the archive can only be a plain one.
    if (end.position < kLocatorSize)
        return true;
    unsigned char locator[kLocatorSize];
    if (!file.read(end.position - kLocatorSize, locator, sizeof locator) ||
        u32(locator) != kZip64LocatorSignature)
        return true; // no zip64 end record: the fields stand as they are
    // The locator gives the zip64 end record's offset at byte 8. That record precedes the locator,
    // so it cannot lie past the end record.
    const std::uint64_t at = u64(locator + 8);
    unsigned char record[kZip64EndSize];
    if (at > end.position || !file.read(at, record, sizeof record) || u32(record) != kZip64EndSignature) {
        error = "zip64 end record missing";
        return false;
    }
    end.zip64 = true;
    end.entries = u64(record + 32);
    end.directorySize = u64(record + 40);
    end.directoryOffset = u64(record + 48);
    // The zip64 end record directly follows the directory, so the directory now ends where that
    // record starts.
    end.directoryEnd = at;
    return true;
}

// The zip64 extra field of a record gives, in this order, those of the size, the
// compressed size and the local header's offset that did not fit their 32-bit fields.
bool applyZip64Extra(const unsigned char* extra, std::size_t length, ZipDirectoryRecord& r, bool wideSize,
                     bool wideCompressed, bool wideOffset) {
    // Each field is a 2-byte ID and a 2-byte length followed by that many bytes; a field that runs
    // past the space fails.
    for (std::size_t i = 0; i + 4 <= length;) {
        const std::uint16_t id = u16(extra + i), n = u16(extra + i + 2);
        if (i + 4 + n > length)
            return false;
        if (id == kZip64ExtraId) {
            const unsigned char* p = extra + i + 4;
            std::size_t left = n;
            // Only the saturated values appear, in this fixed order. With the size and the offset
            // at 0xFFFFFFFF and the compressed size fitting, the field holds 16 bytes: the size,
            // then the offset.
            for (auto [wide, value] :
                 {std::pair{wideSize, &r.size}, std::pair{wideCompressed, &r.compressedSize},
                  std::pair{wideOffset, &r.localOffset}}) {
                if (!wide)
                    continue;
                if (left < 8)
                    return false;
                *value = u64(p);
                p += 8;
                left -= 8;
            }
            return true;
        }
        i += 4 + n;
    }
    // Having no zip64 field at all is acceptable only when no value needed one.
    return !(wideSize || wideCompressed || wideOffset);
}

} // namespace

ZipDirectory readZipDirectory(const fs::path& archive) {
    ZipDirectory dir;
    File file(archive);
    if (!file.open()) {
        dir.error = "cannot open " + archive.string();
        return dir;
    }
    const std::uint64_t fileSize = file.size();
    auto end = findEnd(file, fileSize);
    if (!end) {
        dir.error = "no end record";
        return dir;
    }
    // A 16- or 32-bit field at its all-ones value means the true value is in the zip64 end record.
    if ((end->entries == 0xFFFF || end->directorySize == 0xFFFFFFFF || end->directoryOffset == 0xFFFFFFFF) &&
        !readZip64End(file, *end, dir.error))
        return dir;
    // Bytes before the archive proper (a self-extracting stub) shift every offset alike.
    if (end->directorySize > end->directoryEnd || end->directorySize > kMaxDirectory ||
        end->directoryOffset > end->directoryEnd - end->directorySize) {
        dir.error = "directory outside the file";
        return dir;
    }
    // The order of the tests above keeps every subtraction from wrapping. The gap between where
    // the directory actually starts and its declared offset is the prefix. For example, a 100-byte
    // directory ending at 1100 with declared offset 900 gives a shift of 100 and a real start of
    // 1000.
    const std::uint64_t shift = end->directoryEnd - end->directorySize - end->directoryOffset;
    dir.offset = end->directoryOffset + shift;
    // The size was capped at kMaxDirectory above, so this allocation stays bounded.
    std::vector<unsigned char> bytes(static_cast<std::size_t>(end->directorySize));
    if (!bytes.empty() && !file.read(end->directoryOffset + shift, bytes.data(), bytes.size())) {
        dir.error = "cannot read the directory";
        return dir;
    }

    // Records must fill the directory exactly. A remainder shorter than the fixed part, or without
    // the record signature, is damage, so stray bytes after the last record also fail.
    for (std::size_t at = 0; at < bytes.size();) {
        const unsigned char* p = bytes.data() + at;
        if (bytes.size() - at < kRecordSize || u32(p) != kRecordSignature) {
            dir.error = "damaged record at directory byte " + std::to_string(at);
            return dir;
        }
        // The name, extra and comment lengths sit at offsets 28, 30 and 32, and the three follow
        // the 46-byte fixed part in that order.
        const std::size_t nameLength = u16(p + 28), extraLength = u16(p + 30), commentLength = u16(p + 32);
        const std::size_t recordSize = kRecordSize + nameLength + extraLength + commentLength;
        if (bytes.size() - at < recordSize) {
            dir.error = "record runs past the directory";
            return dir;
        }
        ZipDirectoryRecord r;
        r.versionMadeBy = u16(p + 4);
        r.versionNeeded = u16(p + 6);
        r.flags = u16(p + 8);
        r.method = u16(p + 10);
        r.dosTime = u16(p + 12);
        r.dosDate = u16(p + 14);
        r.crc = u32(p + 16);
        r.compressedSize = u32(p + 20);
        r.size = u32(p + 24);
        r.externalAttributes = u32(p + 38);
        // Any of these may still be a 0xFFFFFFFF placeholder until the zip64 extra field below
        // supplies the real value.
        r.localOffset = u32(p + 42);
        r.name.assign(reinterpret_cast<const char*>(p + kRecordSize), nameLength);
        r.extra.assign(reinterpret_cast<const char*>(p + kRecordSize + nameLength), extraLength);
        if (!applyZip64Extra(p + kRecordSize + nameLength, extraLength, r, r.size == 0xFFFFFFFF,
                             r.compressedSize == 0xFFFFFFFF, r.localOffset == 0xFFFFFFFF)) {
            dir.error = "damaged zip64 sizes of " + r.name;
            return dir;
        }
        dir.records.push_back(std::move(r));
        at += recordSize;
    }
    // A count mismatch is reported, but the records already read stay in the result; callers
    // decide by ok().
    if (dir.records.size() != end->entries)
        dir.error = "the end record counts " + std::to_string(end->entries) +
                    " entries, the directory holds " + std::to_string(dir.records.size());
    return dir;
}

bool forEachExtraField(const std::string& extra,
                       const std::function<void(std::uint16_t id, std::string_view data)>& each) {
    const auto* p = reinterpret_cast<const unsigned char*>(extra.data());
    std::size_t i = 0;
    while (i + 4 <= extra.size()) {
        const std::size_t n = u16(p + i + 2);
        if (i + 4 + n > extra.size())
            return false;
        each(u16(p + i), std::string_view(extra).substr(i + 4, n));
        i += 4 + n;
    }
    // One to three trailing bytes, too few for a header, also count as damage.
    return i == extra.size();
}

std::optional<std::string_view> extraFieldData(const std::string& extra, std::uint16_t id) {
    std::optional<std::string_view> found;
    // The first field with the ID wins. Fields before any damage are still searched, because the
    // walk's result is not consulted here.
    forEachExtraField(extra, [&](std::uint16_t field, std::string_view data) {
        if (field == id && !found)
            found = data;
    });
    return found;
}

// O_CLOEXEC keeps the descriptor from passing to programs this process starts.
ReadOnlyFile::ReadOnlyFile(const fs::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}

ReadOnlyFile::~ReadOnlyFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool readArchiveBytes(int fd, unsigned char* out, std::size_t n, std::uint64_t at) {
    while (n > 0) {
        // pread leaves the shared file position alone, so several threads can read through one
        // descriptor. Short reads are continued, and an interrupted call is retried.
        const ssize_t got = ::pread(fd, out, n, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR)
            continue;
        // A read of 0 bytes means the file ended before all n bytes arrived.
        if (got <= 0)
            return false;
        out += got;
        at += static_cast<std::uint64_t>(got);
        n -= static_cast<std::size_t>(got);
    }
    return true;
}

std::optional<std::uint64_t> entryDataOffset(int fd, const ZipDirectoryRecord& r) {
    unsigned char h[kLocalHeaderSize];
    if (!readArchiveBytes(fd, h, sizeof h, r.localOffset) || u32(h) != kLocalSignature)
        return std::nullopt;
    // The local header's own name and extra lengths, at offsets 26 and 28, decide where the data
    // starts. They may differ from the directory record's lengths, which therefore cannot be used.
    return r.localOffset + kLocalHeaderSize + u16(h + 26) + u16(h + 28);
}

} // namespace dyx::archive
