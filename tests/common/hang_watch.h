#pragma once

#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>

namespace dyx::test {

/// Turns a test that stops making progress into a failure that says where it stood: once
/// one test has run longer than the limit (DYX_TEST_HANG_SECONDS, 300 by default), the
/// stacks of every thread of this program and of the programs it started are written to
/// standard error (with gdb, when it is there), and the program aborts. A test program
/// that waits forever would otherwise only be ended by the suite's time-out, silently.
class HangWatch : public ::testing::EmptyTestEventListener {
public:
    explicit HangWatch(std::chrono::seconds limit);
    ~HangWatch() override;

    void OnTestStart(const ::testing::TestInfo& test) override;
    void OnTestEnd(const ::testing::TestInfo& test) override;

    /// Installs it for the test program; call after InitGoogleTest.
    static void install();

private:
    void watch();
    [[noreturn]] void report(const std::string& test, long seconds);

    const std::chrono::seconds limit_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::string running_; ///< the test under way, "" between tests
    std::chrono::steady_clock::time_point started_;
    bool ending_ = false;
    std::thread thread_;
};

} // namespace dyx::test
