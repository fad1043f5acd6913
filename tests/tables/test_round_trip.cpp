// Tables and memos this engine writes, read back by two independent readers
// (python3-dbf and python3-dbfread) with the same values; and a table one of them
// writes, read by us.
#include "tests/common/run_program.h"
#include "tests/tables/table_test_util.h"

#include <random>

using namespace dyx;
using namespace dyx::tables;

namespace {

using dyx::test::Expected;
using dyx::test::ExpectedTable;
using dyx::test::hexOf;
using dyx::test::writeExpected;

// Formats v with exactly `decimals` digits after the point, because the readers' values are
// compared as text. For example, numberText(1.5, 3) gives "1.500" and numberText(-12, 0) gives
// "-12".
std::string numberText(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

class RoundTrip : public dyx::test::TablesTest {};

TEST_F(RoundTrip, independentReadersReadWhatWeWrite) {
    // A fixed seed makes every run write the same 80 records, so a disagreement by the readers can
    // be reproduced.
    std::mt19937 rng(7);
    // pick(lo, hi) draws an int from the closed range [lo, hi], with both ends possible.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<ExpectedTable> tables;

    // FoxPro 2.x with memos: every memo written, some replaced by longer and shorter texts.
    {
        ExpectedTable t{"fox.dbf", {}, {}};
        const std::string file = (dir / t.file).string();
        dbCreate(file, {{"NAME", 'C', 12, 0},
                        {"QTY", 'N', 6, 0},
                        {"AMT", 'N', 10, 3},
                        {"DAY", 'D', 0, 0},
                        {"OK", 'L', 0, 0},
                        {"NOTE", 'M', 0, 0}});
        ASSERT_TRUE(dbUseArea(true, "DBFCDX", file, "FOX", true));
        for (std::uint32_t r = 1; r <= 60; ++r) {
            ASSERT_TRUE(dbAppend());
            // Every seventh name (r = 7, 14, ...) ends in non-ASCII bytes. Names are expected as
            // hex, so the readers must give back the raw bytes rather than decoded text.
            const std::string name = "n" + std::to_string(r) + (r % 7 ? "" : " a\x87\xA4"); // cp850 bytes
            // amt is drawn as an integer and divided by 1000, so it has exactly the three decimals
            // of AMT N(10,3). For example, 12345678 becomes 12345.678.
            const double qty = pick(-99999, 999999), amt = pick(-9999999, 99999999) / 1000.0;
            // Every fifth record gets an empty date, which is expected as an empty string rather
            // than a dtos text.
            const os::Date day = r % 5 ? os::Date(1950 + pick(0, 100), pick(1, 12), pick(1, 28)) : os::Date();
            const bool ok = r % 3 == 0;
            // Records whose number divides by 4 get an empty memo. The others get 1 to 700 copies
            // of one letter chosen by the record number.
            std::string note =
                r % 4 ? std::string(static_cast<std::size_t>(pick(1, 700)), static_cast<char>('a' + r % 26))
                      : std::string();
            FieldPut(1, name);
            FieldPut(2, qty);
            FieldPut(3, amt);
            FieldPut(4, day);
            FieldPut(5, ok);
            FieldPut(6, note);
            // Record 12 is both a multiple of 4 and of 6, so an empty memo is replaced there by a
            // non-empty one.
            if (r % 6 == 0) { // replaced: the record must point at the newest text
                note = "replaced " + std::string(static_cast<std::size_t>(pick(0, 900)), 'z');
                FieldPut(6, note);
            }
            // Every eleventh record is deleted; t.deleted tells the readers which records must
            // carry the deletion mark.
            if (r % 11 == 0) {
                dbDelete();
                t.deleted.push_back(r);
            }
            // Releases the lock that dbAppend leaves on the new record before the next append.
            dbUnlock();
            t.records.push_back({{"NAME", {'C', hexOf(name)}},
                                 {"QTY", {'N', numberText(qty, 0)}},
                                 {"AMT", {'N', numberText(amt, 3)}},
                                 {"DAY", {'D', day.empty() ? "" : day.toDtos()}},
                                 {"OK", {'L', ok ? "T" : "F"}},
                                 {"NOTE", {'M', hexOf(note)}}});
        }
        dbCloseAll();
        tables.push_back(std::move(t));
    }
    // Visual FoxPro types.
    {
        ExpectedTable t{"vfp.dbf", {}, {}};
        const std::string file = (dir / t.file).string();
        dbCreate(file, {{"ID", 'I', 0, 0},
                        {"PRICE", 'Y', 0, 0},
                        {"RATIO", 'B', 0, 3},
                        {"STAMP", 'T', 0, 0},
                        {"TXT", 'C', 8, 0},
                        {"NOTE", 'M', 0, 0}});
        // The last argument false opens the table exclusive, where the FoxPro table above was
        // opened shared.
        ASSERT_TRUE(dbUseArea(true, "DBFCDX", file, "VFP", false));
        for (std::uint32_t r = 1; r <= 20; ++r) {
            ASSERT_TRUE(dbAppend());
            // id stays within a 32-bit integer for the 'I' field. price has four decimals for 'Y'.
            // ratio, divided by 7, is rarely exact, so it is expected with 17 decimals.
            const double id = pick(-2000000000, 2000000000), price = pick(-9999999, 9999999) / 10000.0,
                         ratio = pick(-1000000, 1000000) / 7.0;
            char stamp[32];
            // The 14-digit YYYYMMDDhhmmss text is stored in the 'T' field and expected back
            // unchanged; days stop at 28 so every month is valid.
            std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d%02d", pick(1900, 2100), pick(1, 12),
                          pick(1, 28), pick(0, 23), pick(0, 59), pick(0, 59));
            const std::string txt = "t" + std::to_string(r),
                              note = std::string(static_cast<std::size_t>(r * 13), 'q');
            FieldPut(1, id);
            FieldPut(2, price);
            FieldPut(3, ratio);
            FieldPut(4, std::string(stamp));
            FieldPut(5, txt);
            FieldPut(6, note);
            t.records.push_back({{"ID", {'I', numberText(id, 0)}},
                                 {"PRICE", {'Y', numberText(price, 4)}},
                                 {"RATIO", {'B', numberText(ratio, 17)}},
                                 {"STAMP", {'T', stamp}},
                                 {"TXT", {'C', hexOf(txt)}},
                                 {"NOTE", {'M', hexOf(note)}}});
        }
        dbCloseAll();
        tables.push_back(std::move(t));
    }
    // The script's "check" verb reads expected.json and both tables; a non-zero exit fails the
    // test and shows its output.
    writeExpected(dir / "expected.json", tables);
    const auto result =
        dyx::test::runProgram("/usr/bin/python3", {DYX_ROUND_TRIP_SCRIPT, "check", dir.path().string()});
    EXPECT_EQ(result.status, 0) << result.out << result.err;
}

TEST_F(RoundTrip, weReadWhatAnIndependentWriterWrites) {
    const auto result =
        dyx::test::runProgram("/usr/bin/python3", {DYX_ROUND_TRIP_SCRIPT, "write", dir.path().string()});
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    // The script writes record 2 deleted; deleted records are not hidden for the reads below.
    engineSettings().deletedHidden = false;
    ASSERT_TRUE(dbUseArea(true, "DBFCDX", (dir / "py.dbf").string(), "PY", true));
    ASSERT_EQ(LastRec(), 3u);
    dbGoto(1);
    // C fields read back padded with spaces to their width of 10.
    EXPECT_EQ(FieldGet(1).text(), "abc       ");
    EXPECT_DOUBLE_EQ(FieldGet(2).number(), 5);
    EXPECT_DOUBLE_EQ(FieldGet(3).number(), 1.25);
    EXPECT_EQ(FieldGet(4).date(), os::Date(2024, 1, 2));
    EXPECT_TRUE(FieldGet(5).logical());
    EXPECT_EQ(FieldGet(6).text(), "hello memo");
    EXPECT_FALSE(Deleted());
    dbGoto(2);
    // Two bytes of text plus eight spaces fill the width of 10.
    EXPECT_EQ(FieldGet(1).text(), "x\x87        "); // cp850 c-cedilla, as bytes
    EXPECT_TRUE(FieldGet(4).date().empty());
    EXPECT_TRUE(Deleted());
    dbGoto(3);
    EXPECT_DOUBLE_EQ(FieldGet(3).number(), 99999.99);
    EXPECT_EQ(FieldGet(6).text(), std::string(300, 'm'));
}

} // namespace
