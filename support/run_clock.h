#pragma once

#include "os/clock.h"

#include <string>

namespace dyx {

/// Takes the start instant from the process's clock. main() calls it before anything
/// else; until then the instant is the one taken when the program was loaded.
void markProgramStart();
os::LocalTime programStart();

/// Seconds from `start` to `now`; 0 when the date was set back before the start.
double SECSFROMSTART(const os::LocalTime& start, const os::LocalTime& now);
/// "0h:05m:07s": hours without leading zeros, minutes and seconds in two digits.
std::string elapsedText(double seconds);
/// How long the program has been running.
std::string TIMEFROMSTART();

} // namespace dyx
