/*
 * Checks the fixed-width export records held by ExportRecords and the conversions that fill them.
 * exportText, exportNumber and exportScaled turn text and numbers into strings of an exact width.
 * refreshForCurrentFirm fills record 10 from the current row of the firm table and stores that
 * firm's code in the string the records were built with, which defaults to the process-wide
 * lastFirmSeen. A refresh whose code equals that string leaves every record as it is; a new code
 * clears records 00 to 30 and refills, and resetAll clears all five without touching the stored
 * code.
 */
#include "core/runtime_error.h"
#include "export/export_records.h"
#include "export/firm_table.h"
#include "tables/engine_settings.h"
#include "tables/rdd.h"
#include "tests/common/sandbox.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>

namespace dyx {
namespace {

using test::Sandbox;

// The sum of the widths and the number of fields of each record, and the width each
// field really holds after a reset.
template <class R> void checkLayout(const R& r, int fields, int totalWidth) {
    int total = 0, count = 0;
    // Each layout entry reaches a string member through a member pointer, and after construction
    // that member must already be exactly its declared width.
    for (const auto& f : R::layout()) {
        EXPECT_EQ((r.*f.member).size(), static_cast<std::size_t>(f.width)) << f.name;
        total += f.width;
        ++count;
    }
    EXPECT_EQ(count, fields);
    EXPECT_EQ(total, totalWidth);
}

TEST(ExportRecords, StartWithEveryFieldAtItsWidthAndInitialValue) {
    std::string last = "-1";
    ExportRecords rec(last);
    checkLayout(rec.r00, 7, 298);
    checkLayout(rec.r10, 23, 305);
    checkLayout(rec.r20, 13, 256);
    checkLayout(rec.r30, 6, 30);
    checkLayout(rec.r40, 25, 144);

    EXPECT_EQ(rec.r00.R00_CEMPR, "Quorbel, Lda." + std::string(47, ' '));
    EXPECT_EQ(rec.r00.R00_CAPP, "QuorDyx" + std::string(33, ' '));
    EXPECT_EQ(rec.r00.R00_CVER, "2.20" + std::string(16, ' '));
    EXPECT_EQ(rec.r00.R00_CNOME, std::string(100, ' '));
    EXPECT_EQ(rec.r10.R10_CCAPSOC, std::string(12, ' '));
    EXPECT_EQ(rec.r40.R40_CBENEFSS, std::string(11, ' '));

    // Names are unique and carry their record's number.
    std::set<std::string_view> names;
    // The lambda takes the layout by value and checks the first five characters, so each name must
    // carry both its record's number and the _C after it.
    auto collect = [&names](auto layout, std::string_view prefix) {
        for (const auto& f : layout) {
            EXPECT_EQ(f.name.substr(0, 5), prefix) << f.name;
            EXPECT_TRUE(names.insert(f.name).second) << f.name;
        }
    };
    collect(Record00::layout(), "R00_C");
    collect(Record10::layout(), "R10_C");
    collect(Record20::layout(), "R20_C");
    collect(Record30::layout(), "R30_C");
    collect(Record40::layout(), "R40_C");
}

// Text is padded on the right with blanks or cut from the right, so a 70-character value in 60
// columns keeps its first 60.
TEST(ExportConversions, TextIsCutOrPadded) {
    EXPECT_EQ(exportText("abc", 5), "abc  ");
    EXPECT_EQ(exportText(std::string(70, 'N'), 60), std::string(60, 'N'));
    EXPECT_EQ(exportText("", 3), "   ");
    EXPECT_EQ(exportText("  x", 4), "  x "); // leading blanks are part of the stored text
}

// Numbers round half away from zero (12.5 to 13, -12.5 to -13), and -0.4 prints as 0 with no sign.
// A value that doesn't fit after rounding fills the width with stars: 9999.5 rounds to 10000 and
// gives four stars.
TEST(ExportConversions, NumbersAreRightAlignedOrStars) {
    const struct {
        double n;
        int width;
        std::string out;
    } cases[] = {
        {1987, 4, "1987"}, {12, 5, "   12"},    {12.5, 5, "   13"},  {-12.5, 5, "  -13"},
        {-3, 4, "  -3"},   {-0.4, 4, "   0"},   {0, 4, "   0"},      {12345, 4, "****"},
        {-999, 3, "***"},  {9999.4, 4, "9999"}, {9999.5, 4, "****"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(exportNumber(c.n, c.width), c.out) << c.n;
}

// The value is multiplied by the factor and the fraction is dropped toward zero, so 99.95 times 10
// gives 999 and -12.35 gives -123. A product that falls a hair short of a whole unit only through
// binary rounding, such as 1.15 times 100, still gives 115.
TEST(ExportConversions, ScaledNumbersDropTheFraction) {
    const struct {
        double n, factor;
        int width;
        std::string out;
    } cases[] = {
        {12345.678, 100, 12, "     1234567"},
        {100, 10, 4, "1000"},
        {12.35, 10, 4, " 123"},
        {99.95, 10, 4, " 999"}, // not taken to the nearest: 1000
        {99.99, 10, 4, " 999"},
        {-12.35, 10, 4, "-123"},
        {1e10, 100, 12, "************"},
        {9999999999.99, 100, 12, "999999999999"},
        // Decimal fractions that binary numbers miss by a hair keep their last unit.
        {75000.01, 100, 12, "     7500001"},
        {1.15, 100, 12, "         115"},
        {0.29, 100, 12, "          29"},
        {4.35, 10, 4, "  43"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(exportScaled(c.n, c.factor, c.width), c.out) << c.n;
}

class ExportRefresh : public ::testing::Test {
protected:
    // The wide firm table is created fresh in the sandbox and opened as FIRMAS with DBFCDX. last
    // starts at "-1", which no firm code equals, so each test's first refresh fills.
    void SetUp() override {
        std::filesystem::create_directories(sandbox.work() / "Dbfs");
        dbCreate("Dbfs\\firm", firmTableFields(kWideFirmTable));
        ASSERT_TRUE(dbUseArea(true, "DBFCDX", "Dbfs\\firm", "FIRMAS", false));
    }
    void TearDown() override { dbCloseAll(); }

    // The firm table of the host program, in its OEM code page.
    void add(const FirmRecord& f) {
        ASSERT_TRUE(appendFirm(f));
        dbCommit();
    }

    Sandbox sandbox;
    std::string last = "-1";
};

const std::string kLongName = "Sociedade de Constru\x87\x94"
                              "es do Vale do Ave e Tamega, Lda. (Sede em Braga)";

TEST_F(ExportRefresh, FillsRecord10FromTheCurrentFirm) {
    // 70 bytes, so the 60-column name field has to cut it.
    ASSERT_EQ(kLongName.size(), 70u);
    // Fields in order: code, name, address, locality, phone, fax, year, people, capital, then the
    // three numbers for R10_CPRIVADO, R10_CESTRANG and R10_CPUBLIC. Capital is scaled by 100 into
    // 12 columns and the last three by 10 into 4, so 12345.678 gives 1234567 and 99.95 gives 999.
    add({"0001", kLongName, "Rua Jo\x84o de Deus, 12",
         "Guimar\x84"
         "es",
         "253 123 456", "253123457", 1987, 12, 12345.678, 99.95, 12.35, 100});
    dbGoTop();

    ExportRecords rec(last);
    rec.refreshForCurrentFirm();
    EXPECT_EQ(last, "0001");
    EXPECT_EQ(rec.r10.R10_CEMPRESA, kLongName.substr(0, 60)); // cut, and still in the OEM bytes
    EXPECT_EQ(rec.r10.R10_CMORADA, "Rua Jo\x84o de Deus, 12" + std::string(20, ' '));
    EXPECT_EQ(rec.r10.R10_CLOCAL, "Guimar\x84"
                                  "es" +
                                      std::string(11, ' '));
    // The phone field is 9 wide, so "253 123 456" loses its last two characters.
    EXPECT_EQ(rec.r10.R10_CTEL, "253 123 4");
    EXPECT_EQ(rec.r10.R10_CFAX, "253123457");
    EXPECT_EQ(rec.r10.R10_CANOCONS, "1987");
    EXPECT_EQ(rec.r10.R10_CNUMPESS, "   12");
    EXPECT_EQ(rec.r10.R10_CCAPSOC, "     1234567");
    EXPECT_EQ(rec.r10.R10_CPRIVADO, " 999");
    EXPECT_EQ(rec.r10.R10_CESTRANG, " 123");
    EXPECT_EQ(rec.r10.R10_CPUBLIC, "1000");
    // R10_CNFISCAL and R10_CVOLNEG are not taken from the firm table, so they stay blank.
    EXPECT_EQ(rec.r10.R10_CNFISCAL, std::string(9, ' '));
    EXPECT_EQ(rec.r10.R10_CVOLNEG, std::string(12, ' '));
}

TEST_F(ExportRefresh, RefillsOnlyWhenTheFirmChanges) {
    add({"0001", "Alfa", "", "", "", "", 1990, 3, 1e10, 0, 0, 0});
    add({"0002", "Beta", "", "", "", "", 2001, 7, 5000, 50, 50, 0});
    dbGoTop();

    ExportRecords rec(last);
    // The first page change refills even though the user never moved in the grid.
    rec.r10.R10_CNFISCAL = "123456789";
    rec.refreshForCurrentFirm();
    EXPECT_EQ(rec.r10.R10_CNFISCAL, std::string(9, ' '));
    // 1e10 scaled by 100 needs 13 digits, more than the 12 available, so the capital is all stars.
    EXPECT_EQ(rec.r10.R10_CCAPSOC, "************");

    // Same firm again: whatever the records hold stays.
    rec.r00.R00_CNOME = exportText("Contacto", 100);
    rec.r10.R10_CNFISCAL = "123456789";
    rec.r20.R20_CNUMEST = "0001";
    rec.r40.R40_CNOME = exportText("Trabalhador", 40);
    rec.refreshForCurrentFirm();
    EXPECT_EQ(rec.r10.R10_CNFISCAL, "123456789");
    EXPECT_EQ(rec.r20.R20_CNUMEST, "0001");

    // Another firm: records 00 to 30 afresh, record 40 untouched.
    dbSkip();
    rec.refreshForCurrentFirm();
    EXPECT_EQ(last, "0002");
    EXPECT_EQ(rec.r10.R10_CEMPRESA, exportText("Beta", 60));
    // 5000 scaled by 100 gives 500000.
    EXPECT_EQ(rec.r10.R10_CCAPSOC, "      500000");
    EXPECT_EQ(rec.r10.R10_CNFISCAL, std::string(9, ' '));
    EXPECT_EQ(rec.r00.R00_CNOME, std::string(100, ' '));
    EXPECT_EQ(rec.r20.R20_CNUMEST, "    ");
    EXPECT_EQ(rec.r40.R40_CNOME, exportText("Trabalhador", 40));

    // Reset all puts record 40 back but forgets no firm.
    rec.resetAll();
    EXPECT_EQ(rec.r40.R40_CNOME, std::string(40, ' '));
    EXPECT_EQ(rec.r10.R10_CEMPRESA, std::string(60, ' '));
    EXPECT_EQ(last, "0002");
    // The firm is still 0002, so this refresh refills nothing and the cleared record 10 stays
    // blank.
    rec.refreshForCurrentFirm();
    EXPECT_EQ(rec.r10.R10_CEMPRESA, std::string(60, ' '));
}

TEST_F(ExportRefresh, PastTheLastFirmFieldsReadBlankAndZero) {
    // An empty table: the first page change still fills.
    ExportRecords rec(last);
    rec.r10.R10_CANOCONS = "1999";
    rec.refreshForCurrentFirm();
    // Past the end of an empty table the code reads as four blanks. That differs from "-1", so it
    // still counts as a new firm, and the numbers read as zero.
    EXPECT_EQ(last, "    ");
    EXPECT_EQ(rec.r10.R10_CEMPRESA, std::string(60, ' '));
    EXPECT_EQ(rec.r10.R10_CTEL, std::string(9, ' '));
    EXPECT_EQ(rec.r10.R10_CANOCONS, "   0");
    EXPECT_EQ(rec.r10.R10_CNUMPESS, "    0");
    EXPECT_EQ(rec.r10.R10_CCAPSOC, "           0");
    EXPECT_EQ(rec.r10.R10_CPUBLIC, "   0");
}

TEST(ExportLastFirm, StartsAtMinusOneForTheProcess) {
    // The shared code starts at "-1" in a fresh process, and a default-built ExportRecords refers
    // to that very string.
    EXPECT_EQ(lastFirmSeen(), "-1");
    ExportRecords rec;
    EXPECT_EQ(&rec.lastFirm(), &lastFirmSeen());
}

} // namespace
} // namespace dyx
