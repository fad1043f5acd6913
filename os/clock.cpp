/*
 * Supplies the real clock and the switchable process-wide clock that the rest of the program
 * reads. The choice is a pointer kept in processPart<ClockInUse>(); it starts at the file-level
 * SystemClock, so clock() answers before anything is set, and setClock(nullptr) puts the system
 * clock back.
 */
#include "os/clock.h"

#include "os/process_state.h"

#include <cstdio>
#include <ctime>
#include <thread>

namespace dyx::os {

Clock::Steady SystemClock::steadyNow() {
    return std::chrono::steady_clock::now();
}

LocalTime SystemClock::localNow() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    // Hundredths of the current second: 1234 ms past the epoch keeps 234 ms, then 23 hundredths,
    // added below as 0.23 s.
    const auto centis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000 / 10;
    LocalTime lt;
    lt.date = Date(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    lt.secondsOfDay = tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec + centis / 100.0;
    return lt;
}

void SystemClock::sleepFor(std::chrono::milliseconds ms) {
    std::this_thread::sleep_for(ms);
}

namespace {
SystemClock systemClock;
struct ClockInUse {
    Clock* clock = &systemClock;
};
} // namespace

Clock& clock() {
    return *processPart<ClockInUse>().clock;
}
void setClock(Clock* c) {
    processPart<ClockInUse>().clock = c ? c : &systemClock;
}

std::string minuteStamp(const LocalTime& t) {
    // Truncates to whole minutes: 3725.9 seconds gives 62 minutes, printed as 01:02.
    const int minutes = static_cast<int>(t.secondsOfDay) / 60;
    char text[32];
    std::snprintf(text, sizeof text, "%s %02d:%02d", t.date.toIso().c_str(), minutes / 60, minutes % 60);
    return text;
}

} // namespace dyx::os
