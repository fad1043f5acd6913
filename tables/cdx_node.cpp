/*
 * Converts between 512-byte pages of a compact index tree and CdxNode values, and works out leaf
 * sizes before anything is written. decodeNode reads two layouts. An interior page holds fixed
 * entries of key, big-endian record number and child. A leaf page has a header giving the bit
 * widths of its packed entries; those entries grow up from byte 24 while the compressed key bytes
 * grow down from the page end. encodeLeaf and encodeInterior write the same layouts back.
 * leafSize, storedBytes and leafSplitPoint use the same dup/trail rule and entryBytesFor as
 * encodeLeaf, so the size they predict is the size encodeLeaf writes.
 */
#include "tables/cdx_node.h"

#include "tables/byte_order.h"

#include <algorithm>
#include <cstring>

namespace dyx::tables {

namespace {

// Leaf header layout: attributes, count and both siblings, then free bytes at 12, record mask at
// 14, dup and trail masks at 18 and 19, the three bit counts at 20–22 and the entry width at 23.
constexpr std::size_t kLeafHeader = 24;
// An interior header holds only attributes, count and both sibling offsets; entries start at byte
// 12.
constexpr std::size_t kInteriorHeader = 12;

// Counts significant bits: 0 gives 0, and 10 (binary 1010) gives 4. The leaf format gives dup and
// trail bitLength(keyLength) bits each, which holds any count up to keyLength.
unsigned bitLength(std::uint64_t v) {
    unsigned n = 0;
    while (v) {
        ++n;
        v >>= 1;
    }
    return n;
}

// The 32 case is handled apart because shifting a 32-bit 1u by 32 is undefined.
std::uint32_t maskOf(unsigned bits) {
    return bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1);
}

// A key made wholly of pad returns its full length.
unsigned trailingPad(const std::string& key, unsigned char pad) {
    unsigned n = 0;
    for (auto it = key.rbegin(); it != key.rend() && static_cast<unsigned char>(*it) == pad; ++it)
        ++n;
    return n;
}

unsigned commonPrefix(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    unsigned i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

// Bytes of duplicate prefix for entry i: shared with the previous key, but never
// reaching into either key's trailing pad.
unsigned dupCount(const std::vector<CdxEntry>& e, std::size_t i, std::size_t first, unsigned keyLength,
                  unsigned char pad) {
    // The first entry of a leaf has no predecessor to share bytes with.
    if (i == first)
        return 0;
    const unsigned prevTrail = trailingPad(e[i - 1].key, pad);
    const unsigned trail = trailingPad(e[i].key, pad);
    // Example with keyLength 6 and pad ' ': after "AB    " the key "AB   X" shares 5 bytes, but
    // the previous key's pad starts at byte 2, so dup is min(5, 2, 6) = 2 and the shared pad bytes
    // are stored again.
    return std::min({commonPrefix(e[i - 1].key, e[i].key), keyLength - prevTrail, keyLength - trail});
}

// The narrowest entry whose record bits hold `maxRecno`; 0 when none can.
unsigned entryBytesFor(std::uint32_t maxRecno, unsigned keyLength) {
    // Dup and trail take keyBits each, leaving 8*e - 2*keyBits record bits. With keyLength 10 (4
    // bits) and maxRecno 1000 (10 bits): e=1 gives 0 record bits, e=2 gives 8, e=3 gives 16, so
    // the width is 3 bytes.
    const unsigned keyBits = bitLength(keyLength);
    // Record 0 still asks for one bit, so any width returned has a record field.
    const unsigned need = std::max(1u, bitLength(maxRecno));
    for (unsigned e = 1; e <= 8; ++e) {
        const int r = static_cast<int>(8 * e) - static_cast<int>(2 * keyBits);
        // Past 32 record bits a wider entry cannot help a 32-bit number. With keyLength 16–31 (5
        // bits each) the record bits jump from 30 to 38, so record numbers above 2^30 get 0.
        if (r > 32)
            return 0;
        if (r >= static_cast<int>(need))
            return e;
    }
    return 0;
}

} // namespace

// Uses the same dup rule as dupCount, but with an explicit predecessor. With keyLength 6, "ABX   "
// after "ABCD  " shares 2 bytes and trails 3, so 1 byte is stored.
unsigned storedBytes(const CdxEntry* prev, const CdxEntry& e, unsigned keyLength, unsigned char pad) {
    const unsigned trail = trailingPad(e.key, pad);
    if (!prev)
        return keyLength - trail;
    const unsigned dup = std::min(
        {commonPrefix(prev->key, e.key), keyLength - trailingPad(prev->key, pad), keyLength - trail});
    return keyLength - dup - trail;
}

unsigned entryWidth(std::uint32_t maxRecno, unsigned keyLength) {
    return entryBytesFor(maxRecno, keyLength);
}

int compareEntry(const CdxEntry& e, const std::string& key, std::uint32_t recno) {
    // memcmp compares unsigned bytes. A key that is a prefix of the other sorts first, and equal
    // keys fall back to the record number.
    const int c = std::memcmp(e.key.data(), key.data(), std::min(e.key.size(), key.size()));
    if (c != 0)
        return c < 0 ? -1 : 1;
    if (e.key.size() != key.size())
        return e.key.size() < key.size() ? -1 : 1;
    return e.recno < recno ? -1 : (e.recno > recno ? 1 : 0);
}

std::size_t interiorCapacity(unsigned keyLength) {
    // Each interior entry is the key plus two 4-byte numbers; with keyLength 10 that is 500 / 18 =
    // 27 entries.
    return (kCdxPage - kInteriorHeader) / (keyLength + 8);
}

bool decodeNode(const unsigned char* p, std::uint32_t offset, unsigned keyLength, unsigned char pad,
                bool checkOrder, CdxNode& out, std::string* why, LeafLayout* layout) {
    // Every failure goes through here and gets the node offset as a prefix. On failure `out` keeps
    // the entries decoded before the bad one.
    auto bad = [&](const std::string& text) {
        if (why)
            *why = "nó " + std::to_string(offset) + ": " + text;
        return false;
    };
    out = CdxNode{};
    out.offset = offset;
    // Attributes, count and siblings sit at the same place in both node kinds, so they are read
    // before the kind is known.
    out.attributes = le16(p);
    const unsigned n = le16(p + 2);
    out.left = le32(p + 4);
    out.right = le32(p + 8);
    if (keyLength == 0 || keyLength > kMaxKeyLength)
        return bad("comprimento de chave " + std::to_string(keyLength));
    out.entries.reserve(n);
    if (out.isLeaf()) {
        const unsigned freeBytes = le16(p + 12);
        const std::uint32_t recMask = le32(p + 14);
        const unsigned dupMask = p[18], trailMask = p[19];
        const unsigned rBits = p[20], dBits = p[21], tBits = p[22], eBytes = p[23];
        // The three fields must fill the entry exactly, and each count must fit its extraction
        // width, before any entry is unpacked.
        if (eBytes < 1 || eBytes > 8 || rBits > 32 || dBits > 8 || tBits > 8 ||
            rBits + dBits + tBits != 8 * eBytes)
            return bad("parâmetros da folha inválidos");
        // Extraction uses the masks but shifts by the counts, so masks that disagree with the
        // counts would mix fields.
        if (recMask != maskOf(rBits) || dupMask != maskOf(dBits) || trailMask != maskOf(tBits))
            return bad("máscaras da folha inválidas");
        if (kLeafHeader + static_cast<std::size_t>(n) * eBytes > kCdxPage)
            return bad(std::to_string(n) + " chaves não cabem na folha");
        if (layout) {
            *layout = LeafLayout{freeBytes, rBits, dBits, tBits, eBytes, recMask, dupMask, trailMask, {}, {}};
        }
        // Key bytes are stored from the page end downward, entry after entry, so pos walks back
        // from 512.
        std::size_t pos = kCdxPage;
        const std::size_t entriesEnd = kLeafHeader + static_cast<std::size_t>(n) * eBytes;
        for (unsigned i = 0; i < n; ++i) {
            std::uint64_t v = 0;
            // Entries are little-endian. With rBits 16, dBits 4 and tBits 4, the bytes 05 00 23
            // give record 5, dup 3 and trail 2.
            for (unsigned b = 0; b < eBytes; ++b)
                v |= static_cast<std::uint64_t>(p[kLeafHeader + i * eBytes + b]) << (8 * b);
            const auto rec = static_cast<std::uint32_t>(v & recMask);
            const unsigned dup = static_cast<unsigned>((v >> rBits) & dupMask);
            const unsigned trail = static_cast<unsigned>((v >> (rBits + dBits)) & trailMask);
            if (dup + trail > keyLength)
                return bad("chave " + std::to_string(i + 1) + " maior que o comprimento da chave");
            const std::size_t prevSize = i == 0 ? 0 : out.entries.back().key.size();
            // Dup copies from the previous decoded key, so it cannot exceed that key. For the
            // first entry prevSize is 0, so any dup there is refused.
            if (dup > prevSize)
                return bad("chave " + std::to_string(i + 1) + " repete bytes que não existem");
            const unsigned stored = keyLength - dup - trail;
            // The key bytes may not run down into the packed entry array.
            if (pos < entriesEnd + stored)
                return bad("chaves sobrepostas às entradas");
            pos -= stored;
            if (rec == 0)
                return bad("registo 0");
            CdxEntry e;
            // The full key is rebuilt from dup bytes of the previous key, then the stored bytes,
            // then trail pad bytes.
            e.key.resize(keyLength);
            if (dup)
                std::memcpy(e.key.data(), out.entries.back().key.data(), dup);
            std::memcpy(e.key.data() + dup, p + pos, stored);
            std::memset(e.key.data() + dup + stored, pad, trail);
            e.recno = rec;
            // With checkOrder each entry must sort strictly after its predecessor, so an equal key
            // and record is refused too.
            if (checkOrder && i > 0 && compareEntry(out.entries.back(), e.key, e.recno) >= 0)
                return bad("chaves fora de ordem");
            if (layout) {
                layout->dup.push_back(dup);
                layout->trail.push_back(trail);
            }
            out.entries.push_back(std::move(e));
        }
        return true;
    }
    // Interior entries are fixed: key bytes, then record number and child, both big-endian, unlike
    // the little-endian header.
    const std::size_t entry = keyLength + 8;
    if (kInteriorHeader + static_cast<std::size_t>(n) * entry > kCdxPage)
        return bad(std::to_string(n) + " entradas não cabem no nó");
    for (unsigned i = 0; i < n; ++i) {
        const unsigned char* q = p + kInteriorHeader + i * entry;
        CdxEntry e;
        e.key.assign(reinterpret_cast<const char*>(q), keyLength);
        e.recno = be32(q + keyLength);
        e.child = be32(q + keyLength + 4);
        if (checkOrder && i > 0 && compareEntry(out.entries.back(), e.key, e.recno) >= 0)
            return bad("chaves fora de ordem");
        out.entries.push_back(std::move(e));
    }
    return true;
}

// Mirrors encodeLeaf. The width comes from the range's highest record number, and dupCount treats
// `begin` as the leaf's first entry.
std::size_t leafSize(const std::vector<CdxEntry>& e, std::size_t begin, std::size_t end, unsigned keyLength,
                     unsigned char pad) {
    std::uint32_t maxRec = 0;
    std::size_t stored = 0;
    for (std::size_t i = begin; i < end; ++i) {
        maxRec = std::max(maxRec, e[i].recno);
        stored += keyLength - dupCount(e, i, begin, keyLength, pad) - trailingPad(e[i].key, pad);
    }
    const unsigned eBytes = entryBytesFor(maxRec, keyLength);
    if (eBytes == 0)
        return kCdxPage + 1;
    return kLeafHeader + (end - begin) * eBytes + stored;
}

std::size_t leafSplitPoint(const std::vector<CdxEntry>& e, unsigned keyLength, unsigned char pad,
                           bool appending) {
    const std::size_t n = e.size();
    // Fewer than two entries cannot form two non-empty leaves.
    if (n < 2)
        return 0;
    // Per entry: bytes stored after a predecessor, and bytes stored when first in a node.
    std::vector<std::size_t> chained(n), alone(n);
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned trail = trailingPad(e[i].key, pad);
        alone[i] = keyLength - trail;
        chained[i] = keyLength - trail - dupCount(e, i, 0, keyLength, pad);
    }
    // These are prefix and suffix maxima of record numbers: maxLeft[s] covers e[0..s) and
    // maxRight[s] covers e[s..n), so each side's width is found in constant time.
    std::vector<std::uint32_t> maxLeft(n + 1, 0), maxRight(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i)
        maxLeft[i + 1] = std::max(maxLeft[i], e[i].recno);
    for (std::size_t i = n; i-- > 0;)
        maxRight[i] = std::max(maxRight[i + 1], e[i].recno);
    // sum[s] is the chained bytes of e[0..s). chained[0] equals alone[0], since entry 0 has no
    // predecessor.
    std::vector<std::size_t> sum(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i)
        sum[i + 1] = sum[i] + chained[i];

    std::size_t best = 0, bestDiff = SIZE_MAX;
    // s is the first entry of the right leaf. That entry loses its predecessor, so the right side
    // counts alone[s] and chained bytes only from s+1 on.
    for (std::size_t s = 1; s < n; ++s) {
        const unsigned le = entryBytesFor(maxLeft[s], keyLength);
        const unsigned re = entryBytesFor(maxRight[s], keyLength);
        if (!le || !re)
            continue;
        const std::size_t left = kLeafHeader + s * le + sum[s];
        const std::size_t right = kLeafHeader + (n - s) * re + alone[s] + (sum[n] - sum[s + 1]);
        if (left > kCdxPage || right > kCdxPage)
            continue;
        if (appending) {
            best = s; // the largest left part that fits
            continue;
        }
        // The split with the smallest size difference wins: left 300 and right 280 beats 320 and
        // 250. On ties the earlier s stays, because only a strictly smaller diff replaces it.
        const std::size_t diff = left > right ? left - right : right - left;
        if (diff < bestDiff) {
            bestDiff = diff;
            best = s;
        }
    }
    // Since s starts at 1, a result of 0 can only mean no split fits.
    return best;
}

bool encodeLeaf(const CdxNode& node, unsigned keyLength, unsigned char pad, unsigned char* page) {
    const auto& e = node.entries;
    std::uint32_t maxRec = 0;
    for (const auto& x : e)
        maxRec = std::max(maxRec, x.recno);
    // An empty leaf is written the way the format's own writers leave it: three-byte entries.
    const unsigned eBytes = e.empty() ? 3 : entryBytesFor(maxRec, keyLength);
    const unsigned keyBits = bitLength(keyLength);
    // At least one record bit must remain beside the two keyBits fields.
    if (eBytes == 0 || 8 * eBytes < 2 * keyBits + 1)
        return false;
    // With keyLength 10 and 3-byte entries: 16 record bits, record mask 0xFFFF, and dup and trail
    // masks 0x0F.
    const unsigned rBits = 8 * eBytes - 2 * keyBits;
    if (rBits > 32)
        return false;
    // The page is cleared first, so the free area and unused header bytes are zero. A false return
    // after this point leaves the page partly written.
    std::memset(page, 0, kCdxPage);
    putLe16(page, node.attributes);
    putLe16(page + 2, static_cast<std::uint16_t>(e.size()));
    putLe32(page + 4, node.left);
    putLe32(page + 8, node.right);
    putLe32(page + 14, maskOf(rBits));
    page[18] = static_cast<unsigned char>(maskOf(keyBits));
    page[19] = static_cast<unsigned char>(maskOf(keyBits));
    page[20] = static_cast<unsigned char>(rBits);
    page[21] = static_cast<unsigned char>(keyBits);
    page[22] = static_cast<unsigned char>(keyBits);
    page[23] = static_cast<unsigned char>(eBytes);
    std::size_t pos = kCdxPage;
    const std::size_t entriesEnd = kLeafHeader + e.size() * eBytes;
    if (entriesEnd > kCdxPage)
        return false;
    // prevTrail carries the previous key's pad count, which gives the same dup as dupCount, so
    // leafSize matches what is written here.
    unsigned prevTrail = 0;
    for (std::size_t i = 0; i < e.size(); ++i) {
        // The dup/trail arithmetic assumes every key is exactly keyLength bytes.
        if (e[i].key.size() != keyLength)
            return false;
        const unsigned trail = trailingPad(e[i].key, pad);
        const unsigned dup =
            i == 0
                ? 0
                : std::min({commonPrefix(e[i - 1].key, e[i].key), keyLength - prevTrail, keyLength - trail});
        prevTrail = trail;
        const unsigned stored = keyLength - dup - trail;
        if (pos < entriesEnd + stored)
            return false;
        pos -= stored;
        std::memcpy(page + pos, e[i].key.data() + dup, stored);
        // The record sits in the low rBits, dup above it and trail above that. The record fits
        // because eBytes was chosen for maxRec.
        const std::uint64_t v = static_cast<std::uint64_t>(e[i].recno) |
                                (static_cast<std::uint64_t>(dup) << rBits) |
                                (static_cast<std::uint64_t>(trail) << (rBits + keyBits));
        for (unsigned b = 0; b < eBytes; ++b)
            page[kLeafHeader + i * eBytes + b] = static_cast<unsigned char>(v >> (8 * b));
    }
    // Free bytes are the gap between the end of the entry array and the lowest key byte.
    putLe16(page + 12, static_cast<std::uint16_t>(pos - entriesEnd));
    return true;
}

bool encodeInterior(const CdxNode& node, unsigned keyLength, unsigned char* page) {
    // Capacity is checked before the page is touched.
    if (node.entries.size() > interiorCapacity(keyLength))
        return false;
    std::memset(page, 0, kCdxPage);
    putLe16(page, node.attributes);
    putLe16(page + 2, static_cast<std::uint16_t>(node.entries.size()));
    putLe32(page + 4, node.left);
    putLe32(page + 8, node.right);
    for (std::size_t i = 0; i < node.entries.size(); ++i) {
        const auto& x = node.entries[i];
        // A key of the wrong length returns false with the page already partly filled.
        if (x.key.size() != keyLength)
            return false;
        unsigned char* q = page + kInteriorHeader + i * (keyLength + 8);
        std::memcpy(q, x.key.data(), keyLength);
        putBe32(q + keyLength, x.recno);
        putBe32(q + keyLength + 4, x.child);
    }
    return true;
}

} // namespace dyx::tables
