/*
 * Writes, reads and sizes the extra field that records how an entry was deflated in pieces, and
 * hashes pieces and their deflated bytes with XXH3. pieceRecordField and pieceRecordIn reverse
 * each other for records of up to kMaxRecordPieces pieces, both through the little-endian helpers
 * le and get; pieceRecordRoom reserves a field of the final size before its contents are known.
 */
#include "archive/piece_record.h"

#include "archive/zip_directory.h"

#include <algorithm>
#include <cstring>
#include <xxhash.h>

namespace dyx::archive {

namespace {

constexpr std::uint8_t kLayout = 2;
// kHead is the fixed part of the data (1+1+2+1+4 bytes), kPiece one piece (4+4+16+8).
constexpr std::size_t kHead = 9, kPiece = 32;

void le(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>(value >> (8 * i)));
}

// Reads little-endian by folding from the last byte down: {0x34, 0x12} with bytes 2 gives 0x1234.
std::uint64_t get(const unsigned char* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes; i-- > 0;)
        v = v << 8 | p[i];
    return v;
}

} // namespace

std::string pieceRecordField(const PieceRecord& r) {
    if (r.pieces.size() > kMaxRecordPieces)
        return {};
    // The size written counts the data alone, not the four header bytes: three pieces make 9 + 96
    // = 105, and 2000 pieces make 64009, still within 16 bits.
    const std::size_t size = kHead + kPiece * r.pieces.size();
    std::string out;
    le(out, kPieceRecordId, 2);
    le(out, size, 2);
    le(out, kLayout, 1);
    le(out, r.deflater, 1);
    le(out, r.deflaterVersion, 2);
    le(out, r.level, 1);
    le(out, r.pieces.size(), 4);
    for (const PieceSummary& p : r.pieces) {
        le(out, p.length, 4);
        le(out, p.deflated, 4);
        out.append(reinterpret_cast<const char*>(p.hash.data()), p.hash.size());
        le(out, p.deflatedHash, 8);
    }
    return out;
}

std::string pieceRecordRoom(std::size_t pieces) {
    PieceRecord empty;
    empty.pieces.resize(pieces);
    std::string room = pieceRecordField(empty);
    // Everything after id and size is zeroed, the layout byte included, so pieceRecordIn rejects a
    // room that was never filled in.
    if (!room.empty())
        std::fill(room.begin() + 4, room.end(), '\0');
    return room;
}

std::optional<PieceRecord> pieceRecordIn(const std::string& extra) {
    const auto data = extraFieldData(extra, kPieceRecordId);
    if (!data || data->size() < kHead)
        return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(data->data());
    const std::uint64_t count = get(p + 5, 4);
    // The size must match the declared count exactly, so a record with extra or missing bytes is
    // rejected.
    if (p[0] != kLayout || count > kMaxRecordPieces || data->size() != kHead + kPiece * count)
        return std::nullopt;
    PieceRecord r;
    r.deflater = p[1];
    r.deflaterVersion = static_cast<std::uint16_t>(get(p + 2, 2));
    r.level = p[4];
    for (std::uint64_t k = 0; k < count; ++k) {
        const unsigned char* q = p + kHead + kPiece * k;
        PieceSummary s;
        s.length = static_cast<std::uint32_t>(get(q, 4));
        s.deflated = static_cast<std::uint32_t>(get(q + 4, 4));
        std::memcpy(s.hash.data(), q + 8, s.hash.size());
        s.deflatedHash = get(q + 24, 8);
        r.pieces.push_back(s);
    }
    return r;
}

std::array<unsigned char, 16> pieceHash(const unsigned char* bytes, std::size_t size) {
    XXH128_canonical_t canonical;
    // The canonical form gives the same 16 bytes on every platform, so records compare the same
    // between machines.
    XXH128_canonicalFromHash(&canonical, XXH3_128bits(bytes, size));
    std::array<unsigned char, 16> out;
    std::memcpy(out.data(), canonical.digest, out.size());
    return out;
}

std::uint64_t deflatedHash(const unsigned char* bytes, std::size_t size) {
    return XXH3_64bits(bytes, size);
}

} // namespace dyx::archive
