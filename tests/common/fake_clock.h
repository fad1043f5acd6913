#pragma once

#include "os/clock.h"

namespace dyx::test {

/// A clock whose hands move only when told to (or when someone sleeps on it).
/// Installed as the process's clock for its lifetime.
class FakeClock : public os::Clock {
public:
    explicit FakeClock(os::LocalTime start = {os::Date(2026, 12, 13), 9 * 3600.0});
    ~FakeClock() override;

    Steady steadyNow() override { return steady_; }
    os::LocalTime localNow() override { return local_; }
    void sleepFor(std::chrono::milliseconds ms) override { advance(ms.count() / 1000.0); }

    /// Moves both the steady time and the local time forward (across midnight too).
    void advance(double seconds);
    /// Sets the wall clock, as a user changing the system date would; steady time stays.
    void setLocal(os::LocalTime t) { local_ = t; }
    double sleptSeconds() const { return slept_; }

private:
    Steady steady_{};
    os::LocalTime local_;
    double slept_ = 0;
    os::Clock* previous_;
};

} // namespace dyx::test
