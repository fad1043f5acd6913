#include "support/run_clock.h"

#include <cmath>
#include <cstdio>

namespace dyx {

namespace {
os::LocalTime loadInstant() {
    os::SystemClock c;
    return c.localNow();
}
os::LocalTime startInstant = loadInstant();
} // namespace

void markProgramStart() {
    startInstant = os::clock().localNow();
}
os::LocalTime programStart() {
    return startInstant;
}

double SECSFROMSTART(const os::LocalTime& start, const os::LocalTime& now) {
    const auto days = now.date.days() - start.date.days();
    if (days < 0)
        return 0;
    if (days == 0)
        return now.secondsOfDay - start.secondsOfDay;
    return (86400 - start.secondsOfDay) + static_cast<double>(days - 1) * 86400 + now.secondsOfDay;
}

std::string elapsedText(double n) {
    const long long hours = static_cast<long long>(std::floor(n / 3600));
    const long long minutes = static_cast<long long>(std::floor((n - hours * 3600.0) / 60));
    const long long seconds = static_cast<long long>(std::floor(n - hours * 3600.0 - minutes * 60.0));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%lldh:%02lldm:%02llds", hours, minutes, seconds);
    return buf;
}

std::string TIMEFROMSTART() {
    return elapsedText(SECSFROMSTART(startInstant, os::clock().localNow()));
}

} // namespace dyx
