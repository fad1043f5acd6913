/*
 * Measures how long the program has run: a start instant kept once per process is compared by
 * TIMEFROMSTART with the current local time. The gap is counted in seconds across date changes and
 * shown as hours, minutes and seconds.
 */
#include "support/run_clock.h"

#include "os/process_state.h"

#include <cmath>
#include <cstdio>

namespace dyx {

namespace {
// The instant the program started: when the process state was first asked for it,
// until the start marks it.
struct ProgramStart {
    // This initializer runs when the process state first creates the part, on the system clock;
    // markProgramStart later replaces it with os::clock()'s time.
    os::LocalTime instant = os::SystemClock().localNow();
};
} // namespace

void markProgramStart() {
    os::processPart<ProgramStart>().instant = os::clock().localNow();
}
os::LocalTime programStart() {
    return os::processPart<ProgramStart>().instant;
}

double SECSFROMSTART(const os::LocalTime& start, const os::LocalTime& now) {
    const auto days = now.date.days() - start.date.days();
    if (days < 0)
        return 0;
    if (days == 0)
        return now.secondsOfDay - start.secondsOfDay;
    // Across dates: the rest of the start day, each whole day between, then today's seconds. A
    // start at 82800 (23:00) and a now at 3600 on the next day gives 3600 + 0 + 3600 = 7200.
    return (86400 - start.secondsOfDay) + static_cast<double>(days - 1) * 86400 + now.secondsOfDay;
}

std::string elapsedText(double n) {
    // 3725 seconds splits into 1 hour, 2 minutes and 5 seconds, giving "1h:02m:05s".
    const long long hours = static_cast<long long>(std::floor(n / 3600));
    const long long minutes = static_cast<long long>(std::floor((n - hours * 3600.0) / 60));
    const long long seconds = static_cast<long long>(std::floor(n - hours * 3600.0 - minutes * 60.0));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%lldh:%02lldm:%02llds", hours, minutes, seconds);
    return buf;
}

std::string TIMEFROMSTART() {
    return elapsedText(SECSFROMSTART(programStart(), os::clock().localNow()));
}

} // namespace dyx
