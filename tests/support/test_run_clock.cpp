/*
 * Tests that seconds since the program started are shown as hours, minutes and seconds. The hours
 * are not capped at 24 and a fraction of a second is dropped. A clock set back before the start
 * shows zero. The second test builds the fake clock before markProgramStart, so TIMEFROMSTART
 * reads its time.
 */
#include "support/run_clock.h"
#include "tests/common/fake_clock.h"

#include <gtest/gtest.h>

using namespace dyx;

TEST(RunClock, ElapsedTimeAcrossDaysAndAClockSetBack) {
    const os::LocalTime start{os::Date(2026, 12, 13), 9 * 3600.0};
    struct Case {
        os::LocalTime now;
        const char* text;
    };
    const Case cases[] = {
        {{os::Date(2026, 12, 13), 9 * 3600.0 + 307.5}, "0h:05m:07s"},
        {{os::Date(2026, 12, 14), 11 * 3600.0 + 3 * 60 + 9}, "26h:03m:09s"},
        {{os::Date(2026, 12, 12), 10 * 3600.0}, "0h:00m:00s"},
        {{os::Date(2027, 1, 23), 9 * 3600.0}, "984h:00m:00s"},
    };
    // 307.5 seconds shows as 05m:07s, so the half second is cut off and not rounded. Forty-one
    // days at the same hour shows as 984h.
    for (const auto& c : cases)
        EXPECT_EQ(elapsedText(SECSFROMSTART(start, c.now)), c.text);
    // The start is one second before midnight and the end is one second after it, which gives 2
    // seconds. The date change counts as a whole day.
    EXPECT_EQ(SECSFROMSTART({os::Date(2026, 12, 13), 86399}, {os::Date(2026, 12, 14), 1}), 2);
}

TEST(RunClock, TimeFromStartReadsTheProcessClock) {
    test::FakeClock clock({os::Date(2026, 12, 13), 86399});
    markProgramStart();
    // Moving the clock 2 seconds from 86399 crosses midnight into the next day.
    clock.advance(2);
    EXPECT_EQ(TIMEFROMSTART(), "0h:00m:02s");
    // Setting the local time before the start gives zero and never a negative time.
    clock.setLocal({os::Date(2026, 12, 1), 0});
    EXPECT_EQ(TIMEFROMSTART(), "0h:00m:00s");
}
