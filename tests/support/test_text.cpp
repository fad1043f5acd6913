/*
 * Tests the text helpers. ATRIM turns any kind of value into trimmed text, and LIBRA doubles the
 * first ampersand of a text. ENTRE is an inclusive range test for numbers, texts and dates. IFXP
 * picks a value by the shared lXP setting, and AAAAMMDD writes a date as year/month/day.
 */
#include "support/shared_settings.h"
#include "support/text.h"

#include <cmath>
#include <gtest/gtest.h>

namespace dyx {
namespace {

TEST(ATRIM, GivesEachKindOfValueAsTrimmedText) {
    const struct {
        Value in;
        std::string out;
    } cases[] = {
        {true, "S"},      {false, "N"},
        {" x ", "x"},     {"   ", ""},
        {"a  b", "a  b"}, {os::Date(2004, 3, 7), ""},
        {Value(), ""},    {Array{Value(1)}, ""},
        {12.5, "12.5"},   {3, "3"},
        {-0.25, "-0.25"}, {1e15, "1000000000000000"},
        {-0.0, "0"},      {0.1 + 0.2, "0.30000000000000004"}, // the decimals it really carries
    };
    // A logical value becomes "S" or "N". Dates, nil and arrays give empty text. Numbers are
    // written with no exponent and with every digit the double holds, so 1e15 has sixteen digits
    // and -0.0 loses its sign.
    for (const auto& c : cases)
        EXPECT_EQ(ATRIM(c.in), c.out);
}

TEST(LIBRA, DoublesOnlyTheFirstAmpersand) {
    EXPECT_EQ(LIBRA("Silva & Filhos").text(), "Silva && Filhos");
    // Only the first "&" is doubled; a later one stays single.
    EXPECT_EQ(LIBRA("A & B & C").text(), "A && B & C");
    EXPECT_EQ(LIBRA("&").text(), "&&");
    EXPECT_EQ(LIBRA("Lda.").text(), "Lda.");
    // A value that is not text comes back unchanged, and a nil stays nil.
    EXPECT_EQ(LIBRA(42).number(), 42);
    EXPECT_TRUE(LIBRA(Value()).isNil());
}

TEST(ENTRE, IncludesBothBounds) {
    EXPECT_TRUE(ENTRE(5, 5, 10));
    EXPECT_TRUE(ENTRE(10, 5, 10));
    EXPECT_FALSE(ENTRE(11, 5, 10));
    EXPECT_FALSE(ENTRE(4.999, 5, 10));
    EXPECT_FALSE(ENTRE(7, 10, 5)); // bounds the wrong way round hold nothing

    EXPECT_TRUE(ENTRE("b", "a", "c"));
    EXPECT_TRUE(ENTRE("a", "a", "c"));
    // Texts compare in full, so "cz" lies above the bound "c".
    EXPECT_FALSE(ENTRE("cz", "a", "c"));
    EXPECT_FALSE(ENTRE("a", "b", "c"));

    const os::Date d(2004, 3, 7);
    EXPECT_TRUE(ENTRE(d, d, os::Date(2004, 12, 31)));
    EXPECT_FALSE(ENTRE(d, os::Date(2004, 3, 8), os::Date(2004, 12, 31)));
    // The empty date comes before every date, those before 1970 included.
    EXPECT_TRUE(ENTRE(os::Date(1960, 1, 1), os::Date(), d));
    EXPECT_TRUE(ENTRE(os::Date(), os::Date(), d));
    EXPECT_FALSE(ENTRE(os::Date(), os::Date(1960, 1, 1), d));
}

TEST(IFXP, FollowsTheXpSetting) {
    // lXP lives in the shared settings and outlives this test, so its value is saved here and put
    // back at the end.
    const bool saved = shared().lXP;
    shared().lXP = true;
    EXPECT_EQ(IFXP(6), 6);
    EXPECT_EQ(IFXP("xp", "classic").text(), "xp");
    shared().lXP = false;
    // With the setting off, a single argument gives 0 and a second argument is used instead.
    EXPECT_EQ(IFXP(6), 0);
    EXPECT_EQ(IFXP(6, 2), 2);
    EXPECT_EQ(IFXP("xp", "classic").text(), "classic");
    // A Value argument follows the numeric form, so the text "xp" gives the number 0 when the
    // setting is off.
    EXPECT_EQ(IFXP(Value("xp")).number(), 0);
    shared().lXP = saved;
}

TEST(AAAAMMDD, WritesYearMonthDay) {
    EXPECT_EQ(AAAAMMDD(os::Date(2004, 3, 7)), "2004/03/07");
    EXPECT_EQ(AAAAMMDD(os::Date(1999, 12, 31)), "1999/12/31");
    // The year is zero-padded to four digits.
    EXPECT_EQ(AAAAMMDD(os::Date(812, 1, 2)), "0812/01/02");
    // The empty date keeps the slashes and puts spaces where the digits go.
    EXPECT_EQ(AAAAMMDD(os::Date()), "    /  /  ");
}

} // namespace
} // namespace dyx
