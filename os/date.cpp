/*
 * Implements Date over std::chrono's civil calendar. The constructor accepts only a real day and
 * turns it into a count of days since 1970-01-01, and each reader converts back through ymd(). An
 * empty date reports 0 for its parts and blanks or "" in its text forms.
 */
#include "os/date.h"

#include <cstdio>

namespace dyx::os {

using namespace std::chrono;

Date::Date(int y, int m, int d) {
    const year_month_day ymd{std::chrono::year(y), std::chrono::month(static_cast<unsigned>(m)),
                             std::chrono::day(static_cast<unsigned>(d))};
    // An impossible date such as 2023-02-30 fails ok() and leaves the Date empty rather than
    // rolling over into March.
    if (ymd.ok()) {
        days_ = sys_days(ymd).time_since_epoch().count();
        valid_ = true;
    }
}

year_month_day Date::ymd() const {
    return year_month_day(sys_days(std::chrono::days(days_)));
}

int Date::year() const {
    return valid_ ? static_cast<int>(ymd().year()) : 0;
}
int Date::month() const {
    return valid_ ? static_cast<int>(static_cast<unsigned>(ymd().month())) : 0;
}
int Date::day() const {
    return valid_ ? static_cast<int>(static_cast<unsigned>(ymd().day())) : 0;
}

std::string Date::toDisplay() const {
    if (!valid_)
        return "  /  /    ";
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", day(), month(), year());
    return buf;
}

std::string Date::toDtos() const {
    if (!valid_)
        return "        ";
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", year(), month(), day());
    return buf;
}

std::string Date::toIso() const {
    if (!valid_)
        return "";
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year(), month(), day());
    return buf;
}

Date Date::fromDtos(const std::string& text) {
    if (text.size() != 8)
        return {};
    int y = 0, m = 0, d = 0;
    // Only eight digits pass, so stoi below cannot throw; "2024 1 5" gives the empty date, and
    // "20240231" passes this check but is refused by the constructor.
    for (size_t i = 0; i < 8; ++i)
        if (text[i] < '0' || text[i] > '9')
            return {};
    y = std::stoi(text.substr(0, 4));
    m = std::stoi(text.substr(4, 2));
    d = std::stoi(text.substr(6, 2));
    return Date(y, m, d);
}

std::string twoDigits(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

} // namespace dyx::os
