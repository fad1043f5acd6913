/*
 * A test clock that installs itself as the process clock for its lifetime; its times move only
 * through advance, which sleeping also calls.
 */
#include "tests/common/fake_clock.h"

#include <cmath>

namespace dyx::test {

FakeClock::FakeClock(os::LocalTime start) : local_(start), previous_(&os::clock()) {
    os::setClock(this);
}

FakeClock::~FakeClock() {
    os::setClock(previous_ == this ? nullptr : previous_);
}

void FakeClock::advance(double seconds) {
    steady_ += std::chrono::duration_cast<Steady::duration>(std::chrono::duration<double>(seconds));
    slept_ += seconds;
    double s = local_.secondsOfDay + seconds;
    // With floor the remainder always lands in [0, 86400). For example, 86000 s plus 800 gives
    // days 1 and 400 s into the next date.
    const auto days = static_cast<std::int64_t>(std::floor(s / 86400));
    local_.secondsOfDay = s - days * 86400.0;
    local_.date = os::Date::fromDays(local_.date.days() + days);
}

} // namespace dyx::test
