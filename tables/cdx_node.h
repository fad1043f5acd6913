#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace dyx::tables {

constexpr std::size_t kCdxPage = 512;
constexpr std::uint32_t kNoPage = 0xFFFFFFFF; ///< "no sibling" (-1)
constexpr unsigned kMaxKeyLength = 240;

/// One key of a node: in a leaf with its record number; in an interior node the last
/// key and record number of the child's subtree, and the child's offset.
struct CdxEntry {
    std::string key;
    std::uint32_t recno = 0;
    std::uint32_t child = 0;
};

/// A 512-byte node of a compact index tree, decoded.
struct CdxNode {
    std::uint32_t offset = 0;
    std::uint16_t attributes = 0; ///< 0x01 root, 0x02 leaf
    std::uint32_t left = kNoPage;
    std::uint32_t right = kNoPage;
    std::vector<CdxEntry> entries;

    bool isLeaf() const { return (attributes & 0x02) != 0; }
    bool isRoot() const { return (attributes & 0x01) != 0; }
};

/// What a leaf's own header says about its packing, for checkers.
struct LeafLayout {
    unsigned freeBytes = 0, recordBits = 0, dupBits = 0, trailBits = 0, entryBytes = 0;
    std::uint32_t recordMask = 0;
    unsigned dupMask = 0, trailMask = 0;
    std::vector<unsigned> dup, trail; ///< per entry, as stored
};

/// Orders entries by key bytes (unsigned), then record number.
int compareEntry(const CdxEntry& e, const std::string& key, std::uint32_t recno);

/// Decodes a node. False, with the reason in *why, when the page cannot be a node of
/// an index with this key length; `checkOrder` also refuses keys out of order.
bool decodeNode(const unsigned char* page, std::uint32_t offset, unsigned keyLength, unsigned char pad,
                bool checkOrder, CdxNode& out, std::string* why, LeafLayout* layout = nullptr);

/// Bytes a leaf holding entries [begin, end) takes, header included; more than
/// kCdxPage when it does not fit in one node.
std::size_t leafSize(const std::vector<CdxEntry>& entries, std::size_t begin, std::size_t end,
                     unsigned keyLength, unsigned char pad);
/// Bytes a leaf stores for `e` after `prev` (nullptr: first in its leaf).
unsigned storedBytes(const CdxEntry* prev, const CdxEntry& e, unsigned keyLength, unsigned char pad);
/// Bytes of a packed leaf entry that holds record numbers up to `maxRecno`; 0 when none can.
unsigned entryWidth(std::uint32_t maxRecno, unsigned keyLength);
/// Interior entries one node holds.
std::size_t interiorCapacity(unsigned keyLength);

/// Encodes with the compression of the format (a key shares with the previous one at
/// most the bytes before that key's trailing pad) and the narrowest entries that hold
/// the leaf's record numbers. False when the entries do not fit.
bool encodeLeaf(const CdxNode& node, unsigned keyLength, unsigned char pad, unsigned char* page);
bool encodeInterior(const CdxNode& node, unsigned keyLength, unsigned char* page);

/// Where a node of `count` entries would split so that both halves fit and the bytes
/// are shared about evenly; `appending` keeps the left node full (keys that arrive in
/// ascending order). 0 when no split point works.
std::size_t leafSplitPoint(const std::vector<CdxEntry>& entries, unsigned keyLength, unsigned char pad,
                           bool appending);

} // namespace dyx::tables
