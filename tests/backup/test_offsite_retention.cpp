#include "backup/offsite_retention.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>

using namespace dyx;
using Names = std::vector<std::string>;

namespace {

// Daily copies named after every day from `first` to `last`, both included.
Names dailyCopies(std::chrono::sys_days first, std::chrono::sys_days last) {
    Names names;
    for (auto d = first; d <= last; d += std::chrono::days{1}) {
        const std::chrono::year_month_day ymd{d};
        char name[16];
        std::snprintf(name, sizeof name, "%04d%02u%02u.ZIP", static_cast<int>(ymd.year()),
                      static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
        names.push_back(name);
    }
    return names;
}

using namespace std::chrono;

} // namespace

TEST(OffsiteRetention, TwoYearsOfDailyCopiesKeepExactlyTheCalendarsSet) {
    const Names copies = dailyCopies(sys_days{2025y / January / 1}, sys_days{2026y / December / 13});
    // 13 December 2026 is a Sunday: the newest of each ISO week is its Sunday.
    Names expected{// the last 7 days
                   "20261213.ZIP", "20261212.ZIP", "20261211.ZIP", "20261210.ZIP", "20261209.ZIP",
                   "20261208.ZIP", "20261207.ZIP",
                   // the last 5 weeks: their Sundays (13 December is kept already)
                   "20261206.ZIP", "20261129.ZIP", "20261122.ZIP", "20261115.ZIP",
                   // the last 12 months: their last days (December's is today's)
                   "20261130.ZIP", "20261031.ZIP", "20260930.ZIP", "20260831.ZIP", "20260731.ZIP",
                   "20260630.ZIP", "20260531.ZIP", "20260430.ZIP", "20260331.ZIP", "20260228.ZIP",
                   "20260131.ZIP",
                   // the last 3 years holding a copy: 2026's is kept already, 2025's is its last day
                   "20251231.ZIP"};
    std::sort(expected.rbegin(), expected.rend()); // newest first, as kept
    EXPECT_EQ(copiesKept(copies, KeepRule{}), expected);

    const PrunePlan plan = planPrune(copies, KeepRule{}, 0, /*force=*/true);
    EXPECT_EQ(plan.keep, expected);
    EXPECT_EQ(plan.drop.size(), copies.size() - expected.size());
    EXPECT_EQ(plan.drop.front(), "20250101.ZIP"); // oldest first
}

TEST(OffsiteRetention, PeriodsWithoutACopyDoNotCostAnOlderCopyItsPlace) {
    // Copies on the Fridays of five weeks, then three weeks without any (the server was
    // down), then one more: the weekly rule of 5 still reaches back to the old Fridays.
    const Names copies{"20261023.ZIP", "20261030.ZIP", "20261106.ZIP",
                       "20261113.ZIP", "20261120.ZIP", "20261211.ZIP"};
    const KeepRule weeklyOnly{0, 5, 0, 0};
    EXPECT_EQ(copiesKept(copies, weeklyOnly),
              (Names{"20261211.ZIP", "20261120.ZIP", "20261113.ZIP", "20261106.ZIP", "20261030.ZIP"}));
    // Weeks are ISO weeks: Sunday 3 January 2027 belongs to 2026's week 53, with the
    // Thursday before it.
    EXPECT_EQ(copiesKept({"20261231.ZIP", "20270103.ZIP"}, weeklyOnly), (Names{"20270103.ZIP"}));
}

TEST(OffsiteRetention, APruneNeverWipesTheFolder) {
    const Names copies = dailyCopies(sys_days{2026y / November / 1}, sys_days{2026y / December / 13});
    struct Case {
        const char* what;
        Names listing;
        std::size_t keptLastTime;
        bool force;
        bool refused;
    };
    const Case cases[] = {
        {"an empty listing", {}, 10, false, true},
        {"an empty listing, even forced", {}, 10, true, true},
        {"a listing of other files only", {"rclone.tmp", "LEIAME.TXT"}, 0, true, true},
        {"fewer copies than kept last time", Names(copies.end() - 5, copies.end()), 10, false, true},
        {"more than half of the listing to go", copies, 0, false, true},
        {"more than half, forced", copies, 0, true, false},
        {"a normal day: one copy to go", Names(copies.end() - 13, copies.end()), 12, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const PrunePlan plan = planPrune(c.listing, KeepRule{}, c.keptLastTime, c.force);
        EXPECT_EQ(!plan.refusal.empty(), c.refused) << plan.refusal;
        if (c.refused)
            EXPECT_TRUE(plan.drop.empty());
        else
            EXPECT_FALSE(plan.drop.empty());
    }
}

TEST(OffsiteRetention, TheNewestCopyStaysWhateverTheRule) {
    const PrunePlan plan = planPrune({"20261211.ZIP", "20261213.ZIP", "20261212.ZIP", "NOTES.TXT"},
                                     KeepRule{0, 0, 0, 0}, 0, true);
    EXPECT_EQ(plan.keep, (Names{"20261213.ZIP"}));
    EXPECT_EQ(plan.drop, (Names{"20261211.ZIP", "20261212.ZIP"}));
}
