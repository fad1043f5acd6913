/*
 * Checks that os::twoDigits pads a single digit with a leading zero and leaves longer numbers as
 * written.
 */
#include "os/date.h"

#include <gtest/gtest.h>

using namespace dyx;

TEST(Date, TwoDigitsPadsDaysMonthsAndTimesWithAZero) {
    const struct {
        int n;
        const char* text;
    } cases[] = {{0, "00"}, {7, "07"}, {9, "09"}, {10, "10"}, {59, "59"}, {99, "99"}, {2026, "2026"}};
    for (const auto& c : cases)
        EXPECT_EQ(os::twoDigits(c.n), c.text) << c.n;
}
