/*
 * Chooses which dated off-site copies a calendar rule keeps, and plans a prune from one listing of
 * the remote folder. Names are parsed into calendar days and sorted newest first. Then each period
 * length (day, ISO week, month, year) keeps the newest copy of its most recent periods that hold a
 * copy, up to the rule's count for that length, and all four add to one shared set. planPrune
 * builds on that set: it always keeps the newest copy and drops every other dated name that was
 * not kept. Unless forced, it refuses to drop anything when the listing has shrunk since the last
 * prune or when more than half of it would go.
 */
#include "backup/offsite_retention.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>

namespace dyx {

namespace {

using namespace std::chrono;

// The day a dated copy's name stands for; nothing for any other name.
std::optional<year_month_day> dayOf(const std::string& name) {
    // Only names of exactly twelve characters qualify: eight digits, then ".ZIP" in upper case. A
    // lower-case ".zip", a missing digit or an extra character gives nothing.
    if (name.size() != 12 || name.compare(8, 4, ".ZIP") != 0 ||
        !std::all_of(name.begin(), name.begin() + 8, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int y = std::atoi(name.substr(0, 4).c_str());
    const unsigned m = static_cast<unsigned>(std::atoi(name.substr(4, 2).c_str()));
    const unsigned d = static_cast<unsigned>(std::atoi(name.substr(6, 2).c_str()));
    const year_month_day day{year{y}, month{m}, std::chrono::day{d}};
    // Digits that form no real day, such as month 13 or day 31 of a 30-day month, are rejected
    // here.
    if (!day.ok())
        return std::nullopt;
    return day;
}

// The ISO week a day lies in, as year * 100 + week: weeks begin on Monday, and week 1
// holds the year's first Thursday.
int isoWeek(const year_month_day& ymd) {
    const sys_days day{ymd};
    const weekday wd{day};
    // iso_encoding gives Monday 1 through Sunday 7, so fromMonday runs from 0 to 6.
    const int fromMonday = static_cast<int>(wd.iso_encoding()) - 1;
    // The Thursday of the same Monday-based week decides which year the week belongs to. For a
    // Sunday (fromMonday 6), this is day - 6 + 3, which is three days back.
    const sys_days thursday = day - days{fromMonday} + days{3};
    const year_month_day t{thursday};
    const sys_days firstOfYear{t.year() / January / 1};
    // Counts whole weeks from January 1 of the Thursday's year: a Thursday falling on the 1st to
    // 7th is week 1, and one on the 8th to 14th is week 2.
    const int week = static_cast<int>((thursday - firstOfYear).count()) / 7 + 1;
    // Multiplying the year by 100 keeps week 1 of one year apart from week 1 of the next, and the
    // keys order like time.
    return static_cast<int>(t.year()) * 100 + week;
}

// The period a day falls in, for each length of the rule.
int dayKey(const year_month_day& d) {
    // For example, month 3 and day 5 add 305 to year * 10000, so each day gets its own key.
    return static_cast<int>(d.year()) * 10000 + static_cast<int>(static_cast<unsigned>(d.month())) * 100 +
           static_cast<int>(static_cast<unsigned>(d.day()));
}
int monthKey(const year_month_day& d) {
    return static_cast<int>(d.year()) * 100 + static_cast<int>(static_cast<unsigned>(d.month()));
}
int yearKey(const year_month_day& d) {
    return static_cast<int>(d.year());
}

} // namespace

std::vector<std::string> copiesKept(const std::vector<std::string>& copies, const KeepRule& rule) {
    std::vector<std::pair<year_month_day, std::string>> dated;
    for (const auto& name : copies)
        if (const auto day = dayOf(name))
            dated.emplace_back(*day, name);
    // Comparing the names works in place of comparing days because the fixed YYYYMMDD text sorts
    // like time; the descending order puts the newest first.
    std::sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) { return a.second > b.second; });

    std::set<std::string> kept;
    // Newest first: the first copy met in a period is that period's newest.
    const auto keepPerPeriod = [&](int count, int (*key)(const year_month_day&)) {
        std::set<int> periods;
        for (const auto& [day, name] : dated) {
            // Stops once `count` distinct periods have been met. A count of 0 or less keeps
            // nothing for that length.
            if (static_cast<int>(periods.size()) >= count)
                break;
            // Only the first name met in a new period is kept; older names in the same period are
            // skipped. Only periods that hold a copy are ever counted.
            if (periods.insert(key(day)).second)
                kept.insert(name);
        }
    };
    // All four passes fill the same set, so a copy kept by several lengths appears once.
    keepPerPeriod(rule.daily, dayKey);
    keepPerPeriod(rule.weekly, isoWeek);
    keepPerPeriod(rule.monthly, monthKey);
    keepPerPeriod(rule.yearly, yearKey);
    // The set holds the names in ascending order; reading it backwards gives newest first.
    return {kept.rbegin(), kept.rend()};
}

PrunePlan planPrune(const std::vector<std::string>& listing, const KeepRule& rule, std::size_t keptLastTime,
                    bool force) {
    PrunePlan plan;
    std::vector<std::string> dated;
    for (const auto& name : listing)
        if (dayOf(name))
            dated.push_back(name);
    // The ascending sort makes back() the newest copy and leaves drop in oldest-first order.
    std::sort(dated.begin(), dated.end());
    if (dated.empty()) {
        plan.refusal = "a listagem das copias fora do escritório veio vazia; nada foi apagado";
        return plan;
    }
    plan.keep = copiesKept(dated, rule);
    // The newest copy stays whatever the rule says.
    if (std::find(plan.keep.begin(), plan.keep.end(), dated.back()) == plan.keep.end())
        plan.keep.insert(plan.keep.begin(), dated.back());
    for (const auto& name : dated)
        if (std::find(plan.keep.begin(), plan.keep.end(), name) == plan.keep.end())
            plan.drop.push_back(name);
    // Forcing skips both checks below; an empty listing has already been refused above.
    if (force)
        return plan;
    // A listing with fewer dated copies than the last prune left is refused. With keptLastTime 0,
    // this check never fires.
    if (dated.size() < keptLastTime)
        plan.refusal = "a listagem tem " + std::to_string(dated.size()) + " copias, menos do que as " +
                       std::to_string(keptLastTime) +
                       " que ficaram da última vez; nada foi apagado (use --force)";
    else if (plan.drop.size() * 2 > dated.size())
        plan.refusal = "iam ser apagadas " + std::to_string(plan.drop.size()) + " de " +
                       std::to_string(dated.size()) +
                       " copias, mais de metade; nada foi apagado (use --force)";
    // On a refusal, drop is cleared while keep stays filled. For example, with 10 dated copies and
    // 6 to drop, 12 > 10 refuses the plan and nothing is dropped.
    if (!plan.refusal.empty())
        plan.drop.clear();
    return plan;
}

} // namespace dyx
