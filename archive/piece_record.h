#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dyx::archive {

// What an entry of our archives says of the pieces its data were deflated in, so that a
// later backup can take a piece whose bytes did not change from it instead of deflating
// it again. It travels in a private extra field of the entry's directory record (header
// ID 0x5944, "DY"; other programs pass over fields they do not know), so every dated
// archive stays one self-contained standard zip.
//
// The field's data, little-endian:
//   u8  layout (2)
//   u8  deflater (1: libdeflate)     u16 its version (major << 8 | minor)
//   u8  level (1..9)
//   u32 pieces
//   per piece: u32 length, u32 deflated length, 16 bytes XXH3-128 of its bytes,
//              u64 XXH3-64 of its deflated bytes
// The hash of the deflated bytes lets a later backup know the bytes it takes are still
// the ones proven when this archive was made, and the read-back prove them by it.

constexpr std::uint16_t kPieceRecordId = 0x5944;

/// The most pieces a record holds: its field, with a zip64 field beside it in the local
/// header, stays within the 65,535 bytes of an entry's extra fields.
constexpr std::size_t kMaxRecordPieces = 2000;

struct PieceSummary {
    std::uint32_t length = 0;   ///< bytes of the file
    std::uint32_t deflated = 0; ///< bytes of the entry's data
    std::array<unsigned char, 16> hash{};
    std::uint64_t deflatedHash = 0; ///< deflatedHash() of the entry's data
    friend bool operator==(const PieceSummary&, const PieceSummary&) = default;
};

struct PieceRecord {
    std::uint8_t deflater = 1;
    std::uint16_t deflaterVersion = 0;
    std::uint8_t level = 6;
    std::vector<PieceSummary> pieces;
    friend bool operator==(const PieceRecord&, const PieceRecord&) = default;
};

/// The record as an extra field, header included; "" when it has more than
/// kMaxRecordPieces pieces (the entry then goes without one).
std::string pieceRecordField(const PieceRecord& record);

/// A field of the size of a record of `pieces` pieces, its data all zeros, to be filled in
/// once they are known; "" when a record of so many pieces does not fit a field.
std::string pieceRecordRoom(std::size_t pieces);

/// The record in the extra fields of a directory record; nothing when there is none, or
/// it is not one this program reads.
std::optional<PieceRecord> pieceRecordIn(const std::string& extra);

/// The hash of a piece's bytes.
std::array<unsigned char, 16> pieceHash(const unsigned char* bytes, std::size_t size);

/// The hash of a piece's deflated bytes.
std::uint64_t deflatedHash(const unsigned char* bytes, std::size_t size);

} // namespace dyx::archive
