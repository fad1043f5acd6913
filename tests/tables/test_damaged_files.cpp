// Damaged tables, memos and indexes: a clear error naming the engine, the file and the
// operation, never a crash, and never a write into the damaged files.
#include "tables/byte_order.h"
#include "tables/table_error.h"
#include "tests/tables/table_test_util.h"

#include <functional>

using namespace dyx;
using namespace dyx::tables;
using dyx::test::readBytes;
using dyx::test::writeBytes;

namespace {

// One damage case: `change` edits the bytes of `file`, and `use` runs after the open inside the
// error capture, for damage that only surfaces on a read, a walk or an append.
struct Damage {
    const char* what;
    const char* file; ///< the damaged file, as the error must name it
    std::function<void(std::string&)> change;
    /// What the program was doing when it met the damage (after opening).
    std::function<void()> use;
    /// The file the error names when it is not the damaged one: a bad memo pointer in
    /// the table shows where it leads.
    const char* named = nullptr;
};

// Table and index fields are little-endian; the memo cases write their fields with the big-endian
// helper.
void putLe32At(std::string& b, std::size_t at, std::uint32_t v) {
    putLe32(bytes(b.data()) + at, v);
}
void putBe32At(std::string& b, std::size_t at, std::uint32_t v) {
    putBe32(bytes(b.data()) + at, v);
}

class DamagedFiles : public dyx::test::TablesTest {
protected:
    // t.dbf: CODE C(4), N N(4,0), NOTE M; two records with memos; tag CODE.
    // Header 129 bytes, records of 19; memo blocks 8 and 9; tag header at 1536, its leaf at 2560.
    void makeTable() {
        // The header is 32 bytes plus three 32-byte field descriptors plus one terminator, giving
        // 129. A record is the deletion flag plus 4, 4 and a 10-byte memo pointer, giving 19.
        const std::string file = (dir / "t.dbf").string();
        dbCreate(file, {{"CODE", 'C', 4, 0}, {"N", 'N', 4, 0}, {"NOTE", 'M', 0, 0}});
        // Opened exclusively to build the table; closing every area at the end flushes all three
        // files before check reads them.
        ASSERT_TRUE(dbUseArea(true, "DBFCDX", file, "T", false));
        for (int i = 1; i <= 2; ++i) {
            ASSERT_TRUE(dbAppend());
            FieldPut(1, "C" + std::to_string(i));
            FieldPut(3, "memo " + std::to_string(i));
        }
        ordCreate("CODE", "code");
        dbCloseAll();
    }

    void check(const Damage& d) {
        SCOPED_TRACE(d.what);
        const auto target = dir / d.file;
        std::string bytes = readBytes(target);
        d.change(bytes);
        writeBytes(target, bytes);
        // The snapshots are taken after the damage, so the comparisons at the end show the engine
        // wrote nothing into any of the three files.
        const std::string dbf = readBytes(dir / "t.dbf"), fpt = readBytes(dir / "t.fpt"),
                          cdx = readBytes(dir / "t.cdx");
        const ErrorRecord e = dyx::test::engineErrorOf([&] {
            // An ASSERT inside the lambda only leaves the lambda; a failed open that raises
            // nothing then also fails as "no error raised".
            ASSERT_TRUE(dbUseArea(true, "DBFCDX", (dir / "t.dbf").string(), "T", true));
            if (d.use)
                d.use();
        });
        EXPECT_EQ(e.subsystem, "DBFCDX");
        EXPECT_EQ(e.fileName, (dir / (d.named ? d.named : d.file)).string()) << e.description;
        EXPECT_FALSE(e.operation.empty());
        EXPECT_FALSE(e.description.empty());
        // Areas are closed before the files are read again, so nothing still held open can change
        // them afterwards.
        dbCloseAll();
        EXPECT_EQ(readBytes(dir / "t.dbf"), dbf);
        EXPECT_EQ(readBytes(dir / "t.fpt"), fpt);
        EXPECT_EQ(readBytes(dir / "t.cdx"), cdx);
    }
};

TEST_F(DamagedFiles, damagedTablesAreRefusedWithAClearError) {
    const Damage cases[] = {
        {"truncated header", "t.dbf", [](std::string& b) { b.resize(20); }, nullptr},
        {"header longer than the file", "t.dbf", [](std::string& b) { putLe16(bytes(b.data()) + 8, 60000); },
         nullptr},
        {"header too short for a field", "t.dbf", [](std::string& b) { putLe16(bytes(b.data()) + 8, 40); },
         nullptr},
        {"record length that does not add up", "t.dbf",
         [](std::string& b) { putLe16(bytes(b.data()) + 10, 25); }, nullptr},
        {"record count larger than the file", "t.dbf", [](std::string& b) { putLe32At(b, 4, 1000000); },
         nullptr},
        {"record count near 2^32", "t.dbf", [](std::string& b) { putLe32At(b, 4, 0xFFFFFFFF); }, nullptr},
        {"dBASE 7 header", "t.dbf", [](std::string& b) { b[0] = '\x8C'; }, nullptr},
        {"field of width 0", "t.dbf", [](std::string& b) { b[32 + 16] = 0; }, nullptr},
        {"unknown field type", "t.dbf", [](std::string& b) { b[32 + 11] = 'X'; }, nullptr},
        {"two fields of one name", "t.dbf",
         [](std::string& b) {
             // Renames the second field, whose descriptor starts at 64, to CODE and ends the name
             // with a NUL.
             b.replace(64, 4, "CODE");
             b[68] = 0;
         },
         nullptr},
    };
    for (const auto& d : cases) {
        makeTable();
        check(d);
        // The folder is emptied and recreated so each case builds its table from nothing.
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
    }
}

TEST_F(DamagedFiles, damagedMemosAreReportedWhenRead) {
    // Memos are read only when fetched, so the damage shows up on FieldGet of record 1's memo.
    auto readNote = [] {
        dbGoto(1);
        FieldGet(3);
    };
    const Damage cases[] = {
        {"memo block past the next free block", "t.fpt", [](std::string& b) { putBe32At(b, 0, 8); },
         readNote},
        {"memo block type 7", "t.fpt", [](std::string& b) { putBe32At(b, 8 * 64, 7); }, readNote},
        {"memo length past the end of the file", "t.fpt",
         [](std::string& b) { putBe32At(b, 8 * 64 + 4, 1u << 30); }, readNote},
        {"block size 0", "t.fpt", [](std::string& b) { b[6] = b[7] = 0; }, nullptr},
        {"truncated memo header", "t.fpt", [](std::string& b) { b.resize(5); }, nullptr},
        {"memo pointer inside the header", "t.dbf",
         [](std::string& b) { b.replace(129 + 9, 10, "         3"); }, readNote, "t.fpt"},
        {"memo pointer that is no number", "t.dbf",
         [](std::string& b) { b.replace(129 + 9, 10, "   12x4567"); }, readNote},
    };
    for (const auto& d : cases) {
        makeTable();
        check(d);
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
    }
}

TEST_F(DamagedFiles, damagedIndexesStopWalksAndWrites) {
    // A full walk of the tag reads every page on its path.
    auto walk = [] {
        ordSetFocus("CODE");
        for (dbGoTop(); !Eof(); dbSkip()) {
        }
    };
    auto append = [] { dbAppend(); };
    const Damage cases[] = {
        {"truncated index", "t.cdx", [](std::string& b) { b.resize(1000); }, nullptr},
        {"root page pointer outside the file", "t.cdx",
         [](std::string& b) { putLe32At(b, 1536, 0x7FFFFE00); }, walk},
        {"root page pointer off the page grid", "t.cdx", [](std::string& b) { putLe32At(b, 1536, 2561); },
         walk},
        {"tag header outside the file", "t.cdx",
         [](std::string& b) {
             // The directory leaf's one entry: 3-byte packed entry whose record part is the offset.
             b[1024 + 24] = 0;
             // The directory entry is changed so that its record part, the tag header offset,
             // points outside the file.
             b[1024 + 25] = static_cast<char>(0x70);
         },
         nullptr},
        {"key length 0", "t.cdx", [](std::string& b) { putLe16(bytes(b.data()) + 1536 + 12, 0); }, nullptr},
        {"key length beyond 240", "t.cdx", [](std::string& b) { putLe16(bytes(b.data()) + 1536 + 12, 241); },
         nullptr},
        {"more keys than a page holds", "t.cdx",
         [](std::string& b) { putLe16(bytes(b.data()) + 2560 + 2, 600); }, walk},
        // The leaf packs one byte per key: 2 record bits, 3 dup bits, 3 trail bits.
        {"key longer than the tag's key length", "t.cdx",
         [](std::string& b) {
             // Low bits hold record 1, and the top three hold a trail of 7 against a key length of
             // 4.
             b[2560 + 24] = static_cast<char>(1 | (7 << 5)); /* 7 trailing blanks of 4 */
         },
         walk},
        {"mask that disagrees with its bit count", "t.cdx", [](std::string& b) { b[2560 + 20] = 8; }, walk},
        {"damaged leaf on the path of an append", "t.cdx", [](std::string& b) { b[2560 + 23] = 0; }, append},
        {"leaf that points at itself", "t.cdx",
         [](std::string& b) {
             // Both neighbour pointers, at 4 and 8, are set to the page's own offset, so a walk
             // that trusted them would never end.
             putLe16(bytes(b.data()) + 2560, 2); // no longer the root: a leaf in a chain
             putLe32At(b, 2560 + 8, 2560);
             putLe32At(b, 2560 + 4, 2560);
         },
         walk},
        {"index entry for a record that does not exist", "t.cdx",
         [](std::string& b) {
             // Record 3, with trail 2, in a table that has only two records.
             b[2560 + 24] = static_cast<char>(3 | (2 << 5)); /* record 3 of 2 */
         },
         walk},
    };
    for (const auto& d : cases) {
        makeTable();
        check(d);
        std::filesystem::remove_all(dir.path());
        std::filesystem::create_directories(dir.path());
    }
}

TEST_F(DamagedFiles, nullableFieldsWithoutTheirNullFlagsAreDamage) {
    DYX_NEED_FIXTURES();
    const auto table = dyx::test::copyFixture("table1", dir.path());
    std::string b = readBytes(table);
    // The ninth descriptor starts at 32+8*32, and its type byte is 11 bytes in.
    ASSERT_EQ(b[32 + 8 * 32 + 11], '0'); // the ninth column is _NullFlags
    b[32 + 8 * 32 + 11] = 'C';
    writeBytes(table, b);
    const ErrorRecord e =
        dyx::test::engineErrorOf([&] { dbUseArea(true, "DBFCDX", table.string(), "T", true); });
    // The engine must report this as corruption, not some other error code.
    EXPECT_EQ(e.genCode, gencode::kCorruption);
    EXPECT_EQ(e.fileName, table.string());
}

TEST_F(DamagedFiles, deepTreesWithBadChildrenOrLoopsAreReported) {
    DYX_NEED_FIXTURES();
    // fstok.cdx: tag DETALLE has its header at 1536 and an interior root at 2560 (key 75).
    struct Case {
        const char* what;
        std::function<void(std::string&)> change;
    };
    const Case cases[] = {
        {"child pointer outside the file",
         [](std::string& b) { putBe32At(b, 2560 + 12 + 75 + 4, 0x7FFFFE00); }},
        {"child pointer to the header", [](std::string& b) { putBe32At(b, 2560 + 12 + 75 + 4, 0); }},
        {"child pointer to its own node", [](std::string& b) { putBe32At(b, 2560 + 12 + 75 + 4, 2560); }},
        {"interior keys out of order", [](std::string& b) { b[2560 + 12] = '\xFF'; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case copies the fixture again, overwriting the previous case's damaged index.
        const auto table = dyx::test::copyFixture("fstok", dir.path());
        std::string cdx = readBytes(dir / "fstok.cdx");
        c.change(cdx);
        writeBytes(dir / "fstok.cdx", cdx);
        const ErrorRecord e = dyx::test::engineErrorOf([&] {
            ASSERT_TRUE(dbUseArea(true, "DBFCDX", table.string(), "F", true));
            ordSetFocus("DETALLE");
            for (dbGoTop(); !Eof(); dbSkip()) {
            }
        });
        EXPECT_EQ(e.subsystem, "DBFCDX");
        EXPECT_EQ(e.fileName, (dir / "fstok.cdx").string()) << e.description;
        dbCloseAll();
    }
}

} // namespace
