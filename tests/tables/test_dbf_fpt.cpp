// Tables and memo files as this engine writes them: headers other engines expect, every
// field type stored and read back, the count and end-of-file byte kept right on every
// append, and memos that only ever grow at the end.
#include "os/clock.h"
#include "tables/byte_order.h"
#include "tables/fpt_file.h"
#include "tables/table_error.h"
#include "tests/tables/table_test_util.h"

using namespace dyx;
using namespace dyx::tables;
using dyx::test::readBytes;

namespace {

// Fixture for the table and memo tests: `dir` comes from TablesTest, `file()` builds a path inside
// it, and `byteAt()` reads header bytes.
class DbfFpt : public dyx::test::TablesTest {
protected:
    std::string file(const std::string& name) { return (dir / name).string(); }
    // Casting through unsigned char makes bytes of 0x80 and above compare as 128..255 instead of
    // negative values. `at()` throws if a header is shorter than the offset asked for, so a short
    // file fails the test instead of being read past its end.
    unsigned byteAt(const std::string& bytes, std::size_t i) {
        return static_cast<unsigned char>(bytes.at(i));
    }
};

// Each header length is 32 bytes, plus 32 per field descriptor, plus the 0x0D terminator: 32+64+1
// = 97 for the two-field tables. The Visual FoxPro case (0x30, flag 0x02) has 263 more bytes after
// the terminator. Each record length is 1 deletion byte plus the field widths: 1+10+5 = 16 and
// 1+10+10 = 21. For the vfp case it is 1+4+8+4 = 17 for I, T and M.
TEST_F(DbfFpt, newTablesHaveTheHeaderOfTheirFamily) {
    struct Case {
        const char* name;
        std::vector<FieldDefinition> fields;
        unsigned version, flags, headerLength, recordLength;
        const char* memo; // companion memo file, or nullptr
    };
    const Case cases[] = {
        {"plain.dbf", {{"CODE", 'C', 10, 0}, {"QTY", 'N', 5, 0}}, 0x03, 0x00, 32 + 64 + 1, 16, nullptr},
        {"memo.dbf", {{"CODE", 'C', 10, 0}, {"NOTE", 'M', 0, 0}}, 0xF5, 0x00, 32 + 64 + 1, 21, "memo.fpt"},
        {"vfp.dbf",
         {{"ID", 'I', 0, 0}, {"AT", 'T', 0, 0}, {"NOTE", 'M', 0, 0}},
         0x30,
         0x02,
         32 + 96 + 1 + 263,
         17,
         "vfp.fpt"},
    };
    // The header keeps the year as `year % 100` (2025 gives 25) and the month as 1..12.
    const os::Date today = dyx::os::clock().localNow().date;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dbCreate(file(c.name), c.fields);
        const std::string b = readBytes(dir / c.name);
        EXPECT_EQ(byteAt(b, 0), c.version);
        EXPECT_EQ(byteAt(b, 1), static_cast<unsigned>(today.year() % 100));
        EXPECT_EQ(byteAt(b, 2), static_cast<unsigned>(today.month()));
        // Little-endian header layout: record count at 4, which must be 0 for a new table; header
        // length at 8; record length at 10.
        EXPECT_EQ(le32(bytes(b.data()) + 4), 0u);
        EXPECT_EQ(le16(bytes(b.data()) + 8), c.headerLength);
        EXPECT_EQ(le16(bytes(b.data()) + 10), c.recordLength);
        EXPECT_EQ(byteAt(b, 28), c.flags);
        // The terminator sits right after the last descriptor, at 32+32*n, which is 96 for two
        // fields.
        EXPECT_EQ(byteAt(b, 32 + 32 * c.fields.size()), 0x0Du);
        // A new table is its header plus a single 0x1A end-of-file byte and no records: 98 bytes
        // for the plain case.
        EXPECT_EQ(b.size(), c.headerLength + 1u);
        EXPECT_EQ(b.back(), '\x1A');
        // Displacements filled in, as every reader of the family may rely on them.
        std::uint32_t offset = 1;
        // Each descriptor holds the field's displacement at +12 and its width at +16. Offsets
        // start at 1 because byte 0 of a record is the deletion flag, so CODE sits at 1 and QTY at
        // 1+10 = 11.
        for (std::size_t i = 0; i < c.fields.size(); ++i) {
            EXPECT_EQ(le32(bytes(b.data()) + 32 + 32 * i + 12), offset);
            offset += static_cast<unsigned char>(b[32 + 32 * i + 16]);
        }
        if (c.memo) {
            const std::string m = readBytes(dir / c.memo);
            // A fresh memo file is only its 512-byte header. With 64-byte blocks, that header
            // fills blocks 0..7, so 512/64 = 8 is the first free block.
            EXPECT_EQ(m.size(), 512u);
            EXPECT_EQ(be32(bytes(m.data())), 8u);      // first free block after the header
            EXPECT_EQ(be16(bytes(m.data()) + 6), 64u); // block size
        }
    }
}

// Each structure here must fail with kCreate and leave no file. The cases are: no fields, a name
// starting with a digit, an 11-character name, C widths 0 and 255, N width 21, 4 decimals in N(5),
// type X, and two names differing only in case.
TEST_F(DbfFpt, badStructuresAreRefusedAndNothingIsWritten) {
    const std::vector<std::vector<FieldDefinition>> cases = {
        {},
        {{"1ABC", 'C', 5, 0}},
        {{"TOOLONGNAME", 'C', 5, 0}},
        {{"A", 'C', 0, 0}},
        {{"A", 'C', 255, 0}},
        {{"A", 'N', 21, 0}},
        {{"A", 'N', 5, 4}},
        {{"A", 'X', 5, 0}},
        {{"A", 'C', 5, 0}, {"a", 'N', 5, 0}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string name = file("bad" + std::to_string(i) + ".dbf");
        const ErrorRecord e = dyx::test::engineErrorOf([&] { dbCreate(name, cases[i]); });
        EXPECT_EQ(e.genCode, gencode::kCreate) << i;
        EXPECT_FALSE(std::filesystem::exists(name)) << i;
    }
    // A table that exists is never replaced.
    dbCreate(file("keep.dbf"), {{"A", 'C', 5, 0}});
    const std::string before = readBytes(dir / "keep.dbf");
    // The error from the second create is ignored; only the unchanged bytes of the first table
    // matter.
    dyx::test::engineErrorOf([&] { dbCreate(file("keep.dbf"), {{"B", 'N', 3, 0}}); });
    EXPECT_EQ(readBytes(dir / "keep.dbf"), before);
}

TEST_F(DbfFpt, everyAppendKeepsTheCountAndTheEndOfFileByteRight) {
    dbCreate(file("t.dbf"), {{"CODE", 'C', 4, 0}});
    // Opened as in the shared-use test. The record that dbAppend adds stays writable until
    // dbUnlock, and the bytes are read right after the unlock.
    ASSERT_TRUE(dbUseArea(false, "DBFCDX", file("t.dbf"), "T", true));
    for (std::uint32_t n = 1; n <= 5; ++n) {
        ASSERT_TRUE(dbAppend());
        FieldPut(1, "R" + std::to_string(n));
        dbUnlock();
        const std::string b = readBytes(dir / "t.dbf");
        EXPECT_EQ(le32(bytes(b.data()) + 4), n);
        // The size is 65 for the header (32+32+1), 5 per record (1 flag + 4 for CODE) and 1 end
        // byte; n=3 gives 65+15+1 = 81.
        EXPECT_EQ(b.size(), 65u + n * 5 + 1);
        EXPECT_EQ(b.back(), '\x1A');
        // Record n starts at 65+(n-1)*5: a blank deletion flag, then "R3" padded to 4 gives " R3
        // ".
        EXPECT_EQ(b.substr(65 + (n - 1) * 5, 5), " R" + std::to_string(n) + "  ");
    }
}

// Both areas open the same file, and the appends go through TWO, the area opened last. ONE must
// then see a count of 2 from the header rather than the count it read at open, and so reach record
// 2 without Eof.
TEST_F(DbfFpt, theCountIsReadAfreshSinceOthersAppend) {
    dbCreate(file("t.dbf"), {{"CODE", 'C', 4, 0}});
    ASSERT_TRUE(dbUseArea(true, "DBFCDX", file("t.dbf"), "ONE", true));
    ASSERT_TRUE(dbUseArea(true, "DBFCDX", file("t.dbf"), "TWO", true));
    ASSERT_TRUE(dbAppend());
    ASSERT_TRUE(dbAppend());
    dbUnlock();
    dbSelectArea("ONE");
    EXPECT_EQ(LastRec(), 2u);
    dbGoTop();
    dbSkip();
    EXPECT_EQ(RecNo(), 2u);
    EXPECT_FALSE(Eof());
}

TEST_F(DbfFpt, everyFieldTypeIsStoredAndReadBack) {
    dbCreate(file("all.dbf"), {{"C", 'C', 6, 0},
                               {"N", 'N', 9, 3},
                               {"F", 'F', 8, 2},
                               {"D", 'D', 0, 0},
                               {"L", 'L', 0, 0},
                               {"M", 'M', 0, 0},
                               {"I", 'I', 0, 0},
                               {"B", 'B', 0, 2},
                               {"T", 'T', 0, 0},
                               {"Y", 'Y', 0, 0}});
    // The last argument is false here, so no locks are taken. The table is closed and reopened
    // below so the values are read from disk.
    ASSERT_TRUE(dbUseArea(false, "DBFCDX", file("all.dbf"), "ALL", false));
    ASSERT_TRUE(dbAppend());
    const std::vector<Value> values = {
        "caf\x82",          -12.125, 3.5,     os::Date(2031, 12, 31), true,
        "line 1\r\nline 2", -7.0,    1.0 / 3, "20240229235959",       922337203685.4775};
    for (int i = 1; i <= 10; ++i)
        FieldPut(i, values[static_cast<std::size_t>(i - 1)]);
    dbCommit();
    dbCloseArea();
    ASSERT_TRUE(dbUseArea(false, "DBFCDX", file("all.dbf"), "ALL", true));
    for (int i = 1; i <= 10; ++i) {
        SCOPED_TRACE(FieldName(i));
        const Value v = FieldGet(i);
        const Value& want = values[static_cast<std::size_t>(i - 1)];
        // Only the C field needs padding: the 4 bytes fill C(6) as "caf\x82" plus two blanks, with
        // the 0x82 byte kept as it is. Numbers, including the rounded 1/3 in B, are compared with
        // EXPECT_DOUBLE_EQ; every other type is compared by storage.
        if (want.isText() && i == 1)
            EXPECT_EQ(v.text(), "caf\x82  ");
        else if (want.isNumber())
            EXPECT_DOUBLE_EQ(v.number(), want.number());
        else
            EXPECT_TRUE(v.storage() == want.storage());
    }
    // The numeric text is what dBASE readers parse: right-aligned, fixed decimals.
    const std::string b = readBytes(dir / "all.dbf");
    // Record 1 starts at the header length. C takes bytes 1..6, so N(9,3) starts at record+7 and
    // F(8,2) at 7+9 = 16. Each is right-aligned with its fixed decimals.
    const std::size_t record = le16(bytes(b.data()) + 8);
    EXPECT_EQ(b.substr(record + 7, 9), "  -12.125");
    EXPECT_EQ(b.substr(record + 16, 8), "    3.50");
}

TEST_F(DbfFpt, valuesThatDoNotFitOrHaveTheWrongTypeAreRefused) {
    dbCreate(file("t.dbf"), {{"N", 'N', 4, 1}, {"D", 'D', 0, 0}, {"C", 'C', 3, 0}});
    ASSERT_TRUE(dbUseArea(false, "DBFCDX", file("t.dbf"), "T", false));
    ASSERT_TRUE(dbAppend());
    // In N(4,1), 100.0 needs "100.0", 5 characters, so it is refused for width. Text into N and a
    // number into D are refused for type.
    EXPECT_EQ(dyx::test::engineErrorOf([] { FieldPut(1, 100.0); }).subCode, subcode::kDataWidth);
    EXPECT_EQ(dyx::test::engineErrorOf([] { FieldPut(1, "1"); }).subCode, subcode::kDataType);
    EXPECT_EQ(dyx::test::engineErrorOf([] { FieldPut(2, 3.0); }).subCode, subcode::kDataType);
    // 99.94 rounds to one decimal, "99.9", which fits the 4 characters.
    FieldPut(1, 99.94);
    EXPECT_DOUBLE_EQ(FieldGet(1).number(), 99.9);
    FieldPut(3, "abcdef"); // text is cut to the field, as the family does
    EXPECT_EQ(FieldGet(3).text(), "abc");
}

TEST_F(DbfFpt, aChangedMemoGetsNewBlocksAtTheEndAndTheOldTextStays) {
    dbCreate(file("m.dbf"), {{"NOTE", 'M', 0, 0}});
    ASSERT_TRUE(dbUseArea(false, "DBFCDX", file("m.dbf"), "M", true));
    ASSERT_TRUE(dbAppend());
    // The stored size is the 8-byte block header (be32 type, be32 length) plus 100 bytes: 108
    // bytes, so two 64-byte blocks, 8 and 9, and the next free block becomes 10.
    FieldPut(1, std::string(100, 'a')); // 108 bytes: blocks 8 and 9
    dbUnlock();
    std::string memo = readBytes(dir / "m.fpt");
    EXPECT_EQ(be32(bytes(memo.data())), 10u);
    EXPECT_EQ(be32(bytes(memo.data()) + 8 * 64), 1u); // text
    EXPECT_EQ(be32(bytes(memo.data()) + 8 * 64 + 4), 100u);
    const std::string first = memo.substr(8 * 64, 128);
    std::string table = readBytes(dir / "m.dbf");
    // The memo pointer sits at 66: 65 bytes of header plus the deletion byte. It is 10 ASCII
    // characters.
    EXPECT_EQ(table.substr(66, 10), "         8"); // FoxPro 2.x pointer: ASCII, right-aligned

    // In shared use, each change after dbUnlock needs the record lock again.
    ASSERT_TRUE(RLock());
    FieldPut(1, std::string("short")); // shorter, still new blocks: never in place
    dbUnlock();
    memo = readBytes(dir / "m.fpt");
    // "short" is 8+5 = 13 bytes, so it takes one block at 10 and the next free block becomes 11,
    // while blocks 8..9 keep their old bytes.
    EXPECT_EQ(be32(bytes(memo.data())), 11u);
    EXPECT_EQ(memo.substr(8 * 64, 128), first);
    EXPECT_EQ(readBytes(dir / "m.dbf").substr(66, 10), "        10");
    EXPECT_EQ(FieldGet(1).text(), "short");

    ASSERT_TRUE(RLock());
    // An empty memo blanks the pointer and allocates nothing, so the next free block stays 11.
    FieldPut(1, std::string());
    dbUnlock();
    EXPECT_EQ(readBytes(dir / "m.dbf").substr(66, 10), "          ");
    EXPECT_EQ(be32(bytes(readBytes(dir / "m.fpt").data())), 11u);
}

TEST_F(DbfFpt, aMemoFileEndingBeforeItsNextFreeBlockIsExtended) {
    dbCreate(file("m.dbf"), {{"NOTE", 'M', 0, 0}});
    // Another writer left its last memo (100 bytes at block 8) unpadded: next free is
    // 10, the file ends 20 bytes before block 10.
    std::string memo = readBytes(dir / "m.fpt");
    // The header now claims next free 10. The appended 8+100 bytes bring the file to 620, while
    // block 10 starts at 640. The bytes are type 1 and length 0x64 = 100, laid out as in the
    // previous test.
    putBe32(bytes(memo.data()), 10);
    memo += std::string("\0\0\0\x01\0\0\0\x64", 8) + std::string(100, 'x');
    dyx::test::writeBytes(dir / "m.fpt", memo);
    ASSERT_TRUE(dbUseArea(false, "DBFCDX", file("m.dbf"), "M", false));
    ASSERT_TRUE(dbAppend());
    FieldPut(1, std::string("hello"));
    dbCommit();
    memo = readBytes(dir / "m.fpt");
    // "hello" goes to block 10 at byte 640, and the file is padded to 11 whole blocks, 704 bytes.
    // The text in block 8 is untouched.
    EXPECT_EQ(memo.size(), 11u * 64);
    EXPECT_EQ(memo.substr(10 * 64 + 8, 5), "hello");
    EXPECT_EQ(memo.substr(8 * 64 + 8, 100), std::string(100, 'x'));
    EXPECT_EQ(be32(bytes(memo.data())), 11u);

    // A pointer far past the end of the file is damage: nothing is written there.
    putBe32(bytes(memo.data()), 100000);
    dyx::test::writeBytes(dir / "m.fpt", memo);
    ASSERT_TRUE(dbAppend());
    EXPECT_EQ(dyx::test::engineErrorOf([] { FieldPut(1, std::string("far")); }).genCode,
              gencode::kCorruption);
    EXPECT_EQ(readBytes(dir / "m.fpt"), memo);
}

TEST_F(DbfFpt, writesNeedTheRecordLockInSharedUse) {
    dbCreate(file("t.dbf"), {{"C", 'C', 3, 0}});
    ASSERT_TRUE(dbUseArea(false, "DBFCDX", file("t.dbf"), "T", true));
    ASSERT_TRUE(dbAppend());
    dbUnlock();
    // After dbUnlock, both a field write and a delete mark are refused with kUnlocked.
    EXPECT_EQ(dyx::test::engineErrorOf([] { FieldPut(1, "x"); }).subCode, subcode::kUnlocked);
    EXPECT_EQ(dyx::test::engineErrorOf([] { dbDelete(); }).subCode, subcode::kUnlocked);
    // A file lock also allows writing to the record. The field reads back padded to its width of
    // 3: "x  ".
    ASSERT_TRUE(FLock());
    FieldPut(1, "x");
    dbDelete();
    dbUnlock();
    dbGoto(1);
    EXPECT_TRUE(Deleted());
    EXPECT_EQ(FieldGet(1).text(), "x  ");
}

} // namespace
