#include "support/text.h"

#include "support/shared_settings.h"

#include <charconv>
#include <cstdio>

namespace dyx {

namespace {

// Dates order by day, but the empty date (which keeps day 0) must come before all of them.
int compareDates(const os::Date& a, const os::Date& b) {
    if (a.empty() || b.empty())
        return static_cast<int>(!a.empty()) - static_cast<int>(!b.empty());
    return a.days() < b.days() ? -1 : a.days() > b.days() ? 1 : 0;
}

} // namespace

std::string ATRIM(const Value& v) {
    if (v.isNumber()) {
        // The shortest text that reads back as the same number: the decimals it carries,
        // no more (12.5, not 12.500000), and never an exponent.
        const double n = v.number() == 0 ? 0.0 : v.number(); // no "-0"
        char buf[400];
        const auto r = std::to_chars(buf, buf + sizeof buf, n, std::chars_format::fixed);
        return std::string(buf, r.ptr);
    }
    if (v.isText()) {
        const std::string& t = v.text();
        const auto first = t.find_first_not_of(' ');
        if (first == std::string::npos)
            return {};
        return t.substr(first, t.find_last_not_of(' ') - first + 1);
    }
    if (v.isLogical())
        return v.logical() ? "S" : "N";
    return {};
}

Value LIBRA(const Value& v) {
    if (!v.isText())
        return v;
    std::string t = v.text();
    if (const auto at = t.find('&'); at != std::string::npos)
        t.insert(at, 1, '&');
    return t;
}

bool ENTRE(double value, double low, double high) {
    return low <= value && value <= high;
}

bool ENTRE(std::string_view value, std::string_view low, std::string_view high) {
    return low <= value && value <= high;
}

bool ENTRE(const os::Date& value, const os::Date& low, const os::Date& high) {
    return compareDates(low, value) <= 0 && compareDates(value, high) <= 0;
}

Value IFXP(const Value& xp, const Value& other) {
    return shared().lXP ? xp : other;
}
double IFXP(double xp, double other) {
    return shared().lXP ? xp : other;
}

std::string AAAAMMDD(const os::Date& d) {
    if (d.empty())
        return "    /  /  ";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d/%02d/%02d", d.year(), d.month(), d.day());
    return buf;
}

} // namespace dyx
