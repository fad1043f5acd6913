// The inspection tool as support uses it: header, fields and tags; a tag's order; the
// records; and a damaged file named in a clear message with exit status 1.
#include "tests/common/run_program.h"
#include "tests/tables/table_test_util.h"

using dyx::test::fixtureDir;
using dyx::test::runProgram;

namespace {

// Each expected line is searched as a substring anywhere in the standard output, so the order of
// the output lines is not checked.
TEST(Dyxdbf, infoShowsHeaderFieldsAndTags) {
    DYX_NEED_FIXTURES();
    const auto r = runProgram(DYX_DYXDBF, {"info", (fixtureDir() / "rooms.dbf").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* line :
         {"Version: 0x03", "Records: 42", "Header length: 97", "ROOMNAME   C  10  0", "Tags: 5", "3 AUDIO",
          "for: TRIM(UPPER(facility))==\"AUDIO\"", "keys: 13", "keys: 42"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
}

TEST(Dyxdbf, orderListsRecordNumbersInTagOrder) {
    DYX_NEED_FIXTURES();
    const auto r = runProgram(DYX_DYXDBF, {"order", (fixtureDir() / "fstok.dbf").string(), "DETALLE"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The 18 characters are the first five record numbers, one per line: 2+4+4+4+4. The output has
    // 1448 lines, one record number each.
    EXPECT_EQ(r.out.substr(0, 18), "1\n579\n580\n743\n744\n");
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1448);
    // An unknown tag ends with status 1, and the tag's name is printed on standard error.
    const auto missing = runProgram(DYX_DYXDBF, {"order", (fixtureDir() / "fstok.dbf").string(), "NOSUCH"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("NOSUCH"), std::string::npos);
}

TEST(Dyxdbf, dumpPrintsDeletedMarksFieldsAndMemos) {
    DYX_NEED_FIXTURES();
    const auto r = runProgram(DYX_DYXDBF, {"dump", (fixtureDir() / "vfptypes.dbf").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("1   | PRODUCTID=1 | PRODNAME=TEST PRODUCT"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("PRICE=12.3456"), std::string::npos);
    EXPECT_NE(r.out.find("DESC=PRODUCT DESCRIPTION"), std::string::npos);
    EXPECT_NE(r.out.find("VAR_NIL=.NULL."), std::string::npos);
    // Record 3 is printed with a "*" before its first "|"; a live record has blanks there, as in
    // "1   |".
    EXPECT_NE(r.out.find("\n3 * |"), std::string::npos);
}

TEST(Dyxdbf, aDamagedFileGivesStatusOneAndNamesIt) {
    DYX_NEED_FIXTURES();
    dyx::test::ScratchDir dir;
    const auto table = dyx::test::copyFixture("people", dir.path());
    std::string b = dyx::test::readBytes(table);
    // Byte 4 is the low byte of the little-endian record count, so the count becomes at least 127.
    b[4] = '\x7F'; // a record count far beyond the file
    dyx::test::writeBytes(table, b);
    const auto r = runProgram(DYX_DYXDBF, {"dump", table.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("DBFCDX"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(table.string()), std::string::npos) << r.err;
    // No file argument gives status 2, while a file that does not exist gives status 1.
    EXPECT_EQ(runProgram(DYX_DYXDBF, {"info"}).status, 2);
    EXPECT_EQ(runProgram(DYX_DYXDBF, {"info", (dir.path() / "none.dbf").string()}).status, 1);
}

} // namespace
