// The packing of index nodes and the encoding of keys, byte for byte against pages and
// values written by other engines.
#include "tables/byte_order.h"
#include "tables/cdx_node.h"
#include "tables/index_key.h"
#include "tests/tables/table_test_util.h"

#include <cstring>

using namespace dyx;
using namespace dyx::tables;

namespace {

// This local hexOf differs from the one in dyx::test: it gives upper-case bytes separated by
// single spaces, the same form as the expected strings, so a failure shows a readable byte-by-byte
// difference.
std::string hexOf(const std::string& s) {
    std::string out;
    char buf[4];
    for (unsigned char c : s) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    // Drops the trailing space; empty input stays empty.
    if (!out.empty())
        out.pop_back();
    return out;
}

// Reads one byte per three characters: "AB CD" yields 0xAB at i=0 and 0xCD at i=3, then stops at
// i=6. A lone final digit is ignored, and a non-hex pair makes stoi throw.
std::string fromHex(const std::string& hex) {
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 3)
        out.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

TEST(KeyEncoding, numbersAndDatesSortAsTheirValues) {
    struct Case {
        std::string key;
        const char* hex;
    };
    // Each key is compared byte for byte with the value written by other engines.
    const Case cases[] = {
        {numericKey(1.0), "BF F0 00 00 00 00 00 00"},
        {numericKey(2.0), "C0 00 00 00 00 00 00 00"},
        {numericKey(3.0), "C0 08 00 00 00 00 00 00"},
        {numericKey(5.0), "C0 14 00 00 00 00 00 00"},
        {numericKey(1806), "C0 9C 38 00 00 00 00 00"},
        {numericKey(98.99), "C0 58 BF 5C 28 F5 C2 8F"},
        {numericKey(147.99), "C0 62 7F AE 14 7A E1 48"},
        {numericKey(-0.0), "80 00 00 00 00 00 00 00"},
        {dateKey(os::Date(1996, 7, 4)), "C1 42 B1 AE 80 00 00 00"},
        {dateKey(os::Date(1958, 10, 23)), "C1 42 96 CA 00 00 00 00"},
        {dateKey(os::Date()), "80 00 00 00 00 00 00 00"},
        {integerKey(10248), "80 00 28 08"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hexOf(c.key), c.hex);

    // std::string comparison orders bytes as unsigned chars, so these checks show that the encoded
    // keys sort in byte order the same way their numbers do, across negative, zero and positive
    // values.
    const double ordered[] = {-1e9, -2.5, -1, -0.25, 0, 0.25, 1, 2.5, 1e9};
    for (std::size_t i = 1; i < std::size(ordered); ++i)
        EXPECT_LT(numericKey(ordered[i - 1]), numericKey(ordered[i]))
            << ordered[i - 1] << " < " << ordered[i];
    EXPECT_LT(integerKey(-5), integerKey(3));
}

TEST(KeyEncoding, nullableKeysCarryTheMarkerByteAndNullIsAllZero) {
    std::string key;
    // The key length of 11 is one marker byte plus the ten characters, with the text padded with
    // blanks to fill them.
    ASSERT_TRUE(encodeKey(KeyKind::Character, 11, true, Value("Eve"), key));
    EXPECT_EQ(key, std::string("\x80") + "Eve       ");
    // A null value comes out as all zero bytes across the whole key length.
    ASSERT_TRUE(encodeKey(KeyKind::Character, 11, true, Value(), key));
    EXPECT_EQ(key, std::string(11, '\0'));
    // A value longer than a non-nullable key of length 4 is refused; encodeKey reports false.
    EXPECT_FALSE(encodeKey(KeyKind::Character, 4, false, Value("longer"), key));
}

// A page from listed bytes: the first row at offset 0, the tail ending at byte 511.
std::string page(const std::string& head, const std::string& tail) {
    // Bytes not named by head or tail stay zero.
    std::string p(kCdxPage, '\0');
    const std::string h = fromHex(head), t = fromHex(tail);
    std::memcpy(p.data(), h.data(), h.size());
    // The tail is placed so that its last byte is the page's last byte.
    std::memcpy(p.data() + kCdxPage - t.size(), t.data(), t.size());
    return p;
}

TEST(LeafPacking, decodesAndReencodesTheDocumentedDirectoryLeaf) {
    const std::string original =
        page("03 00 04 00 FF FF FF FF FF FF FF FF C1 01 FF FF 00 00 0F 0F 10 04 04 03 "
             "00 06 40 00 0C 31 00 12 10 00 18 40 ",
             "4E 4F 4D 42 52 45 4C 4F 43 41 4C 49 44 41 44 55 45 4E 54 41 31 43 4F 44 49 47 4F ");
    CdxNode node;
    std::string why;
    // The arguments are the page's own offset, the key length 10 and blank padding; true turns on
    // the byte-order check that refusesPagesThatCannotBeLeaves shows. On refusal, `why` carries
    // the reason into the failure message.
    ASSERT_TRUE(decodeNode(bytes(original.data()), 0x400, 10, ' ', true, node, &why)) << why;
    ASSERT_EQ(node.entries.size(), 4u);
    const std::pair<const char*, std::uint32_t> expected[] = {
        {"CODIGO    ", 0x600}, {"CUENTA1   ", 0xC00}, {"LOCALIDAD ", 0x1200}, {"NOMBRE    ", 0x1800}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(node.entries[i].key, expected[i].first);
        EXPECT_EQ(node.entries[i].recno, expected[i].second);
    }
    std::string again(kCdxPage, '\0');
    // The decoded entries are packed again into a blank page, and the whole page must match the
    // original.
    ASSERT_TRUE(encodeLeaf(node, 10, ' ', bytes(again.data())));
    EXPECT_EQ(hexOf(again), hexOf(original));
}

TEST(LeafPacking, numericLeafUsesTwoByteEntriesAndZeroPad) {
    CdxNode node;
    // attributes is set to the value the other leaf tests use for a leaf.
    node.attributes = 3;
    for (std::uint32_t r = 1; r <= 4; ++r)
        node.entries.push_back(CdxEntry{numericKey(r == 4 ? 5.0 : r), r, 0});
    std::string p(kCdxPage, '\0');
    // Key length 8 with zero padding, as for numeric keys.
    ASSERT_TRUE(encodeLeaf(node, 8, '\0', bytes(p.data())));
    // Checks the header fields from byte 12 and the packed entries that follow them, plus the last
    // five bytes of the key area.
    EXPECT_EQ(hexOf(p.substr(12, 20)), "DB 01 FF 00 00 00 0F 0F 08 04 04 02 01 60 02 70 03 61 04 61");
    EXPECT_EQ(hexOf(p.substr(kCdxPage - 5)), "14 08 C0 BF F0");
}

TEST(LeafPacking, sharedBytesNeverReachIntoThePreviousKeysPad) {
    CdxNode node;
    node.attributes = 3;
    // The second key shares "25 DE MAYO " with the first, including the blank at index 10. That
    // blank is only pad in the first key, though.
    node.entries = {CdxEntry{"25 DE MAYO     ", 1, 0}, CdxEntry{"25 DE MAYO 1218", 2, 0},
                    CdxEntry{"               ", 3, 0}, CdxEntry{"A              ", 4, 0}};
    std::string p(kCdxPage, '\0');
    ASSERT_TRUE(encodeLeaf(node, 15, ' ', bytes(p.data())));
    CdxNode back;
    LeafLayout layout;
    // false skips the order check, and the layout output exposes the dup and trail counts of each
    // entry.
    ASSERT_TRUE(decodeNode(bytes(p.data()), 0x400, 15, ' ', false, back, nullptr, &layout));
    // So key 2 reuses only the 10 real bytes, not 11, and the other keys share nothing.
    EXPECT_EQ(layout.dup, (std::vector<unsigned>{0, 10, 0, 0}));
    // Trailing blanks counted per key: 15-10=5 for the first, none for the second, the whole 15
    // for the all-blank key, and 14 after "A".
    EXPECT_EQ(layout.trail, (std::vector<unsigned>{5, 0, 15, 14}));
    ASSERT_EQ(back.entries.size(), node.entries.size());
    for (std::size_t i = 0; i < node.entries.size(); ++i)
        EXPECT_EQ(back.entries[i].key, node.entries[i].key);
}

// Leaves of the fixtures' deepest tags and of every directory, re-packed by us, come out
// byte for byte as their writers left them.
TEST(LeafPacking, reproducesTheLeavesOfAnotherEngine) {
    DYX_NEED_FIXTURES();
    const std::string cdx = dyx::test::readBytes(dyx::test::fixtureDir() / "fstok.cdx");
    // The file must reach past the header into the directory page at 0x400.
    ASSERT_GT(cdx.size(), 1024u);
    std::size_t compared = 0, leaves = 0;
    // Every tag header of this file names its key length; leaves follow the root chain.
    CdxNode dir;
    // The directory is a leaf at 0x400 whose keys are tag names of length 10; its record numbers
    // are tag header offsets.
    ASSERT_TRUE(decodeNode(bytes(cdx.data()) + 0x400, 0x400, 10, ' ', true, dir, nullptr));
    // The directory leaf itself is the first leaf chain to check.
    std::vector<std::pair<std::uint32_t, unsigned>> starts{{0x400, 10}};
    for (const auto& e : dir.entries) {
        const auto* h = bytes(cdx.data()) + e.recno;
        // Each tag header keeps its root page offset at byte 0 and its key length at byte 12, both
        // little-endian.
        const unsigned keyLength = le16(h + 12);
        std::uint32_t offset = le32(h);
        // Follows the first child down from the root until a leaf, reaching the leftmost leaf of
        // the tag.
        for (;;) {
            CdxNode n;
            // The test treats key length 8 as zero-padded and any other length as blank-padded.
            const unsigned char pad = keyLength == 8 ? '\0' : ' ';
            ASSERT_TRUE(decodeNode(bytes(cdx.data()) + offset, offset, keyLength, pad, true, n, nullptr));
            if (n.isLeaf())
                break;
            offset = n.entries.front().child;
        }
        starts.emplace_back(offset, keyLength);
    }
    for (auto [offset, keyLength] : starts) {
        const unsigned char pad = keyLength == 8 ? '\0' : ' ';
        // Walks the leaf chain rightwards through n.right until kNoPage.
        while (offset != kNoPage) {
            const std::string original = cdx.substr(offset, kCdxPage);
            CdxNode n;
            ASSERT_TRUE(decodeNode(bytes(original.data()), offset, keyLength, pad, true, n, nullptr));
            std::string again(kCdxPage, '\0');
            ASSERT_TRUE(encodeLeaf(n, keyLength, pad, bytes(again.data())));
            ++leaves;
            // Some writers pick wider entries than needed; the packing is the same otherwise.
            if (again[23] == original[23]) {
                const std::size_t entriesEnd =
                    24 + n.entries.size() * static_cast<unsigned char>(original[23]);
                // The free gap between the entries and the keys, whose length is the two-byte
                // value at 12, is skipped. For example, four 3-byte entries end at 24+12=36.
                const std::size_t keysStart = entriesEnd + le16(bytes(original.data()) + 12);
                EXPECT_EQ(hexOf(again.substr(0, entriesEnd)), hexOf(original.substr(0, entriesEnd)))
                    << offset;
                EXPECT_EQ(hexOf(again.substr(keysStart)), hexOf(original.substr(keysStart))) << offset;
                ++compared;
            }
            offset = n.right;
        }
    }
    EXPECT_GT(leaves, 100u);
    // More than nine in ten leaves must have matched their writer's width and compared equal.
    EXPECT_GT(compared, leaves * 9 / 10);
}

TEST(LeafPacking, splitPointLeavesBothHalvesInTheirPages) {
    std::vector<CdxEntry> entries;
    // The first letters cycle through 'A'+r%26, so after sorting, keys repeat and their record
    // numbers break the ties.
    for (std::uint32_t r = 1; r <= 40; ++r)
        entries.push_back(
            CdxEntry{std::string(1, static_cast<char>('A' + r % 26)) + std::string(19, 'x'), r, 0});
    std::sort(entries.begin(), entries.end(),
              [](const CdxEntry& a, const CdxEntry& b) { return compareEntry(a, b.key, b.recno) < 0; });
    // The 40 keys must overflow one page, or no split would be needed.
    ASSERT_GT(leafSize(entries, 0, entries.size(), 20, ' '), kCdxPage);
    for (bool appending : {false, true}) {
        const std::size_t s = leafSplitPoint(entries, 20, ' ', appending);
        ASSERT_GT(s, 0u);
        EXPECT_LE(leafSize(entries, 0, s, 20, ' '), kCdxPage);
        EXPECT_LE(leafSize(entries, s, entries.size(), 20, ' '), kCdxPage);
        if (appending) {
            // When appending, the split fills the left page: one more entry would overflow it.
            EXPECT_GT(leafSize(entries, 0, s + 1, 20, ' '), kCdxPage); // the left page is as full as it goes
        }
    }
}

TEST(LeafPacking, refusesPagesThatCannotBeLeaves) {
    CdxNode node;
    node.attributes = 3;
    node.entries = {CdxEntry{"ALPHA     ", 1, 0}, CdxEntry{"ALPINE    ", 2, 0}};
    std::string good(kCdxPage, '\0');
    ASSERT_TRUE(encodeLeaf(node, 10, ' ', bytes(good.data())));
    struct Case {
        const char* what;
        std::size_t at;
        unsigned char byte;
    };
    // Each case changes one byte of a valid two-key leaf: 23 is the entry width, 20 the bit
    // counts, 14 the record mask, 2 the key count, and 24 and 25 lie in the first entry.
    const Case cases[] = {
        {"entry width 0", 23, 0},
        {"bit counts that do not fill the entry", 20, 9},
        {"record mask that disagrees with its bits", 14, 0x7F},
        {"more keys than the page holds", 2, 200},
        {"first key repeating bytes of nothing", 25, 0x05}, // two-byte entries: dup in byte 25
        {"record number 0", 24, 0},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh copy of the good page, so only its own byte differs.
        std::string bad = good;
        bad[c.at] = static_cast<char>(c.byte);
        CdxNode out;
        std::string why;
        EXPECT_FALSE(decodeNode(bytes(bad.data()), 0x400, 10, ' ', true, out, &why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
    // Keys out of order are refused where the order is plain byte order.
    CdxNode swapped = node;
    std::swap(swapped.entries[0].key, swapped.entries[1].key);
    std::string p(kCdxPage, '\0');
    // Encoding does not check order, so the swapped keys pack without complaint.
    ASSERT_TRUE(encodeLeaf(swapped, 10, ' ', bytes(p.data())));
    CdxNode out;
    // The strict flag refuses the page, and without it the same page decodes.
    EXPECT_FALSE(decodeNode(bytes(p.data()), 0x400, 10, ' ', true, out, nullptr));
    EXPECT_TRUE(decodeNode(bytes(p.data()), 0x400, 10, ' ', false, out, nullptr));
}

} // namespace
