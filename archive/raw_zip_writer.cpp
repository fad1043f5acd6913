/*
 * Writes a zip archive through a file descriptor, keeping small writes in `pending_` and tracking
 * in `at_` the file offset of the next byte, whether that byte is still buffered or already
 * written. For each entry, begin() records the entry with its local header's offset, write()
 * passes its stored bytes, and correctCrc() may then patch that entry's CRC. finish() runs once at
 * the end: it builds the central directory from the recorded entries, adds the end records and
 * flushes.
 */
#include "archive/raw_zip_writer.h"

#include <algorithm>
#include <cerrno>
#include <unistd.h>

namespace dyx::archive {

namespace {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kRecordSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint16_t kZip64Version = 45;
constexpr std::uint32_t kWide32 = 0xFFFFFFFF;
constexpr std::uint16_t kWide16 = 0xFFFF;
// Buffered bytes go out once they reach 1 MiB; a single write at least this large skips the
// buffer.
constexpr std::size_t kFlushAt = 1 << 20;
// The CRC follows the 4-byte signature and five 2-byte fields of the local header.
constexpr std::uint64_t kLocalCrcAt = 14;

// Appends the low `bytes` bytes of value, lowest first: le(out, 0x1234, 2) appends 0x34, then
// 0x12.
void le(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>(value >> (8 * i)));
}

// Equality counts as wide, because 0xFFFFFFFF in a 32-bit field means the real value is in the
// zip64 field.
bool wide(std::uint64_t value) {
    return value >= kWide32;
}

std::uint32_t narrow(std::uint64_t value) {
    return wide(value) ? kWide32 : static_cast<std::uint32_t>(value);
}

// The zip64 field with those of the values that do not fit their 32-bit fields.
std::string zip64Extra(const std::vector<std::uint64_t>& values) {
    std::string field;
    for (const std::uint64_t v : values)
        le(field, v, 8);
    // With no values there is no field at all; two values give the id, a length of 16 and 16
    // bytes, 20 bytes in all.
    if (field.empty())
        return field;
    std::string out;
    le(out, kZip64ExtraId, 2);
    le(out, field.size(), 2);
    return out + field;
}

} // namespace

bool RawZipWriter::begin(const RawEntry& e) {
    written_.push_back({e, at_});
    // The local header gives both sizes in the zip64 field when either does not fit.
    const bool zip64 = wide(e.size) || wide(e.storedSize);
    const std::string extra = (zip64 ? zip64Extra({e.size, e.storedSize}) : std::string()) + e.extra;
    std::string h;
    le(h, kLocalSignature, 4);
    le(h, zip64 ? std::max(e.versionNeeded, kZip64Version) : e.versionNeeded, 2);
    le(h, e.flags, 2);
    le(h, e.method, 2);
    le(h, e.dosTime, 2);
    le(h, e.dosDate, 2);
    le(h, e.crc, 4);
    le(h, zip64 ? kWide32 : e.storedSize, 4);
    le(h, zip64 ? kWide32 : e.size, 4);
    le(h, e.name.size(), 2);
    le(h, extra.size(), 2);
    return put(h + e.name + extra);
}

bool RawZipWriter::write(const unsigned char* bytes, std::size_t n) {
    if (n < kFlushAt)
        return put(std::string(reinterpret_cast<const char*>(bytes), n));
    // The buffered bytes must reach the file before these, or the file would hold them out of
    // order.
    if (!flush())
        return false;
    at_ += n;
    while (n > 0) {
        const ssize_t w = ::write(fd_, bytes, n);
        if (w < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as a failure so the loop cannot spin forever.
        if (w <= 0)
            return false;
        bytes += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

bool RawZipWriter::correctCrc(std::uint32_t crc) {
    if (written_.empty())
        return false;
    // Updating the record too makes finish() write the new CRC into the central directory.
    written_.back().entry.crc = crc;
    std::string bytes;
    le(bytes, crc, 4);
    const std::uint64_t at = written_.back().offset + kLocalCrcAt;
    const std::uint64_t pendingFrom = at_ - pending_.size();
    // Each put() lands whole in the buffer and a flush empties the buffer, so the four CRC bytes
    // are either all still buffered or all already in the file.
    if (at >= pendingFrom) {
        pending_.replace(static_cast<std::size_t>(at - pendingFrom), bytes.size(), bytes);
        return true;
    }
    return ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(at)) ==
           static_cast<ssize_t>(bytes.size());
}

bool RawZipWriter::finish() {
    const std::uint64_t directoryAt = at_;
    for (const auto& [e, offset] : written_) {
        std::vector<std::uint64_t> wideValues;
        // Uncompressed size, compressed size, then offset: the zip64 field holds only the wide
        // ones, in this order.
        for (const std::uint64_t v : {e.size, e.storedSize, offset})
            if (wide(v))
                wideValues.push_back(v);
        const std::string extra = zip64Extra(wideValues) + e.extra;
        std::string r;
        le(r, kRecordSignature, 4);
        le(r, e.versionMadeBy, 2);
        le(r, wideValues.empty() ? e.versionNeeded : std::max(e.versionNeeded, kZip64Version), 2);
        le(r, e.flags, 2);
        le(r, e.method, 2);
        le(r, e.dosTime, 2);
        le(r, e.dosDate, 2);
        le(r, e.crc, 4);
        le(r, narrow(e.storedSize), 4);
        le(r, narrow(e.size), 4);
        le(r, e.name.size(), 2);
        le(r, extra.size(), 2);
        le(r, 0, 2); // comment
        le(r, 0, 2); // disk
        le(r, 0, 2); // internal attributes
        le(r, e.externalAttributes, 4);
        le(r, narrow(offset), 4);
        if (!put(r + e.name + extra))
            return false;
    }
    const std::uint64_t count = written_.size(), directorySize = at_ - directoryAt;
    std::string end;
    // With 70000 entries, for example, the zip64 records are written and the classic record below
    // gives 0xFFFF as its counts.
    if (count >= kWide16 || wide(directorySize) || wide(directoryAt)) {
        const std::uint64_t zip64EndAt = at_;
        le(end, kZip64EndSignature, 4);
        // Two versions, two disk numbers, two counts, the size and the offset: 2+2+4+4+8+8+8+8 =
        // 44 bytes.
        le(end, 44, 8); // what follows this size
        le(end, kZip64Version, 2);
        le(end, kZip64Version, 2);
        le(end, 0, 4);
        le(end, 0, 4);
        le(end, count, 8);
        le(end, count, 8);
        le(end, directorySize, 8);
        le(end, directoryAt, 8);
        le(end, kZip64LocatorSignature, 4);
        le(end, 0, 4);
        le(end, zip64EndAt, 8);
        le(end, 1, 4);
    }
    le(end, kEndSignature, 4);
    le(end, 0, 2);
    le(end, 0, 2);
    le(end, std::min<std::uint64_t>(count, kWide16), 2);
    le(end, std::min<std::uint64_t>(count, kWide16), 2);
    le(end, narrow(directorySize), 4);
    le(end, narrow(directoryAt), 4);
    le(end, 0, 2); // comment
    return put(end) && flush();
}

bool RawZipWriter::put(const std::string& bytes) {
    pending_ += bytes;
    at_ += bytes.size();
    // The buffer is written only once it reaches kFlushAt; finish() flushes whatever is left.
    return pending_.size() < kFlushAt || flush();
}

bool RawZipWriter::flush() {
    std::size_t done = 0;
    while (done < pending_.size()) {
        const ssize_t w = ::write(fd_, pending_.data() + done, pending_.size() - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        done += static_cast<std::size_t>(w);
    }
    pending_.clear();
    return true;
}

} // namespace dyx::archive
