#pragma once

#include "os/date.h"

#include <chrono>
#include <string>

namespace dyx::os {

/// The local date and the time of day, as the run-time clock and the dated archives read them.
struct LocalTime {
    Date date;
    double secondsOfDay = 0; ///< seconds since midnight, with hundredths
};

/// "yyyy-mm-dd hh:mm": a moment as records and messages for people write it.
std::string minuteStamp(const LocalTime& t);

/// Time as the program sees it. Waits, deadlines, dated archive names and the run-time
/// clock all read it, so tests can pin a date and advance time without sleeping.
class Clock {
public:
    using Steady = std::chrono::steady_clock::time_point;
    virtual ~Clock() = default;

    virtual Steady steadyNow() = 0;
    virtual LocalTime localNow() = 0;
    /// Blocks for (at most) the given time. A test clock only moves its hands.
    virtual void sleepFor(std::chrono::milliseconds ms) = 0;
};

/// The real clock: steady time for deadlines, the local time zone for dates.
class SystemClock final : public Clock {
public:
    Steady steadyNow() override;
    LocalTime localNow() override;
    void sleepFor(std::chrono::milliseconds ms) override;
};

/// The process's clock. Starts as the system clock.
Clock& clock();
/// Replaces the process's clock (tests); nullptr restores the system clock.
void setClock(Clock* clock);

} // namespace dyx::os
